# Shared by bench/cpu-scaling, bench/tile-scaling and bench/raw-scaling: sourced, never run.
# Expects `root` (the repository) to be set.
build=$root/build/bench
TALLYFORGE_JOBS=${TALLYFORGE_JOBS:-4} "$root/scripts/build" "$build" -DCMAKE_BUILD_TYPE=Release \
  -DTALLYFORGE_BENCH=ON -DTALLYFORGE_GUI=OFF -DTALLYFORGE_TESTS=OFF >/dev/null
threads=$(nproc)  # the affinity mask, as the benchmarks count their workers

# value_of KEY: the value of the first KEY=value line on standard input.
value_of() { awk -F= -v key="$1" '$1 == key { print $2; exit }'; }
# processes_sum N KEY COMMAND...: N copies of COMMAND started together, their KEY values added up.
# Independent processes share nothing, so this is what the machine can do with the workload when
# nothing in it waits for anything else.
processes_sum() {
  local n=$1 key=$2 dir pids=() i
  shift 2
  dir=$(mktemp -d)
  for i in $(seq 1 "$n"); do "$@" >"$dir/$i" & pids+=($!); done
  wait "${pids[@]}"
  cat "$dir"/* | awk -F= -v key="$key" '$1 == key { sum += $2 } END { print sum }'
  rm -r "$dir"
}
# openssl_mbs [openssl speed options]: MB/s of the last aggregate line of `openssl speed -mr`
# (sha256 through EVP, 16 KiB blocks).
openssl_mbs() {
  openssl speed -elapsed -seconds "$seconds" -bytes 16384 -mr "$@" -evp sha256 2>/dev/null |
    awk -F: '/^\+F:/ { rate = $4 } END { printf "%.1f\n", rate / 1e6 }'
}
max() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b) ? a : b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'; }
# loss_percent QUIET BUSY: how much lower BUSY is, in per cent of QUIET.
loss_percent() { awk -v q="$1" -v b="$2" 'BEGIN { printf "%.1f\n", (q - b) / q * 100 }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# under_stress COMMAND...: runs COMMAND while `stress-ng --cpu 2` keeps two processors busy (the
# background load of a browser or a build), and stops the stressors afterwards.
under_stress() {
  local pid status=0
  stress-ng --cpu 2 --timeout 600s >/dev/null 2>&1 & pid=$!
  sleep 1
  "$@" || status=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return "$status"
}
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$(basename "$0"): $tool is not installed" >&2; exit 1; }
  done
}

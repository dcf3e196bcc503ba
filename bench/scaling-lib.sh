# Shared by bench/cpu-scaling, bench/tile-scaling, bench/raw-scaling and bench/cpu-accuracy:
# sourced, never run. Expects `root` (the repository) to be set.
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
# median: of the numbers on standard input, one per line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# column N: field N of the lines on standard input.
column() { awk -v n="$1" '{ print $n }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
verdict() { awk -v v="$1" -v g="$2" -v dir="${3:-ge}" 'BEGIN { ok = dir == "ge" ? v >= g : v <= g; print ok ? "met" : "NOT met" }'; }

# in_turn ROUND A B: the figures of commands A and B (each a function printing one number), A
# first in odd rounds and B first in even ones, so that the drift of a shared host falls on both
# sides alike. Prints "a b".
in_turn() {
  local a b
  if (($1 % 2)); then a=$($2); b=$($3); else b=$($3); a=$($2); fi
  echo "$a $b"
}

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

# scaling_bench: the body of the three scaling benches. The caller sets
#   name (the benchmark's name), unit (of its figure), key (the driver's key=value line),
#   driver, all_args and one_args (the driver's arguments for every processor and for one),
#   goal (of all threads over the N independent one-thread processes), with_openssl (1: also set
#   the scaling against `openssl speed -multi`'s), openssl_goal (of that ratio; unset: shown for
#   reference only), seconds and rounds.
# Each round measures all threads and the N processes in turn (see in_turn), then one thread (and
# openssl N and 1). On a shared virtual host one measurement moves by tens of per cent within a
# minute, so the verdicts take the median over the rounds of each round's own ratio: a round's two
# sides ran seconds apart, and a round that other work disturbed drops out of the median. The best
# figure of each over all rounds is printed beside it.
# Then, unless TALLYFORGE_BENCH_STRESS=0, rounds of all threads quiet and with `stress-ng --cpu 2`
# busy, in turn, and the same for the N processes: the benchmark should lose at most 25 %, and the
# N processes show what the machine itself loses to the same load.
scaling_bench() {
  local r tf_n tf_p tf_1 os_n=1 os_1=1 rows=() stress_rows=()
  all() { "$driver" "$seconds" "${all_args[@]}" | value_of "$key"; }
  one() { "$driver" "$seconds" "${one_args[@]}" | value_of "$key"; }
  procs() { processes_sum "$threads" "$key" "$driver" "$seconds" "${one_args[@]}"; }
  busy_all() { under_stress all; }
  busy_procs() { under_stress procs; }
  require_tools awk
  [ "$with_openssl" = 1 ] && require_tools openssl
  echo "$name: $threads threads, $seconds s per measurement, $rounds rounds"
  [ "$with_openssl" = 1 ] && echo "openssl: $(openssl version); algorithm: sha256 through EVP, 16 KiB blocks"
  echo "load before: $(load)"
  printf '%-6s %13s %13s %13s %8s %8s' round "all thr $unit" "N procs $unit" "1 thr $unit" "all/Np" "scaling"
  [ "$with_openssl" = 1 ] && printf ' %11s %11s %8s %8s' "ossl N MB/s" "ossl 1 MB/s" "ossl sc" "sc/ossl"
  echo
  for r in $(seq 1 "$rounds"); do
    read -r tf_n tf_p <<<"$(in_turn "$r" all procs)"
    tf_1=$(one)
    [ "$with_openssl" = 1 ] && { os_n=$(openssl_mbs -multi "$threads"); os_1=$(openssl_mbs); }
    rows+=("$tf_n $tf_p $tf_1 $os_n $os_1")
    printf '%-6s %13.3f %13.3f %13.4f %8.3f %8.3f' "$r" "$tf_n" "$tf_p" "$tf_1" "$(ratio "$tf_n" "$tf_p")" \
      "$(ratio "$tf_n" "$tf_1")"
    [ "$with_openssl" = 1 ] && printf ' %11.1f %11.1f %8.3f %8.3f' "$os_n" "$os_1" "$(ratio "$os_n" "$os_1")" \
      "$(ratio "$(ratio "$tf_n" "$tf_1")" "$(ratio "$os_n" "$os_1")")"
    echo
  done
  local table paired_np paired_sc best_n best_p
  table=$(printf '%s\n' "${rows[@]}")
  best_n=$(column 1 <<<"$table" | sort -g | tail -1)
  best_p=$(column 2 <<<"$table" | sort -g | tail -1)
  paired_np=$(awk '{ printf "%.4f\n", $1 / $2 }' <<<"$table" | median)
  echo "$name over $threads independent one-thread processes: median of the rounds $(ratio "$paired_np" 1)" \
    "($(verdict "$paired_np" "$goal"), goal >= $goal), best over best $(ratio "$best_n" "$best_p")"
  if [ "$with_openssl" = 1 ]; then
    paired_sc=$(awk '{ printf "%.4f\n", ($1 / $3) / ($4 / $5) }' <<<"$table" | median)
    if [ -n "${openssl_goal:-}" ]; then
      echo "Tallyforge scaling over openssl scaling: median of the rounds $(ratio "$paired_sc" 1)" \
        "($(verdict "$paired_sc" "$openssl_goal"), goal >= $openssl_goal)"
    else
      echo "Tallyforge scaling over openssl scaling: median of the rounds $(ratio "$paired_sc" 1) (for reference)"
    fi
  fi
  if [ "${TALLYFORGE_BENCH_STRESS:-1}" != 0 ]; then
    require_tools stress-ng
    local stress_rounds=${TALLYFORGE_BENCH_STRESS_ROUNDS:-4} quiet busy quiet_p busy_p
    printf '%-6s %13s %13s %7s %13s %13s %7s\n' stress "all quiet" "all busy" "loss %" "Np quiet" "Np busy" "loss %"
    for r in $(seq 1 "$stress_rounds"); do
      read -r quiet busy <<<"$(in_turn "$r" all busy_all)"
      read -r quiet_p busy_p <<<"$(in_turn "$((r + 1))" procs busy_procs)"
      stress_rows+=("$(loss_percent "$quiet" "$busy") $(loss_percent "$quiet_p" "$busy_p")")
      printf '%-6s %13.3f %13.3f %7.1f %13.3f %13.3f %7.1f\n' "$r" "$quiet" "$busy" \
        "$(loss_percent "$quiet" "$busy")" "$quiet_p" "$busy_p" "$(loss_percent "$quiet_p" "$busy_p")"
    done
    local losses loss loss_p
    losses=$(printf '%s\n' "${stress_rows[@]}")
    loss=$(printf '%.1f' "$(column 1 <<<"$losses" | median)")
    loss_p=$(printf '%.1f' "$(column 2 <<<"$losses" | median)")
    echo "$name with stress-ng --cpu 2 busy: median loss $loss % ($(verdict "$loss" 25 le), goal <= 25 %);" \
      "the $threads independent processes lose $loss_p % to the same load"
  fi
  echo "load after: $(load)"
}

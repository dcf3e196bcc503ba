#!/usr/bin/env bash
# history_atspi_test.sh DRIVER WALK: the History window of DRIVER on the X display, read over
# AT-SPI by WALK, inside a session bus of its own (so the accessibility bus and registry it
# starts end with it) and a temporary data folder.
set -euo pipefail
driver=$1 walk=$2
if [ -z "${DISPLAY:-}" ]; then
  if [ -n "${TALLYFORGE_REQUIRE_DISPLAY:-}" ]; then
    echo "the AT-SPI test needs a display: DISPLAY is not set" >&2
    exit 1
  fi
  echo "no DISPLAY: the AT-SPI test skipped" >&2
  exit 77
fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir -m 700 "$data/runtime"
env -u TALLYFORGE_HISTORY -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS \
  XDG_DATA_HOME="$data/data" XDG_CONFIG_HOME="$data/config" XDG_CACHE_HOME="$data/cache" \
  XDG_RUNTIME_DIR="$data/runtime" TMPDIR="$data" \
  QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 \
  dbus-run-session -- /usr/bin/python3 "$walk" "$driver"

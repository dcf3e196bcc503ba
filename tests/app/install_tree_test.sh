#!/usr/bin/env bash
# install_tree_test.sh BUILD_DIR APP_ID VERSION SCREENSHOT_METAINFO HAS_APP
# HAS_APP is 1 when the build has the desktop executable `tallyforge`.
# Installs the build into a fresh prefix and checks the tree a desktop would see.
set -euo pipefail
build=$1 id=$2 version=$3 screenshot_metainfo=$4 has_app=$5
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install tree: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

entry=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
[ -f "$entry" ] || fail "no desktop entry at $entry"
[ -f "$metainfo" ] || fail "no AppStream metadata at $metainfo"

# desktop-file-validate fails on errors only; here its warnings and hints fail too.
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx 'Categories=System;Monitor;' "$entry" || fail "the entry's categories are not System;Monitor;"

# The metadata as installed, the whole tree (metadata, entry and icons together), and the same
# metadata with a screenshot list. --strict fails on every finding but the pedantic ones.
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate failed on $metainfo"
appstreamcli validate-tree --no-net --strict "$prefix" || fail "appstreamcli validate-tree failed on $prefix"
appstreamcli validate --no-net --strict "$screenshot_metainfo" || fail "the screenshot markup does not validate"

# The icon the entry names, at every usual size and as SVG.
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = "$id" ] || fail "the entry names icon '$icon'"
for size in 16 22 24 32 48 64 128 256 512; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no ${size}px icon"
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
done
svg=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
grep -q '<svg' "$svg" || fail "no SVG icon"

# The binaries run from the prefix, with nothing from the build tree.
cli=$prefix/bin/tallyforge-cli
[ -x "$cli" ] || fail "no tallyforge-cli in bin/"
listing=$(cd / && "$cli" list) || fail "tallyforge-cli list failed"
[ "$(grep -c . <<<"$listing")" -eq 13 ] || fail "tallyforge-cli list printed: $listing"
grep -q '^cpuInteger ' <<<"$listing" || fail "tallyforge-cli list printed: $listing"

if [ "$has_app" = 1 ]; then
  app=$prefix/bin/tallyforge
  [ -x "$app" ] || fail "the build has tallyforge, but bin/ has none"
  out=$(cd / && QT_QPA_PLATFORM=offscreen timeout 30 "$app" --version 2>&1) || fail "tallyforge --version: $out"
  grep -q "$version" <<<"$out" || fail "tallyforge --version printed '$out', not $version"
fi
echo "install tree: ok ($prefix)"

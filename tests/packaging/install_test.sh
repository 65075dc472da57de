#!/usr/bin/env bash
# cmake --install puts the program, its icons at their sizes, its manual page, valid AppStream metainfo and a
# valid desktop entry that routes vandrelithcloud: links to it, and refreshes the desktop-entry cache of that
# prefix, which GIO reads to route a link.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/vandrelith-cloud.desktop"
test -x "$prefix/bin/vandrelith-cloud"
for size in 32x32 128x128 128x128@2; do
  test -f "$prefix/share/icons/hicolor/$size/apps/vandrelith-cloud.png"
done
cmp "$prefix/share/icons/hicolor/128x128@2/apps/vandrelith-cloud.png" "$(dirname "$0")/../../icons/128x128@2x.png"
test -f "$prefix/share/man/man1/vandrelith-cloud.1.gz"
desktop-file-validate "$entry"
grep -qx 'MimeType=x-scheme-handler/vandrelithcloud;' "$entry"
grep -qx 'Exec=vandrelith-cloud %u' "$entry"
grep -qx 'x-scheme-handler/vandrelithcloud=vandrelith-cloud.desktop;' "$prefix/share/applications/mimeinfo.cache"
appstreamcli validate --no-net "$prefix/share/metainfo/com.vandrelithcloud.desktop.metainfo.xml" >/dev/null
echo "1 passed, 0 failed"

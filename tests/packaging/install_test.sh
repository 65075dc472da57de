#!/usr/bin/env bash
# cmake --install puts the program, its icon and a valid desktop entry that routes vandrelithcloud: links to it.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/vandrelith-cloud.desktop"
test -x "$prefix/bin/vandrelith-cloud"
test -f "$prefix/share/icons/hicolor/128x128/apps/vandrelith-cloud.png"
desktop-file-validate "$entry"
grep -qx 'MimeType=x-scheme-handler/vandrelithcloud;' "$entry"
grep -qx 'Exec=vandrelith-cloud %u' "$entry"
echo "1 passed, 0 failed"

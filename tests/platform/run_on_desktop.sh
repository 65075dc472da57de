#!/usr/bin/env bash
# Runs a test program on a virtual desktop: Xvfb with openbox, a session bus with dunst, and a stand-in default web
# browser that logs what it is started with (VANDRELITH_OPENED_LOG). Exits 77 where Xvfb cannot start.
# Usage: run_on_desktop.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
program=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v xvfb-run >/dev/null || ! timeout 30 xvfb-run -a true >/dev/null 2>&1; then
  echo "SKIP: Xvfb cannot start here"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data/applications" "$work/config" "$work/cache" "$work/runtime" "$work/tmp"
chmod 700 "$work/runtime"
cat >"$work/data/applications/contract-url-recorder.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=URL recorder
Exec=$here/../e2e/record_opened.sh $work/opened.log %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;inode/directory;
DESKTOP
cat >"$work/config/mimeapps.list" <<LIST
[Default Applications]
x-scheme-handler/http=contract-url-recorder.desktop
x-scheme-handler/https=contract-url-recorder.desktop
inode/directory=contract-url-recorder.desktop
LIST
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" VANDRELITH_OPENED_LOG="$work/opened.log"
dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  dunst >/dev/null 2>&1 & nd=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.Notifications 2>/dev/null | grep -q "boolean true" && break
    sleep 0.05
  done
  timeout 180 "$@"; code=$?
  kill $wm $nd 2>/dev/null
  exit $code' desktop "$program" "$@"

#!/usr/bin/env bash
# Runs the GTK backend's smoke check twice under Xvfb with openbox, a session bus and dunst, against a loopback web
# server; the second run must find the cookie that the first one set. Usage: run_smoke.sh PATH/TO/gtk_backend_smoke
set -euo pipefail
smoke=$(realpath "$1")
if ! command -v xvfb-run >/dev/null || ! timeout 30 xvfb-run -a true >/dev/null 2>&1; then
  echo "SKIP: Xvfb cannot start here"
  exit 77
fi
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/www" "$work/data" "$work/downloads"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
server_url="http://127.0.0.1:$port"
other_url="http://localhost:$port"

cat >"$work/www/app.html" <<HTML
<html><head><title>app</title></head><body>
<iframe src="$other_url/frame.html"></iframe>
<a id="ext" href="$other_url/ext.html">outside</a>
<a id="mail" href="mailto:someone@example.com">mail</a>
<a id="dl" href="/file.bin" download>download</a>
<script>
function send(o) { return window.__VANDRELITH_INTERNALS__.invoke('smoke', o); }
function pause(ms) { return new Promise(r => setTimeout(r, ms)); }
(async () => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const reply = await send({ step: 'hello', ua: navigator.userAgent, started: window.__started === true,
                             cookie: document.cookie, channel: !!(handlers && handlers.vandrelith) });
  document.cookie = 'smoke=1; max-age=3600; path=/';
  let text = '';
  try { await send({ step: 'reject' }); } catch (e) { text = String(e && e.message !== undefined ? e.message : e); }
  await send({ step: 'rejected', text: text, reply: JSON.stringify(reply) });
  document.getElementById('mail').click();
  await pause(500);
  document.getElementById('ext').click();
  await pause(800);
  await send({ step: 'after-ext', href: location.href });
  document.getElementById('dl').click();
  await pause(800);
  // A link over the whole page for a real click: WebKit opens windows on a user's gesture only.
  const link = document.createElement('a');
  link.href = '$server_url/second.html';
  link.target = '_blank';
  link.style.cssText = 'position:fixed;left:0;top:0;right:0;bottom:0;background:#cde';
  document.body.appendChild(link);
  await send({ step: 'open' });
})();
</script></body></html>
HTML
echo '<html><body>frame<script>setTimeout(() => { location.href = "frame2.html"; }, 50)</script></body></html>' >"$work/www/frame.html"
echo '<html><body>frame 2</body></html>' >"$work/www/frame2.html"
echo '<html><body>outside</body></html>' >"$work/www/ext.html"
cat >"$work/www/second.html" <<'HTML'
<html><body>second<script>
window.__VANDRELITH_INTERNALS__.invoke('smoke', { step: 'second', href: location.href });
</script></body></html>
HTML
head -c 1000 /dev/urandom >"$work/www/file.bin"

(cd "$work/www" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
server=$!
sleep 0.5

session() {
  dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    openbox >/dev/null 2>&1 & wm=$!
    dunst >/dev/null 2>&1 & nd=$!
    sleep 0.5
    timeout 60 "$@"; code=$?
    kill $wm $nd 2>/dev/null
    exit $code' smoke "$@"
}
session "$smoke" "$server_url" "$other_url" "$work/data" "$work/downloads"
session "$smoke" "$server_url" "$other_url" "$work/data" "$work/downloads" --expect-cookie
ls "$work/data/webview-data"

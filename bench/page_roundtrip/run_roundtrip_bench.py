#!/usr/bin/python3
"""Page-call benchmark: a page's call to the client's native side and back, against a plain script-message echo.

Run with a build tree configured with -DVANDRELITH_BUILD_BENCH=ON, after
`cmake --build <build> --target minimal_webview vandrelith_e2e_build`:

    python3 bench/page_roundtrip/run_roundtrip_bench.py --build <build> [--rounds 4] [--calls 2000]

Both programs open https://127.0.0.1:<port>/ (the loopback build's production page), served here over loopback
HTTPS. Once loaded, the page makes --calls sequential calls of each kind and posts how long they took: in the client,
through the bridge, "plugin:app|version" (no window needed) and "plugin:window|title" (finds the calling window);
in the smallest WebKitGTK program with a script-message handler that echoes its message (MINIMAL_WEBVIEW_ECHO=1),
a message of the same length. The programs alternate, a fresh process and private HOME each round, under one Xvfb,
D-Bus session and openbox. The table gives microseconds a call: the median over the rounds, and each round.
"""

import argparse
import json
import os
import shutil
import signal
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "startup"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from run_e2e import Processes, on_term  # noqa: E402
from run_startup_bench import (HOST, QuietHandler, add_program_arguments, become_subreaper,  # noqa: E402
                                end_descendants, resolve_program_arguments, start_xvfb)
from test_server import TLSServer  # noqa: E402

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Page-call benchmark</title></head>
<body><p>Page-call benchmark page.</p>
<script>
addEventListener("load", async () => {
  const calls = @CALLS@;
  const internals = window.__VANDRELITH_INTERNALS__;
  const echo = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.echo;
  const kinds = internals ? {
    "app|version": () => internals.invoke("plugin:app|version", {}),
    "window|title": () => internals.invoke("plugin:window|title", {label: "main"}),
  } : {
    // The client's message for window|title, as long as it is here.
    "echo": () => echo.postMessage('{"cmd":"plugin:window|title","args":{"label":"main"}}'),
  };
  const result = {};
  try {
    for (const run of Object.values(kinds)) for (let i = 0; i < 100; i++) await run();
    for (const [name, run] of Object.entries(kinds)) {
      const started = performance.now();
      for (let i = 0; i < calls; i++) await run();
      result[name] = (performance.now() - started) * 1000 / calls;
    }
  } catch (error) {
    result.error = String(error);
  }
  fetch("/result", {method: "POST", body: JSON.stringify(result)});
});
</script></body></html>
"""


def log(msg):
    print(msg, flush=True)


class Results:
    def __init__(self):
        self.event = threading.Event()
        self.value = None

    def reset(self):
        self.event.clear()
        self.value = None


def make_handler(page, results):
    class Handler(QuietHandler):
        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path == "/":
                self._send(200, page, "text/html; charset=utf-8")
            else:
                self._send(204)  # the client's update check: no update

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0") or 0))
            if self.path == "/result":
                results.value = json.loads(body or b"{}")
                results.event.set()
            self._send(204)

    return Handler


def private_env(root, extra):
    home = os.path.join(root, "home")
    dirs = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "TMPDIR": os.path.join(home, "tmp"), "XDG_RUNTIME_DIR": os.path.join(root, "run")}
    for d in dirs.values():
        os.makedirs(d, mode=0o700, exist_ok=True)
    return dict(dirs, PATH=os.environ.get("PATH", "/usr/bin:/bin"), DISPLAY=os.environ["DISPLAY"],
                DBUS_SESSION_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"], LANG="C.UTF-8", NO_AT_BRIDGE="1",
                **extra)


def one_round(args, results, name, argv, extra, logs, index):
    root = tempfile.mkdtemp(prefix="vdl-rt-")
    results.reset()
    proc = None
    try:
        with open(os.path.join(logs, f"{name}-{index}.stderr"), "w") as err:
            proc = subprocess.Popen(argv, env=private_env(root, extra), cwd=root, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
        if not results.event.wait(args.timeout):
            log(f"FAIL {name} round {index}: no result within {args.timeout:.0f}s")
            return None
        return results.value
    finally:
        if proc and proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        shutil.rmtree(root, ignore_errors=True)


def inside(args):
    procs = Processes()
    signal.signal(signal.SIGTERM, on_term)
    logs = os.path.join(args.out, "logs")
    os.makedirs(logs, exist_ok=True)
    try:
        if args.wm == "openbox":
            procs.start("openbox", ["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        results = Results()
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        page = PAGE.replace("@CALLS@", str(args.calls)).encode()
        server = TLSServer((HOST, args.port), make_handler(page, results), ctx)
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
        url = f"https://{HOST}:{args.port}/"
        programs = [("client", [args.program], {}),
                    ("echo", [args.floor, url, args.cert], {"MINIMAL_WEBVIEW_ECHO": "1"})]
        table = {"app|version": [], "window|title": [], "echo": []}
        for index in range(args.rounds):
            order = programs if index % 2 == 0 else programs[::-1]
            for name, argv, extra in order:
                value = one_round(args, results, name, argv, extra, logs, index)
                if not value or "error" in value:
                    log(f"FAIL {name} round {index}: {value}")
                    return 1
                for kind, micros in value.items():
                    table[kind].append(micros)
        server.shutdown()
        echo = statistics.median(table["echo"])
        log(f"{args.calls} sequential calls a kind, {args.rounds} rounds, load {open('/proc/loadavg').read().split()[0]}")
        log(f"{'kind':<16}{'median us':>10}{'x echo':>8}  rounds")
        for kind in ("app|version", "window|title", "echo"):
            m = statistics.median(table[kind])
            rounds = " ".join(f"{v:.0f}" for v in table[kind])
            log(f"{kind:<16}{m:>10.0f}{m / echo:>8.2f}  {rounds}")
        return 0
    finally:
        procs.stop_all()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_program_arguments(ap)
    ap.add_argument("--rounds", type=int, default=4, help="rounds of each program (default 4)")
    ap.add_argument("--calls", type=int, default=2000, help="sequential calls of each kind a round (default 2000)")
    ap.add_argument("--timeout", type=float, default=120, help="seconds one round may take (default 120)")
    ap.add_argument("--wm", choices=("openbox", "none"), default="openbox")
    ap.add_argument("--out", help="folder for the logs (default: <build>/roundtrip-bench)")
    ap.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()
    build = resolve_program_arguments(args)
    args.out = os.path.abspath(args.out or os.path.join(build, "roundtrip-bench"))
    os.makedirs(args.out, exist_ok=True)
    if args.inside:
        return inside(args)
    for path in (args.program, args.floor):
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            log(f"FAIL: no executable at {path}")
            return 1
    become_subreaper()
    procs = Processes()
    try:
        display = start_xvfb(procs, args.out)
        if not display:
            log("FAIL: Xvfb did not start")
            return 1
        env = dict(os.environ, DISPLAY=display)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        session = procs.start("dbus-run-session", ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                                                   "--inside"] + sys.argv[1:], env=env)
        return session.wait(60 + args.rounds * 2 * (args.timeout + 15))
    finally:
        procs.stop_all()
        end_descendants()


if __name__ == "__main__":
    sys.exit(main())

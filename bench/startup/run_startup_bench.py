#!/usr/bin/python3
"""Start-up benchmark: the desktop client against the smallest WebKitGTK program.

Run with a build tree configured with -DVANDRELITH_BUILD_BENCH=ON, after
`cmake --build <build> --target minimal_webview vandrelith_e2e_build`:

    python3 bench/startup/run_startup_bench.py --build <build> [--runs 10] [--hidden 20 | --full]

Both programs open https://127.0.0.1:<port>/ (the loopback build's production page), served
here over loopback HTTPS, with the same kind of profile (a persistent data folder, cookies in
SQLite). The page sends GET /loaded from its window load event; the time from spawning a
program to that request is its start-up time, the same signal for both, and the UI process's
CPU time (utime + stime) is read then. At that moment, and again after the window has been
closed (both programs hide it: the client to its tray) and left hidden for --hidden seconds,
every process of the tree is read from /proc/<pid>/smaps_rollup: PSS (what smem and most
desktop tools show, shared pages split among their users) and USS (Private_Clean +
Private_Dirty), grouped as UI, web, network and other processes. Then the tree is ended.

Xvfb (1920x1080x24), a D-Bus session and openbox are brought up once. Every run gets a fresh
private HOME, XDG folders and XDG_RUNTIME_DIR, so no profile or single-instance state carries
over; the order of the two programs alternates from one run to the next. Every wait is bounded
and everything started here is ended here.
"""

import argparse
import ctypes
import http.server
import json
import os
import select
import shutil
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from run_e2e import Processes, on_term, run, wait_until  # noqa: E402
from test_server import TLSServer  # noqa: E402

SCREEN = "1920x1080x24"
HOST = "127.0.0.1"
PR_SET_CHILD_SUBREAPER = 36

PAGE = b"""<!doctype html>
<html><head><meta charset="utf-8"><title>Start-up benchmark</title></head>
<body><p>Start-up benchmark page.</p>
<script>
addEventListener("load", () => { fetch("/loaded", {cache: "no-store"}); });
</script></body></html>
"""


def log(msg):
    print(msg, flush=True)


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def cached_port(build):
    """The port the loopback build was configured with, from the build tree's cache."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("VANDRELITH_E2E_PORT:"):
                    return int(line.split("=", 1)[1])
    except (OSError, ValueError):
        pass
    return 47443


# ---------------------------------------------------------------- the page server

class Signals:
    """When the current run's page asked for itself and reported its load, on the monotonic clock."""

    def __init__(self):
        self._lock = threading.Lock()
        self.loaded = threading.Event()
        self.reset()

    def reset(self):
        with self._lock:
            self.page_at = None
            self.loaded_at = None
            self.loaded.clear()

    def saw(self, path, when):
        with self._lock:
            if path == "/" and self.page_at is None:
                self.page_at = when
            elif path == "/loaded" and self.loaded_at is None:
                self.loaded_at = when
                self.loaded.set()


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """A loopback benchmark server's handler: no log, no Nagle, one write for head and body."""

    protocol_version = "HTTP/1.1"
    # Head and body leave in one write, without Nagle: a response split over two small segments can wait
    # for the client's delayed acknowledgement (40 ms), which would time the network, not the programs.
    wbufsize = 1 << 16

    def setup(self):
        super().setup()
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, fmt, *args):
        pass

    def _send(self, code, body=b"", ctype="text/plain"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)


def make_handler(signals):
    class Handler(QuietHandler):
        def do_GET(self):
            now = time.monotonic()
            path = self.path.split("?", 1)[0]
            signals.saw(path, now)
            if path == "/":
                self._send(200, PAGE, "text/html; charset=utf-8")
            elif path == "/loaded" or path.endswith("/latest.json"):
                self._send(204)  # the beacon; for the client's update check: no update
            else:
                self._send(404, b"not found")

        do_HEAD = do_GET

    return Handler


def start_server(port, cert, key, signals):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    server = TLSServer((HOST, port), make_handler(signals), ctx)
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    return server


# ---------------------------------------------------------------- the process tree

class Tree:
    """A process and its descendants, found through the parent ids in /proc."""

    def __init__(self, root):
        self.root = root
        self._parent = {}
        self.seen = {root}

    def _parent_of(self, pid):
        if pid not in self._parent:
            try:
                with open(f"/proc/{pid}/stat", "rb") as f:
                    stat = f.read()
                # The name in parentheses may hold anything: the fields start after its last ')'.
                self._parent[pid] = int(stat[stat.rindex(b")") + 2:].split()[1])
            except (OSError, ValueError, IndexError):
                return None
        return self._parent[pid]

    def members(self):
        children = {}
        for name in os.listdir("/proc"):
            if name.isdigit():
                pid = int(name)
                parent = self._parent_of(pid)
                if parent is not None:
                    children.setdefault(parent, []).append(pid)
        found, todo = [], [self.root]
        while todo:
            pid = todo.pop()
            found.append(pid)
            todo.extend(children.get(pid, ()))
        self.seen.update(found)
        return found

    def kill(self, proc):
        """Ends the process group and every member seen, also those that left it; reaps the root."""
        self.members()
        gone = False
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.root, sig)
            except (ProcessLookupError, PermissionError):
                pass
            if sig == signal.SIGKILL:
                for pid in self.seen:
                    if self._alive(pid):
                        try:
                            os.kill(pid, sig)
                        except (ProcessLookupError, PermissionError):
                            pass
            gone = wait_until(lambda: not any(self._alive(p) for p in self.seen), 2, 0.02)
            if gone:
                break
        try:
            proc.wait(2)
        except subprocess.TimeoutExpired:
            gone = False
        # The members that outlived the root came to us (we are their subreaper): reap them too.
        for pid in self.seen - {self.root}:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass
        return gone

    @staticmethod
    def _alive(pid):
        try:
            with open(f"/proc/{pid}/stat", "rb") as f:
                stat = f.read()
            return stat[stat.rindex(b")") + 2:][:1] != b"Z"
        except (OSError, ValueError):
            return False


def become_subreaper():
    """Orphaned descendants (WebKit's helpers after their program, the bus's services after the bus) are
    handed to this process rather than to init, which may never reap them."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def end_descendants():
    """Ends and reaps whatever descendants are left, within a few seconds."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in Tree(os.getpid()).members()[1:]:
            try:
                os.kill(pid, sig)
            except (ProcessLookupError, PermissionError):
                pass
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            try:
                if os.waitpid(-1, os.WNOHANG)[0] == 0:
                    time.sleep(0.02)
            except ChildProcessError:
                return


# ---------------------------------------------------------------- one run

class Bench:
    def __init__(self, args):
        self.args = args
        self.url = f"https://{HOST}:{args.port}/"
        self.procs = Processes()
        self.wm_root = None
        self.signals = Signals()
        self.logs = os.path.join(args.out, "logs")
        os.makedirs(self.logs, exist_ok=True)

    def private_env(self, root):
        home = os.path.join(root, "home")
        runtime = os.path.join(root, "run")
        dirs = {
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
            "TMPDIR": os.path.join(home, "tmp"),
            "XDG_RUNTIME_DIR": runtime,
        }
        for d in dirs.values():
            os.makedirs(d, mode=0o700, exist_ok=True)
        os.chmod(runtime, 0o700)
        return dict(dirs, PATH=os.environ.get("PATH", "/usr/bin:/bin"), DISPLAY=os.environ["DISPLAY"],
                    DBUS_SESSION_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"], LANG="C.UTF-8",
                    NO_AT_BRIDGE="1")

    def once(self, name, argv, index):
        """One run: spawn to the page's load beacon, a memory snapshot there, the window closed (hidden), and a
        second snapshot after --hidden seconds. Returns a Run, or None."""
        root = tempfile.mkdtemp(prefix="vdl-startup-")  # short: the runtime folder holds sockets
        stem = os.path.join(self.logs, f"{name}-{index}")
        tree = proc = None
        try:
            env = self.private_env(root)
            if name == CLIENT:
                env.update(self.client_env)
            self.signals.reset()
            with open(stem + ".stdout", "w") as out, open(stem + ".stderr", "w") as err:
                started = time.monotonic()
                proc = subprocess.Popen(argv, env=env, cwd=env["HOME"], stdin=subprocess.DEVNULL, stdout=out,
                                        stderr=err, start_new_session=True)
            tree = Tree(proc.pid)
            deadline = started + self.args.timeout
            while not self.signals.loaded.wait(0.05):
                if proc.poll() is not None or time.monotonic() >= deadline:
                    break
            if not self.signals.loaded.is_set():
                why = f"exited with {proc.returncode}" if proc.poll() is not None else \
                    f"no load beacon within {self.args.timeout:.0f}s"
                log(f"FAIL {name} run {index}: {why} (logs {stem}.*)")
                return None
            cpu_at_load = cpu_seconds(proc.pid)
            at_load = snapshot(tree, self.args.dump_smaps and stem + "-load")
            s = self.signals
            result = Run(s.loaded_at - started, (s.page_at or s.loaded_at) - started, cpu_at_load, at_load)
            if self.args.hidden > 0:
                # A user has the window in front for a while before closing it: its page has painted by then.
                shown_until = time.monotonic() + self.args.shown
                while time.monotonic() < shown_until and proc.poll() is None:
                    time.sleep(0.1)
                why = self.hide(proc.pid)
                if why:
                    log(f"FAIL {name} run {index}: {why} (logs {stem}.*)")
                    return None
                hidden_at = time.monotonic()
                while time.monotonic() < hidden_at + self.args.hidden and proc.poll() is None:
                    time.sleep(0.2)
                if proc.poll() is not None:
                    log(f"FAIL {name} run {index}: exited with {proc.returncode} while hidden (logs {stem}.*)")
                    return None
                result.hidden = snapshot(tree, self.args.dump_smaps and stem + "-hidden")
                result.cpu_hidden = cpu_seconds(proc.pid) - cpu_at_load
            return result
        finally:
            if tree and not tree.kill(proc):
                log(f"warning: {name} run {index} left processes behind: {sorted(tree.seen)}")
            shutil.rmtree(root, ignore_errors=True)

    def hide(self, pid):
        """Closes the program's window the way a user does (the window manager's close): both programs hide it.
        Returns why that failed, or None."""
        def visible():
            code, out, _ = run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], timeout=5)
            return [int(w) for w in out.split()] if code == 0 else []
        windows = wait_until(visible, 5)
        if not windows:
            return "no visible window to close"
        for wid in windows:
            if self.args.wm == "none":
                run(["xdotool", "windowclose", str(wid)], timeout=5)  # no window manager: a plain unmap
            else:
                run(["wmctrl", "-i", "-c", hex(wid)], timeout=5)
        if not wait_until(lambda: not visible(), 5):
            return "the window is still visible 5s after its close"
        return None

    def start_window_manager(self):
        if self.args.wm == "none":
            return
        wm_log = open(os.path.join(self.args.out, "openbox.log"), "w")
        self.wm_root = tempfile.mkdtemp(prefix="vdl-startup-wm-")
        self.procs.start("openbox", ["openbox", "--sm-disable"], env=self.private_env(self.wm_root), stdout=wm_log,
                         stderr=subprocess.STDOUT)

        def running():
            code, out, _ = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], timeout=5)
            return code == 0 and "window id" in out
        if not wait_until(running, 10):
            raise RuntimeError("openbox did not take over the screen within 10s")

    def run(self):
        args = self.args
        programs = [(CLIENT, [args.program]), (FLOOR, [args.floor, self.url, args.cert])]
        self.client_env = dict(item.split("=", 1) for item in args.client_env)
        results = {name: [] for name, _ in programs}
        server = None
        load_before = load_average()
        try:
            self.start_window_manager()
            try:
                server = start_server(args.port, args.cert, args.key, self.signals)
            except OSError as e:
                log(f"FAIL: cannot listen on {HOST}:{args.port}: {e}")
                return 1
            for i in range(-args.warmup, args.runs):
                order = programs if i % 2 == 0 else programs[::-1]
                for name, argv in order:
                    got = self.once(name, argv, i)
                    if got is None:
                        return 1
                    if i >= 0:
                        results[name].append(got)
                    log(f"{'warm-up' if i < 0 else f'run {i}'}: {name:17} {got.line()}")
        finally:
            if server:
                server.shutdown()
                server.server_close()
            self.procs.stop_all()
            if self.wm_root:
                shutil.rmtree(self.wm_root, ignore_errors=True)
        report(results, load_before, args)
        return 0


# ---------------------------------------------------------------- what is measured

CLIENT = "vandrelith-cloud"
FLOOR = "minimal_webview"
ROLES = ("UI", "web", "network", "other")
MIB = 2 ** 20


def role_of(tree, pid):
    if pid == tree.root:
        return "UI"
    try:
        with open(f"/proc/{pid}/comm") as f:
            comm = f.read().strip()
    except OSError:
        return "other"
    if comm.startswith("WebKitWebProces"):
        return "web"
    if comm.startswith("WebKitNetworkPr"):
        return "network"
    return "other"


def smaps_rollup(pid):
    """Rss, Pss and USS (Private_Clean + Private_Dirty) of one process in bytes, as top/smem/ps_mem count them."""
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 3 and parts[-1] == "kB":
                    fields[parts[0].rstrip(":")] = int(parts[1]) * 1024
    except (OSError, ValueError):
        return None
    return {"rss": fields.get("Rss", 0), "pss": fields.get("Pss", 0),
            "uss": fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)}


def snapshot(tree, dump=None):
    """Memory of the tree's members summed by role: {role: {"rss", "pss", "uss", "count"}}. With `dump`, a file
    stem, each member's /proc/<pid>/smaps is copied to <dump>-<role>-<pid>.smaps (see smaps_summary.py)."""
    out = {role: {"rss": 0, "pss": 0, "uss": 0, "count": 0} for role in ROLES}
    for pid in tree.members():
        got = smaps_rollup(pid)
        if got is None:
            continue
        role = role_of(tree, pid)
        if dump:
            try:
                shutil.copyfile(f"/proc/{pid}/smaps", f"{dump}-{role}-{pid}.smaps")
            except OSError:
                pass
        slot = out[role]
        for key, value in got.items():
            slot[key] += value
        slot["count"] += 1
    return out


def total(snap, key):
    return sum(snap[role][key] for role in ROLES)


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system CPU time the process has used so far, from /proc/<pid>/stat."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
        fields = stat[stat.rindex(b")") + 2:].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime and stime, fields 14 and 15
    except (OSError, ValueError, IndexError):
        return 0.0


class Run:
    def __init__(self, seconds, page_seconds, cpu, at_load):
        self.seconds = seconds
        self.page_seconds = page_seconds
        self.cpu = cpu
        self.at_load = at_load
        self.hidden = None
        self.cpu_hidden = None

    def line(self):
        text = (f"{self.seconds * 1000:7.1f} ms (GET / at {self.page_seconds * 1000:6.1f}), UI CPU "
                f"{self.cpu * 1000:5.0f} ms; PSS at load {total(self.at_load, 'pss') / MIB:6.1f} MiB "
                f"(UI {self.at_load['UI']['pss'] / MIB:.1f}, web {self.at_load['web']['pss'] / MIB:.1f}, "
                f"network {self.at_load['network']['pss'] / MIB:.1f}), USS {total(self.at_load, 'uss') / MIB:6.1f}")
        if self.hidden:
            text += (f"; hidden: PSS {total(self.hidden, 'pss') / MIB:6.1f} (UI {self.hidden['UI']['pss'] / MIB:.1f}, "
                     f"web {self.hidden['web']['pss'] / MIB:.1f}, network {self.hidden['network']['pss'] / MIB:.1f}),"
                     f" USS {total(self.hidden, 'uss') / MIB:6.1f}, UI CPU +{self.cpu_hidden * 1000:.0f} ms")
        return text

    def as_dict(self):
        return {"seconds": self.seconds, "page_seconds": self.page_seconds, "ui_cpu_seconds": self.cpu,
                "at_load": self.at_load, "hidden": self.hidden, "ui_cpu_hidden_seconds": self.cpu_hidden}


def median(values):
    values = list(values)
    return statistics.median(values) if values else float("nan")


def report(results, load_before, args):
    log("")
    log(f"{os.cpu_count()} CPUs; load average (1, 5, 15 min) before {load_before}, after {load_average()}; "
        f"window manager: {args.wm}; {len(results[CLIENT])} rounds, alternating; "
        f"memory from /proc/<pid>/smaps_rollup at the load beacon"
        + (f" and after {args.hidden:g}s hidden" + (f" (shown {args.shown:g}s first)" if args.shown else "")
           if args.hidden else ""))
    log("")
    log(f"{'program':17} {'start-up ms':>11} {'min':>7} {'max':>7} {'GET / ms':>9} {'UI CPU ms':>10}"
        + (f" {'UI CPU hidden ms':>17}" if args.hidden else ""))
    for name, rows in results.items():
        times = [r.seconds * 1000 for r in rows]
        log(f"{name:17} {median(times):>11.1f} {min(times):>7.1f} {max(times):>7.1f} "
            f"{median(r.page_seconds * 1000 for r in rows):>9.1f} {median(r.cpu * 1000 for r in rows):>10.0f}"
            + (f" {median(r.cpu_hidden * 1000 for r in rows):>17.0f}" if args.hidden else ""))
    log("")
    phases = [("at load", "at_load")] + ([(f"hidden {args.hidden:g}s", "hidden")] if args.hidden else [])
    log("Median MiB per process (number of processes), per program and phase:")
    log(f"{'program':17} {'phase':12} {'kind':4} " + " ".join(f"{role:>12}" for role in ROLES) + f" {'tree':>8}")
    for name, rows in results.items():
        for label, attr in phases:
            for key in ("pss", "uss", "rss"):
                cells = []
                for role in ROLES:
                    value = median(getattr(r, attr)[role][key] for r in rows) / MIB
                    count = median(getattr(r, attr)[role]["count"] for r in rows)
                    cells.append(f"{value:7.1f} ({count:g})" if count else f"{'-':>12}")
                tree_value = median(total(getattr(r, attr), key) for r in rows) / MIB
                log(f"{name:17} {label:12} {key.upper():4} " + " ".join(f"{c:>12}" for c in cells)
                    + f" {tree_value:>8.1f}")
    log("")
    rounds = list(zip(results[CLIENT], results[FLOOR]))

    def ratios(label, pick, target):
        of_medians = median(pick(p) for p, _ in rounds) / median(pick(f) for _, f in rounds)
        per_round = [pick(p) / pick(f) for p, f in rounds]
        verdict = f"  target {target:.2f}x: {'met' if median(per_round) <= target else 'NOT met'}" if target else ""
        log(f"{label:28} {of_medians:6.3f}x of medians, {median(per_round):6.3f}x median of rounds "
            f"(rounds {' '.join(f'{r:.3f}' for r in per_round)}){verdict}")

    log(f"Ratios {CLIENT} / {FLOOR}:")
    ratios("start-up (to load beacon)", lambda r: r.seconds, 1.03)
    ratios("UI process CPU to load", lambda r: r.cpu, 1.03)
    ratios("tree PSS at load", lambda r: total(r.at_load, "pss"), 1.05)
    ratios("tree USS at load", lambda r: total(r.at_load, "uss"), None)
    for role in ("UI", "web", "network"):
        ratios(f"{role} PSS at load", lambda r, role=role: r.at_load[role]["pss"], None)
    if args.hidden:
        ratios(f"tree PSS hidden {args.hidden:g}s", lambda r: total(r.hidden, "pss"), None)
        # The resident client's own target: hidden, below what the bare window needs with its page showing.
        per_round = [total(p.hidden, "pss") / total(f.at_load, "pss") for p, f in rounds]
        log(f"{'hidden PSS / floor at load':28} {median(per_round):6.3f}x median of rounds "
            f"(rounds {' '.join(f'{r:.3f}' for r in per_round)})  target 1.00x: "
            f"{'met' if median(per_round) < 1 else 'NOT met'}")
    out = os.path.join(args.out, "results.json")
    with open(out, "w") as f:
        json.dump({"load_before": load_before, "load_after": load_average(), "hidden_seconds": args.hidden,
                   "shown_seconds": args.shown,
                   "rounds": len(rounds), "programs": {n: [r.as_dict() for r in rows] for n, rows in results.items()}},
                  f, indent=1)
    log(f"every run's figures: {out}")


# ---------------------------------------------------------------- outside the session

def start_xvfb(procs, out):
    """Starts Xvfb on a free display; returns the display name, or None."""
    read_fd, write_fd = os.pipe()
    xlog = open(os.path.join(out, "xvfb.log"), "w")
    xvfb = procs.start("Xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", SCREEN, "-nolisten", "tcp",
                                "-noreset"], pass_fds=(write_fd,), stdout=xlog, stderr=subprocess.STDOUT)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + 15
    while not number.endswith(b"\n") and time.monotonic() < deadline and xvfb.poll() is None:
        if select.select([read_fd], [], [], 0.2)[0]:
            chunk = os.read(read_fd, 64)
            if not chunk:
                break
            number += chunk
    os.close(read_fd)
    return ":" + number.decode().strip() if number.strip().isdigit() else None


def outer(args, argv):
    for path in (args.program, args.floor):
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            log(f"FAIL: no executable at {path}")
            return 1
    if args.wm == "openbox" and not shutil.which("openbox"):
        log("FAIL: openbox is not installed (or pass --wm none)")
        return 1
    become_subreaper()
    procs = Processes()
    signal.signal(signal.SIGTERM, on_term)
    try:
        display = start_xvfb(procs, args.out) if shutil.which("Xvfb") else None
        if not display:
            log(f"FAIL: Xvfb did not start (see {os.path.join(args.out, 'xvfb.log')})")
            return 1
        env = dict(os.environ, DISPLAY=display)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        # The bus daemon and the services it starts write to the session's output: that goes to a log, and the
        # benchmark writes its table to a copy of this process's own output.
        session_log = open(os.path.join(args.out, "session.log"), "w")
        report = os.dup(sys.stdout.fileno())
        session = procs.start("dbus-run-session", ["dbus-run-session", "--", sys.executable,
                                                   os.path.abspath(__file__), "--inside", str(report)] + argv,
                              env=env, stdout=session_log, stderr=subprocess.STDOUT, pass_fds=(report,))
        os.close(report)
        budget = 60 + (args.runs + args.warmup) * 2 * (args.timeout + args.shown + args.hidden + 15)
        try:
            return session.wait(budget)
        except subprocess.TimeoutExpired:
            log(f"FAIL: the benchmark did not end within {budget:.0f}s")
            return 1
    finally:
        procs.stop_all()
        end_descendants()


def add_program_arguments(ap):
    """The options that name the two programs, the loopback build's certificate and its port."""
    ap.add_argument("--build", default=".", help="the build tree (default: the current folder)")
    ap.add_argument("--program", help="default: <build>/e2e-build/src/vandrelith-cloud")
    ap.add_argument("--floor", help="default: <build>/bench/startup/minimal_webview")
    ap.add_argument("--cert", help="default: <build>/e2e/tls/cert.pem")
    ap.add_argument("--key", help="default: <build>/e2e/tls/key.pem")
    ap.add_argument("--port", type=int, help="default: the build's VANDRELITH_E2E_PORT")


def resolve_program_arguments(args):
    """Fills in what the options left out from the build tree; returns the tree's absolute path."""
    build = os.path.abspath(args.build)
    args.program = os.path.abspath(args.program or os.path.join(build, "e2e-build", "src", "vandrelith-cloud"))
    args.floor = os.path.abspath(args.floor or os.path.join(build, "bench", "startup", "minimal_webview"))
    args.cert = os.path.abspath(args.cert or os.path.join(build, "e2e", "tls", "cert.pem"))
    args.key = os.path.abspath(args.key or os.path.join(build, "e2e", "tls", "key.pem"))
    args.port = args.port or cached_port(build)
    return build


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_program_arguments(ap)
    ap.add_argument("--runs", type=int, default=10, help="measured runs of each program (default 10)")
    ap.add_argument("--warmup", type=int, default=1, help="unmeasured runs of each first (default 1)")
    ap.add_argument("--timeout", type=float, default=30, help="seconds one run may take (default 30)")
    ap.add_argument("--hidden", type=float, default=20,
                    help="seconds the window stays hidden before the second memory snapshot (default 20, the quick "
                    "run; 0: none)")
    ap.add_argument("--shown", type=float, default=0,
                    help="seconds the window stays shown after the load before it is closed (default 0)")
    ap.add_argument("--full", action="store_true", help="the full benchmark: five minutes hidden (--hidden 300)")
    ap.add_argument("--wm", choices=("openbox", "none"), default="openbox", help="window manager (default openbox)")
    ap.add_argument("--client-env", action="append", default=[], metavar="NAME=VALUE",
                    help="an environment variable for the client's runs only (repeatable)")
    ap.add_argument("--dump-smaps", action="store_true",
                    help="copy every process's /proc/<pid>/smaps into the logs at both snapshots")
    ap.add_argument("--out", help="folder for the logs (default: <build>/startup-bench)")
    ap.add_argument("--inside", type=int, metavar="FD", help=argparse.SUPPRESS)
    argv = sys.argv[1:]
    args = ap.parse_args()
    build = resolve_program_arguments(args)
    if args.full:
        args.hidden = 300
    args.out = os.path.abspath(args.out or os.path.join(build, "startup-bench"))
    if any("=" not in item for item in args.client_env):
        ap.error("--client-env takes NAME=VALUE")
    if args.runs < 1 or args.warmup < 0 or args.timeout <= 0 or args.hidden < 0 or args.shown < 0:
        ap.error("--runs must be at least 1, --warmup, --shown and --hidden at least 0 and --timeout positive")
    os.makedirs(args.out, exist_ok=True)
    if args.inside is not None:
        sys.stdout = os.fdopen(args.inside, "w", buffering=1)
        signal.signal(signal.SIGTERM, on_term)
        become_subreaper()
        try:
            return Bench(args).run()
        except Exception:  # stderr goes to the session log: say it here
            log(traceback.format_exc())
            return 1
        finally:
            end_descendants()
    return outer(args, argv)


if __name__ == "__main__":
    sys.exit(main())

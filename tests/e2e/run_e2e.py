#!/usr/bin/python3
"""End-to-end run of the real desktop executable.

Outer phase: starts Xvfb (exit 77, the CTest skip code, only when it cannot start) and
runs the inner phase under dbus-run-session. Inner phase: starts openbox, dunst, a
status-notifier watcher and the loopback HTTPS servers, installs a URL recorder as the
default http/https handler of a private user, starts the executable and drives it the
way a user would (xdotool, the window manager, the tray menu over D-Bus), checking what
the page, the server, the recorder, the file system and the X server see.

Every wait is bounded; every process started here is ended here.
"""

import argparse
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

SKIP = 77
TITLE = "Vandrelith Cloud"
USER_AGENT = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0 VandrelithCloudDesktop/0.1.0")
INNER_SIZE = (1440, 900)
MIN_SIZE = (1024, 700)
SCREEN = "1920x1080x24"
SHOW_LABEL = "Show Vandrelith Cloud"
QUIT_LABEL = "Quit"
IDENTIFIER = "com.vandrelithcloud.desktop"
# What the test build's "local-test" window sends from its packaged page (src/test_build/local_test_window.cpp).
LOCAL_TEST_TITLE = 'Local "test" <notice> & more'
LOCAL_TEST_BODY = 'Body <b>not bold</b> & "quoted" \'single\''
LOCAL_TEST_CALLER = 'Ann "A." <ann@example.com> & co'
DESKTOP_ENTRY = "vandrelith-cloud"
# Not ASCII on purpose: the download folder reaches the web view as a file URI.
DOWNLOAD_DIR_NAME = "Téléchargements"
INNER_BUDGET = 170  # seconds for the inner phase, well inside the CTest timeout


def log(msg):
    print(msg, flush=True)


class Fatal(Exception):
    """A failure after which the remaining steps cannot run."""


class Processes:
    """Processes started by this driver, each in its own process group, ended in reverse order."""

    def __init__(self):
        self._procs = []

    def start(self, name, argv, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        proc = subprocess.Popen(argv, start_new_session=True, **kw)
        self._procs.append((name, proc))
        return proc

    def stop(self, proc, grace=3.0):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        # The group may hold children (web processes, launched handlers) after the leader ended.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            proc.wait(2)
        except subprocess.TimeoutExpired:
            pass

    def stop_all(self):
        for _name, proc in reversed(self._procs):
            self.stop(proc)
        self._procs.clear()


def on_term(_signum, _frame):
    raise SystemExit(1)


def run(argv, timeout=10, env=None, check=False):
    """Runs a short tool; returns (code, stdout, stderr); a timeout counts as failure."""
    try:
        p = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, env=env,
                           stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        if check:
            raise Fatal(f"{argv[0]} did not finish within {timeout}s")
        return 124, "", "timeout"
    if check and p.returncode != 0:
        raise Fatal(f"{' '.join(argv)} failed ({p.returncode}): {p.stderr.strip()}")
    return p.returncode, p.stdout, p.stderr


def wait_until(predicate, timeout, interval=0.1):
    """Polls predicate until it returns something truthy; returns that or None after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


# ---------------------------------------------------------------- outer phase

def outer(args):
    exe = os.path.abspath(args.exe)
    if not (os.path.isfile(exe) and os.access(exe, os.X_OK)):
        log(f"FAIL: no executable at {exe} (the end-to-end build makes it)")
        return 1
    os.makedirs(args.out, exist_ok=True)
    if not shutil.which("Xvfb"):
        log("SKIP: Xvfb cannot start: it is not installed (scripts/setup installs the package xvfb)")
        return SKIP
    procs = Processes()
    signal.signal(signal.SIGTERM, on_term)
    try:
        read_fd, write_fd = os.pipe()
        xlog = open(os.path.join(args.out, "xvfb.log"), "w")
        xvfb = procs.start("Xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", SCREEN,
                                    "-nolisten", "tcp", "-noreset"],
                           pass_fds=(write_fd,), stdout=xlog, stderr=subprocess.STDOUT)
        os.close(write_fd)
        display = b""
        deadline = time.monotonic() + 15
        while not display.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_fd], [], [], 0.2)
            if ready:
                chunk = os.read(read_fd, 64)
                if not chunk:
                    break
                display += chunk
            elif xvfb.poll() is not None:
                break
        os.close(read_fd)
        if not display.strip().isdigit():
            xlog.flush()
            with open(os.path.join(args.out, "xvfb.log")) as f:
                why = f.read().strip().splitlines()[-3:]
            log("SKIP: Xvfb cannot start on this machine: " + (" | ".join(why) or "no display was reported"))
            return SKIP
        env = dict(os.environ, DISPLAY=":" + display.decode().strip())
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        log(f"Xvfb running on {env['DISPLAY']} ({SCREEN})")
        inner_argv = ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inside",
                      "--exe", exe, "--cert", args.cert, "--key", args.key,
                      "--port", str(args.port), "--out", args.out]
        session = procs.start("dbus-run-session", inner_argv, env=env)
        try:
            return session.wait(INNER_BUDGET + 20)
        except subprocess.TimeoutExpired:
            log(f"FAIL: the session did not end within {INNER_BUDGET + 20}s")
            return 1
    finally:
        procs.stop_all()


# ---------------------------------------------------------------- inner phase

class Checks:
    def __init__(self):
        self.results = []

    def record(self, name, ok, detail):
        self.results.append((name, ok, detail))
        log(f"{'PASS' if ok else 'FAIL'} {name}: {detail}")
        return ok

    def expect(self, name, ok, detail):
        return self.record(name, bool(ok), detail)

    def failed(self):
        return [r for r in self.results if not r[1]]


class X11:
    """What the X server and the window manager know about a window, via the usual tools."""

    @staticmethod
    def visible_windows(name):
        code, out, _ = run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$"], timeout=5)
        return [int(w) for w in out.split()] if code == 0 else []

    @staticmethod
    def info(wid):
        code, out, err = run(["xwininfo", "-id", str(wid)], timeout=5)
        if code != 0:
            return None
        fields = dict(re.findall(r"^\s*([A-Za-z -]+):\s+(.*)$", out, re.M))
        return {
            "width": int(fields.get("Width", -1)),
            "height": int(fields.get("Height", -1)),
            "x": int(fields.get("Absolute upper-left X", -1)),
            "y": int(fields.get("Absolute upper-left Y", -1)),
            "map_state": fields.get("Map State", "?"),
        }

    @staticmethod
    def prop(wid, name):
        """A property of a window, or of the root window for wid "-root"."""
        target = ["-root"] if wid == "-root" else ["-id", str(wid)]
        code, out, _ = run(["xprop", *target, name], timeout=5)
        return out.strip() if code == 0 else ""

    @staticmethod
    def text_prop(wid, name):
        m = re.search(r'=\s*"(.*)"\s*$', X11.prop(wid, name))
        return m.group(1) if m else None

    @staticmethod
    def active_window():
        code, out, _ = run(["xdotool", "getactivewindow"], timeout=5)
        return int(out.strip()) if code == 0 and out.strip().isdigit() else None

    @staticmethod
    def click(wid, x, y):
        run(["xdotool", "mousemove", "--window", str(wid), str(x), str(y), "click", "1"], timeout=5, check=True)
        # Park the pointer so hovering leaves the next screenshot and click alone.
        run(["xdotool", "mousemove", "5", "5"], timeout=5)


class Tray:
    """The item that registered with our watcher, and its dbusmenu."""

    def __init__(self):
        import dbus  # python3-dbus, listed in scripts/setup
        self.dbus = dbus
        self.bus = dbus.SessionBus()

    def items(self):
        try:
            watcher = self.bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
            return [str(i) for i in watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                                                dbus_interface="org.freedesktop.DBus.Properties")]
        except self.dbus.DBusException:
            return []

    def has_name(self, name):
        return bool(self.bus.name_has_owner(name))

    def properties(self, item):
        name, path = item.split("/", 1)
        obj = self.bus.get_object(name, "/" + path)
        props = obj.GetAll("org.kde.StatusNotifierItem", dbus_interface="org.freedesktop.DBus.Properties")
        return name, {str(k): v for k, v in props.items()}

    def menu_items(self, name, menu_path):
        menu = self.bus.get_object(name, menu_path)
        _rev, root = menu.GetLayout(0, -1, self.dbus.Array([], signature="s"),
                                    dbus_interface="com.canonical.dbusmenu")
        entries = []
        for child in root[2]:
            cid, props, _children = child
            props = {str(k): v for k, v in props.items()}
            entries.append({
                "id": int(cid),
                "label": str(props.get("label", "")),
                "type": str(props.get("type", "standard")),
                "enabled": bool(props.get("enabled", True)),
                "visible": bool(props.get("visible", True)),
            })
        return entries

    def click(self, name, menu_path, item_id):
        menu = self.bus.get_object(name, menu_path)
        menu.Event(self.dbus.Int32(item_id), "clicked", self.dbus.Int32(0, variant_level=1),
                   self.dbus.UInt32(int(time.time()) & 0xFFFFFFFF), dbus_interface="com.canonical.dbusmenu")


class Session:
    def __init__(self, args):
        self.args = args
        self.port = args.port
        self.out = args.out
        self.procs = Processes()
        self.checks = Checks()
        self.server = None
        self.app = None
        self.local_test_outcome = None  # the local-test window's report (step_local_test_window)
        self.wid = None
        self.page = None  # the latest load report of the main window's page
        self.tray = None
        self.tray_item = None
        self.menu = {}

    # ------------------------------------------------------------ environment

    def prepare_user(self):
        """A private user: home, XDG folders, a default browser that records, a download folder."""
        home = os.path.join(self.out, "home")
        shutil.rmtree(home, ignore_errors=True)
        self.home = home
        self.data_home = os.path.join(home, ".local", "share")
        self.config_home = os.path.join(home, ".config")
        self.download_dir = os.path.join(home, DOWNLOAD_DIR_NAME)
        self.tmp = os.path.join(home, "tmp")
        # Short path: sockets live in the runtime folder.
        self.runtime = tempfile.mkdtemp(prefix="vdl-e2e-run-")
        os.chmod(self.runtime, 0o700)
        for d in (self.data_home, self.config_home, self.download_dir, self.tmp,
                  os.path.join(self.data_home, "applications")):
            os.makedirs(d, exist_ok=True)
        self.opened_log = os.path.join(self.out, "opened-urls.txt")
        if os.path.exists(self.opened_log):
            os.remove(self.opened_log)
        recorder = os.path.join(HERE, "record_opened.sh")
        desktop = os.path.join(self.data_home, "applications", "loopback-url-recorder.desktop")
        with open(desktop, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=URL recorder\nNoDisplay=true\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
                    f'Exec=/bin/sh "{recorder}" "{self.opened_log}" %u\n')
        with open(os.path.join(self.config_home, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n"
                    "x-scheme-handler/http=loopback-url-recorder.desktop\n"
                    "x-scheme-handler/https=loopback-url-recorder.desktop\n")
        with open(os.path.join(self.config_home, "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write(f'XDG_DOWNLOAD_DIR="$HOME/{DOWNLOAD_DIR_NAME}"\n')
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": os.environ["DISPLAY"],
            "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
            "HOME": home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "TMPDIR": self.tmp,
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
        }
        self.env = env

    def tool_check(self):
        missing = [t for t in ("openbox", "dunst", "xdotool", "xwininfo", "xprop", "wmctrl", "import")
                   if not shutil.which(t)]
        try:
            import dbus  # noqa: F401
            from gi.repository import GLib  # noqa: F401
        except ImportError as e:
            missing.append(f"python3 module ({e})")
        if missing:
            raise Fatal("missing test tools: " + ", ".join(missing) + " (run scripts/setup)")

    def start_desktop(self):
        wm_log = open(os.path.join(self.out, "openbox.log"), "w")
        self.procs.start("openbox", ["openbox", "--sm-disable"], env=self.env, stdout=wm_log,
                         stderr=subprocess.STDOUT)
        if not wait_until(self._wm_running, 10):
            raise Fatal("openbox did not take over the screen within 10s (see openbox.log)")
        self.tray = Tray()
        dunst_log = open(os.path.join(self.out, "dunst.log"), "w")
        self.procs.start("dunst", ["dunst"], env=self.env, stdout=dunst_log, stderr=subprocess.STDOUT)
        watcher_log = open(os.path.join(self.out, "watcher.log"), "w")
        self.procs.start("watcher", [sys.executable, os.path.join(HERE, "sni_watcher.py"), str(INNER_BUDGET)],
                         env=self.env, stdout=watcher_log, stderr=subprocess.STDOUT)
        for name, what in (("org.freedesktop.Notifications", "dunst"),
                           ("org.kde.StatusNotifierWatcher", "the status-notifier watcher")):
            if not wait_until(lambda: self.tray.has_name(name), 10):
                raise Fatal(f"{what} did not appear on the session bus as {name} within 10s")
        log("desktop ready: openbox, dunst, status-notifier watcher")

    @staticmethod
    def _wm_running():
        return "window id" in X11.prop("-root", "_NET_SUPPORTING_WM_CHECK")

    def start_server(self):
        import test_server
        requests = os.path.join(self.out, "requests.jsonl")
        if os.path.exists(requests):
            os.remove(requests)
        try:
            self.server = test_server.LoopbackServers(
                ["127.0.0.1", "127.0.0.2", "127.0.0.3"], self.port, self.args.cert, self.args.key,
                requests, INNER_BUDGET).start()
        except OSError as e:
            raise Fatal(f"the loopback servers cannot listen on port {self.port}: {e}")
        self.download_body = test_server.DOWNLOAD_BODY

    def start_app(self):
        self.starts = getattr(self, "starts", 0) + 1
        suffix = "" if self.starts == 1 else f"-{self.starts}"
        self.app_out = open(os.path.join(self.out, f"program-stdout{suffix}.log"), "w")
        self.app_err = open(os.path.join(self.out, f"program-stderr{suffix}.log"), "w")
        self.app = self.procs.start("vandrelith-cloud", [self.args.exe], env=self.env, cwd=self.home,
                                    stdout=self.app_out, stderr=self.app_err)
        log(f"started {self.args.exe} (pid {self.app.pid})")

    # ------------------------------------------------------------ observations

    def entries(self, since=0):
        return [e for e in self.server.log.snapshot() if e["seq"] >= since]

    def mark(self):
        return len(self.server.log.snapshot())

    def wait_entry(self, predicate, timeout, since=0):
        return self.server.log.wait_for(lambda e: e["seq"] >= since and predicate(e), timeout)

    @staticmethod
    def is_post(e, path, page_id=None):
        return (e["method"] == "POST" and e["path"].split("?")[0] == path
                and (page_id is None or (e.get("json") or {}).get("id") == page_id))

    def wait_load(self, since, timeout, server=None):
        e = self.wait_entry(lambda e: self.is_post(e, "/report") and e["json"].get("kind") == "load"
                            and (server is None or e["server"] == server), timeout, since)
        return e["json"] if e else None

    def page_alive(self, page_id, since, timeout=4):
        """The page with this id still runs: it pinged after `since`."""
        return self.wait_entry(lambda e: self.is_post(e, "/ping", page_id), timeout, since) is not None

    def page_left(self, page_id, since):
        return any(self.is_post(e, "/gone", page_id) for e in self.entries(since))

    def opened(self):
        """What the default browser was given: one argument list per launch."""
        try:
            with open(self.opened_log, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        calls = []
        for line in text.split("\n")[:-1]:  # a line without its newline is still being written
            argc, *argv = line.split("\t")
            calls.append(argv if argc == str(len(argv)) else [f"(malformed record {line!r})"])
        return calls

    def alive(self):
        return self.app.poll() is None

    def map_state(self):
        info = X11.info(self.wid)
        return info["map_state"] if info else "destroyed"

    def click_link(self, name):
        spot = self.page["links"][name]
        X11.click(self.wid, spot["x"], spot["y"])

    def stderr_tail(self, n=15):
        self.app_err.flush()
        with open(self.app_err.name, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        return "\n    ".join(lines[-n:]) if lines else "(empty)"

    # ------------------------------------------------------------ steps

    def step_window(self):
        c = self.checks
        wids = wait_until(lambda: X11.visible_windows(TITLE) or (None if self.alive() else ["exited"]), 40)
        if not wids or wids == ["exited"]:
            how = f"exited with code {self.app.returncode}" if not self.alive() else "still running"
            raise Fatal(f"no visible window titled {TITLE!r} within 40s; the program {how}; stderr:\n    "
                        + self.stderr_tail())
        self.wid = wids[0]
        c.expect("window-single", len(wids) == 1, f"{len(wids)} visible window(s) titled {TITLE!r}")
        net_name = X11.text_prop(self.wid, "_NET_WM_NAME")
        c.expect("window-title", net_name == TITLE, f"_NET_WM_NAME is {net_name!r}")
        info = wait_until(lambda: (lambda i: i if i and (i["width"], i["height"]) == INNER_SIZE else None)(
            X11.info(self.wid)), 5) or X11.info(self.wid)
        c.expect("window-inner-size", info and (info["width"], info["height"]) == INNER_SIZE,
                 f"client area {info['width']}x{info['height']}, mapped at ({info['x']},{info['y']})")
        self.check_centred(info)
        hints = X11.prop(self.wid, "WM_NORMAL_HINTS")
        m = re.search(r"program specified minimum size: (\d+) by (\d+)", hints)
        got = (int(m.group(1)), int(m.group(2))) if m else None
        c.expect("window-minimum-size", got == MIN_SIZE, f"minimum size hint {got}")

    def check_centred(self, info):
        """Outer window centred in the work area: the frame's width counts, and of its height only the part above
        the client area; halves are dropped."""
        def cardinals(wid, name):
            return [int(v) for v in re.findall(r"\d+", X11.prop(wid, name).split("=", 1)[-1])]
        frame = wait_until(lambda: cardinals(self.wid, "_NET_FRAME_EXTENTS"), 3)  # left, right, top, bottom
        area = cardinals("-root", "_NET_WORKAREA")[:4]  # x, y, width, height of the first desktop
        if not frame or len(frame) != 4 or len(area) != 4:
            self.checks.record("window-centred", False, f"frame {frame} or work area {area} not reported")
            return
        left, right, top, _bottom = frame
        outer_w, outer_h = INNER_SIZE[0] + left + right, INNER_SIZE[1] + top
        expected = (int((area[2] - outer_w) / 2) + area[0], int((area[3] - outer_h) / 2) + area[1])
        actual = (info["x"] - left, info["y"] - top)
        self.checks.expect("window-centred", actual == expected,
                           f"outer top-left {actual}, expected {expected} (work area {area}, frame {frame})")

    def step_page(self):
        c = self.checks
        origin = f"https://127.0.0.1:{self.port}"
        self.page = self.wait_load(0, 30, server=f"127.0.0.1:{self.port}")
        if not self.page:
            seen = sorted({f"{e['server']} {e['method']} {e['path']}" for e in self.entries()})[:8]
            raise Fatal(f"the page on {origin}/ never reported from the window within 30s "
                        f"(requests seen: {seen or 'none'}); stderr:\n    " + self.stderr_tail())
        p = self.page
        c.expect("page-origin", p["href"] == origin + "/", f"the window's first page is {p['href']}")
        c.expect("page-inner-size", (p["innerWidth"], p["innerHeight"]) == INNER_SIZE,
                 f"window.innerWidth x innerHeight = {p['innerWidth']}x{p['innerHeight']}")
        c.expect("page-user-agent", p["userAgent"] == USER_AGENT, f"navigator.userAgent = {p['userAgent']!r}")
        first = next((e for e in self.entries() if e["method"] == "GET" and e["path"] == "/"), None)
        ua = first["headers"].get("user-agent") if first else None
        c.expect("request-user-agent", ua == USER_AGENT, f"User-Agent header of GET / = {ua!r}")

    PAGE_API_NAMESPACES = sorted(["app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview",
                                  "webviewWindow", "window"])
    PAGE_API_MEMBERS = ["deepLink", "notification", "opener", "process", "updater"]

    def step_page_api(self):
        """The web application's first page finds the page API object before its own first script runs, cannot
        replace or delete the plugin members, and its call through "opener" is refused by the command bridge."""
        c = self.checks
        e = self.wait_entry(lambda e: self.is_post(e, "/api-probe") and e["server"] == f"127.0.0.1:{self.port}", 15)
        if not e:
            c.record("page-api-probe", False, "the page's probe reported nothing within 15s")
            return
        facts = e["json"]
        c.expect("page-api-before-page-scripts", facts.get("present"),
                 "the page API object is there when the page's first script runs" if facts.get("present")
                 else "the page's first script found no page API object")
        if not facts.get("present"):
            return
        c.expect("page-api-namespaces", facts.get("namespaces") == self.PAGE_API_NAMESPACES,
                 f"namespaces {facts.get('namespaces')}")
        members = facts.get("members", {})
        fixed = {m: members.get(m) for m in self.PAGE_API_MEMBERS}
        ok = all(v and not v["writable"] and not v["enumerable"] and not v["configurable"] and v["kept"]
                 and v["refused"] == 2 for v in fixed.values())
        c.expect("page-api-fixed-members", ok, f"members {fixed}")
        expected = "Command plugin:opener|open_url not allowed by ACL"
        opener = facts.get("opener")
        c.expect("page-api-opener-refused", opener == {"ok": False, "error": expected}, f"the opener call gave {opener}")

    def step_window_api(self):
        """The production page reads its window's title and inner size through the page API object: the window's
        own title and 1440 x 900 physical pixels at scale 1."""
        c = self.checks
        e = self.wait_entry(lambda e: self.is_post(e, "/window-probe") and e["server"] == f"127.0.0.1:{self.port}", 15)
        facts = e["json"] if e else None
        got = {k: facts.get(k) for k in ("title", "innerSize", "scaleFactor", "error")} if facts else None
        expected = {"title": TITLE, "innerSize": {"width": INNER_SIZE[0], "height": INNER_SIZE[1]}, "scaleFactor": 1,
                    "error": None}
        c.expect("page-api-window-title-and-size", got == expected,
                 f"the page's window commands answered {got}" if got else "the page's window probe reported nothing")

    def step_starter_page_greet(self):
        """The packaged starter page in the test-only window "local-test" submits "greet"; the program has no such
        command, so the bridge answers "not found" and the answer paragraph stays as it was. Read from the report of
        the local-test window's run (step_local_test_window): {"greet": {"found", "before", "after", "error"}}."""
        c = self.checks
        outcome = self.local_test_outcome or {}
        greet = outcome.get("greet")
        if not greet:
            c.record("starter-page-greet", False, "the local window reported nothing about the greet form")
            return
        c.expect("starter-page-loaded", greet.get("found"), f"the local window shows the starter page: {greet}")
        c.expect("starter-page-greet-fails", "greet" in str(greet.get("error", "")),
                 f"a call of greet itself answers {greet.get('error')!r}")
        c.expect("starter-page-paragraph-stays", greet.get("found") and greet.get("after") == greet.get("before"),
                 f"the answer paragraph went from {greet.get('before')!r} to {greet.get('after')!r}")

    def step_screenshot(self):
        time.sleep(0.8)  # let the report's text paint
        path = os.path.join(self.out, "screenshot.png")
        if os.path.exists(path):
            os.remove(path)
        code, _, err = run(["import", "-window", "root", path], timeout=20)
        saved = code == 0 and os.path.isfile(path) and os.path.getsize(path) > 0
        self.checks.expect("screenshot", saved, f"saved {path}" if saved else f"import failed: {err.strip()}")

    def step_tray(self):
        c = self.checks
        items = wait_until(self.tray.items, 15)
        if not items:
            c.record("tray-registered", False, "no tray item registered with the status-notifier watcher within 15s")
            return False
        c.expect("tray-single-item", len(items) == 1, f"registered items: {items}")
        self.tray_item = items[0]
        self.tray_name, props = self.tray.properties(self.tray_item)
        title = str(props.get("Title", ""))
        tooltip = props.get("ToolTip")
        tip_title = str(tooltip[2]) if tooltip is not None and len(tooltip) >= 3 else None
        shown = tip_title if tip_title else title
        c.expect("tray-tooltip", shown == TITLE,
                 f"Title {title!r}" + (f", ToolTip title {tip_title!r}" if tip_title is not None else ""))
        c.expect("tray-status", str(props.get("Status", "")) == "Active", f"Status {str(props.get('Status', ''))!r}")
        self.menu_path = str(props.get("Menu", ""))
        entries = self.tray.menu_items(self.tray_name, self.menu_path) if self.menu_path else []
        labels = [(e["label"], e["type"], e["enabled"], e["visible"]) for e in entries]
        c.expect("tray-menu", [(e["label"], e["enabled"], e["visible"]) for e in entries]
                 == [(SHOW_LABEL, True, True), (QUIT_LABEL, True, True)],
                 f"menu at {self.menu_path}: {labels}")
        self.menu = {e["label"]: e["id"] for e in entries}
        return SHOW_LABEL in self.menu and QUIT_LABEL in self.menu

    def page_task(self, task, timeout=15):
        """Hands a task to the main window's page (page/page_tasks.js) and waits for its outcome."""
        since = self.mark()
        self.server.tasks.put(task)
        e = self.wait_entry(lambda e: self.is_post(e, "/page-task-result")
                            and (e.get("json") or {}).get("name") == task["name"], timeout, since)
        return e["json"] if e else None

    def tray_shown_text(self):
        _name, props = self.tray.properties(self.tray_item)
        tooltip = props.get("ToolTip")
        tip_title = str(tooltip[2]) if tooltip is not None and len(tooltip) >= 3 else ""
        return tip_title or str(props.get("Title", ""))

    def step_tray_tooltip_from_page(self):
        """The production page finds "main-tray" through the page API object and sets its tooltip; the tray host
        sees the new text. The tooltip is then set back for the later steps."""
        c = self.checks
        text = "Vandrelith Cloud: 2 unread"
        outcome = self.page_task({"name": "tray-tooltip", "text": text})
        c.expect("page-sets-tray-tooltip", outcome == {"name": "tray-tooltip", "ok": True, "value": None},
                 f"the page's setTooltip gave {outcome}")
        seen = wait_until(lambda: self.tray_shown_text() == text, 5)
        c.expect("tray-host-sees-page-tooltip", seen, f"the tray host shows {self.tray_shown_text()!r}")
        restored = self.page_task({"name": "tray-tooltip", "text": TITLE})
        if not (restored and restored.get("ok") and wait_until(lambda: self.tray_shown_text() == TITLE, 5)):
            log(f"info: the tray tooltip was not set back: {restored}")

    @staticmethod
    def core_keys():
        """The command keys of the shell's core plugins, as the command catalogue names them, with whether this system
        grants them."""
        catalogue = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shell", "commands",
                                 "command_catalogue.def")
        core = {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"}
        keys = []
        with open(catalogue, encoding="utf-8") as f:
            for line in f:
                m = re.match(r'\s*VANDRELITH_COMMAND\("([^"]+)", "([^"]+)", (kGranted|kUngranted),', line)
                if m and m.group(1) in core:
                    keys.append((f"plugin:{m.group(1)}|{m.group(2)}", m.group(3) == "kGranted"))
        return keys

    def window_maximized(self):
        state = X11.prop(self.wid, "_NET_WM_STATE") if self.wid else ""
        return "_NET_WM_STATE_MAXIMIZED" in (state or "")

    def step_hostile_frames(self):
        """Frames of other origins inside the production page (another host, a data: document, a sandboxed srcdoc)
        find no bridge, no channel and no way through their parent for any core command, and change nothing; the
        production page itself keeps every granted core command; a page that replaces what the bridge could use sees
        no invoke key."""
        c = self.checks
        keys = self.core_keys()
        core = [k for k, _ in keys]
        outcome = self.page_task({"name": "hostile-frames", "keys": core}, timeout=40)
        reports = (outcome or {}).get("value") or {}
        for name, origin in (("foreign", f"https://127.0.0.3:{self.port}"), ("data", "null"), ("sandboxed", "null")):
            r = reports.get(name)
            if not r:
                c.expect(f"hostile-{name}-frame-reported", False, f"no report from the {name} frame: {outcome}")
                continue
            ways = r.get("ways", {})
            closed = (ways.get("internals") == "undefined" and ways.get("api") == "undefined"
                      and ways.get("channel") == "undefined" and str(ways.get("parentInternals")).startswith("threw")
                      and str(ways.get("parentEvent")).startswith("threw"))
            c.expect(f"hostile-{name}-frame-has-no-way-in", closed and r.get("origin") == origin,
                     f"origin {r.get('origin')!r}, ways {ways}")
            answered = {k: v for k, v in (r.get("answers") or {}).items()
                        if any(not a.startswith(f"refused Command {k} not allowed by ACL") for a in v)}
            c.expect(f"hostile-{name}-frame-no-command-answered", not answered,
                     f"{len(answered)} of {len(core)} core commands answered: {dict(list(answered.items())[:3])}")
        c.expect("hostile-frames-change-nothing",
                 self.tray_shown_text() == TITLE and not self.window_maximized(),
                 f"tray shows {self.tray_shown_text()!r}, maximized {self.window_maximized()}")

        granted = [k for k, g in keys if g and not k.endswith(("|internal_toggle_maximize", "|internal_toggle_devtools"))]
        outcome = self.page_task({"name": "core-keys", "keys": granted}, timeout=40)
        refused = (outcome or {}).get("value")
        c.expect("production-page-keeps-core-grants", refused == [] and sum(g for _, g in keys) == 92,
                 f"of {len(granted)} of the {sum(g for _, g in keys)} granted core commands (the two toggles left "
                 f"out) the page was refused {refused}")

        outcome = self.page_task({"name": "hostile-globals"}, timeout=20)
        value = (outcome or {}).get("value") or {}
        seen = value.get("seen") or []
        keyish = [v for v in seen if re.search(r"(^|\n)[0-9a-f]{32}(\n|$)", str(v)) or "\"key\"" in str(v)
                  or f"{self.origin_text()}\n" in str(v)]
        c.expect("hostile-globals-learn-no-key",
                 value.get("version") == "0.1.0" and value.get("title") == TITLE and len(seen) > 0 and not keyish,
                 f"version {value.get('version')!r}, title {value.get('title')!r}, {len(seen)} values seen, "
                 f"key-like {keyish[:2]}")

    def origin_text(self):
        return f"https://127.0.0.1:{self.port}"

    def expect_outside(self, label, link, expected):
        """A click on `link` hands `expected` to the default browser, as one argument; the web view never asks the
        outside host for it and the page stays."""
        c = self.checks
        page_id = self.page["id"]
        before = len(self.opened())
        since = self.mark()
        self.click_link(link)
        calls = wait_until(lambda: self.opened()[before:], 10)
        c.expect(f"{label}-opened", calls == [[expected]],
                 f"the default browser was given {calls}" if calls else "the default browser was given nothing in 10s")
        time.sleep(0.5)
        after = self.mark()
        outside = [e for e in self.entries(since) if e["server"].startswith("127.0.0.3:")]
        c.expect(f"{label}-not-loaded", not outside,
                 "the web view itself requested " + ", ".join(f"{e['method']} https://{e['server']}{e['path']}"
                                                              for e in outside)
                 if outside else "no request reached the outside host")
        stays = self.page_alive(page_id, after) and not self.page_left(page_id, since)
        c.expect(f"{label}-page-stays", stays and not any(
            self.is_post(e, "/report") and e["json"].get("kind") == "load" for e in self.entries(since)),
            "the page stayed and keeps running" if stays else "the page left or stopped")

    def step_outside_link(self):
        self.expect_outside("outside-link", "outside", f"https://127.0.0.3:{self.port}/outside?from=loopback&n=1")

    def step_new_window_links(self):
        """Links for a new window and window.open from the page are decided like a click in the window."""
        self.expect_outside("blank-outside-link", "blank-outside", f"https://127.0.0.3:{self.port}/outside?from=blank")
        self.expect_outside("window-open-outside", "popup", f"https://127.0.0.3:{self.port}/outside?from=popup")

    def expect_in_window(self, label, link, host, expected):
        """A click on `link` loads `expected` in the main window, opens no other window and hands nothing to the
        default browser."""
        c = self.checks
        before = len(self.opened())
        since = self.mark()
        old = self.page["id"]
        self.click_link(link)
        page = self.wait_load(since, 15, server=f"{host}:{self.port}")
        c.expect(f"{label}-stays-in-window", page and page["href"] == expected and self.page_left(old, since),
                 f"the window loaded {page['href']}" if page else f"no page loaded from {host} in the window in 15s")
        c.expect(f"{label}-not-opened", self.opened()[before:] == [],
                 f"the default browser was given {self.opened()[before:]}")
        c.expect(f"{label}-one-window", X11.visible_windows(TITLE) == [self.wid],
                 f"visible windows {X11.visible_windows(TITLE)}, main {self.wid}")
        if page:
            self.page = page

    def step_blank_app_link(self):
        self.expect_in_window("blank-app-link", "blank-app", "127.0.0.1", f"https://127.0.0.1:{self.port}/inbox?from=blank")

    def download(self, label, link, target):
        """Clicks a download link; the served bytes must land at `target` and the page must stay."""
        page_id = self.page["id"]
        since = self.mark()
        self.click_link(link)

        def landed():
            try:
                with open(target, "rb") as f:
                    return f.read() == self.download_body
            except OSError:
                return False
        ok = wait_until(landed, 20, 0.2)
        if ok:
            detail = f"{target} holds the served {len(self.download_body)} bytes"
        else:
            folder = os.path.dirname(target)
            found = sorted(os.listdir(folder)) if os.path.isdir(folder) else "no folder"
            got = [e["path"][:80] for e in self.entries(since) if e["method"] == "GET"]
            detail = (f"nothing at {target} after 20s; requested {got}; {folder} holds {found}; stderr:\n    "
                      + self.stderr_tail(3))
        self.checks.expect(label, ok, detail)
        after = self.mark()
        stays = self.page_alive(page_id, after) and not self.page_left(page_id, since)
        self.checks.expect(f"{label}-page-stays", stays, "the page stayed" if stays else "the page left or stopped")
        return ok

    def step_download(self):
        c = self.checks
        own = b"the user's own file\n"
        # A link in Downloads under the download's name, to a file of the user's outside Downloads.
        outside = os.path.join(self.home, "outside-downloads.txt")
        with open(outside, "wb") as f:
            f.write(own)
        link = os.path.join(self.download_dir, "report.pdf")
        os.symlink(outside, link)
        self.download("download-lands-beside-planted-link", "download", os.path.join(self.download_dir,
                                                                                    "report (1).pdf"))
        with open(outside, "rb") as f:
            kept = f.read() == own
        c.expect("download-planted-link-untouched", os.path.islink(link) and os.readlink(link) == outside and kept,
                 "the link and the file it points to are as they were" if kept else f"{outside} was changed")

        existing = os.path.join(self.download_dir, "notes.txt")
        with open(existing, "wb") as f:
            f.write(own)
        self.download("download-existing-name-numbered", "download-notes",
                      os.path.join(self.download_dir, "notes (1).txt"))
        with open(existing, "rb") as f:
            c.expect("download-existing-file-kept", f.read() == own, f"{existing} holds what it held")

        # 254 bytes would not leave room for the web view's own partial-file suffix: cut to 244, extension kept.
        self.download("download-long-name-shortened", "download-long",
                      os.path.join(self.download_dir, "l" * 240 + ".pdf"))

        shutil.rmtree(self.download_dir)
        self.download("download-makes-missing-folder", "download-fresh", os.path.join(self.download_dir, "fresh.pdf"))

        # A Downloads "folder" that is a file: the download cannot be written, and says so on standard error.
        shutil.rmtree(self.download_dir, ignore_errors=True)
        with open(self.download_dir, "wb") as f:
            f.write(own)
        self.click_link("download-blocked")

        def reported():
            self.app_err.flush()
            with open(self.app_err.name, encoding="utf-8", errors="replace") as f:
                return [line for line in f.read().splitlines() if "blocked.pdf" in line and "failed" in line]
        lines = wait_until(reported, 10)
        c.expect("download-failure-reported", lines and len(lines) == 1,
                 f"standard error: {lines}" if lines else "no line about blocked.pdf on standard error in 10s")
        os.remove(self.download_dir)
        os.makedirs(self.download_dir)

    def request_close(self, how):
        if how == "wm":
            run(["wmctrl", "-i", "-c", hex(self.wid)], timeout=5, check=True)
        else:
            # The window manager's Alt+F4 acts on the focused window: focus ours first.
            run(["xdotool", "windowactivate", "--sync", str(self.wid)], timeout=5)
            focused = wait_until(lambda: X11.active_window() == self.wid, 3)
            log(f"info: before Alt+F4 the active window is {X11.active_window()} (main {self.wid}, "
                f"{'focused' if focused else 'not focused'})")
            run(["xdotool", "key", "--clearmodifiers", "alt+F4"], timeout=5, check=True)

    def step_close_hides(self, how, label):
        c = self.checks

        def hidden():
            # xwininfo can fail now and then on a loaded machine: a window that it cannot read is asked again.
            state = self.map_state()
            return state if state not in ("IsViewable", "destroyed") else None
        self.request_close(how)
        state = wait_until(hidden, 5) or (lambda s: s if s != "IsViewable" else None)(self.map_state())
        note = ""
        if not state and how == "keyboard":
            # A synthetic key press can be lost on a loaded machine before the window manager sees it.
            log("info: the window was still viewable 5s after Alt+F4; pressing it once more")
            self.request_close(how)
            state = wait_until(hidden, 5)
            note = " (after a second Alt+F4)"
        c.expect(f"{label}-hides", state == "IsUnMapped",
                 f"after the close request the window is {state or 'still viewable'}{note}")
        time.sleep(0.5)
        c.expect(f"{label}-keeps-running", self.alive(),
                 "the process keeps running" if self.alive() else f"the process ended with {self.app.returncode}")

    def tray_show(self, label):
        """Picks "show" in the tray menu; the main window must come back viewable, the same and focused."""
        c = self.checks
        self.tray.click(self.tray_name, self.menu_path, self.menu[SHOW_LABEL])
        state = wait_until(lambda: self.map_state() == "IsViewable", 10)
        c.expect(f"{label}-shows", state, f"after \"{SHOW_LABEL}\" the window is {self.map_state()}")
        visible = X11.visible_windows(TITLE)
        c.expect(f"{label}-same-window", visible == [self.wid], f"visible windows {visible}, main {self.wid}")
        active = wait_until(lambda: X11.active_window() == self.wid, 5)
        c.expect(f"{label}-focuses", active, f"active window {X11.active_window()}, main {self.wid}")

    def step_show(self):
        c = self.checks
        page_id = self.page["id"]
        since = self.mark()
        c.expect("hidden-page-keeps-running", self.page_alive(page_id, since, 5),
                 "the hidden window's page still runs")
        self.tray_show("tray-show")
        reloaded = any(self.is_post(e, "/report") and e["json"].get("kind") == "load" for e in self.entries(since))
        c.expect("tray-show-same-page", not reloaded and self.page_alive(page_id, self.mark()),
                 "the same page came back without reloading" if not reloaded else "the page reloaded")

    def step_minimized_show(self):
        run(["xdotool", "windowminimize", "--sync", str(self.wid)], timeout=5)
        minimized = wait_until(lambda: "_NET_WM_STATE_HIDDEN" in X11.prop(self.wid, "_NET_WM_STATE"), 5)
        if not self.checks.expect("minimize", minimized, f"after minimizing the window is {self.map_state()}"):
            return
        self.tray_show("tray-show-minimized")
        state = X11.prop(self.wid, "_NET_WM_STATE")
        self.checks.expect("tray-show-restores", "_NET_WM_STATE_HIDDEN" not in state, f"window state: {state}")

    def step_staging_link(self):
        self.expect_in_window("staging-link", "staging", "127.0.0.2",
                              f"https://127.0.0.2:{self.port}/staging?from=production")

    def step_signin_link(self):
        c = self.checks
        page_id = self.page["id"]
        before = len(self.opened())
        since = self.mark()
        self.click_link("signin")
        left = wait_until(lambda: self.page_left(page_id, since), 15)
        # The host cannot load here (no network): leaving the page for the sign-in host's
        # document or for the web view's error page about it both show the window followed it.
        c.expect("signin-link-navigates-window", left,
                 "the window left the page for the sign-in host" if left else "the page was still there after 15s")
        time.sleep(0.5)
        handed = self.opened()[before:]
        c.expect("signin-link-not-opened", handed == [], f"the default browser was given {handed}")

    def step_deep_link_event(self):
        """A second launch with a link the page is not sent to: the page's listener of "deep-link://new-url",
        made through the page API object, receives the link."""
        c = self.checks
        page_id = self.page["id"]
        listening = self.wait_entry(lambda e: self.is_post(e, "/event-listening", page_id), 15)
        if not c.expect("deep-link-event-listening", listening is not None and listening["json"].get("ok"),
                        f"listen answered {listening['json']}" if listening else "the page did not listen within 15s"):
            return
        self.launch_with_event_link("deep-link-event", page_id, "vandrelithcloud://elsewhere/e2e-event")

    def launch_with_event_link(self, label, page_id, link):
        """A second launch with a link the page is not sent to ends with 0, and the listener of "deep-link://new-url"
        of the page `page_id` receives the link. Returns when the launch started, on the monotonic clock and as a
        mark of the request log."""
        c = self.checks
        since = self.mark()
        launched = time.monotonic()
        try:
            code = subprocess.run([self.args.exe, link], env=self.env, cwd=self.home, capture_output=True,
                                  timeout=15).returncode
        except subprocess.TimeoutExpired:
            code = None
        c.expect(f"{label}-second-launch-exits-0", code == 0, f"exit code {code}")
        heard = self.wait_entry(lambda e: self.is_post(e, "/event", page_id), 15, since)
        got = heard["json"] if heard else None
        c.expect(f"{label}-reaches-page",
                 got is not None and got.get("event") == "deep-link://new-url" and got.get("payload") == [link],
                 f"the page heard {got}" if got else "the page heard nothing within 15s")
        return launched, since

    def step_second_launch(self):
        """A second launch with a conversation link: it hands over and ends with 0, and the running instance's page
        goes to that conversation while its hidden window comes back."""
        c = self.checks
        self.step_close_hides("wm", "before-second-launch")
        since = self.mark()
        try:
            second = subprocess.run([self.args.exe, "vandrelithcloud://conversation/abc-123"], env=self.env,
                                    cwd=self.home, capture_output=True, timeout=15)
            code = second.returncode
        except subprocess.TimeoutExpired:
            code = None
        c.expect("second-launch-exits-0", code == 0,
                 f"exit code {code}" if code is not None else "the second launch still ran after 15s")
        page = self.wait_load(since, 15, server=f"127.0.0.1:{self.port}")
        expected = f"https://127.0.0.1:{self.port}/inbox?conversation=abc-123"
        c.expect("second-launch-routes-conversation", page is not None and page["href"] == expected,
                 f"the page reports {page['href']}" if page else "no page loaded within 15s")
        shown = wait_until(lambda: self.map_state() == "IsViewable", 10)
        c.expect("second-launch-brings-window-forward", shown, f"the window is {self.map_state()}")
        c.expect("second-launch-same-window", X11.visible_windows(TITLE) == [self.wid],
                 f"visible windows {X11.visible_windows(TITLE)}, main {self.wid}")
        if page:
            self.page = page

    def step_quit(self):
        c = self.checks
        self.tray.click(self.tray_name, self.menu_path, self.menu[QUIT_LABEL])
        try:
            code = self.app.wait(15)
        except subprocess.TimeoutExpired:
            code = None
        c.expect("tray-quit-exits-0", code == 0,
                 f"exit code {code}" if code is not None else "still running 15s after \"Quit\"")
        gone = wait_until(lambda: not self.tray.items(), 5)
        log(f"info: tray item {'unregistered' if gone else 'still registered'} after the exit")

    def tray_folders(self):
        """The tray's icon folders, wherever this user's temporary or runtime files go."""
        found = []
        for folder in (self.runtime, self.tmp):
            found += [os.path.join(folder, n) for n in os.listdir(folder) if n.startswith("vandrelith-tray-")]
        return found

    def step_tray_files_after_quit(self):
        left = self.tray_folders()
        self.checks.expect("tray-quit-leaves-no-files", not left, f"left behind: {left}" if left else "none left")

    def step_signal(self, sig):
        """A signal that asks a process to end (logout, kill, Ctrl+C) ends the client through its normal exit."""
        c = self.checks
        name = signal.Signals(sig).name
        self.start_app()
        registered = wait_until(self.tray.items, 20)
        folders = self.tray_folders()
        c.expect(f"{name}-tray-files-private", registered and folders and
                 all(os.path.dirname(f) == self.runtime for f in folders),
                 f"tray icon folders while running: {folders}" if registered else "no tray item within 20s")
        self.app.send_signal(sig)
        try:
            code = self.app.wait(15)
        except subprocess.TimeoutExpired:
            code = None
        c.expect(f"{name}-exits-0", code == 0,
                 f"exit code {code}" if code is not None else f"still running 15s after {name}")
        left = self.tray_folders()
        c.expect(f"{name}-leaves-no-tray-files", not left, f"left behind: {left}" if left else "none left")
        wait_until(lambda: not self.tray.items(), 5)

    # ------------------------------------------------------------ page commands

    def start_notification_monitor(self):
        """Records every Notify call on the session bus as the notification server receives it."""
        self.notify_log = os.path.join(self.out, "notify-calls.log")
        monitor_out = open(self.notify_log, "w")
        self.procs.start("dbus-monitor", ["dbus-monitor", "--session",
                                          "type='method_call',interface='org.freedesktop.Notifications',"
                                          "member='Notify'"],
                         env=self.env, stdout=monitor_out, stderr=subprocess.DEVNULL)
        # It says hello to the bus (NameAcquired) once it listens.
        if not wait_until(lambda: os.path.getsize(self.notify_log) > 0, 10):
            raise Fatal("dbus-monitor did not start within 10s")

    def notify_calls(self):
        """The Notify calls seen so far: app name, summary, body, hints and time-out of each."""
        try:
            with open(self.notify_log, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except (AttributeError, FileNotFoundError):
            return []
        calls = []
        for block in re.split(r"^(?=\S)", text, flags=re.M):
            if "member=Notify" not in block.split("\n", 1)[0]:
                continue
            top = re.findall(r"^ {3}(\w+) (.*)$", block, re.M)
            strings = [v[1:-1] for t, v in top if t == "string"]
            timeout = [v for t, v in top if t == "int32"]
            if len(strings) < 4 or not timeout:
                continue  # still being written
            hints = dict(re.findall(r'^ {9}string "([^"]*)"\n {9}variant +(.*)$', block, re.M))
            calls.append({"app_name": strings[0], "summary": strings[2], "body": strings[3],
                          "hints": {k: v.strip() for k, v in hints.items()}, "timeout": timeout[0]})
        return calls

    def server_reads_markup(self):
        obj = self.tray.bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
        caps = [str(c) for c in obj.GetCapabilities(dbus_interface="org.freedesktop.Notifications")]
        return "body-markup" in caps

    @staticmethod
    def markup_escaped(text):
        for raw, escaped in (("&", "&amp;"), ("<", "&lt;"), (">", "&gt;"), ('"', "&quot;"), ("'", "&apos;")):
            text = text.replace(raw, escaped)
        return text

    def step_commands_refused_remotely(self):
        """The page of the production origin calls desktop_notify: the bridge refuses it and nothing is shown."""
        c = self.checks
        e = self.wait_entry(lambda e: self.is_post(e, "/command"), 15)
        got = {k: v for k, v in (e.get("json") or {}).items() if k != "id"} if e else None
        c.expect("remote-desktop-notify-refused",
                 got == {"command": "desktop_notify", "ok": False, "error": "Command desktop_notify not allowed by ACL"},
                 f"the page of the production origin got {got}" if got else "the page reported no answer in 15s")
        calls = self.notify_calls()
        c.expect("remote-desktop-notify-not-shown", not calls, f"notifications sent: {calls}")

    def step_local_test_window(self):
        """The test build's "local-test" window, on the local content URL, calls desktop_notify and incoming_call:
        both answer null and the notification server receives the exact texts, a page's markup escaped. Its calls of
        the notification plugin through the page API object are refused: that window is not "main"."""
        c = self.checks
        first = self.notify_calls()
        c.expect("first-run-no-notification", not first, f"notifications sent during the first run: {first}")
        if self.app and self.alive():
            self.procs.stop(self.app)
        since = self.mark()
        env = dict(self.env, VANDRELITH_LOCAL_TEST_WINDOW="1")
        out = open(os.path.join(self.out, "local-test-run-stdout.log"), "w")
        err = open(os.path.join(self.out, "local-test-run-stderr.log"), "w")
        app = self.procs.start("vandrelith-cloud (local-test window)", [self.args.exe], env=env, cwd=self.home,
                               stdout=out, stderr=err)
        try:
            e = self.wait_entry(lambda e: self.is_post(e, "/local-test-report"), 40, since)
            outcome = e.get("json") if e else None
            self.local_test_outcome = outcome
            answers = {k: outcome.get(k) for k in ("desktop_notify", "incoming_call", "error")} if outcome else None
            c.expect("local-page-answers-null",
                     answers == {"desktop_notify": {"ok": True, "value": None},
                                 "incoming_call": {"ok": True, "value": None}, "error": None},
                     f"the packaged page at {outcome.get('href')} got {answers}" if outcome
                     else "the local-test window reported nothing within 40s")
            api = {k: outcome.get(k) for k in ("notification.permissionState", "notification.notify")} if outcome \
                else None
            # The plugins' commands are granted to local pages of the main window alone, and this window is not it.
            refused = lambda command: {"ok": False,
                                       "error": f"Command plugin:notification|{command} not allowed by ACL"}
            c.expect("local-test-window-page-api-notification-refused",
                     api == {"notification.permissionState": refused("permission_state"),
                             "notification.notify": refused("notify")},
                     f"through window.__VANDRELITH__.notification the page got {api}")
            calls = wait_until(lambda: (lambda got: got if len(got) >= 2 else None)(self.notify_calls()), 10) \
                or self.notify_calls()
            markup = self.server_reads_markup()
            body = self.markup_escaped if markup else (lambda text: text)
            expected = [(LOCAL_TEST_TITLE, body(LOCAL_TEST_BODY)), ("Incoming call", body("Call from " + LOCAL_TEST_CALLER))]
            got = [(n["summary"], n["body"]) for n in calls]
            # Each is shown from the async run time once its call was answered: the server may get them in any order.
            c.expect("local-notifications-received", sorted(got) == sorted(expected),
                     f"the server (body-markup: {markup}) received {got}, expected {expected}")
            attributed = [(n["app_name"], n["hints"].get("desktop-entry"), n["hints"].get("suppress-sound"),
                           n["hints"].get("transient"), n["timeout"]) for n in calls]
            c.expect("local-notifications-attributed-silent-short",
                     calls and all(a == (TITLE, f'string "{DESKTOP_ENTRY}"', "boolean true", "boolean true", "5000")
                                   for a in attributed),
                     f"app name, desktop entry, suppress-sound, transient, time-out: {attributed}")
            focused = wait_until(lambda: X11.active_window() in X11.visible_windows("Local test"), 5)
            c.expect("incoming-call-shows-calling-window", focused,
                     f"visible local-test windows {X11.visible_windows('Local test')}, "
                     f"active window {X11.active_window()}")
        finally:
            self.procs.stop(app)

    def step_hidden_release(self):
        """Hidden in the tray, once the program has given back what it releases there: the page keeps running, a
        notification from a local page reaches the server, and a second launch's link reaches the page's listener and
        brings the same page back at once, not reloaded. Its own start, with the test build's local window opened
        hidden (VANDRELITH_LOCAL_TEST_WINDOW=hidden), whose page calls what the server hands it."""
        c = self.checks
        if self.app and self.alive():
            self.procs.stop(self.app)
        since = self.mark()
        self.env, plain_env = dict(self.env, VANDRELITH_LOCAL_TEST_WINDOW="hidden"), self.env
        try:
            self.start_app()
        finally:
            self.env = plain_env
        wids = wait_until(lambda: X11.visible_windows(TITLE), 30)
        page = self.wait_load(since, 30, server=f"127.0.0.1:{self.port}")
        if not wids or not page:
            c.record("hidden-release-started", False, f"window {wids}, page {page}; stderr:\n    " + self.stderr_tail())
            return
        self.wid, page_id = wids[0], page["id"]
        listening = self.wait_entry(lambda e: self.is_post(e, "/event-listening", page_id), 15, since)
        polling = self.wait_entry(lambda e: e["method"] == "GET" and e["path"].startswith("/local-test-task"), 15,
                                  since)
        if not (listening and polling):
            c.record("hidden-release-started", False, f"the page listens: {bool(listening)}, the hidden local window "
                     f"asks for tasks: {bool(polling)}")
            return
        self.step_close_hides("wm", "hidden-release-close")
        # The test build says when the release has run; it comes a few seconds after the last window was hidden.
        released = wait_until(lambda: "hidden release done" in self.stderr_tail(50), 15, 0.2)
        if not c.expect("hidden-release-runs", released, "the release ran" if released
                        else "no \"hidden release done\" on standard error 15s after hiding"):
            return
        after_release = self.mark()
        c.expect("hidden-release-page-keeps-running", self.page_alive(page_id, after_release, 5),
                 "the hidden page still runs after the release")

        notes_before = len(self.notify_calls())
        title, body = "Hidden <release>", 'While hidden & "released"'
        self.server.local_tasks.put({"name": "desktop_notify", "args": {"title": title, "body": body}})
        answer = self.wait_entry(lambda e: self.is_post(e, "/local-test-task-result"), 15, after_release)
        got = {k: v for k, v in (answer.get("json") or {}).items()} if answer else None
        c.expect("hidden-release-notify-answers", got == {"name": "desktop_notify", "ok": True, "value": None},
                 f"the hidden local window's desktop_notify got {got}")
        calls = wait_until(lambda: self.notify_calls()[notes_before:], 10) or []
        body_seen = self.markup_escaped(body) if self.server_reads_markup() else body
        c.expect("hidden-release-notification-received", [(n["summary"], n["body"]) for n in calls]
                 == [(title, body_seen)], f"the notification server received {calls}")
        c.expect("hidden-release-still-hidden", self.map_state() == "IsUnMapped", f"the window is {self.map_state()}")

        launched, since = self.launch_with_event_link("hidden-release-deep-link", page_id,
                                                      "vandrelithcloud://elsewhere/while-hidden")
        shown = wait_until(lambda: self.map_state() == "IsViewable", 5, 0.05)
        took = time.monotonic() - launched
        c.expect("hidden-release-shows-at-once", shown and took < 3,
                 f"viewable {took:.2f}s after the second launch started" if shown else f"the window is {self.map_state()}")
        visible = self.wait_entry(lambda e: self.is_post(e, "/ping", page_id)
                                  and e["json"].get("visibility") == "visible", 5, since)
        reloaded = [e for e in self.entries(since) if self.is_post(e, "/report") and e["json"].get("kind") == "load"]
        c.expect("hidden-release-same-page", visible is not None and not reloaded and not self.page_left(page_id, since),
                 "the same page is back, visible, not reloaded" if visible and not reloaded
                 else f"visible ping: {visible is not None}, loads since: {[e['json']['href'] for e in reloaded]}")
        self.procs.stop(self.app)

    def step_summary(self):
        c = self.checks
        calls = self.opened()
        expected = [[f"https://127.0.0.3:{self.port}/outside?from=loopback&n=1"],
                    [f"https://127.0.0.3:{self.port}/outside?from=blank"],
                    [f"https://127.0.0.3:{self.port}/outside?from=popup"]]
        c.expect("opener-only-outside-link", calls == expected, f"everything the default browser was given: {calls}")
        updates = [e for e in self.entries() if e["path"].split("?")[0].endswith("/latest.json")]
        for e in updates[:1]:
            log(f"info: update manifest requested: {e['method']} https://{e['server']}{e['path']} "
                f"(User-Agent {e['headers'].get('user-agent')!r})")
        if not updates:
            log("info: no update manifest request reached the loopback update host")
        data_dir = os.path.join(self.data_home, IDENTIFIER)
        log(f"info: web view data directory {data_dir} "
            f"{'exists' if os.path.isdir(data_dir) else 'was not created'}")

    # ------------------------------------------------------------ run

    def run(self):
        """Runs the steps and the clean-up, whatever happens in between; the exit code says whether every check
        passed."""
        started = time.monotonic()
        try:
            self.steps()
        except Fatal as e:
            self.checks.record("harness", False, str(e))
        except Exception as e:  # a harness fault must still end everything it started
            self.checks.record("harness", False, f"{type(e).__name__}: {e}")
        finally:
            self.clean_up()
        failed = self.checks.failed()
        log(f"{len(self.checks.results) - len(failed)} passed, {len(failed)} failed, "
            f"{time.monotonic() - started:.1f}s; artefacts in {self.out}")
        return 1 if failed else 0

    def steps(self):
        self.tool_check()
        self.prepare_user()
        self.start_desktop()
        self.start_notification_monitor()
        self.start_server()
        self.start_app()
        self.step_window()
        self.step_page()
        self.step_commands_refused_remotely()
        self.step_page_api()
        self.step_window_api()
        self.step_screenshot()
        import window_steps  # its own file, on this driver's helpers
        window_steps.step_window_object_and_drag_region(self)
        tray = self.step_tray()
        if tray:
            self.step_tray_tooltip_from_page()
            self.step_hostile_frames()
        self.step_outside_link()
        self.step_new_window_links()
        self.step_download()
        self.step_blank_app_link()
        self.step_staging_link()
        self.step_deep_link_event()
        self.step_second_launch()
        self.step_close_hides("wm", "close-request")
        if tray:
            self.step_show()
            self.step_minimized_show()
            self.step_signin_link()
            self.step_close_hides("keyboard", "alt-f4")
            self.step_quit()
            self.step_tray_files_after_quit()
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                self.step_signal(sig)
        else:
            log("not run without the tray menu: show, sign-in link, Alt+F4, quit")
        self.step_local_test_window()
        self.step_starter_page_greet()
        self.step_hidden_release()
        self.step_summary()

    def clean_up(self):
        if self.app and self.alive():
            log("program still running at the end; stderr:\n    " + self.stderr_tail())
        self.procs.stop_all()
        if self.server:
            self.server.stop()
        if getattr(self, "runtime", None):
            shutil.rmtree(self.runtime, ignore_errors=True)


def inner(args):
    signal.signal(signal.SIGTERM, on_term)
    return Session(args).run()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--exe", required=True, help="the program built with the loopback origins")
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--out", required=True, help="folder for the screenshot and the logs")
    ap.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()
    args.out = os.path.abspath(args.out)
    return inner(args) if args.inside else outer(args)


if __name__ == "__main__":
    sys.exit(main())

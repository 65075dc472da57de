#!/usr/bin/python3
"""End-to-end run of the plugins' page commands from a packaged page of the window "main".

Outer phase: runs the inner phase under xvfb-run and dbus-run-session (exit 77, the CTest skip code, only when Xvfb
cannot start). Inner phase: the desktop of the end-to-end test (openbox, dunst, a private user whose default browser
records what it is given, a monitor of every Notify call) and a loopback HTTP server that takes the page's report;
then local_main_window, whose page calls the notification, deep-link, opener and process plugins through the page
API object. Checks what the page got, what the notification server and the default browser received, and the exit
code the page asked for.
"""

import argparse
import http.server
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import run_e2e  # noqa: E402  (the end-to-end test's desktop, processes and checks)
from run_e2e import Fatal, log, wait_until  # noqa: E402

SKIP = 77
SCREEN = "1280x800x24"
BUDGET = 40  # seconds for the inner phase
TITLE = 'Local <main> "notice" & \'more\''
BODY = 'Body <b>not bold</b> & "quoted" \'single\''
DEEP_LINK = "vandrelithcloud://conversation/local-main-7"
OUTSIDE_URL = "ftp://127.0.0.3/outside-the-scope"
ALLOWED_URL = "https://127.0.0.3:9/opened-from-local-main?n=1"
EXIT_CODE = 23
APP_NAME = "Vandrelith Cloud"


def outer(args):
    exe = os.path.abspath(args.exe)
    if not (os.path.isfile(exe) and os.access(exe, os.X_OK)):
        log(f"FAIL: no executable at {exe}")
        return 1
    if not shutil.which("xvfb-run"):
        log("SKIP: Xvfb cannot start: xvfb-run is not installed (scripts/setup installs the package xvfb)")
        return SKIP
    os.makedirs(args.out, exist_ok=True)
    started = os.path.join(args.out, "inner-started")
    if os.path.exists(started):
        os.remove(started)
    env = dict(os.environ)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    argv = ["xvfb-run", "-a", "-e", os.path.join(args.out, "xvfb.log"), "-s", f"-screen 0 {SCREEN} -nolisten tcp",
            "dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inside", "--exe", exe,
            "--out", args.out]
    try:
        code = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, timeout=BUDGET + 20).returncode
    except subprocess.TimeoutExpired:
        log(f"FAIL: the session did not end within {BUDGET + 20}s")
        return 1
    if not os.path.exists(started):
        log(f"SKIP: Xvfb cannot start on this machine (xvfb-run ended with {code}; see xvfb.log)")
        return SKIP
    return code


class ReportServer:
    """Loopback HTTP server that keeps the body of every POST the page makes."""

    def __init__(self):
        reports = self.reports = queue.Queue()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                self.send_response(204)
                self.end_headers()
                reports.put((self.path, body))

            def log_message(self, *_):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/report"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class LocalMainSession(run_e2e.Session):
    def __init__(self, args):
        args.port = 0  # the end-to-end test's loopback HTTPS servers are not used here
        super().__init__(args)
        self.reports = None

    def prepare_user(self):
        super().prepare_user()
        # xvfb-run's server takes only clients with its cookie.
        if "XAUTHORITY" in os.environ:
            self.env["XAUTHORITY"] = os.environ["XAUTHORITY"]

    def start_program(self):
        settings = {"report": self.reports.url, "title": TITLE, "body": BODY, "outside": OUTSIDE_URL,
                    "allowed": ALLOWED_URL, "exitCode": EXIT_CODE}
        with open(os.path.join(HERE, "local_main_calls.js"), encoding="utf-8") as f:
            script = f.read().replace("/*SETTINGS*/null", json.dumps(settings))
        script_path = os.path.join(self.out, "local_main_calls.js")
        with open(script_path, "w", encoding="utf-8") as f:
            f.write(script)
        env = dict(self.env, VANDRELITH_LOCAL_MAIN_SCRIPT=script_path)
        self.app_out = open(os.path.join(self.out, "program-stdout.log"), "w")
        self.app_err = open(os.path.join(self.out, "program-stderr.log"), "w")
        self.app = self.procs.start("local_main_window", [self.args.exe, DEEP_LINK], env=env, cwd=self.home,
                                    stdout=self.app_out, stderr=self.app_err)
        log(f"started {self.args.exe} {DEEP_LINK} (pid {self.app.pid})")

    def step_calls(self):
        c = self.checks
        try:
            _path, body = self.reports.reports.get(timeout=20)
        except queue.Empty:
            raise Fatal("the page reported nothing within 20s; stderr:\n    " + self.stderr_tail())
        outcome = json.loads(body)
        log(f"the page at {outcome.get('href')} reported {outcome}")
        c.expect("page-api-object", "error" not in outcome, outcome.get("error", "present"))
        granted = {"ok": True, "value": "granted"}
        for name in ("notification.permissionState", "notification.requestPermission",
                     "Notification.requestPermission"):
            c.expect(name, outcome.get(name) == granted, f"got {outcome.get(name)}")
        c.expect("Notification.permission", outcome.get("Notification.permission") == "granted",
                 f"got {outcome.get('Notification.permission')!r}")
        c.expect("notification.notify", outcome.get("notification.notify") == {"ok": True, "value": None},
                 f"got {outcome.get('notification.notify')}")
        active = outcome.get("notification.getActive") or {}
        records = active.get("value") if active.get("ok") else None
        ok = (isinstance(records, list) and len(records) == 1 and isinstance(records[0].get("id"), int)
              and records[0] == {"id": records[0]["id"], "title": TITLE, "body": BODY})
        c.expect("notification.getActive-lists-it-with-an-id", ok, f"got {active}")
        c.expect("deepLink.getCurrent", outcome.get("deepLink.getCurrent") == {"ok": True, "value": [DEEP_LINK]},
                 f"got {outcome.get('deepLink.getCurrent')}")
        c.expect("opener.openUrl-outside-scope-refused",
                 outcome.get("opener.openUrl.outside") == {"ok": False,
                                                           "error": f"Not allowed to open url {OUTSIDE_URL}"},
                 f"got {outcome.get('opener.openUrl.outside')}")
        c.expect("opener.openUrl-in-scope", outcome.get("opener.openUrl.allowed") == {"ok": True, "value": None},
                 f"got {outcome.get('opener.openUrl.allowed')}")
        c.expect("opener.openPath-refused",
                 outcome.get("opener.openPath") == {"ok": False,
                                                    "error": "Command plugin:opener|open_path not allowed by ACL"},
                 f"got {outcome.get('opener.openPath')}")

        try:
            code = self.app.wait(10)
        except subprocess.TimeoutExpired:
            code = None
        c.expect("process.exit-code", code == EXIT_CODE, f"ended with {code}, asked for {EXIT_CODE}")

        calls = wait_until(lambda: self.notify_calls() or None, 5) or []
        markup = self.server_reads_markup()
        expected = [(APP_NAME, TITLE, self.markup_escaped(BODY) if markup else BODY)]
        got = [(n["app_name"], n["summary"], n["body"]) for n in calls]
        c.expect("notification-server-received", got == expected,
                 f"the server (body-markup: {markup}) received {got}, expected {expected}")
        opened = wait_until(lambda: self.opened() or None, 5) or []
        c.expect("default-browser-given-the-allowed-url", opened == [[ALLOWED_URL]], f"it was given {opened}")

    def steps(self):
        self.tool_check()
        self.prepare_user()
        self.start_desktop()
        self.start_notification_monitor()
        self.reports = ReportServer()
        self.start_program()
        self.step_calls()

    def clean_up(self):
        self.procs.stop_all()
        if self.reports:
            self.reports.stop()
        if getattr(self, "runtime", None):
            shutil.rmtree(self.runtime, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--exe", required=True, help="local_main_window")
    ap.add_argument("--out", required=True, help="folder for the logs")
    ap.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()
    args.out = os.path.abspath(args.out)
    if not args.inside:
        return outer(args)
    open(os.path.join(args.out, "inner-started"), "w").close()
    signal.signal(signal.SIGTERM, run_e2e.on_term)
    return LocalMainSession(args).run()


if __name__ == "__main__":
    sys.exit(main())

"""Loopback HTTPS server that stands in for the web application and the update host.

It listens on 127.0.0.x addresses only, logs every request (method, path, headers,
body) to a JSON-lines file and keeps the log in memory so that the driver can wait
for what a page reported. It stops by itself after its lifetime.
"""

import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_DIR = os.path.join(HERE, "page")

# The bytes of the file the page offers for download; the driver compares them.
DOWNLOAD_BODY = b"%PDF-1.4\n% loopback download for the desktop test\n" + bytes(range(256)) * 16

STATIC = {
    "/": ("app.html", "text/html; charset=utf-8"),
    "/staging": ("app.html", "text/html; charset=utf-8"),
    "/outside": ("app.html", "text/html; charset=utf-8"),
    "/inbox": ("app.html", "text/html; charset=utf-8"),
    "/app.js": ("app.js", "text/javascript; charset=utf-8"),
    "/api_probe.js": ("api_probe.js", "text/javascript; charset=utf-8"),
    "/window_probe.js": ("window_probe.js", "text/javascript; charset=utf-8"),
    "/page_tasks.js": ("page_tasks.js", "text/javascript; charset=utf-8"),
    "/hostile-frame": ("hostile_frame.html", "text/html; charset=utf-8"),
    "/hostile_frame.js": ("hostile_frame.js", "text/javascript; charset=utf-8"),
    "/window_tasks.js": ("window_tasks.js", "text/javascript; charset=utf-8"),
}


class RequestLog:
    """Every request the servers saw, in arrival order, with a condition to wait on."""

    def __init__(self, path):
        self._entries = []
        self._cond = threading.Condition()
        self._file = open(path, "a", encoding="utf-8") if path else None
        self._start = time.monotonic()

    def add(self, entry):
        with self._cond:
            entry["seq"] = len(self._entries)
            entry["t"] = round(time.monotonic() - self._start, 3)
            self._entries.append(entry)
            if self._file:
                self._file.write(json.dumps(entry, sort_keys=True) + "\n")
                self._file.flush()
            self._cond.notify_all()

    def snapshot(self):
        with self._cond:
            return list(self._entries)

    def wait_for(self, predicate, timeout):
        """Returns the first entry satisfying predicate (from any time), or None after timeout."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for e in self._entries:
                    if predicate(e):
                        return e
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(min(left, 0.5))

    def close(self):
        with self._cond:
            if self._file:
                self._file.close()
                self._file = None


class PageTasks:
    """Tasks the driver hands to a page, each fetched once: the main window's page takes them through the page API
    object (page_tasks.js), the test build's hidden local window through the command bridge."""

    def __init__(self):
        self._tasks = []
        self._lock = threading.Lock()

    def put(self, task):
        with self._lock:
            self._tasks.append(task)

    def take(self):
        with self._lock:
            return self._tasks.pop(0) if self._tasks else None


def make_handler(log, tasks=None, local_tasks=None):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "LoopbackApp/1"

        def log_message(self, fmt, *args):  # the JSON log replaces the stderr lines
            pass

        def _body(self):
            length = int(self.headers.get("Content-Length") or 0)
            return self.rfile.read(min(length, 1 << 20)) if length > 0 else b""

        def _record(self, body):
            host, port = self.server.server_address[:2]
            entry = {
                "server": f"{host}:{port}",
                "method": self.command,
                "path": self.path,
                "headers": {k.lower(): v for k, v in self.headers.items()},
            }
            if body:
                try:
                    entry["json"] = json.loads(body.decode("utf-8"))
                except (UnicodeDecodeError, ValueError):
                    entry["body"] = body.decode("utf-8", "replace")
            log.add(entry)

        def _send(self, code, body=b"", ctype=None, extra=()):
            self.send_response(code)
            if ctype:
                self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            for k, v in extra:
                self.send_header(k, v)
            self.end_headers()
            if body and self.command != "HEAD":
                self.wfile.write(body)

        def do_GET(self):
            self._record(b"")
            path = urlsplit(self.path).path
            if path == "/page-task":
                task = tasks.take() if tasks else None
                if task is None:
                    self._send(204)
                else:
                    self._send(200, json.dumps(task).encode("utf-8"), "application/json")
            elif path == "/local-test-task":
                # Asked by the test build's local window, whose page has an origin of its own.
                task = local_tasks.take() if local_tasks else None
                cors = [("Access-Control-Allow-Origin", "*")]
                if task is None:
                    self._send(204, extra=cors)
                else:
                    self._send(200, json.dumps(task).encode("utf-8"), "application/json", cors)
            elif path in STATIC:
                name, ctype = STATIC[path]
                with open(os.path.join(PAGE_DIR, name), "rb") as f:
                    self._send(200, f.read(), ctype)
            elif path.startswith("/files/"):
                # No file name in the header: the client names the file from the URL.
                self._send(200, DOWNLOAD_BODY, "application/octet-stream",
                           [("Content-Disposition", "attachment")])
            elif path.endswith("/latest.json"):
                self._send(204)  # no update available
            else:
                self._send(404, b"not found", "text/plain")

        do_HEAD = do_GET

        def do_POST(self):
            self._record(self._body())
            self._send(204)

    return Handler


class TLSServer(ThreadingHTTPServer):
    """Does the TLS handshake in the request's own thread, so a stalled client blocks nobody."""

    daemon_threads = True

    def __init__(self, address, handler, ctx):
        super().__init__(address, handler)
        self._ctx = ctx

    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            tls = self._ctx.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(tls, client_address)
        finally:
            try:
                tls.close()
            except OSError:
                pass


class LoopbackServers:
    """One TLS server per loopback address, all on the same port."""

    def __init__(self, hosts, port, cert, key, log_path, lifetime):
        for h in hosts:
            if not h.startswith("127."):
                raise ValueError(f"refusing to listen on non-loopback address {h}")
        self.log = RequestLog(log_path)
        self.tasks = PageTasks()
        self.local_tasks = PageTasks()
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        self._servers = []
        handler = make_handler(self.log, self.tasks, self.local_tasks)
        for h in hosts:
            self._servers.append(TLSServer((h, port), handler, ctx))
        self._threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
                         for s in self._servers]
        self._timer = threading.Timer(lifetime, self.stop)
        self._timer.daemon = True
        self._stopped = False

    def start(self):
        for t in self._threads:
            t.start()
        self._timer.start()
        return self

    def stop(self):
        if self._stopped:
            return
        self._stopped = True
        self._timer.cancel()
        for s in self._servers:
            s.shutdown()
            s.server_close()
        self.log.close()


def main(argv):
    """Standalone use while working on the pages: test_server.py PORT CERT KEY [LIFETIME]."""
    port, cert, key = int(argv[1]), argv[2], argv[3]
    lifetime = float(argv[4]) if len(argv) > 4 else 600
    servers = LoopbackServers(["127.0.0.1", "127.0.0.2", "127.0.0.3"], port, cert, key, None, lifetime).start()
    print(f"serving https://127.0.0.1:{port}/ for {lifetime:.0f}s", flush=True)
    try:
        time.sleep(lifetime)
    except KeyboardInterrupt:
        pass
    servers.stop()


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/env python3
"""Loopback HTTP(S) server for the update tests.

Serves the routes of a JSON file, logs every request as a JSON line, and
stops by itself after --lifetime seconds. Binds 127.0.0.1 on a free port and
writes the port into --port-file once it listens.

A route: {"status": 200, "headers": {...}, "body": "text" | "body_file": path,
          (in "body", "{{origin}}" stands for this server's own scheme, host and port)
          "fault": "reset" | "stall" | "short", "stall_seconds": n,
          "content_length": "text sent as Content-Length"}
  reset: half the body, then the connection is reset.
  stall: half the body, then silence for stall_seconds, then the connection closes.
  short: the body, then the connection closes, whatever Content-Length said.
"""
import argparse
import http.server
import json
import os
import socket
import ssl
import struct
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=120.0)
    args = parser.parse_args()

    with open(args.routes, encoding="utf-8") as f:
        routes = json.load(f)
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"
        timeout = 60  # a silent client cannot hold a thread for ever

        def log_message(self, *unused):
            pass

        def do_GET(self):
            with log_lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"path": self.path,
                                      "headers": {k.lower(): v for k, v in self.headers.items()}}) + "\n")
            route = routes.get(self.path) or routes.get(self.path.split("?")[0])
            if route is None:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if "body_file" in route:
                with open(route["body_file"], "rb") as f:
                    body = f.read()
            else:
                body = route.get("body", "").replace("{{origin}}", origin).encode("utf-8")
            self.send_response(route.get("status", 200))
            for name, value in route.get("headers", {}).items():
                self.send_header(name, value)
            status = route.get("status", 200)
            if status != 204 and status >= 200:
                self.send_header("Content-Length", route.get("content_length", str(len(body))))
            self.end_headers()
            fault = route.get("fault")
            if fault in ("reset", "stall"):
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                if fault == "stall":
                    time.sleep(route.get("stall_seconds", 3))
                    self.close_connection = True
                    return
                time.sleep(0.3)  # let the client read the first half
                # Linger 0, then closing the descriptor under the TLS layer: a reset.
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                os.close(self.connection.detach())
                self.close_connection = True
                return
            # Write in pieces so that large bodies arrive in many chunks.
            view = memoryview(body)
            for start in range(0, len(view), 1 << 16):
                self.wfile.write(view[start:start + (1 << 16)])
            self.close_connection = True

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass  # a reset or a client that went away is part of the tests

    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    def stop_later():
        time.sleep(args.lifetime)
        os._exit(0)

    threading.Thread(target=stop_later, daemon=True).start()
    origin = "%s://127.0.0.1:%d" % ("https" if args.cert else "http", server.server_address[1])
    tmp = args.port_file + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())

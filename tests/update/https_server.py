#!/usr/bin/env python3
"""HTTPS server on 127.0.0.1 for the update connection tests.

Usage: https_server.py CERT KEY. Prints the port on the first line of its
output once it listens; serves until it is killed.
"""
import hashlib
import os
import http.server
import ssl
import sys
import time

MIB = 1048576
DATA_DIR = ""


def pattern(size, seed=0):
    # Deterministic bytes, the same as the tests compute.
    return bytes(((i * 131 + seed) >> 3) & 0xFF for i in range(size))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, length=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        path, _, query = self.path.partition("?")

        if path == "/list/exact":
            self.send_body(b"x" * MIB)
        elif path == "/list/over":
            self.send_body(b"x" * (MIB + 1))
        elif path == "/missing":
            self.send_body(b"not here", status=404)
        elif path == "/moved":
            self.send_response(302)
            self.send_header("Location", "/list/exact")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/no-cache":
            ok = self.headers.get("Cache-Control") == "no-cache"
            self.send_body(b"fresh" if ok else b"stale", status=200 if ok else 400)
        elif path == "/echo":
            self.send_body(self.path.encode())
        elif path == "/file/2000":
            self.send_body(pattern(2000))
        elif path == "/file/1000":
            self.send_body(pattern(1000))
        elif path == "/file/3000":
            self.send_body(pattern(3000))
        elif path == "/file/200000":
            self.send_body(pattern(200000))
        elif path == "/file/cut":
            # Promises 2000 bytes and hangs up after 1000, once they were read.
            self.send_body(pattern(1000), length=2000)
            time.sleep(0.3)
            self.close_connection = True
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", str(10 * MIB))
            self.end_headers()
            try:
                for _ in range(600):
                    self.wfile.write(b"s" * 1000)
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass
            self.close_connection = True
        elif path.startswith("/data/"):
            # Files that a test wrote into the server's folder, under data/.
            name = path[len("/data/"):]
            file = os.path.join(DATA_DIR, name)
            if not name or "/" in name or name.startswith(".") or not os.path.isfile(file):
                self.send_body(b"unknown", status=404)
            else:
                with open(file, "rb") as f:
                    self.send_body(f.read())
        elif path == "/hang":
            # Accepts the request and answers nothing for a minute.
            time.sleep(60)
            self.close_connection = True
        else:
            self.send_body(b"unknown", status=404)


def main():
    global DATA_DIR
    cert, key = sys.argv[1], sys.argv[2]
    DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(cert)), "data")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

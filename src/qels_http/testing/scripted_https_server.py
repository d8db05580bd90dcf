"""A scripted HTTP(S) peer for the HTTP client tests. Prints its port, then serves until killed.

Usage: scripted_https_server.py LOG [CERT KEY]   (no certificate: plain HTTP)

Every request is appended to LOG as one JSON line (method, path, headers, body as base64).
The query decides the answer: status=N, body=TEXT, encoding=gzip|zstd, location=URL (a 302),
size=N (N bytes of "x"), hang=1 (read the request, never answer).
"""
import base64
import gzip
import json
import socketserver
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs, urlsplit

LOG = sys.argv[1]
LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, with_body):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record = {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": base64.b64encode(body).decode(),
        }
        with LOCK, open(LOG, "a") as log:
            log.write(json.dumps(record) + "\n")
        query = {k: v[0] for k, v in parse_qs(urlsplit(self.path).query, keep_blank_values=True).items()}
        if query.get("hang"):
            time.sleep(3600)
            return
        status = int(query.get("status", "200"))
        payload = query.get("body", "").encode()
        if "size" in query:
            payload = b"x" * int(query["size"])
        self.send_response(status)
        if "location" in query:
            self.send_header("Location", query["location"])
        encoding = query.get("encoding")
        if encoding == "gzip":
            payload = gzip.compress(payload)
        elif encoding == "zstd":
            payload = subprocess.run(["zstd", "-q", "-c"], input=payload, stdout=subprocess.PIPE, check=True).stdout
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if with_body:
            self.wfile.write(payload)

    def do_GET(self):
        self.answer(True)

    def do_POST(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()

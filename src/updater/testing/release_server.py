"""The release server of the updater's tests, on loopback over TLS. Prints its port, then serves
until killed.

Usage: release_server.py CERT KEY IMAGES_DIR VERSION_URL

POST /version/latest answers {"url": VERSION_URL}. GET and HEAD of
/tarnwick/tarnwick/releases/download/TAG/FILE serve IMAGES_DIR/FILE, except for these tags:
  missing          404
  empty            200 with an empty body
  redirect-https   302 to the same file under the tag "2.0.1" on the same host, over https
  redirect-http    302 to the same file over clear-text http
  slow             the file in 8 pieces, 0.4 s apart (past a 2 s total time-out)
  stall            the head and 1000 bytes, then nothing
"""
import json
import os
import socketserver
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, HTTPServer

CERT, KEY, IMAGES, VERSION_URL = sys.argv[1:5]
PREFIX = "/tarnwick/tarnwick/releases/download/"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(length)
        if self.path != "/version/latest":
            self.plain(404, b"")
            return
        self.plain(200, json.dumps({"url": VERSION_URL}).encode(), "application/json")

    def do_HEAD(self):
        self.asset(False)

    def do_GET(self):
        self.asset(True)

    def plain(self, status, body, content_type="text/plain", with_body=True):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def asset(self, with_body):
        if not self.path.startswith(PREFIX) or self.path.count("/") != 6:
            self.plain(404, b"", with_body=with_body)
            return
        tag, name = self.path[len(PREFIX):].split("/")
        host = self.headers.get("Host", "")
        if tag in ("redirect-https", "redirect-http"):
            scheme = "https" if tag == "redirect-https" else "http"
            self.send_response(302)
            self.send_header("Location", f"{scheme}://{host}{PREFIX}2.0.1/{name}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if tag == "missing":
            self.plain(404, b"not here", with_body=with_body)
            return
        path = os.path.join(IMAGES, os.path.basename(name))
        if tag != "empty" and not os.path.exists(path):
            self.plain(404, b"", with_body=with_body)
            return
        size = 0 if tag == "empty" else os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        if not with_body or size == 0:
            return
        if tag not in ("slow", "stall"):
            # Streamed from the file: benchmark images are large.
            with open(path, "rb") as image:
                while True:
                    piece = image.read(1 << 20)
                    if not piece:
                        break
                    self.wfile.write(piece)
            return
        data = open(path, "rb").read()
        if tag == "slow":
            step = max(1, (len(data) + 7) // 8)
            for start in range(0, len(data), step):
                self.wfile.write(data[start:start + step])
                self.wfile.flush()
                time.sleep(0.4)
        else:
            self.wfile.write(data[:1000])
            self.wfile.flush()
            time.sleep(3600)


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()

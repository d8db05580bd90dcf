#!/usr/bin/env python3
"""A scripted, stateful account server on loopback for the App's tests.

Prints "PORT <n>" once it listens on 127.0.0.1. Control endpoints:
  POST /__reset     forgets requests, rules and state, and ends every stalled answer
  GET  /__requests  every request so far: method, raw path, path, query, headers in wire order,
                    body (text, malformed UTF-8 replaced), whether the client closed a stalled one
  POST /__scenario  a rule {"method", "path", "status", "body", "headers", "gzip", "delay",
                    "stall", "count", "size", "route"}: the next matching requests get this answer;
                    "count" answers at most that many (absent: every one); rules go before the
                    routes; with "route" true the rule only delays and the route answers
  GET  /__state, POST /__state   the users, tokens, devices and grants the routes use
The routes are the modules of routes/: each has ROUTES, a list of (method, path or prefix
ending in "/", handler(server, request) -> (status, body, headers)).
"""

import argparse
import gzip
import importlib
import json
import pkgutil
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, __file__.rsplit("/", 1)[0])
import routes  # noqa: E402


def fresh_state():
    return {"users": [], "tokens": {}, "devices": [], "grants": [], "login_options": [],
            "verification_code": "123456", "pending": {}}


class Request:
    def __init__(self, handler, body):
        self.method = handler.command
        self.raw_path = handler.path
        parts = urllib.parse.urlsplit(handler.path)
        self.path = parts.path
        self.query = parts.query
        self.headers = [[k, v] for k, v in handler.headers.items()]
        self.body = body

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None

    def json(self):
        try:
            return json.loads(self.body.decode("utf-8"))
        except ValueError:
            return None

    def bearer(self):
        value = self.header("Authorization") or ""
        return value[len("Bearer "):] if value.startswith("Bearer ") else None

    def record(self):
        return {"method": self.method, "raw_path": self.raw_path, "path": self.path, "query": self.query,
                "headers": self.headers, "body": self.body.decode("utf-8", "replace"), "closed": False}


class FakeApi:
    def __init__(self):
        self.lock = threading.Lock()
        self.generation = threading.Event()
        self.reset()
        self.routes = []
        for module in pkgutil.iter_modules(routes.__path__):
            self.routes.extend(importlib.import_module("routes." + module.name).ROUTES)

    def reset(self):
        with getattr(self, "lock", threading.Lock()):
            self.requests = []
            self.rules = []
            self.state = fresh_state()
            self.token_count = 0
            # Stalled answers wait on the event of their generation.
            self.generation.set()
            self.generation = threading.Event()

    def new_token(self):
        self.token_count += 1
        return "tok-%d-%s" % (self.token_count, "a1B2c3D4e5F6g7H8i9J0")

    def rule_for(self, request):
        for rule in self.rules:
            if rule.get("method", request.method) != request.method:
                continue
            path = rule.get("path", request.path)
            if not (request.path == path or (path.endswith("/") and request.path.startswith(path))):
                continue
            if "count" in rule:
                if rule["count"] <= 0:
                    continue
                rule["count"] -= 1
            return rule
        return None

    def route_for(self, request):
        for method, path, handler in self.routes:
            if method == request.method and (request.path == path or
                                              (path.endswith("/") and request.path.startswith(path))):
                return handler
        return None


def make_handler(api):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self, status, body=b"", headers=None, compress=False):
            if isinstance(body, (dict, list)):
                body = json.dumps(body).encode()
            elif isinstance(body, str):
                body = body.encode()
            headers = dict(headers or {})
            if compress:
                body = gzip.compress(body)
                headers["Content-Encoding"] = "gzip"
            self.send_response(status)
            for k, v in headers.items():
                self.send_header(k, v)
            if not any(k.lower() == "content-type" for k in headers):
                self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def closed_by_client(self):
            readable, _, _ = select.select([self.connection], [], [], 0.05)
            if not readable:
                return False
            try:
                return self.connection.recv(1, socket.MSG_PEEK) == b""
            except (OSError, ssl.SSLError):
                return True

        def control(self, body):
            if self.path == "/__reset" and self.command == "POST":
                api.reset()
                return self.answer(200, {})
            if self.path == "/__requests" and self.command == "GET":
                with api.lock:
                    return self.answer(200, api.requests)
            if self.path == "/__scenario" and self.command == "POST":
                with api.lock:
                    api.rules.append(json.loads(body))
                return self.answer(200, {})
            if self.path == "/__state":
                with api.lock:
                    if self.command == "POST":
                        api.state.update(json.loads(body))
                    return self.answer(200, api.state)
            return self.answer(404, {"error": "no such control"})

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            if self.path.startswith("/__"):
                return self.control(body)
            request = Request(self, body)
            with api.lock:
                record = request.record()
                api.requests.append(record)
                rule = api.rule_for(request)
                generation = api.generation
            if rule is not None:
                if rule.get("stall"):
                    while not generation.is_set():
                        if self.closed_by_client():
                            with api.lock:
                                record["closed"] = True
                            self.close_connection = True
                            return
                    self.close_connection = True
                    return
                if rule.get("delay"):
                    time.sleep(rule["delay"])
                if rule.get("route"):
                    rule = None
            if rule is not None:
                body = b"a" * rule["size"] if "size" in rule else rule.get("body", "")
                return self.answer(rule.get("status", 200), body, rule.get("headers"),
                                   rule.get("gzip", False))
            handler = api.route_for(request)
            if handler is None:
                return self.answer(404, {"error": "not found"})
            with api.lock:
                status, answer, headers = handler(api, request)
            return self.answer(status, answer, headers)

        do_GET = do_POST = do_PUT = do_DELETE = handle_any

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(FakeApi()))
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    # The test that started it may die without stopping it: its stdin closes then.
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()

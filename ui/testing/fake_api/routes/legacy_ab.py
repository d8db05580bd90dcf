"""The one address book of a legacy server at "/api/ab": a JSON document the client reads and
writes whole, travelling as a JSON text in "data".

State under "legacy_ab" (POST /__state {"legacy_ab": {...}}):
  "data"   the stored document's text, as the last POST gave it; absent answers "null"
  "posts"  the "data" texts of every POST, in arrival order (kept by the route)
GET answers {"data": the text}, gzip-compressed when the request's Accept-Encoding holds gzip.
Other answers ("null", an empty body, {"data": "null"}, {"error": ...}) are rules; a rule with
"delay" and "route": true holds a POST that long and then lets this route store it. Every route
asks for a bearer token the server issued. The personal-book route of ab.py answers 404 while
no "ab" state names a personal book, which makes the client take the server for a legacy one.
"""

import gzip
import json

from routes.ab import guarded


def legacy_state(api):
    return api.state.setdefault("legacy_ab", {})


def read(api, request):
    state = legacy_state(api)
    if "data" not in state:
        return 200, "null", None
    body = json.dumps({"data": state["data"]}).encode()
    if "gzip" in (request.header("Accept-Encoding") or ""):
        return 200, gzip.compress(body), {"Content-Encoding": "gzip", "Content-Type": "application/json"}
    return 200, body, None


def write(api, request):
    body = request.json()
    if not isinstance(body, dict) or not isinstance(body.get("data"), str):
        return 400, {"error": "bad document"}, None
    state = legacy_state(api)
    state["data"] = body["data"]
    state.setdefault("posts", []).append(body["data"])
    return 200, "", None


ROUTES = [
    ("GET", "/api/ab", guarded(read)),
    ("POST", "/api/ab", guarded(write)),
]

"""The address books of the current API: the personal book's guid, the settings, the shared
profiles, and per book its peers and tags, with the edits that change them.

State under "ab" (POST /__state {"ab": {...}}):
  "personal"  the personal book's guid; null answers 200 without "guid"; absent answers 404
  "settings"  the settings object; absent answers 404
  "profiles"  the shared profiles; absent answers 404
  "books"     guid -> {"peers": [...], "tags": [{"name", "color"}], "total": a "total" to claim}
  "profiles_total"  a "total" to claim for the profiles
Every route asks for a bearer token the server issued.
"""

import urllib.parse

from routes.account import signed_in


def ab_state(api):
    return api.state.setdefault("ab", {})


def book(api, guid):
    entry = ab_state(api).setdefault("books", {}).setdefault(guid, {})
    entry.setdefault("peers", [])
    entry.setdefault("tags", [])
    return entry


def guid_after(request, prefix):
    return urllib.parse.unquote(request.path[len(prefix):])


def query(request):
    return {k: v[0] for k, v in urllib.parse.parse_qs(request.query, keep_blank_values=True).items()}


def page(items, request, claimed=None):
    q = query(request)
    current, size = int(q.get("current", "1")), int(q.get("pageSize", "100"))
    start = (current - 1) * size
    return {"total": len(items) if claimed is None else claimed, "data": items[start:start + size]}


def guarded(handler):
    def run(api, request):
        if signed_in(api, request) is None:
            return 401, {"error": "Invalid token"}, None
        return handler(api, request)
    return run


def personal(api, request):
    state = ab_state(api)
    if "personal" not in state:
        return 404, "", None
    guid = state["personal"]
    return 200, ({} if guid is None else {"guid": guid}), None


def settings(api, request):
    state = ab_state(api)
    if "settings" not in state:
        return 404, "", None
    return 200, state["settings"], None


def profiles(api, request):
    state = ab_state(api)
    if "profiles" not in state:
        return 404, "", None
    return 200, page(state["profiles"], request, state.get("profiles_total")), None


def peers(api, request):
    entry = book(api, query(request).get("ab", ""))
    return 200, page(entry["peers"], request, entry.get("total")), None


def tags(api, request):
    return 200, book(api, guid_after(request, "/api/ab/tags/"))["tags"], None


def add_peer(api, request):
    body = request.json()
    if not isinstance(body, dict):
        return 400, {"error": "bad peer"}, None
    book(api, guid_after(request, "/api/ab/peer/add/"))["peers"].append(body)
    return 200, "", None


def update_peer(api, request):
    body = request.json() or {}
    for peer in book(api, guid_after(request, "/api/ab/peer/update/"))["peers"]:
        if peer.get("id") == body.get("id"):
            peer.update(body)
            return 200, "", None
    return 200, {"error": "no such peer"}, None


def delete_peers(api, request):
    ids = request.json() or []
    entry = book(api, guid_after(request, "/api/ab/peer/"))
    entry["peers"] = [p for p in entry["peers"] if p.get("id") not in ids]
    return 200, "", None


def add_tag(api, request):
    body = request.json() or {}
    book(api, guid_after(request, "/api/ab/tag/add/"))["tags"].append({"name": body.get("name"),
                                                                       "color": body.get("color")})
    return 200, "", None


def rename_tag(api, request):
    body = request.json() or {}
    entry = book(api, guid_after(request, "/api/ab/tag/rename/"))
    for tag in entry["tags"]:
        if tag["name"] == body.get("old"):
            tag["name"] = body.get("new")
    for peer in entry["peers"]:
        peer["tags"] = [body.get("new") if t == body.get("old") else t for t in peer.get("tags", [])]
    return 200, "", None


def update_tag(api, request):
    body = request.json() or {}
    for tag in book(api, guid_after(request, "/api/ab/tag/update/"))["tags"]:
        if tag["name"] == body.get("name"):
            tag["color"] = body.get("color")
    return 200, "", None


def delete_tag(api, request):
    names = request.json() or []
    entry = book(api, guid_after(request, "/api/ab/tag/"))
    entry["tags"] = [t for t in entry["tags"] if t["name"] not in names]
    for peer in entry["peers"]:
        peer["tags"] = [t for t in peer.get("tags", []) if t not in names]
    return 200, "", None


ROUTES = [
    ("POST", "/api/ab/personal", guarded(personal)),
    ("POST", "/api/ab/settings", guarded(settings)),
    ("POST", "/api/ab/shared/profiles", guarded(profiles)),
    ("POST", "/api/ab/peers", guarded(peers)),
    ("POST", "/api/ab/tags/", guarded(tags)),
    ("POST", "/api/ab/peer/add/", guarded(add_peer)),
    ("PUT", "/api/ab/peer/update/", guarded(update_peer)),
    ("DELETE", "/api/ab/peer/", guarded(delete_peers)),
    ("POST", "/api/ab/tag/add/", guarded(add_tag)),
    ("PUT", "/api/ab/tag/rename/", guarded(rename_tag)),
    ("PUT", "/api/ab/tag/update/", guarded(update_tag)),
    ("DELETE", "/api/ab/tag/", guarded(delete_tag)),
]

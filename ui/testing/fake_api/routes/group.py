"""The group lists: the accessible device groups, users and peers, paged by "current" and
"pageSize" with "total".

State under "group" (POST /__state {"group": {...}}):
  "device_groups", "users", "peers"  the records each route pages through
  "totals"     list name -> a "total" to claim instead of the length
  "no_total"   list names whose pages carry no "total"
  "errors"     list name -> an "error" text to answer instead of a page
The list names are "device_groups", "users" and "peers". A 401 or a short non-JSON 500 is a rule
(POST /__scenario). Every route asks for a bearer token the server issued.
"""

from routes.ab import guarded, query


def listing(name):
    def run(api, request):
        state = api.state.get("group", {})
        if name in state.get("errors", {}):
            return 200, {"error": state["errors"][name]}, None
        items = state.get(name, [])
        q = query(request)
        current, size = int(q.get("current", "1")), int(q.get("pageSize", "100"))
        start = (current - 1) * size
        page = {"data": items[start:start + size]}
        if name not in state.get("no_total", []):
            page["total"] = state.get("totals", {}).get(name, len(items))
        return 200, page, None
    return guarded(run)


ROUTES = [
    ("GET", "/api/device-group/accessible", listing("device_groups")),
    ("GET", "/api/users", listing("users")),
    ("GET", "/api/peers", listing("peers")),
]

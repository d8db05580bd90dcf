"""Sign-in, the current user, logout, login options, registration, devices and grants."""

import urllib.parse


def user_record(user):
    return {k: user[k] for k in ("name", "display_name", "email", "avatar", "status") if k in user}


def signed_in(api, request):
    token = request.bearer()
    return api.state["tokens"].get(token) if token else None


def find_user(api, name):
    for user in api.state["users"]:
        if user.get("name") == name:
            return user
    return None


def login(api, request):
    body = request.json() or {}
    user = find_user(api, body.get("username"))
    if user is None or user.get("password") != body.get("password"):
        return 401, {"error": "Wrong credentials"}, None
    token = api.new_token()
    api.state["tokens"][token] = user["name"]
    return 200, {"access_token": token, "type": "access_token", "user": user_record(user)}, None


def current_user(api, request):
    name = signed_in(api, request)
    if name is None or find_user(api, name) is None:
        return 401, {"error": "Invalid token"}, None
    return 200, user_record(find_user(api, name)), None


def logout(api, request):
    api.state["tokens"].pop(request.bearer() or "", None)
    return 200, "", None


def login_options(api, request):
    return 200, api.state["login_options"], None


def send_verification_code(api, request):
    body = request.json() or {}
    api.state["pending"][body.get("email", "")] = body
    return 200, {"type": "email_verification_required", "email": body.get("email")}, None


def verify_email(api, request):
    body = request.json() or {}
    pending = api.state["pending"].get(body.get("email", ""))
    if pending is None or body.get("code") != api.state["verification_code"]:
        return 200, {"error": "Wrong code"}, None
    user = {"name": pending.get("display_name") or pending["email"], "display_name": pending.get("display_name", ""),
            "email": pending["email"], "password": pending.get("password"), "status": 1}
    api.state["users"].append(user)
    token = api.new_token()
    api.state["tokens"][token] = user["name"]
    return 200, {"access_token": token, "type": "access_token", "user": user_record(user)}, None


def devices(api, request):
    if signed_in(api, request) is None:
        return 401, {"error": "Invalid token"}, None
    return 200, api.state["devices"], None


def grants(api, request):
    if signed_in(api, request) is None:
        return 401, {"error": "Invalid token"}, None
    return 200, api.state["grants"], None


def add_grant(api, request):
    if signed_in(api, request) is None:
        return 401, {"error": "Invalid token"}, None
    body = request.json() or {}
    api.state["grants"].append({"grantee_user_id": body.get("grantee_user_id")})
    return 200, {}, None


def remove_grant(api, request):
    if signed_in(api, request) is None:
        return 401, {"error": "Invalid token"}, None
    grantee = urllib.parse.unquote(request.path[len("/api/permanent-access/"):])
    api.state["grants"] = [g for g in api.state["grants"] if str(g.get("grantee_user_id")) != grantee]
    return 200, {}, None


ROUTES = [
    ("POST", "/api/login", login),
    ("POST", "/api/currentUser", current_user),
    ("POST", "/api/logout", logout),
    ("GET", "/api/login-options", login_options),
    ("POST", "/api/send-verification-code", send_verification_code),
    ("POST", "/api/verify-email", verify_email),
    ("GET", "/api/devices", devices),
    ("GET", "/api/permanent-access", grants),
    ("POST", "/api/permanent-access", add_grant),
    ("DELETE", "/api/permanent-access/", remove_grant),
]

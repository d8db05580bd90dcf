"""An independent IPC peer in Python: the frame codec and the JSON messages of the local channels.

    ipc_peer.py query SOCKET             ask for the settings pair, print the reply's kind and its
                                          members that hold no secret, as one JSON line
    ipc_peer.py sync SOCKET ORDER KEY VALUE
                                          ask for the pair, store it back with option KEY of the
                                          second record set to VALUE, ask again; ORDER "as-read"
                                          writes the records' members as read, "reversed" in the
                                          reverse order; prints the store's reply and the option
                                          read back as one JSON line
    ipc_peer.py serve SOCKET ANSWER LOG  serve one user's main channel: answer each
                                          HasNoActiveConns with ANSWER ("true", "false", "none",
                                          "silent" or "garbage"), or with ANSWER "socksws=JSON"
                                          each SocksWs with that content, and append each
                                          request to LOG
    ipc_peer.py exchange SOCKET          send each message of standard input (one JSON text a
                                          line) on one connection and print, a line each, the
                                          JSON array of the replies it got: after each message a
                                          NatType question marks where its replies end
"""
import json
import os
import socket
import sys

SECRET_MEMBERS = {"password", "salt", "key_pair", "enc_id", "unlock_pin", "trusted_devices", "socks"}


def encode_frame(payload):
    length = len(payload)
    if length <= 0x3F:
        size = 1
    elif length <= 0x3FFF:
        size = 2
    elif length <= 0x3FFFFF:
        size = 3
    else:
        size = 4
    header = (length << 2) | (size - 1)
    return header.to_bytes(size, "little") + payload


def read_exact(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            raise EOFError("the server closed the connection without a reply")
        data += chunk
    return data


def read_frame(conn):
    first = read_exact(conn, 1)
    size = (first[0] & 3) + 1
    header = int.from_bytes(first + read_exact(conn, size - 1), "little")
    return read_exact(conn, header >> 2)


def send(conn, message):
    conn.sendall(encode_frame(json.dumps(message, separators=(",", ":")).encode()))


def connect(path):
    conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    conn.settimeout(5)
    conn.connect(path)
    return conn


def ask_pair(conn):
    send(conn, {"t": "SyncConfig", "c": None})
    reply = json.loads(read_frame(conn))
    content = reply.get("c")
    if reply.get("t") != "SyncConfig" or not isinstance(content, list) or len(content) != 2:
        raise ValueError("not a SyncConfig pair: " + json.dumps(reply)[:200])
    if not all(isinstance(record, dict) for record in content):
        raise ValueError("the pair's records are not objects")
    return content


def reorder(record, order):
    return record if order == "as-read" else dict(reversed(list(record.items())))


def sync(path, order, key, value):
    conn = connect(path)
    config, config2 = ask_pair(conn)
    config2.setdefault("options", {})[key] = value
    send(conn, {"t": "SyncConfig", "c": [reorder(config, order), reorder(config2, order)]})
    store_reply = json.loads(read_frame(conn))
    _, read_back = ask_pair(conn)
    print(json.dumps({"store_reply": store_reply, "value": read_back.get("options", {}).get(key)}))


def public_members(record):
    return {key: value for key, value in record.items() if key not in SECRET_MEMBERS}


def query(path):
    conn = connect(path)
    send(conn, {"t": "SyncConfig", "c": None})
    reply = json.loads(read_frame(conn))
    shown = {"kind": reply.get("t")}
    content = reply.get("c")
    if isinstance(content, list) and len(content) == 2:
        shown["config"] = public_members(content[0])
        shown["config2"] = public_members(content[1])
    print(json.dumps(shown, sort_keys=True))


def serve(path, answer, log):
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        os.unlink(path)
    listener.bind(path)
    os.chmod(path, 0o777)
    listener.listen(8)
    print("ready", flush=True)
    while True:
        conn, _ = listener.accept()
        try:
            while True:
                request = json.loads(read_frame(conn))
                with open(log, "a") as out:
                    out.write(json.dumps(request) + "\n")
                if answer == "silent":
                    continue
                if answer.startswith("socksws="):
                    send(conn, {"t": "SocksWs", "c": json.loads(answer[len("socksws="):])})
                    continue
                if answer == "garbage":
                    conn.sendall(encode_frame(b"{not json"))
                elif answer == "none":
                    send(conn, {"t": "HasNoActiveConns", "c": None})
                else:
                    send(conn, {"t": "HasNoActiveConns", "c": answer == "true"})
        except (EOFError, OSError):
            pass
        finally:
            conn.close()


BARRIER = {"t": "NatType", "c": None}


def exchange(path):
    conn = connect(path)
    for line in sys.stdin:
        if not line.strip():
            continue
        message = json.loads(line)
        send(conn, message)
        send(conn, BARRIER)
        # A NatType question gets two NatType answers: its own, then the barrier's.
        pending = 2 if message.get("t") == "NatType" else 1
        replies = []
        while True:
            reply = json.loads(read_frame(conn))
            if reply.get("t") == "NatType":
                pending -= 1
                if pending == 0:
                    break
            replies.append(reply)
        print(json.dumps(replies, separators=(",", ":")), flush=True)


def main():
    args = sys.argv[1:]
    try:
        if len(args) == 2 and args[0] == "query":
            query(args[1])
        elif len(args) == 5 and args[0] == "sync" and args[2] in ("as-read", "reversed"):
            sync(args[1], args[2], args[3], args[4])
        elif len(args) == 2 and args[0] == "exchange":
            exchange(args[1])
        elif len(args) == 4 and args[0] == "serve":
            serve(args[1], args[2], args[3])
        else:
            sys.exit(__doc__)
    except (OSError, EOFError, ValueError) as error:
        # One line, not a traceback: a refused peer or a stopped daemon is an answer too.
        sys.exit("ipc_peer.py: " + args[1] + ": " + str(error))


if __name__ == "__main__":
    main()

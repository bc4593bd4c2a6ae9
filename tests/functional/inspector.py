"""Runs script in a page of the program through WebKit's remote inspector.

Usage: inspector.py HOST:PORT TITLE-OR-URL-PART EXPRESSION [--value | --expect JSON]
Prints the expression's value as JSON (awaiting a promise): {"ok": value} or {"error": ...}.
Exits 2 when no page matches, 3 when the page does not answer. --value prints the value alone
(as Python prints it) and exits 4 when there is none; --expect exits 4 unless the answer is that
JSON. A test calls this often, so it answers these itself rather than have another Python read
the answer.
"""
import base64
import json
import os
import re
import socket
import sys
import time


def http_get(host, port, path):
    with socket.create_connection((host, port), timeout=10) as s:
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nConnection: close\r\n\r\n".encode())
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    return data.split(b"\r\n\r\n", 1)[1].decode("utf-8", "replace")


class WebSocket:
    def __init__(self, host, port, path):
        self.sock = socket.create_connection((host, port), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise RuntimeError("inspector closed the connection")
            head += chunk
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise RuntimeError("no websocket upgrade: " + head.decode(errors="replace"))

    def send(self, text):
        payload = text.encode()
        header = bytearray([0x81])
        n = len(payload)
        if n < 126:
            header.append(0x80 | n)
        elif n < 65536:
            header.append(0x80 | 126)
            header += n.to_bytes(2, "big")
        else:
            header.append(0x80 | 127)
            header += n.to_bytes(8, "big")
        mask = os.urandom(4)
        header += mask
        self.sock.sendall(bytes(header) + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("inspector closed the connection")
            data += chunk
        return data

    def receive(self):
        message = b""
        while True:
            first, second = self._exact(2)
            n = second & 0x7F
            if n == 126:
                n = int.from_bytes(self._exact(2), "big")
            elif n == 127:
                n = int.from_bytes(self._exact(8), "big")
            payload = self._exact(n)
            opcode = first & 0x0F
            if opcode == 8:
                raise RuntimeError("inspector closed the websocket")
            if opcode in (0, 1, 2):
                message += payload
                if first & 0x80:
                    return message.decode("utf-8", "replace")


def find_page(host, port, wanted):
    listing = http_get(host, port, "/")
    # The listing page shows each target's address next to the path of its socket.
    for url, path in re.findall(r'targeturl">([^<]*)</div>.*?(/socket/\d+/\d+/WebPage)', listing):
        if url == wanted:
            return path, listing
    return None, listing


def evaluate(host, port, wanted, expression, timeout=30):
    deadline = time.time() + timeout
    path = None
    while time.time() < deadline:
        try:
            path, listing = find_page(host, port, wanted)
        except OSError:
            path = None
        if path:
            break
        time.sleep(0.5)
    if not path:
        print("no inspectable page matches " + wanted, file=sys.stderr)
        sys.exit(2)
    ws = WebSocket(host, port, path)
    target = None
    next_id = 1
    ws.send(json.dumps({"id": next_id, "method": "Target.setPauseOnStart", "params": {"pauseOnStart": False}}))
    while time.time() < deadline:
        message = json.loads(ws.receive())
        if message.get("method") == "Target.targetCreated":
            info = message["params"]["targetInfo"]
            if info.get("type") == "page":
                target = info["targetId"]
                break
    if target is None:
        print("no page target appeared", file=sys.stderr)
        sys.exit(2)
    wrapped = ("(async () => { try { const value = await (" + expression + ");"
               " return JSON.stringify({ok: value === undefined ? null : value}); }"
               " catch (error) { return JSON.stringify({error: error instanceof Error ?"
               " {name: error.name, message: error.message} : error}); } })()")
    inner = {"id": 1, "method": "Runtime.evaluate", "params": {"expression": wrapped}}
    ws.send(json.dumps({"id": 2, "method": "Target.sendMessageToTarget",
                        "params": {"targetId": target, "message": json.dumps(inner)}}))
    while time.time() < deadline:
        message = json.loads(ws.receive())
        if message.get("method") != "Target.dispatchMessageFromTarget":
            continue
        reply = json.loads(message["params"]["message"])
        result = reply.get("result", {}).get("result", {})
        if reply.get("id") == 1 and result.get("objectId"):
            # The expression's promise: wait for it to settle.
            wait = {"id": 3, "method": "Runtime.awaitPromise",
                    "params": {"promiseObjectId": result["objectId"], "returnByValue": True}}
            ws.send(json.dumps({"id": 4, "method": "Target.sendMessageToTarget",
                                "params": {"targetId": target, "message": json.dumps(wait)}}))
        elif reply.get("id") in (1, 3):
            if result.get("type") == "string":
                return result["value"]
            return json.dumps({"error": {"name": "inspector", "message": json.dumps(reply)}})
    print("the page did not answer", file=sys.stderr)
    sys.exit(3)


if __name__ == "__main__":
    host_port, wanted, expression, mode = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    host, port = host_port.rsplit(":", 1)
    answer = evaluate(host, int(port), wanted, expression)
    if mode == ["--value"]:
        value = json.loads(answer)
        if "ok" not in value:
            print(answer, file=sys.stderr)
            sys.exit(4)
        print(value["ok"])
    elif mode[:1] == ["--expect"]:
        print(answer)
        sys.exit(0 if json.loads(answer) == json.loads(mode[1]) else 4)
    else:
        print(answer)

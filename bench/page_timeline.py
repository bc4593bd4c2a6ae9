"""What a page does over a while, from WebKit's own timeline through the remote inspector: how
many records of each kind (rendering frames, script, style, layout, paint, composite, garbage
collections), nested records counted in their own kind too. The remote inspector of WebKitGTK
gives these records no times (all zero), so the times come from perf (live_profile.sh).

Usage: page_timeline.py HOST:PORT PAGE-URL SECONDS
Prints one "<kind> <count>" line per kind, the most frequent first.
"""
import collections
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "functional"))
from inspector import WebSocket, find_page  # noqa: E402


def main():
    host_port, wanted, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    host, port = host_port.rsplit(":", 1)
    path, _ = find_page(host, int(port), wanted)
    if not path:
        print("no inspectable page matches " + wanted, file=sys.stderr)
        sys.exit(2)
    ws = WebSocket(host, int(port), path)
    ws.send(json.dumps({"id": 1, "method": "Target.setPauseOnStart", "params": {"pauseOnStart": False}}))
    target = None
    while target is None:
        message = json.loads(ws.receive())
        if message.get("method") == "Target.targetCreated" and message["params"]["targetInfo"].get("type") == "page":
            target = message["params"]["targetInfo"]["targetId"]

    def send(number, method, params=None):
        inner = {"id": number, "method": method, "params": params or {}}
        ws.send(json.dumps({"id": 100 + number, "method": "Target.sendMessageToTarget",
                            "params": {"targetId": target, "message": json.dumps(inner)}}))

    send(1, "Heap.enable")
    send(2, "Timeline.enable")
    send(3, "Timeline.start", {"maxCallStackDepth": 0})
    counts = collections.Counter()

    def count(record):
        counts[record["type"]] += 1
        for child in record.get("children", []):
            count(child)

    ws.sock.settimeout(1)
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            message = json.loads(ws.receive())
        except (TimeoutError, OSError):
            continue
        if message.get("method") != "Target.dispatchMessageFromTarget":
            continue
        inner = json.loads(message["params"]["message"])
        if inner.get("method") == "Timeline.eventRecorded":
            count(inner["params"]["record"])
        elif inner.get("method") == "Heap.garbageCollected":
            counts["GarbageCollection-" + inner["params"]["collection"]["type"]] += 1
    send(4, "Timeline.stop")
    for kind, n in counts.most_common():
        print(f"{kind} {n}")


if __name__ == "__main__":
    main()

"""A TCP server that accepts connections and never answers: a peer's request hangs until the
peer gives up or ends. Prints "port N" once listening, "accepted" at each connection and
"closed after S" (seconds since that connection's accept) when the peer closes it.

Usage: silent_server.py LOG-FILE
"""
import selectors
import socket
import sys
import time


def main():
    log = open(sys.argv[1], "a", buffering=1)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    log.write(f"port {listener.getsockname()[1]}\n")
    selector = selectors.DefaultSelector()
    selector.register(listener, selectors.EVENT_READ)
    accepted = {}
    while True:
        for key, _ in selector.select():
            if key.fileobj is listener:
                peer, _ = listener.accept()
                accepted[peer] = time.monotonic()
                selector.register(peer, selectors.EVENT_READ)
                log.write("accepted\n")
                continue
            peer = key.fileobj
            try:
                data = peer.recv(65536)
            except OSError:
                data = b""
            if not data:
                log.write(f"closed after {time.monotonic() - accepted.pop(peer):.1f}\n")
                selector.unregister(peer)
                peer.close()


if __name__ == "__main__":
    main()

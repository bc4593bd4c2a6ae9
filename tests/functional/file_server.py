"""The maker's service as a release is published on it: the files of a folder over HTTPS, with
the given certificate, on 127.0.0.1:443. Every request is logged to LOG-FILE as "GET <path>
<status>"; "listening" is logged once it is ready. Serves until SIGTERM.

Usage: file_server.py FOLDER CERTIFICATE KEY LOG-FILE
"""
import functools
import http.server
import signal
import ssl
import sys


def main():
    folder, certificate, key, log_path = sys.argv[1:5]
    log = open(log_path, "a", buffering=1)

    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_request(self, code="-", size="-"):
            log.write(f"{self.command} {self.path} {code}\n")

        def log_message(self, format, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), functools.partial(Handler, directory=folder))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    log.write("listening\n")
    server.serve_forever()


if __name__ == "__main__":
    main()

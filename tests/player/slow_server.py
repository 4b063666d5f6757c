#!/usr/bin/env python3
"""A server on 127.0.0.1 that answers GET /slow only after a pause, for the --watch test:
    slow_server.py PORT_FILE DONE_FILE
It writes its port to PORT_FILE once it serves, and touches DONE_FILE when the slow answer has
been sent, or could not be because the client had closed the connection. It stops by itself after one minute."""
import http.server
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        time.sleep(2)
        body = b"slow answer"
        try:
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
        except OSError:
            pass  # a cancelled request's connection is closed before the answer
        finally:
            open(sys.argv[2], "w").close()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Timer(60, server.shutdown).start()
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()

#!/usr/bin/env python3
"""A server on 127.0.0.1 that answers one GET with "hello", then ends:
    one_answer_server.py PORT_FILE
It writes its port to PORT_FILE once it listens, and ends by itself after 30 seconds."""
import http.server
import os
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"hello"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
threading.Timer(30, lambda: os._exit(0)).start()
temporary = sys.argv[1] + ".part"
with open(temporary, "w") as f:
    f.write(str(server.server_address[1]))
os.rename(temporary, sys.argv[1])
server.handle_request()
os._exit(0)

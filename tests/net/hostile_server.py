#!/usr/bin/env python3
"""A hostile HTTP server on 127.0.0.1 for the net tests: answers that never end, drip, lie or drop.

    python3 hostile_server.py PORT_FILE [--stdin]

It writes its port to PORT_FILE once it serves; with --stdin it stops when its standard input
closes (the test holds the other end of a pipe), and by itself after ten minutes. Every answer is
HTTP/1.1 with "Connection: close", so no connection outlives its exchange. Paths:

GET  /ok                      200, "ok" with its length
GET  /endless                 200 without a length, bytes until the client goes
GET  /drip/N/MS               200 with Content-Length N, then one byte every MS milliseconds
GET  /drip-nolength/N/MS      200 without a length, N bytes one every MS milliseconds
GET  /drip-status/MS          the status line and the head one byte every MS milliseconds
GET  /lie/N/M                 Content-Length N, then M bytes (M > N), then it closes
GET  /announce/N              Content-Length N, then nothing until the client goes
POST /drop/NAME               reads the request and its body, then closes without an answer
GET  /count/NAME              how many requests /drop/NAME received
GET  /open                    how many connections are being answered now (this one not counted)
"""
import os
import socket
import socketserver
import sys
import threading
import time

lock = threading.Lock()
counts = {}
open_connections = 0


def head(status, length=None):
    lines = ["HTTP/1.1 %s" % status, "Content-Type: application/octet-stream", "Connection: close"]
    if length is not None:
        lines.append("Content-Length: %d" % length)
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def body_byte(i):
    return bytes([(i * 31 + 7) & 0xFF])


class Handler(socketserver.BaseRequestHandler):
    def read_request(self):
        data = b""
        while b"\r\n\r\n" not in data:
            more = self.request.recv(4096)
            if not more:
                return None, None, b""
            data += more
        header, _, rest = data.partition(b"\r\n\r\n")
        lines = header.decode("latin-1").split("\r\n")
        method, path = lines[0].split(" ")[:2]
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value.strip())
        while len(rest) < length:
            more = self.request.recv(4096)
            if not more:
                break
            rest += more
        return method, path, rest

    def handle(self):
        global open_connections
        method, path, _ = self.read_request()
        if path is None:
            return
        counted = path != "/open"
        if counted:
            with lock:
                open_connections += 1
        try:
            self.answer(method, path.split("/")[1:])
        except OSError:
            pass  # the client went away: that is what most of these answers wait for
        finally:
            if counted:
                with lock:
                    open_connections -= 1

    def answer(self, method, parts):
        send = self.request.sendall
        kind = parts[0]
        if kind == "ok":
            send(head("200 OK", 2) + b"ok")
        elif kind == "endless":
            send(head("200 OK"))
            block = b"".join(body_byte(i) for i in range(65536))
            while True:
                send(block)
        elif kind in ("drip", "drip-nolength"):
            n, ms = int(parts[1]), int(parts[2])
            send(head("200 OK", n if kind == "drip" else None))
            for i in range(n):
                time.sleep(ms / 1000.0)
                send(body_byte(i))
        elif kind == "drip-status":
            ms = int(parts[1])
            for b in head("200 OK", 2) + b"ok":
                send(bytes([b]))
                time.sleep(ms / 1000.0)
        elif kind == "lie":
            n, m = int(parts[1]), int(parts[2])
            send(head("200 OK", n) + b"".join(body_byte(i) for i in range(m)))
        elif kind == "announce":
            send(head("200 OK", int(parts[1])))
            while self.request.recv(4096):
                pass
        elif kind == "drop" and method == "POST":
            with lock:
                counts[parts[1]] = counts.get(parts[1], 0) + 1
            self.request.shutdown(socket.SHUT_RDWR)
        elif kind == "count":
            with lock:
                text = str(counts.get(parts[1], 0)).encode()
            send(head("200 OK", len(text)) + text)
        elif kind == "open":
            with lock:
                text = str(open_connections).encode()
            send(head("200 OK", len(text)) + text)
        else:
            send(head("404 Not Found", 9) + b"not found")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port_file = sys.argv[1]
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    if "--stdin" in sys.argv:
        threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    time.sleep(600)


if __name__ == "__main__":
    main()

"""A plain client of the debug protocol and a player run for the debugger's Python tests."""
import json
import re
import socket
import subprocess
import threading
import time


class Game:
    """`quarnel run TARGET` with the debugger on a free port (headless unless `options` say else)."""

    def __init__(self, player, target, options=("--headless",), env=None):
        self.proc = subprocess.Popen([player, "run", target, *options, "--no-java", "--no-audio",
                                      "--debug", "127.0.0.1:0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        self.output = ""
        self.lock = threading.Lock()
        self.port = None
        threading.Thread(target=self._read, daemon=True).start()
        deadline = time.time() + 60
        while self.port is None and time.time() < deadline and self.proc.poll() is None:
            time.sleep(0.05)
            m = re.search(r"debugger: listening on [^\s:]+:(\d+)", self.text())
            if m:
                self.port = int(m.group(1))
        if self.port is None:
            raise SystemExit("FAIL: the player did not listen:\n" + self.text())

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.output += line

    def text(self):
        with self.lock:
            return self.output

    def wait_for_log(self, pattern, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if re.search(pattern, self.text()):
                return True
            time.sleep(0.05)
        return False


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.buffer = b""
        self.seq = 0
        self.events = []

    def send_raw(self, data):
        self.sock.sendall(data)

    def closed_by_peer(self):
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return True
        except (ConnectionResetError, socket.timeout):
            return False

    def read_message(self):
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("the debugger closed the connection")
            self.buffer += chunk
        header, rest = self.buffer.split(b"\r\n\r\n", 1)
        length = int(re.search(rb"Content-Length: (\d+)", header).group(1))
        while len(rest) < length:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("the debugger closed the connection")
            rest += chunk
        self.buffer = rest[length:]
        return json.loads(rest[:length])

    def request(self, command, arguments=None):
        self.seq += 1
        body = json.dumps({"seq": self.seq, "type": "request", "command": command,
                           "arguments": arguments or {}}).encode()
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        while True:
            message = self.read_message()
            if message["type"] == "response" and message["request_seq"] == self.seq:
                return message
            self.events.append(message)

    def event(self, name):
        while True:
            for i, message in enumerate(self.events):
                if message.get("event") == name:
                    return self.events.pop(i)
            self.events.append(self.read_message())

#!/usr/bin/env python3
"""An attacker for `make board-speed`: COUNT connections from SOURCE to the
board, held open; each the board closes is opened again at once.
    idle: each sends nothing;
    drip: each sends a request a byte at a time, one a second, as slowly as
          the board's wait for a next byte allows.
Says "holding" once all are opened, then runs until killed.
    tests/board/attack.py idle|drip COUNT HOST PORT SOURCE"""
import errno
import resource
import selectors
import socket
import sys
import time

mode, count, host, port, source = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, count + 1024), hard))
REQUEST = b"POST /api/runs HTTP/1.1\r\nHost: board\r\nContent-Length: 100\r\nX-Pad: " + b"p" * 200
selector = selectors.DefaultSelector()
sent = {}


def open_one():
    s = socket.socket()
    s.setblocking(False)
    s.bind((source, 0))
    try:
        s.connect((host, port))
    except BlockingIOError:
        pass
    except OSError as e:
        if e.errno != errno.EINPROGRESS:
            s.close()
            return
    sent[s] = 0
    selector.register(s, selectors.EVENT_READ)


for _ in range(count):
    open_one()
print("holding", flush=True)
next_drip = time.monotonic()
while True:
    for key, _ in selector.select(timeout=0.1):
        s = key.fileobj
        try:
            data = s.recv(4096)
        except OSError:
            data = b""
        if not data:
            # Closed by the board (refused, or cut off with a 408): again.
            selector.unregister(s)
            del sent[s]
            s.close()
            open_one()
    if mode == "drip" and time.monotonic() >= next_drip:
        next_drip += 1.0
        for s in list(sent):
            try:
                s.send(REQUEST[sent[s] % len(REQUEST):][:1])
                sent[s] += 1
            except OSError:
                pass

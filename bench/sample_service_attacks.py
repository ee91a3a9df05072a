#!/usr/bin/env python3
"""Attacks the sample service as a hostile local program can, one attack at a time, and reports
for each the service's largest resident memory during it and after it, and the longest a new
request waited for its answer meanwhile. Give it one or more sample-service programs (say, the
one before a change and the one after) to compare them side by side in one run.

    bench/sample_service_attacks.py build/release/tools/sample-service [OTHER ...]
"""
import os
import socket
import subprocess
import sys
import threading
import time

PROBE = b"GET /mas/front/appList.jsp?id=1&pageNo=1 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def connect(port):
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(30)
    return s


def probe(port):
    """Seconds until a new request's whole answer has come (None when it never came)."""
    start = time.monotonic()
    try:
        s = connect(port)
        s.sendall(PROBE)
        while s.recv(65536):
            pass
        s.close()
        return time.monotonic() - start
    except OSError:
        return None


def ranges(port, stop):
    head = ("GET /media/hl20161201_5002_800k.mp4 HTTP/1.1\r\nHost: a\r\nRange: bytes="
            + ",".join(["0-"] * 2000) + "\r\n\r\n").encode()
    held = []
    for _ in range(4):
        s = connect(port)
        s.sendall(head)
        held.append(s)  # never read
    stop.wait()
    for s in held:
        s.close()


def range_lines(first):
    """Clients sending, over and over, a head filled to near its limit with Range lines after
    `first`: every one is taken out of the head before the request is read."""
    head = ("GET /media/hl20161201_5002_800k.mp4 HTTP/1.1\r\nHost: a\r\nRange: " + first + "\r\n"
            + "Range: bytes=0-0\r\n" * 3500 + "\r\n").encode()

    def run(port, stop):
        def one():
            while not stop.is_set():
                try:
                    s = connect(port)
                    s.sendall(head)
                    s.recv(65536)
                    s.close()
                except OSError:
                    pass
        threads = [threading.Thread(target=one) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    return run


def long_heads(port, stop):
    def one():
        try:
            s = connect(port)
            s.sendall(b"GET /" + b"a" * (1 << 20))
            stop.wait()
            s.close()
        except OSError:
            pass
    threads = [threading.Thread(target=one) for _ in range(200)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def huge_bodies(port, stop):
    def one():
        try:
            s = connect(port)
            s.sendall(b"POST /api.php/App/loading HTTP/1.1\r\nHost: a\r\nContent-Length: 1000000000000\r\n\r\n")
            block = b"a" * 65536
            while not stop.is_set():
                s.sendall(block)
        except OSError:
            pass
    threads = [threading.Thread(target=one) for _ in range(16)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def trickled_bodies(port, stop):
    held = []
    for _ in range(100):
        s = connect(port)
        s.sendall(b"POST /api.php/App/loading HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n")
        held.append(s)
    while not stop.wait(1):
        for s in held:
            try:
                s.send(b"a")
            except OSError:
                pass
    for s in held:
        s.close()


def clip_ids(port, stop):
    def some(first, count):
        for n in range(first, first + count):
            if stop.is_set():
                return
            try:
                s = connect(port)
                s.sendall(f"GET /media/hl20161201_{n}.mp4 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n".encode())
                while s.recv(65536):
                    pass
                s.close()
            except OSError:
                pass
    threads = [threading.Thread(target=some, args=(1 + i * 1400, 1400)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    stop.set()


ATTACKS = [
    ("2,000 ranges, 4 clients that never read", ranges, 10),
    ("3,500 Range lines after a range, 8 clients", range_lines("bytes=0-9"), 10),
    ("3,500 Range lines after a malformed one", range_lines("x"), 10),
    ("200 request lines of 1 MB", long_heads, 10),
    ("16 bodies of 10^12 bytes, sent flat out", huge_bodies, 10),
    ("100 bodies at a byte a second", trickled_bodies, 10),
    ("11,200 clip ids", clip_ids, 600),
]


def attack(program, name, run, seconds):
    service = subprocess.Popen([program, "--port", "0"], stdout=subprocess.PIPE, text=True)
    line = service.stdout.readline()
    port = int(line.split("127.0.0.1:")[1].split("/")[0])
    probe(port)
    stop = threading.Event()
    peak = 0
    worst = 0.0
    unanswered = 0
    attacker = threading.Thread(target=run, args=(port, stop))
    attacker.start()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not (stop.is_set() and not attacker.is_alive()):
        peak = max(peak, rss_kb(service.pid))
        waited = probe(port)
        if waited is None:
            unanswered += 1
        else:
            worst = max(worst, waited)
        time.sleep(0.2)
    stop.set()
    attacker.join()
    time.sleep(1)
    after = rss_kb(service.pid)
    service.terminate()
    service.wait()
    return peak, after, worst, unanswered


def main():
    programs = sys.argv[1:]
    if not programs:
        sys.exit(__doc__)
    print(f"{'attack':44} {'program':40} {'peak MB':>8} {'after MB':>8} {'new request s':>14} {'unanswered':>10}")
    for name, run, seconds in ATTACKS:
        for program in programs:
            peak, after, worst, unanswered = attack(program, name, run, seconds)
            print(f"{name:44} {os.path.basename(os.path.dirname(program)) + '/' + os.path.basename(program):40} "
                  f"{peak / 1024:8.1f} {after / 1024:8.1f} {worst:14.3f} {unanswered:10d}", flush=True)


if __name__ == "__main__":
    main()

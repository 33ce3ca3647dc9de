#!/usr/bin/env python3
"""Helpers for handover_test.sh.

  handover_client.py project <file> <chains>
      writes a project file with that many empty chains (the framework's binary
      value-tree form, as the program writes it)
  handover_client.py send <socket> <gap-ms> <command line>...
      hands each command line to the running program over its instance socket, the
      starts <gap-ms> apart (each in a thread of its own, as separate starts would be),
      and exits with 0 only when every one was taken
"""
import socket
import struct
import sys
import threading
import time


def compressed_int(value):
    magnitude = abs(value)
    data = bytearray()
    while magnitude > 0:
        data.append(magnitude & 0xFF)
        magnitude >>= 8
    return bytes([len(data) | (0x80 if value < 0 else 0)]) + bytes(data)


def string(text):
    return text.encode("utf-8") + b"\0"


def var(value):
    if isinstance(value, bool):
        return compressed_int(1) + bytes([2 if value else 3])
    if isinstance(value, int):
        return compressed_int(5) + bytes([1]) + struct.pack("<i", value)
    body = string(value)
    return compressed_int(len(body) + 1) + bytes([5]) + body


def tree(kind, properties=(), children=()):
    out = string(kind) + compressed_int(len(properties))
    for name, value in properties:
        out += string(name) + var(value)
    out += compressed_int(len(children))
    for child in children:
        out += child
    return out


def write_project(path, chains):
    root = tree("CorvaneProjectFile",
                [("ProjectFileVersion", 1), ("appVersion", "2.1.2"),
                 ("description", path), ("isTemplate", False)],
                [tree("Chains", [], [tree("Chain") for _ in range(chains)])])
    with open(path, "wb") as f:
        f.write(root)


def hand_over(path, line, results, index):
    try:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.settimeout(10)
        s.connect(path)
        data = line.encode("utf-8")
        s.sendall(struct.pack("<I", len(data)) + data)
        results[index] = s.recv(1) == b"\1"
        s.close()
    except OSError as e:
        print("hand-over of %r failed: %s" % (line, e), file=sys.stderr)


def send(path, gap_ms, lines):
    results = [False] * len(lines)
    threads = []
    for i, line in enumerate(lines):
        if i > 0:
            time.sleep(gap_ms / 1000.0)
        t = threading.Thread(target=hand_over, args=(path, line, results, i))
        t.start()
        threads.append(t)
    for t in threads:
        t.join()
    return all(results)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "project":
        write_project(sys.argv[2], int(sys.argv[3]))
        sys.exit(0)
    if len(sys.argv) >= 5 and sys.argv[1] == "send":
        sys.exit(0 if send(sys.argv[2], int(sys.argv[3]), sys.argv[4:]) else 1)
    print(__doc__, file=sys.stderr)
    sys.exit(2)

#!/usr/bin/env python3
"""Plays a key script to programs in an 80x25 pseudo-terminal and measures,
per phase of the script, the bytes each program sends and the CPU it uses.

  ptydrive.py [--runs N] [--json FILE] [--setup SHELLCMD]... [--term TERM]
              [--env K=V]... -s SCRIPT
              --cmd LABEL COMMAND [--cmd LABEL COMMAND]...
  ptydrive.py gen LINES FILE      writes a text file of LINES lines

Runs of the commands are interleaved; each run starts in a fresh scratch
directory where the setup commands ran first. After each key the driver
waits for the program's first byte (at most 1 s), then until it has been
quiet for 30 ms (at most 5 s). CPU is the program's time on a processor,
from /proc/PID/schedstat (nanoseconds), else from /proc/PID/stat.

Script lines ('#' starts a comment):
  phase:NAME        what follows is measured as NAME (until the next phase)
  key:NAME          one key: Enter Tab Esc Backspace Up Down Left Right Home
                    End PgUp PgDn Insert Delete F1..F12
  text:STRING       each character a key
  alt:C             Alt and a letter (Esc, then the letter)
  ctrl:C            Ctrl and a letter or one of @[\\]^_
  repeat:N:TOKEN    the token N times
  wait:MS           wait until quiet for MS ms
  sleep:MS          let MS ms pass
  idle:SECONDS      let the program sit; its CPU meanwhile is the phase's
  only:LABEL:TOKEN  the token for that command only
The program's questions for the cursor position (ESC [ 6 n) and the
terminal (ESC [ c) are answered as a terminal would.
"""
import argparse
import fcntl
import json
import os
import pty
import select
import shlex
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

KEYS = {
    "Enter": b"\r", "Tab": b"\t", "Esc": b"\x1b", "Backspace": b"\x7f",
    "Up": b"\x1b[A", "Down": b"\x1b[B", "Right": b"\x1b[C", "Left": b"\x1b[D",
    "Home": b"\x1b[H", "End": b"\x1b[F", "PgUp": b"\x1b[5~", "PgDn": b"\x1b[6~",
    "Insert": b"\x1b[2~", "Delete": b"\x1b[3~",
    "F1": b"\x1bOP", "F2": b"\x1bOQ", "F3": b"\x1bOR", "F4": b"\x1bOS",
    "F5": b"\x1b[15~", "F6": b"\x1b[17~", "F7": b"\x1b[18~", "F8": b"\x1b[19~",
    "F9": b"\x1b[20~", "F10": b"\x1b[21~", "F11": b"\x1b[23~", "F12": b"\x1b[24~",
}


def generate(lines, path):
    words = ["LOAD", "the", "value", "STORE", "next", "ADD", "loop", "JUMP", "start", "data"]
    with open(path, "w") as f:
        for i in range(lines):
            f.write(" ".join(words[(i + k) % len(words)] for k in range(i % 7 + 2)) + " %d\n" % i)


def parse(path):
    steps = []
    for raw in open(path):
        line = raw.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        steps.append(line)
    return steps


def expand(token, label):
    """The actions of one token for the command `label`."""
    kind, _, rest = token.partition(":")
    if kind == "only":
        who, _, inner = rest.partition(":")
        return expand(inner, label) if who == label else []
    if kind == "repeat":
        n, _, inner = rest.partition(":")
        return expand(inner, label) * int(n)
    if kind == "key":
        return [("key", KEYS[rest])]
    if kind == "text":
        return [("key", c.encode()) for c in rest]
    if kind == "alt":
        return [("key", b"\x1b" + rest.encode())]
    if kind == "ctrl":
        return [("key", bytes([ord(rest) & 0x1F]))]
    if kind in ("wait", "sleep", "idle", "phase"):
        return [(kind, rest)]
    raise SystemExit("ptydrive: unknown token " + token)


def cpu_ns(pid):
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        pass
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 10**9 // os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError):
        return 0


class Session:
    def __init__(self, command, cwd, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvpe("/bin/sh", ["/bin/sh", "-c", "exec " + command], env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.received = 0
        self.tail = b""

    def read(self, timeout):
        """Reads what is there within timeout seconds; False when nothing came."""
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return False
        if not data:
            return False
        self.received += len(data)
        seen = self.tail + data
        for _ in range(seen.count(b"\x1b[6n")):
            os.write(self.fd, b"\x1b[1;1R")
        if b"\x1b[c" in seen:
            os.write(self.fd, b"\x1b[?62;22c")
        self.tail = seen[-8:]
        return True

    def quiet(self, ms, first_ms=1000, max_ms=5000):
        start = time.monotonic()
        self.read(first_ms / 1000.0)
        while time.monotonic() - start < max_ms / 1000.0:
            if not self.read(ms / 1000.0):
                return

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)


def run_once(label, command, steps, setups, env):
    scratch = tempfile.mkdtemp(prefix="kx9pty-")
    try:
        for s in setups:
            subprocess_run(s, scratch)
        s = Session(command, scratch, env)
        s.quiet(300, 2000, 15000)
        phases, current = [], None
        for token in steps:
            for kind, arg in expand(token, label):
                if kind == "phase":
                    current = {"name": arg, "keys": 0, "bytes": -s.received, "cpu": -cpu_ns(s.pid)}
                    phases.append(current)
                elif kind == "key":
                    os.write(s.fd, arg)
                    s.quiet(30)
                    if current is not None:
                        current["keys"] += 1
                elif kind == "wait":
                    s.quiet(int(arg))
                elif kind == "sleep":
                    end = time.monotonic() + int(arg) / 1000.0
                    while time.monotonic() < end:
                        s.read(max(0.0, end - time.monotonic()))
                elif kind == "idle":
                    end = time.monotonic() + float(arg)
                    while time.monotonic() < end:
                        s.read(max(0.0, end - time.monotonic()))
                if current is not None:
                    current["bytes_now"] = s.received
                    current["cpu_now"] = cpu_ns(s.pid)
        s.close()
        out = []
        for p in phases:
            b = p.get("bytes_now", -p["bytes"]) + p["bytes"]
            c = (p.get("cpu_now", -p["cpu"]) + p["cpu"]) / 1e9
            keys = p["keys"]
            out.append({"name": p["name"], "keys": keys, "bytes": b, "cpu_s": round(c, 6),
                        "bytes_per_key": round(b / keys, 1) if keys else None,
                        "cpu_ms_per_key": round(c * 1000 / keys, 4) if keys else None})
        return out
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def subprocess_run(cmd, cwd):
    import subprocess
    subprocess.run(cmd, shell=True, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def median_phases(runs):
    names = [p["name"] for p in runs[0]]
    out = []
    for i, name in enumerate(names):
        rows = [r[i] for r in runs if i < len(r)]
        m = {"name": name}
        for k in ("keys", "bytes", "cpu_s", "bytes_per_key", "cpu_ms_per_key"):
            vals = [r[k] for r in rows if r[k] is not None]
            m[k] = statistics.median(vals) if vals else None
        out.append(m)
    return out


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "gen":
        generate(int(sys.argv[2]), sys.argv[3])
        return 0
    ap = argparse.ArgumentParser(description="Measure terminal programs with a key script.")
    ap.add_argument("--cmd", nargs=2, action="append", metavar=("LABEL", "COMMAND"), required=True)
    ap.add_argument("-s", "--script", action="append", required=True)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--setup", action="append", default=[])
    ap.add_argument("--json")
    ap.add_argument("--term", default="xterm-256color")
    ap.add_argument("--env", action="append", default=[], metavar="K=V")
    a = ap.parse_args()
    steps = [t for path in a.script for t in parse(path)]
    env = {"TERM": a.term, "LANG": "C.UTF-8", "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
           "HOME": tempfile.gettempdir()}
    env.update(kv.split("=", 1) for kv in a.env)
    results = {label: [] for label, _ in a.cmd}
    for _ in range(a.runs):
        for label, command in a.cmd:
            results[label].append(run_once(label, command, steps, a.setup, env))
    doc = {"results": [{"label": label, "median": {"phases": median_phases(runs)}}
                       for label, runs in results.items()]}
    for r in doc["results"]:
        for p in r["median"]["phases"]:
            print("%-8s %-8s keys %s bytes %s B/key %s cpu_ms/key %s" % (
                r["label"], p["name"], p["keys"], p["bytes"], p["bytes_per_key"], p["cpu_ms_per_key"]))
    if a.json:
        with open(a.json, "w") as f:
            json.dump(doc, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())

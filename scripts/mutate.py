#!/usr/bin/env python3
"""Mutation runner: small source changes applied one at a time, each built and
tested; a change that no test notices is a survivor, printed with its place.

    scripts/mutate.py [--since COMMIT] [--sample N] [--seed S] [FILE...]

With --since, the files changed since COMMIT (product sources, not tests) and
only their changed lines. The sources are copied to BUILD/src and mutated
there, so the worktree is never touched and may be edited meanwhile; BUILD
is build-mutate by default. Each mutant runs its folder's test program first,
then the whole suite (ctest). A mutant that does not compile is not counted.
"""
import argparse
import fcntl
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["platform", "wind", "term", "editor", "files", "assembler", "keyloop", "app"]

# (pattern, replacement, kind): binary operators are matched only with a
# blank on each side, as the house format writes them, so that template
# brackets, pointers and shifts are left alone.
SWAPS = [
    (" < ", " <= ", "boundary"), (" <= ", " < ", "boundary"),
    (" > ", " >= ", "boundary"), (" >= ", " > ", "boundary"),
    (" == ", " != ", "comparison"), (" != ", " == ", "comparison"),
    (" && ", " || ", "logic"), (" || ", " && ", "logic"),
    (" + ", " - ", "arithmetic"), (" - ", " + ", "arithmetic"),
    (" * ", " / ", "arithmetic"), (" / ", " * ", "arithmetic"),
    (" % ", " / ", "arithmetic"),
    (" += ", " -= ", "arithmetic"), (" -= ", " += ", "arithmetic"),
]
NUMBER = re.compile(r"(?<![\w.'])(0x[0-9A-Fa-f]+|\d+)([uUlL]*)(?![\w.'])")
CALL_STATEMENT = re.compile(r"^(\s*)(?!return\b|delete\b|throw\b)[A-Za-z_][\w:]*"
                            r"(\.|->|::)?[\w:.\->]*\(.*\);\s*$")
CONDITION = re.compile(r"\b(if|while) \(")


def code_mask(lines):
    """Per line, the columns that are code: not in a comment or a literal."""
    masks, in_block = [], False
    for line in lines:
        mask = [False] * len(line)
        i, quote = 0, None
        if line.lstrip().startswith("#"):
            masks.append(mask)
            continue
        while i < len(line):
            c = line[i]
            if in_block:
                if line.startswith("*/", i):
                    in_block, i = False, i + 2
                    continue
            elif quote:
                if c == "\\":
                    i += 2
                    continue
                if c == quote:
                    quote = None
            elif line.startswith("//", i):
                break
            elif line.startswith("/*", i):
                in_block = True
            elif c in "\"'" and not (c == "'" and i > 0 and line[i - 1].isalnum()):
                quote = c
            else:
                mask[i] = True
            i += 1
        masks.append(mask)
    return masks


def closing(line, start):
    """The index of the ")" that closes the "(" at start, or -1."""
    depth = 0
    for i in range(start, len(line)):
        if line[i] == "(":
            depth += 1
        elif line[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def mutants_of(lines, wanted):
    """(line index, new line, description) for every mutant of the lines."""
    out = []
    masks = code_mask(lines)
    for n, line in enumerate(lines):
        if wanted is not None and n + 1 not in wanted:
            continue
        mask = masks[n]
        if not any(mask) or "static_assert" in line or "#" in line[:1]:
            continue

        def code(a, b):
            return all(mask[a:b])

        for old, new, kind in SWAPS:
            for m in re.finditer(re.escape(old), line):
                if code(m.start(), m.end()):
                    out.append((n, line[:m.start()] + new + line[m.end():],
                                f"{kind}: '{old.strip()}' -> '{new.strip()}'"))
        for m in NUMBER.finditer(line):
            if not code(m.start(), m.end()):
                continue
            text = m.group(1)
            if len(text) > 1 and text[0] == "0" and text[1] not in "xX":
                continue  # octal, as permission bits are written
            value = int(text, 0)
            for v in ([1] if value == 0 else [value + 1, value - 1]):
                new = hex(v) if text.lower().startswith("0x") else str(v)
                out.append((n, line[:m.start()] + new + m.group(2) + line[m.end():],
                            f"constant: {text} -> {new}"))
        for m in CONDITION.finditer(line):
            open_at = m.end() - 1
            end = closing(line, open_at)
            if end < 0 or not code(m.start(), m.end()):
                continue
            cond = line[open_at + 1:end]
            if ";" in cond:  # if (init; cond): the condition after the init
                init, _, cond = cond.rpartition(";")
                head = line[:open_at + 1] + init + "; "
                cond = cond.strip()
            else:
                head = line[:open_at + 1]
            out.append((n, head + "!(" + cond + ")" + line[end:], f"condition negated: {m.group(1)}"))
            if m.group(1) == "if":
                out.append((n, head + "false" + line[end:], "condition dropped: if never taken"))
        # Calls that only ask for memory or the cache change nothing a test can see.
        hint_only = re.search(r"\.reserve\(|prefetch\(", line)
        if (CALL_STATEMENT.match(line) and not hint_only
                and code(len(line) - len(line.lstrip()), len(line.rstrip()))):
            indent = line[:len(line) - len(line.lstrip())]
            out.append((n, indent + ";  // " + line.strip() + "\n", "call dropped"))
        for m in re.finditer(r"!(?=[A-Za-z_(])", line):
            if code(m.start(), m.end()) and not line.startswith("=", m.end()):
                out.append((n, line[:m.start()] + line[m.end():], "negation dropped"))
    return out


def changed_lines(since, path):
    diff = subprocess.run(["git", "-C", ROOT, "diff", "-U0", since, "--", path],
                          capture_output=True, text=True, check=True).stdout
    lines = set()
    for m in re.finditer(r"^@@ -\S+ \+(\d+)(?:,(\d+))? @@", diff, re.M):
        start, count = int(m.group(1)), int(m.group(2) or "1")
        lines.update(range(start, start + count))
    return lines


def run(cmd, timeout, cwd=None):
    """The exit status, or "timeout"; in a group of its own, so that a test
    that hangs is ended with everything it started."""
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    try:
        return p.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return "timeout"
    finally:
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("files", nargs="*",
                    help="source files, relative to the repository; FILE:A-B for lines A to B")
    ap.add_argument("--since", help="mutate the lines changed since this commit")
    ap.add_argument("--sample", type=int, default=0, help="at most this many mutants a file")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--build", default=os.path.join(ROOT, "build-mutate"))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--list", action="store_true", help="only list the mutants")
    ap.add_argument("--at", metavar="COMMIT",
                    help="mutate the tree as it was at COMMIT instead of the worktree")
    ap.add_argument("--patch", action="append", default=[],
                    help="apply this patch to the copy first (say, new tests, to compare kill rates)")
    args = ap.parse_args()

    files = list(args.files)
    if args.since and not files:
        names = subprocess.run(["git", "-C", ROOT, "diff", "--name-only", args.since],
                               capture_output=True, text=True, check=True).stdout.split()
        files = [f for f in names if f.split("/")[0] in FOLDERS and f.endswith((".cpp", ".h"))
                 and os.path.exists(os.path.join(ROOT, f))]
    if not files:
        ap.error("no files to mutate (name some, or give --since)")

    args.build = os.path.abspath(args.build)
    src, build = os.path.join(args.build, "src"), os.path.join(args.build, "build")
    if args.list and not args.at:
        src = ROOT
    elif args.list:
        # Never the build's own copy: a run may be using it.
        src = tempfile.mkdtemp(prefix="kx9mutate-")
    else:
        # One run at a time in a build directory.
        os.makedirs(args.build, exist_ok=True)
        lock = open(os.path.join(args.build, ".lock"), "w")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            print(f"another run uses {args.build}; give another --build", file=sys.stderr)
            return 2
    if args.at and src != ROOT:
        shutil.rmtree(src, ignore_errors=True)
        os.makedirs(src)
        archive = subprocess.run(["git", "-C", ROOT, "archive", args.at], capture_output=True,
                                 check=True).stdout
        # Fresh times (-m), so that nothing built from an earlier mutant is taken as up to date.
        subprocess.run(["tar", "-x", "-m", "-C", src], input=archive, check=True)
    elif src != ROOT:
        tracked = subprocess.run(["git", "-C", ROOT, "ls-files"], capture_output=True, text=True,
                                 check=True).stdout.split("\n")
        for t in filter(None, tracked):
            if not os.path.exists(os.path.join(ROOT, t)):
                continue
            dst = os.path.join(src, t)
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            with open(os.path.join(ROOT, t), "rb") as a:
                same = os.path.exists(dst) and a.read() == open(dst, "rb").read()
            if not same:  # a fresh time, for the same reason
                shutil.copy(os.path.join(ROOT, t), dst)
    for patch in [] if src == ROOT else args.patch:
        # Outside any repository: inside one, git apply would skip every path
        # that is not below the current directory, silently.
        env = dict(os.environ, GIT_CEILING_DIRECTORIES=os.path.dirname(src))
        subprocess.run(["git", "apply", os.path.abspath(patch)], cwd=src, env=env, check=True)
    source_root = src
    rng = random.Random(args.seed)
    plan = []
    for arg in files:
        # FILE:A-B keeps to lines A to B of FILE.
        f, _, span = arg.partition(":")
        with open(os.path.join(source_root, f)) as fh:
            lines = fh.readlines()
        wanted = changed_lines(args.since, f) if args.since else None
        if span:
            first, _, last = span.partition("-")
            within = set(range(int(first), int(last or first) + 1))
            wanted = within if wanted is None else wanted & within
        ms = mutants_of(lines, wanted)
        if args.sample and len(ms) > args.sample:
            ms = sorted(rng.sample(ms, args.sample))
        plan += [(f, lines, m) for m in ms]
    if args.list:
        for f, _, (n, new, what) in plan:
            print(f"{f}:{n + 1}: {what}: {new.strip()}")
        if src != ROOT:
            shutil.rmtree(src)
        return 0
    if not plan:
        print("no mutants in those lines")
        return 0

    if not os.path.exists(os.path.join(build, "build.ninja")):
        subprocess.run(["cmake", "-S", src, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], check=True, stdout=subprocess.DEVNULL)
    building = ["cmake", "--build", build, "-j", str(args.jobs)]
    everything = ["ctest", "--test-dir", build, "-j", str(args.jobs), "--stop-on-failure",
                  "--timeout", "300"]

    def folder_tests(f):
        top = f.split("/")[0]
        binary = os.path.join(build, "tests", "test_" + ("e2e" if top == "app" else top))
        return [binary, "--gtest_brief=1"] if os.path.exists(binary) else None

    print(f"baseline: building and testing in {build}", flush=True)
    if run(building, 3600) != 0 or run(everything, 3600) != 0:
        print("the unmutated sources fail to build or to pass their tests", file=sys.stderr)
        return 2
    # A mutant that makes a loop endless is killed by a time limit: several
    # times what the unmutated tests take.
    limits = {}
    for f in {f for f, _, _ in plan}:
        mine = folder_tests(f)
        if mine and mine[0] not in limits:
            began = time.time()
            run(mine, 3600, cwd=build)
            limits[mine[0]] = max(30.0, 5 * (time.time() - began))
    began = time.time()
    run(everything, 3600)
    everything_limit = max(120.0, 3 * (time.time() - began))

    def stop(signo, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, stop)

    results = {}  # folder -> [killed, survived, unbuildable]
    survivors = []
    started = time.time()
    for i, (f, lines, (n, new, what)) in enumerate(plan, 1):
        path = os.path.join(src, f)
        mutated = lines[:n] + [new] + lines[n + 1:]
        tally = results.setdefault(f.split("/")[0], [0, 0, 0])
        try:
            with open(path, "w") as fh:
                fh.writelines(mutated)
            if run(building, 1800) != 0:
                verdict = "unbuildable"
                tally[2] += 1
            else:
                mine = folder_tests(f)
                status = run(mine, limits[mine[0]], cwd=build) if mine else 0
                if status == 0:
                    status = run(everything, everything_limit)
                if status == 0:
                    verdict = "SURVIVED"
                    tally[1] += 1
                    survivors.append(f"{f}:{n + 1}: {what}\n    {lines[n].strip()}\n -> {new.strip()}")
                else:
                    verdict = "killed" + (" (hang)" if status == "timeout" else "")
                    tally[0] += 1
        finally:
            with open(path, "w") as fh:
                fh.writelines(lines)
        print(f"[{i}/{len(plan)}] {verdict}: {f}:{n + 1}: {what}", flush=True)
    run(building, 3600)

    print(f"\n{len(plan)} mutants in {time.time() - started:.0f} s")
    for s in survivors:
        print("survivor " + s)
    print("\nfolder      killed  survived  unbuildable  kill rate")
    for folder, (k, s, u) in sorted(results.items()):
        rate = f"{100.0 * k / (k + s):.1f} %" if k + s else "-"
        print(f"{folder:<11} {k:>6}  {s:>8}  {u:>11}  {rate:>9}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""quenmoor-info -r over a tree of awkward names: nested folders, a link loop, hidden entries, a
name that is not UTF-8, a name with an escape sequence, a broken and an empty file. The same
results in path order with one job and four; every --json line strict JSON; --csv read back by
Python's csv module and written again byte for byte."""
import base64
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

INFO, DATA = sys.argv[1], sys.argv[2]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*args):
    done = subprocess.run([INFO, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, timeout=120)
    return done.returncode, done.stdout, done.stderr


def strict_json(line):
    """json.loads accepts lone surrogates and NaN; a strict reader does not."""
    text = line.decode("utf-8")  # raises on bytes that are not UTF-8

    def no_constants(name):
        raise ValueError("not JSON: " + name)

    value = json.loads(text, parse_constant=no_constants)

    def walk(v):
        if isinstance(v, str):
            if any(0xD800 <= ord(c) <= 0xDFFF for c in v):
                raise ValueError("lone surrogate in " + repr(v))
        elif isinstance(v, dict):
            for k, x in v.items():
                walk(k), walk(x)
        elif isinstance(v, list):
            for x in v:
                walk(x)

    walk(value)
    return value


root = tempfile.mkdtemp(prefix="quenmoor-tree-")
try:
    R = root.encode()

    def put(relative, fixture=None, content=None):
        path = os.path.join(R, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if fixture:
            shutil.copyfile(os.path.join(DATA, fixture), path)
        else:
            with open(path, "wb") as f:
                f.write(content)
        return path

    expected = [  # path order: each folder's names sorted by their bytes, folders where they sort
        put(b"a/b/deep.png", "png/rgba_37x23.png"),
        put(b"a/photo.jpg", "jpeg/gradient_40x24.jpg"),
        put(b"broken.png", "png/bad_half.png"),
        put(b"caf\xe9 \xff.gif", "gif/gradient_16x16.gif"),
        put(b"empty.tif", content=b""),
        put(b"esc\x1b[31mred.png", "png/palette_16x16.png"),
        put(b"z/scan.tif", "tiff/strips_37x29.tif"),
    ]
    put(b".hidden.png", "png/rgba_37x23.png")
    put(b".cache/inside.png", "png/rgba_37x23.png")
    put(b"notes.txt", content=b"not a picture")
    os.symlink(b"..", os.path.join(R, b"a/b/up"))  # a loop back into the tree
    os.symlink(R, os.path.join(R, b"z/root"))  # and one to the top
    failing = {os.path.join(R, b"broken.png"), os.path.join(R, b"empty.tif")}

    results = {}
    for jobs in ("1", "4"):
        for mode in ("--text", "--json", "--csv"):
            args = ["-j", jobs, "-r", root] + ([mode] if mode != "--text" else [])
            results[(jobs, mode)] = run(*args)

    for mode in ("--text", "--json", "--csv"):
        check(results[("1", mode)] == results[("4", mode)], mode + ": -j 1 and -j 4 differ")

    status, out, err = results[("4", "--json")]
    check(status == 1, "a failed file makes the status 1, got %d" % status)
    lines = out.split(b"\n")
    check(lines[-1] == b"", "the JSON output ends with a newline")
    objects = []
    for line in lines[:-1]:
        try:
            objects.append(strict_json(line))
        except ValueError as e:
            failures.append("not strict JSON: %r (%s)" % (line, e))
    paths = []
    for o in objects:
        raw = base64.b64decode(o["location_bytes"]) if "location_bytes" in o else \
            o["location"].encode("utf-8")
        paths.append(raw)
        check("location_bytes" not in o or "\ufffd" in o["location"],
              "location_bytes only for names that are not UTF-8")
        if raw in failing:
            check(o.get("error") == "Sorry. Cant load." and o.get("reason"),
                  "failure object: %r" % o)
        else:
            check("error" not in o and o.get("width", 0) > 0, "picture object: %r" % o)
    check(paths == expected, "paths in order:\n%r\n%r" % (paths, expected))
    odd = [o for o in objects if "location_bytes" in o]
    check(len(odd) == 1 and odd[0]["location"].endswith("caf\ufffd \ufffd.gif"),
          "the non-UTF-8 name: %r" % odd)
    empty = [o for o in objects if o["location"].endswith("empty.tif")]
    check(empty and empty[0]["reason"] == "the file is empty", "empty file: %r" % empty)

    # stderr: one line per failure, with the reason; nothing raw from the names.
    check(err.count(b"\n") == 2 and b"Sorry. Cant load. " in err, "stderr: %r" % err)
    for stream in (results[("1", "--text")][1], results[("1", "--text")][2], err):
        check(b"\x1b" not in stream, "an escape character reached the terminal: %r" % stream)
    text = results[("1", "--text")][1]
    check(b"Location: " + R + b"/esc\\x1B[31mred.png\n" in text, "escaped name in text")
    check(b"Location: " + R + b"/caf\\xE9 \\xFF.gif\n" in text, "undecodable bytes in text")

    # CSV: a header and one row per file; Python reads it and writes the same bytes back.
    status, out, _ = results[("4", "--csv")]
    rows = list(csv.reader(io.StringIO(out.decode("utf-8"), newline="")))
    check(len(rows) == 1 + len(expected), "CSV rows: %d" % len(rows))
    header = rows[0]
    again = io.StringIO(newline="")
    csv.writer(again, lineterminator="\r\n").writerows(rows)
    check(again.getvalue().encode("utf-8") == out, "CSV does not round-trip")
    for row, o in zip(rows[1:], objects):
        record = dict(zip(header, row))
        check(record["location"] == o["location"], "CSV location %r" % record["location"])
        check(record["reason"] == o.get("reason", ""), "CSV reason %r" % record["reason"])
        check(record["width"] == str(o.get("width", "")), "CSV width %r" % record["width"])
        check(record["colour_profile"] == o.get("colour_profile", "")
              and record["bit_depth"] == str(o.get("bit_depth", "")), "CSV colour %r" % record)
    # Columns added later come last, after every older one.
    check(header[-2:] == ["colour_profile", "bit_depth"], "CSV header %r" % header)

    # --fast: the same sizes, marked as read from the header.
    status, out, _ = run("--fast", "--json", "-r", root)
    fast = [strict_json(line) for line in out.splitlines()]
    for f, o in zip(fast, objects):
        if "error" not in o:
            check(f.get("checked") == "header" and f["width"] == o["width"]
                  and f["height"] == o["height"] and f["colour_profile"] == o["colour_profile"]
                  and f["bit_depth"] == o["bit_depth"], "--fast: %r vs %r" % (f, o))
    # On a terminal, stderr also shows the progress and a closing summary; on a pipe (above) only
    # the failures.
    import pty
    master, slave = pty.openpty()
    done = subprocess.run([INFO, "-r", root], stdout=subprocess.DEVNULL, stderr=slave,
                          stdin=subprocess.DEVNULL, timeout=120)
    os.close(slave)
    shown = b""
    try:
        while True:
            chunk = os.read(master, 65536)
            if not chunk:
                break
            shown += chunk
    except OSError:  # the terminal's other end is gone
        pass
    os.close(master)
    # As the terminal shows it: each carriage return and erase starts the line anew.
    summary = [line.replace(b"\x1b[K", b"") for line in re.split(b"[\r\n]+", shown)]
    check(any(line.startswith(b"5 analysed, 2 failed, ") and line.endswith(b" s")
              for line in summary), "summary on a terminal: %r" % shown)
finally:
    shutil.rmtree(root)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""Runs byacc on a grammar and holds it to the conflicts the grammar declares.

usage: run_byacc.py BYACC GRAMMAR.y OUTPUT_PREFIX

byacc prints its count of shift/reduce and reduce/reduce conflicts on every
run, even when the grammar declares them with %expect N and %expect-rr N.
Here a count equal to the declared one (0 when the grammar declares none) is
the grammar as intended and prints nothing; any other count fails the build
with byacc's own lines, as does a failure of byacc. Every other line byacc
prints is passed on.
"""

import re
import subprocess
import sys

COUNT = re.compile(r"^\S+: (\d+) (shift/reduce|reduce/reduce) conflicts?\.\s*$")


def declared(grammar):
    """The conflicts the grammar's declarations section expects."""
    text = open(grammar, encoding="latin-1").read()
    decls = re.split(r"^%%[ \t]*$", text, maxsplit=1, flags=re.M)[0]
    expect = {"shift/reduce": 0, "reduce/reduce": 0}
    for key, kind in (("expect", "shift/reduce"), ("expect-rr", "reduce/reduce")):
        m = re.search(r"^%" + re.escape(key) + r"[ \t]+(\d+)", decls, flags=re.M)
        if m:
            expect[kind] = int(m.group(1))
    return expect


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        sys.exit(2)
    byacc, grammar, prefix = sys.argv[1:]
    run = subprocess.run([byacc, "-v", "-b", prefix, grammar], capture_output=True, text=True)
    expect = declared(grammar)
    found = {"shift/reduce": 0, "reduce/reduce": 0}
    others = []
    counts = []
    for line in run.stderr.splitlines():
        m = COUNT.match(line)
        if m:
            found[m.group(2)] = int(m.group(1))
            counts.append(line)
        else:
            others.append(line)
    sys.stdout.write(run.stdout)
    for line in others:
        sys.stderr.write(line + "\n")
    if run.returncode != 0 or found != expect:
        for line in counts:
            sys.stderr.write(line + "\n")
        if found != expect:
            sys.stderr.write("%s: %d shift/reduce and %d reduce/reduce conflicts, the grammar declares "
                             "%d and %d (%%expect, %%expect-rr)\n"
                             % (grammar, found["shift/reduce"], found["reduce/reduce"],
                                expect["shift/reduce"], expect["reduce/reduce"]))
        sys.exit(run.returncode or 1)


if __name__ == "__main__":
    main()

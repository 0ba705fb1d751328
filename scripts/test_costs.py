#!/usr/bin/env python3
"""Rewrites tests/test_costs.txt from the times CTest measured in a build folder.

usage: test_costs.py [<build folder>]   (default: build-test)

CTest keeps the average time of each test in <build>/Testing/Temporary/CTestCostData.txt. The shards of an
executable ("<name>.<n>") are added up to the executable's time. Executables of at least MIN_SECONDS are
listed, longest first, in whole seconds: the test build gives them as CTest COST (the longest start first)
and splits the long ones into shards (cmake/TavrinHelpers.cmake).
"""
import math
import pathlib
import re
import sys

MIN_SECONDS = 5
SHARD = re.compile(r"^(.+)\.\d+$")
HEADER = """\
# The seconds each long test executable takes, in a full run of the test build (scripts/test_costs.py
# writes this file from the times CTest measured). CTest starts the longest first; an executable longer than
# 30 s runs in shards of about that length. An executable not listed is short: it runs in one piece.
"""


def costs(cost_data):
    totals = {}
    for line in cost_data.splitlines():
        if line.startswith("---"):
            break
        fields = line.split()
        if len(fields) != 3:
            continue
        name, _, seconds = fields
        match = SHARD.match(name)
        executable = match.group(1) if match else name
        if "." in executable:
            continue  # a case run as a test of its own (ISOLATED): CTest orders those by itself
        totals[executable] = totals.get(executable, 0.0) + float(seconds)
    return totals


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    build = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "build-test"
    data = build / "Testing" / "Temporary" / "CTestCostData.txt"
    totals = costs(data.read_text(encoding="utf-8"))
    listed = sorted(((math.ceil(s), n) for n, s in totals.items() if s >= MIN_SECONDS), reverse=True)
    lines = [f"{name} {seconds}\n" for seconds, name in listed]
    (root / "tests" / "test_costs.txt").write_text(HEADER + "".join(lines), encoding="utf-8")
    print(f"tests/test_costs.txt: {len(lines)} executables of {MIN_SECONDS} s or more")
    return 0


if __name__ == "__main__":
    sys.exit(main())

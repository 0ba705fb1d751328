#!/usr/bin/env python3
"""Runs the cases of one GoogleTest executable side by side, each in a process of its own, as one test.

usage: run_cases_side_by_side.py <processes> <executable> [arguments...]

For an executable whose cases spend their time waiting on a real window and a real clock rather than on the
processor: up to <processes> cases run at once, the longest first (the seconds each case took are kept in
<executable>.case_seconds after a run). Each case's output is printed when it ends; the status is 0 only if
every case passed, and the failed cases are listed at the end. A signal that ends this script ends the
cases too.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def cases_of(command):
    listing = subprocess.run(command + ["--gtest_list_tests"], capture_output=True, text=True, check=True).stdout
    cases, suite = [], None
    for line in listing.splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        else:
            cases.append(suite + line.split("#")[0].strip())
    return cases


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    width, command = max(1, int(argv[1])), argv[2:]
    times_file = command[0] + ".case_seconds"
    try:
        with open(times_file, encoding="utf-8") as handle:
            known = json.load(handle)
    except (OSError, ValueError):
        known = {}
    waiting = sorted(cases_of(command), key=lambda case: -known.get(case, 0.0))
    running, failed, took = {}, [], {}

    def stop(signum, _frame):
        for process, *_ in running.values():
            process.terminate()
        sys.exit(128 + signum)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    displays = own_displays(width)
    free = list(range(width))
    try:
        return run(command, width, waiting, running, failed, took, known, times_file, displays, free)
    finally:
        for server in displays:
            server[0].terminate()


def own_displays(count):
    """Under a virtual display, one display of the same kind per running case: the one server draws every
    window of the cases in turn."""
    if not os.environ.get("DISPLAY") or not shutil.which("Xvfb"):
        return []
    servers = []
    for _ in range(count):
        read, write = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                  pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as handle:
            number = handle.readline().strip()
        if not number:
            server.terminate()
            continue
        servers.append((server, ":" + number))
    return servers if len(servers) == count else []


def run(command, width, waiting, running, failed, took, known, times_file, displays, free):
    while waiting or running:
        while waiting and len(running) < width:
            case = waiting.pop(0)
            output = tempfile.TemporaryFile()
            slot = free.pop(0)
            environment = dict(os.environ, DISPLAY=displays[slot][1]) if displays else None
            process = subprocess.Popen(command + ["--gtest_filter=" + case], stdout=output, stderr=subprocess.STDOUT,
                                       env=environment)
            running[case] = (process, output, time.monotonic(), slot)
        finished = [case for case, (process, *_) in running.items() if process.poll() is not None]
        if not finished:
            time.sleep(0.05)
            continue
        for case in finished:
            process, output, started, slot = running.pop(case)
            free.append(slot)
            took[case] = round(time.monotonic() - started, 1)
            if process.returncode != 0:
                failed.append(case)
            output.seek(0)
            sys.stdout.write(f"---- {case}: {'passed' if process.returncode == 0 else 'FAILED'} in {took[case]} s\n")
            sys.stdout.flush()
            if process.returncode != 0 or os.environ.get("GTEST_BRIEF") != "1":
                sys.stdout.buffer.write(output.read())
                sys.stdout.flush()
    try:
        with open(times_file, "w", encoding="utf-8") as handle:
            json.dump(dict(known, **took), handle, indent=0, sort_keys=True)
    except OSError:
        pass  # the order is only a hint
    if failed:
        print(f"{len(failed)} of {len(took)} cases failed: " + ", ".join(failed))
        return 1
    print(f"{len(took)} cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

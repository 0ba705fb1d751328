#!/usr/bin/env python3
"""Runs a link command (the module's, as its launcher) and fails it when the linker says a name of the
symbol ordering file is defined by none of the objects: the list has gone stale.

    python3 scripts/link_checking_order.py <link command...>

The linker also says when it cannot place one of the copies a name has: a file's own copy of a function
that no code of that file kept (a local clone another file's copy stands for), or the standard library's
exported one where the module's files also hold their own. Those lines are left out: the copies the module
runs are placed.
"""

import subprocess
import sys

MISSING = "symbol ordering file: no such symbol: "
OTHER_COPIES = ("unable to order discarded symbol: ", "unable to order shared symbol: ")


def main():
    done = subprocess.run(sys.argv[1:], stderr=subprocess.PIPE, text=True)
    missing = []
    for line in done.stderr.splitlines():
        if MISSING in line:
            missing.append(line.split(MISSING, 1)[1])
        elif not any(other in line for other in OTHER_COPIES):
            print(line, file=sys.stderr)
    if missing:
        print(f"the start-up order list names {len(missing)} functions the build does not define, e.g.:",
              file=sys.stderr)
        for name in missing[:20]:
            print("  " + name, file=sys.stderr)
        print("write the list anew: python3 scripts/startup_order.py write <build folder>", file=sys.stderr)
        return 1
    return done.returncode


if __name__ == "__main__":
    sys.exit(main())

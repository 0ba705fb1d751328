#!/usr/bin/env python3
"""Fails on a tap the keyboard cannot reach under module/screens.

A `GestureDetector` with an `.onTap` answers the mouse alone: Tab passes it by and Enter does nothing. A
control a user presses (a card, a row that opens something, a tile, a step, a date field) is built as a
`ui::Tappable` instead. A tap that is no control (a backdrop that closes a pop-up, a drag surface, an area
whose action has a keyboard path beside it on the same screen) stays when its line, or the line above it,
says why with a `// tap-only: <why>` comment.

Usage: check_tap_only.py [<source root>]   (default: the checkout this script lives in)
Prints one line per fault and exits 1 when there is any.
"""

import os
import pathlib
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_co_await_temporaries as base  # noqa: E402

DETECTOR = re.compile(r"\bGestureDetector\s*\{")
MARKER = re.compile(r"//\s*tap-only:\s*\S")
SOURCE_SUFFIXES = (".hpp", ".cpp")


def taps_at_top(code, open_brace):
    """Whether the braced initializer opened at `open_brace` sets `.onTap` itself (not a nested one)."""
    depth = 0
    for i in range(open_brace, len(code)):
        c = code[i]
        if c in "{([":
            depth += 1
        elif c in "})]":
            depth -= 1
            if depth == 0:
                return False
        elif depth == 1 and code.startswith(".onTap", i) and not (code[i + 6:i + 7].isalnum() or code[i + 6:i + 7] == "_"):
            return True
    return False


def check_file(path, where):
    text = path.read_text(encoding="utf-8", errors="replace")
    code = base.blank(text)
    lines = text.split("\n")
    faults = []
    for match in DETECTOR.finditer(code):
        if not taps_at_top(code, match.end() - 1):
            continue
        line = code.count("\n", 0, match.start())
        if MARKER.search(lines[line]) or (line > 0 and MARKER.search(lines[line - 1])):
            continue
        faults.append(f"{where}:{line + 1}: a GestureDetector with an .onTap is out of the keyboard's reach: build "
                      "the control as a ui::Tappable, or say why it stays with a `// tap-only: <why>` comment")
    return faults


def check(root):
    faults = []
    for name in base.source_files(root, ("module/screens",), SOURCE_SUFFIXES):
        path = pathlib.Path(name)
        faults += check_file(path, path.relative_to(root))
    return faults


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    faults = check(root.resolve())
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

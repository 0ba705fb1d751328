#!/usr/bin/env python3
"""What the tree checks share: their command line, and the small trees their own cases run them on."""

import os
import pathlib
import sys
import tempfile


def matching(text, at):
    """The offset of the bracket matching the one at `at` in `text` (blanked): forwards from an opening one,
    backwards from a closing one; past the end (len(text), or -1 going back) when it has none."""
    forwards = text[at] in "([{"
    inward, outward = ("([{", ")]}") if forwards else (")]}", "([{")
    step = 1 if forwards else -1
    depth = 0
    i = at
    while 0 <= i < len(text):
        c = text[i]
        if c in inward:
            depth += 1
        elif c in outward:
            depth -= 1
            if depth == 0:
                return i
        i += step
    return i


def run(argv, check, summary):
    """The command line of a check: `check.py [ROOT] [PATH...]`. Prints each fault `check(root, paths)` finds
    and, when there are any, `summary` with their number on stderr; gives the exit status (1 on faults)."""
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    paths = [os.path.abspath(p) for p in argv[2:]] or None
    faults = check(root, paths)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} {summary}", file=sys.stderr)
        return 1
    return 0


def assert_allowed_functions_stand(test, check):
    """Every function of `check.ALLOWED` ((file, function): reason) in the checkout still holds a site
    `check.find_sites` finds, and gives its reason."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for (path, function), reason in check.ALLOWED.items():
        with open(os.path.join(root, path), encoding="utf-8") as source:
            text = check.blank(source.read())
        functions = {check.function_at(text, offset) for offset, _ in check.find_sites(text)}
        test.assertIn(function, functions, path)
        test.assertTrue(reason.strip(), path)


def faults_in_tree(check, files, trim=lambda fault: fault.split(" (")[0]):
    """The faults `check(root)` finds in a tree of `files` (path: text), each as `trim` cuts it (by default
    without its parenthesised advice)."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        return [trim(fault) for fault in check(root)]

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


def allow_listed_findings(root, paths, allowed, find, message, kind):
    """(shown path, line, message) for every site `find(text)` yields that the allow-list does not name,
    then every entry that names no `kind` any more."""
    findings = []
    used = set()
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        shown = os.path.relpath(path, root).replace(os.sep, "/")
        lines = text.split("\n")
        for line, name in find(text):
            source = lines[line - 1] if line - 1 < len(lines) else ""
            entry = next((i for i, (file, piece, _) in enumerate(allowed) if file == shown and piece in source), None)
            if entry is None:
                findings.append((shown, line, message(name)))
            else:
                used.add(entry)
    checked = {os.path.relpath(path, root).replace(os.sep, "/") for path in paths}
    for index, (file, piece, reason) in enumerate(allowed):
        if not reason.strip():
            findings.append((file, 0, f"the allow-list entry for {piece!r} gives no reason"))
        elif index not in used and file in checked:
            findings.append((file, 0, f"the allow-list entry for {piece!r} matches no {kind} any more; remove it"))
    return findings


def faults_in_tree(check, files, trim=lambda fault: fault.split(" (")[0]):
    """The faults `check(root)` finds in a tree of `files` (path: text), each as `trim` cuts it (by default
    without its parenthesised advice)."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        return [trim(fault) for fault in check(root)]

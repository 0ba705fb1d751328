#!/usr/bin/env python3
"""Finds calls in the module whose meaning changes when the standard library reads no type information.

The optimised builds read module/callbacks_without_type_info.hpp first in every file of the module: the
standard library's headers then leave out the type information of what a std::function holds. The same
headers then answer a few calls differently: `std::function::target_type()` is `typeid(void)`;
`target<T>()` tells callables apart by the address of their manager, which the linker folds for callables
of one layout; `std::get_deleter` finds no deleter; and an `osyncstream` flushed through a plain
`std::ostream` no longer emits. The test build keeps the library's defaults, so no test would see a new
call of them go wrong: this check fails on any such call instead.

    python3 scripts/check_library_type_info.py [ROOT] [PATH...]

Without paths it checks module/ under ROOT (default: the checkout). Prints `file:line: ...` for each
finding and exits with 1 when there is any.
"""

import pathlib
import re
import sys

SUFFIXES = (".cpp", ".hpp", ".h", ".def")
CALLS = [
    (re.compile(r"\btarget_type\s*\(\s*\)"), "std::function::target_type() answers typeid(void) here"),
    (re.compile(r"(\.|->)\s*target\s*<"), "std::function::target<T>() may take one callable for another here"),
    (re.compile(r"\bget_deleter\b"), "std::get_deleter finds no deleter here"),
    (re.compile(r"\b(osyncstream|emit_on_sync)\b"), "a synchronised stream does not emit through std::ostream here"),
]


def code_of(line):
    """The line without its comment and string literals, so names in texts and notes are not calls."""
    line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
    return line.split("//", 1)[0]


def check_file(path, shown):
    faults = []
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        code = code_of(line)
        for pattern, why in CALLS:
            if pattern.search(code):
                faults.append(f"{shown}:{number}: {why} (the module is built without the library's type information)")
    return faults


def check(root, paths=None):
    root = pathlib.Path(root)
    files = [root / p for p in paths] if paths else sorted((root / "module").rglob("*"))
    faults = []
    for path in files:
        if path.is_file() and path.suffix in SUFFIXES and path.name != "callbacks_without_type_info.hpp":
            faults.extend(check_file(path, path.relative_to(root)))
    return faults


if __name__ == "__main__":
    args = sys.argv[1:]
    root = args[0] if args else pathlib.Path(__file__).resolve().parent.parent
    faults = check(root, args[1:])
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)

#!/usr/bin/env python3
"""Fails when a C++ source of the module or the platform makes a table with its own CREATE TABLE statement.

Every table of a business's database is declared in module/data/database/tables.def: the build generates
its classes and the upgrade step that makes it for older files (module/README.md, recipe step 2). A table
made by a statement of its own has no upgrade path: the first column added to it breaks every device
that already has the table. The generated code lives in the build folder and is not read here; the
platform's SQL layer (platform/sql/), which writes the statement of a declared table, is left out.
A temporary table (CREATE TEMP TABLE) lives only as long as its connection and is not a concern.

Usage: check_table_declarations.py [<source root>]   (default: the checkout this script lives in)
Prints one line per statement and exits 1 when there is any.
"""

import pathlib
import re
import sys

FOLDERS = ("module", "platform")
EXEMPT = ("platform/sql/",)
SOURCE_SUFFIXES = {".hpp", ".cpp", ".h", ".cc", ".inc"}
CREATE_TABLE = re.compile(r"\bCREATE\s+(?:VIRTUAL\s+)?TABLE\b", re.IGNORECASE)


def check(root):
    problems = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            where = path.relative_to(root).as_posix()
            if where.startswith(EXEMPT):
                continue
            with path.open(encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    if CREATE_TABLE.search(line):
                        problems.append(f"{where}:{number}: a table made outside tables.def")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = check(root.resolve())
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} CREATE TABLE statement(s) outside tables.def: declare the table there, with "
              "'since' at the next schema version (module/README.md, recipe step 2)")
        return 1
    print("table declarations: every table is declared in tables.def")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the version script of the program's module from the symbols its objects define.

usage: module_exports.py NM OUTPUT OBJECT...

The program's module exports its entry, `tavrin_app_main`, and the data that must stay one object per
process although more than one library may hold a copy: the static locals of inline functions and
templates and the static members of templates (GNU unique and weak objects). Everything else is local to
the module. Virtual tables and type descriptions are left local: the runtime compares types by name.
"""
import sys

from object_symbols import picked_names

ENTRY = "tavrin_app_main"
SHARED_DATA_TYPES = {"u", "V", "v"}
# Virtual tables, type descriptions and the objects' hidden references to them (DW.ref.) stay local.
LOCAL_PREFIXES = ("_ZTV", "_ZTI", "_ZTS", "_ZTT", "DW.ref.")


def exported(nm_output):
    names = set()
    for line in nm_output.splitlines():
        fields = line.split()
        if len(fields) != 3:
            continue
        _, kind, name = fields
        if kind in SHARED_DATA_TYPES and not name.startswith(LOCAL_PREFIXES):
            names.add(name.split("@", 1)[0])
    return sorted(names)


def version_script(names):
    body = "".join(f"    {name};\n" for name in names)
    return "{\n  global:\n" + body + "  local:\n    *;\n};\n"


def main():
    nm, output, *files = sys.argv[1:]
    objects = [name for name in files if name.endswith(".o")]  # the list holds precompiled headers too
    # What the objects export; an object unchanged since the last run is not read again.
    names = picked_names(nm, objects, output + ".symbols.json", "exports 2", exported) | {ENTRY}
    with open(output, "w", encoding="utf-8") as out:
        out.write(version_script(sorted(names)))


if __name__ == "__main__":
    main()

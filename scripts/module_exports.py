#!/usr/bin/env python3
"""Writes the version script of the program's module from the symbols its objects define.

usage: module_exports.py NM OUTPUT OBJECT...

The program's module exports its entry, `tavrin_app_main`, and the data that must stay one object per
process although more than one library may hold a copy: the static locals of inline functions and
templates and the static members of templates (GNU unique and weak objects). Everything else is local to
the module. Virtual tables and type descriptions are left local: the runtime compares types by name.
"""
import json
import os
import subprocess
import sys

ENTRY = "tavrin_app_main"
SHARED_DATA_TYPES = {"u", "V", "v"}
# Virtual tables, type descriptions and the objects' hidden references to them (DW.ref.) stay local.
LOCAL_PREFIXES = ("_ZTV", "_ZTI", "_ZTS", "_ZTT", "DW.ref.")


def exported(nm_output):
    names = {ENTRY}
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


def exported_by_objects(nm, objects, cache_path):
    """What the objects export; an object unchanged since the last run is not read again (after an edit of
    one file, one object is)."""
    try:
        with open(cache_path, encoding="utf-8") as cache_file:
            cache = json.load(cache_file)
    except (OSError, ValueError):
        cache = {}
    keys = {}
    for name in objects:
        stat = os.stat(name)
        keys[name] = [stat.st_mtime_ns, stat.st_size]
    stale = [name for name in objects if cache.get(name, {}).get("key") != keys[name] or "names" not in cache[name]]
    if stale:
        listing = subprocess.run([nm, "--defined-only", "--print-file-name", *stale], check=True,
                                 capture_output=True, text=True)
        lines = {name: [] for name in stale}
        for line in listing.stdout.splitlines():  # "<object>:<value> <kind> <name>"
            source, _, symbol = line.rpartition(".o:")
            if source + ".o" in lines:
                lines[source + ".o"].append(symbol)
        for name in stale:
            cache[name] = {"key": keys[name], "names": exported("\n".join(lines[name]))}
    cache = {name: cache[name] for name in objects}
    with open(cache_path + ".new", "w", encoding="utf-8") as cache_file:
        json.dump(cache, cache_file)
    os.replace(cache_path + ".new", cache_path)
    return sorted({ENTRY}.union(*(cache[name]["names"] for name in objects)))


def main():
    nm, output, *files = sys.argv[1:]
    objects = [name for name in files if name.endswith(".o")]  # the list holds precompiled headers too
    with open(output, "w", encoding="utf-8") as out:
        out.write(version_script(exported_by_objects(nm, objects, output + ".symbols.json")))


if __name__ == "__main__":
    main()

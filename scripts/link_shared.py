#!/usr/bin/env python3
"""Links a shared library so that it binds its own symbols when it is linked, except its shared data.

usage: link_shared.py NM COMPILER ARGS...   (the C++ linker launcher of every target)

A link that is not of a shared library runs unchanged. For a shared library, the data objects that its
objects define and export (globals, static members, the static locals of inline functions and their
guards) are listed to the linker as a dynamic list: those stay bound at run time, so that the process
keeps one copy of each even where a program or another library holds one too. Everything else the library
defines (its functions, virtual tables and type descriptions) is bound to its own definition at link time,
so the loader neither reads a relocation by name nor looks the name up for it. The runtime compares types
by name, so a second copy of a type description elsewhere in the process is harmless.
"""
import os
import shlex
import subprocess
import sys
import tempfile

from object_symbols import picked_names

SHARED_DATA_TYPES = set("DBRGSVvu")
LOCAL_PREFIXES = ("_ZTV", "_ZTI", "_ZTS", "_ZTT", "_ZTC")


def expanded(args):
    """The arguments with every @response-file replaced by its contents."""
    out = []
    for arg in args:
        if arg.startswith("@") and os.path.isfile(arg[1:]):
            with open(arg[1:], encoding="utf-8") as rsp:
                out.extend(expanded(shlex.split(rsp.read())))
        else:
            out.append(arg)
    return out


def shared_data(listing):
    names = set()
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in SHARED_DATA_TYPES and not fields[2].startswith(LOCAL_PREFIXES):
            names.add(fields[2])
    return names


def output_of(args):
    for flag, value in zip(args, args[1:]):
        if flag == "-o":
            return value
    return "a.out"


def main():
    nm, command = sys.argv[1], sys.argv[2:]
    args = expanded(command[1:])
    if "-shared" not in args:
        os.execvp(command[0], command)
    inputs = [a for a in args if a.endswith((".o", ".a")) and os.path.isfile(a)]
    # The picks of each input are kept in the build folder (the link runs from its top), so a relink after
    # an edit of one file reads that file's object alone.
    cache = os.path.join("CMakeFiles", "shared_data", output_of(args).replace("/", "_") + ".json")
    names = sorted(picked_names(nm, inputs, cache, "shared data 1", shared_data)) if inputs else []
    if not names:  # nothing to keep shared (and a dynamic list may not be empty)
        os.execvp(command[0], [*command, "-Wl,-Bsymbolic"])
    with tempfile.NamedTemporaryFile("w", suffix=".dynamic-list", delete=False, encoding="utf-8") as listing:
        listing.write("{\n" + "".join(f"  {name};\n" for name in names) + "};\n")
    try:
        sys.exit(subprocess.run([*command, f"-Wl,--dynamic-list={listing.name}"]).returncode)
    finally:
        os.unlink(listing.name)


if __name__ == "__main__":
    main()

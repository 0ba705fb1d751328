#!/usr/bin/env python3
"""Runs a link command (the module's, as its launcher) and fails it when the linker says a name of the
symbol ordering file is defined by none of the objects: the list has gone stale.

    python3 scripts/link_checking_order.py [--startup-data=<script>] <link command...>

The linker also says when it cannot place one of the copies a name has: a file's own copy of a function
that no code of that file kept (a local clone another file's copy stands for), or the standard library's
exported one where the module's files also hold their own. Those lines are left out: the copies the module
runs are placed.

With --startup-data, it first writes that linker script (which the command reads), which gathers in a
section of its own, apart from the module's other read-only data:
- the read-only data of the files whose own functions the start runs (a function of the ordering file
  that the file alone defines outside a COMDAT group: which file keeps a template instance or an inline
  function is the compiler's choice, and every file that inlines a library function differently has its
  own clone of it), and the names of the types those files use;
- the names of the classes whose members the start runs and of the templates made over them, wherever
  the linker keeps them (a later screen's file keeps the sign-in view's element and node, whose names the
  start compares with others);
- the text the static initialisers build their objects from;
- the constants the compiler pools by size (`.rodata.cst<n>`: a shared pointer's first counts, a pair of
  flags, a vector's bounds), which the linker merges into one pool per size for the whole module: the static
  initialisers and the start read a few of them, and each pool would otherwise keep a 64 KiB window of the
  other read-only data resident.
The linker merges all the module's strings in one pool otherwise, in an order of its own, and the start
read a few strings from nearly every 64 KiB of it, each of which the kernel then maps whole.
The section starts at a 64 KiB boundary, the span the kernel maps around a page read: the first page the
start reads there brings in none of the other read-only data before it.
"""

import re
import struct
import subprocess
import sys

MISSING = "symbol ordering file: no such symbol: "
OTHER_COPIES = ("unable to order discarded symbol: ", "unable to order shared symbol: ")
ORDERING = re.compile(r"--symbol-ordering-file[=,](.+)$")
SHF_GROUP = 0x200
# A function's code sections: `.text.<name>`, or `.text.<prefix>.<name>` for the compiler's hot, cold and
# start-up parts.
CODE_PREFIXES = (".text.hot.", ".text.unlikely.", ".text.startup.", ".text.")
# The sections of what the static initialisers read (GCC names a function's constants after it).
LIBRARY_PREFIXES = ("_ZNSt", "_ZNKSt", "_ZSt", "_ZZNSt", "_ZZNKSt")
TYPE_NAMES = ".rodata._ZTS"
# A mangled name's reference to an earlier part of itself (`S_`, `S0_`) or to a standard one (`St`, `Sa`...).
SUBSTITUTION = re.compile(r"S[0-9A-Z]*_|S[tabsiod]")
INITIALISER_DATA = (".rodata._Z41__static_initialization_and_destruction_0ii*", ".rodata._GLOBAL__sub_I_*")
# The compiler's pools of constants by size, merged across files by the linker.
CONSTANT_POOLS = (".rodata.cst2", ".rodata.cst4", ".rodata.cst8", ".rodata.cst16", ".rodata.cst32")


def ordering_names(command):
    """The names of the command's symbol ordering file, or None when it has none."""
    for argument in command:
        for part in argument.split(",") if argument.startswith("-Wl,") else [argument]:
            found = ORDERING.search(part)
            if found:
                with open(found.group(1)) as listing:
                    return {line.strip() for line in listing if line.strip() and not line.startswith("#")}
    return None


def own_functions(path):
    """The names of the functions an ELF object defines in code sections outside COMDAT groups."""
    return read_sections(path)[0]


def read_sections(path):
    """The functions an ELF object defines in code sections outside COMDAT groups, and the sections of
    the type names it holds (`.rodata._ZTS<type>`)."""
    with open(path, "rb") as elf:
        data = elf.read()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        return set(), set()  # only 64-bit little-endian objects are read
    section_headers, = struct.unpack_from("<Q", data, 0x28)
    entry_size, count, names_index = struct.unpack_from("<HHH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQ", data, section_headers + i * entry_size) for i in range(count)]
    names_offset = headers[names_index][4]
    functions = set()
    type_names = set()
    for name_at, _, flags, _, _, _ in headers:
        end = data.index(b"\0", names_offset + name_at)
        name = data[names_offset + name_at:end].decode("ascii", "replace")
        if name.startswith(TYPE_NAMES):
            type_names.add(name)
        if flags & SHF_GROUP:
            continue
        for prefix in CODE_PREFIXES:
            if name.startswith(prefix):
                functions.add(name[len(prefix):])
                break
    return functions, type_names


def _source_name(name, at):
    """The end of the `<length><identifier>` at `at`."""
    digits = re.match(r"\d+", name[at:])
    return at + len(digits.group()) + int(digits.group())


def _template_arguments(name, at):
    """The end of the template arguments `I...E` at `at`, or None where they are not read."""
    depth = 0
    while at < len(name):
        c = name[at]
        if c.isdigit():
            at = _source_name(name, at)
            continue
        if c in "INXJF":
            depth += 1
        elif c == "E":
            depth -= 1
            if depth == 0:
                return at + 1
        elif c == "L":  # a literal value, `L<type><value>E`
            end = name.find("E", at)
            if end < 0:
                return None
            at = end + 1
            continue
        elif c in "ST":  # a substitution or a template parameter, `S<n>_`, `T<n>_`, or `St`, `Sa`...
            found = SUBSTITUTION.match(name, at) or re.compile(r"T[0-9A-Z]*_").match(name, at)
            if not found:
                return None
            at = found.end()
            continue
        elif c == "D":
            at += 2
            continue
        at += 1
    return None


def class_of(name):
    """The encoding of the class (or namespace) whose member the mangled function `name` is, as it stands
    inside its own name (`_ZN2ui4Node4makeI...` gives `2ui4Node`), or None where it is not a member."""
    found = re.match(r"_ZN[rVK]*[RO]?", name)
    if not found:
        return None
    at = found.end()
    ends = []
    try:
        while at < len(name):
            c = name[at]
            if c.isdigit():
                at = _source_name(name, at)
            elif c == "S":
                step = SUBSTITUTION.match(name, at)
                if not step:
                    return None
                at = step.end()
            elif c == "L":
                at += 1
                continue
            else:
                break  # a constructor, a destructor, an operator, or the nested name's end
            if at < len(name) and name[at] == "I":
                at = _template_arguments(name, at)
                if at is None:
                    return None
            ends.append(at)
    except (AttributeError, ValueError):
        return None
    if at >= len(name):
        return None
    if name[at] == "E":
        ends.pop()  # the last part is the function itself
    if not ends:
        return None
    encoding = name[found.end():ends[-1]]
    # A class named through a substitution (`St8optional...` after a ref-qualifier) is the standard
    # library's: its names say nothing of our start.
    return encoding if encoding[:1].isdigit() else None


def type_name_sections(classes):
    """The sections of the type names of those classes, and of the templates instantiated over them."""
    sections = set()
    for encoding in classes:
        first = _source_name(encoding, 0)
        if first < len(encoding) and encoding[first] == "I":
            first = _template_arguments(encoding, first) or first
        own = f"N{encoding}E" if first < len(encoding) else encoding
        sections.add(TYPE_NAMES + own)
        # A template's names refer to earlier parts by substitution: only a class named in full is found.
        if not SUBSTITUTION.search(encoding):
            sections.add(f"{TYPE_NAMES}*I{own}E*")
    return sections


def startup_data_script(command, names):
    """The linker script that places the start-up files' read-only data first."""
    files = [argument for argument in command if argument.endswith(".o") and not argument.startswith("-")]
    # The standard library's templates are made in whichever file needs them (and the linker keeps one of
    # identical copies, under any file's name): they say nothing of the file that holds them.
    own = {name for name in names if not name.startswith(LIBRARY_PREFIXES)}
    sections = {path: read_sections(path) for path in files}
    run = {path: functions & own for path, (functions, _) in sections.items()}
    # A local clone of a library function (a `.isra` or `.part` copy) is made by every file that inlines it
    # differently: only a name that one file alone defines is that file's own.
    files_of = {}
    for functions in run.values():
        for name in functions:
            files_of[name] = files_of.get(name, 0) + 1
    started = [path for path in files if any(files_of[name] == 1 for name in run[path])]
    rules = ["    *(" + " ".join(INITIALISER_DATA) + ")", "    *(" + " ".join(CONSTANT_POOLS) + ")"]
    rules += [f"    *{path}(.rodata .rodata.*)" for path in started]
    # The names of the types those files use, whichever file's copy the linker keeps: the start compares
    # types by their names (a widget's kind, the local database's areas by type).
    type_names = set().union(*(sections[path][1] for path in started))
    # And those of the classes whose members the start runs, wherever the linker keeps them (a file of
    # later screens keeps a view's own element and node, which the start compares with others), and of the
    # templates made over them.
    type_names |= type_name_sections({found for found in map(class_of, own) if found})
    type_names = sorted(type_names)
    if type_names:
        rules.append("    *(" + "\n      ".join(type_names) + ")")
    return ("/* Written by scripts/link_checking_order.py at each link: the read-only data the start reads. */\n"
            "SECTIONS {\n  .rodata.startup : ALIGN(0x10000) {\n" + "\n".join(rules) + "\n  }\n}\nINSERT AFTER .gcc_except_table;\n")


def main():
    command = sys.argv[1:]
    if command and command[0].startswith("--startup-data="):
        script = command.pop(0).split("=", 1)[1]
        names = ordering_names(command) or set()
        with open(script, "w") as out:
            out.write(startup_data_script(command, names))
    done = subprocess.run(command, stderr=subprocess.PIPE, text=True)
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

#!/usr/bin/env python3
"""Finds braced temporaries (braced initialisers and lambdas) inside the operand of a co_await, and
co_awaits inside a branch of the conditional operator.

GCC 12 destroys such a temporary twice, so every one of them is a double free waiting to happen:
name the value first and await with the name. It also loses track of the result of an await in a branch
of `c ? co_await a : co_await b` (the result is freed while still in use): await in an if statement.

    python3 scripts/check_co_await_temporaries.py [ROOT] [PATH...]

Without paths it checks the source folders of the tree under ROOT (default: the checkout). Prints
`file:line: ...` for each site and exits with 1 when it found any.
"""

import os
import re
import sys

SOURCE_DIRS = ("engine", "platform", "plugins", "module", "host", "tests")
SUFFIXES = (".cpp", ".cc", ".cxx", ".hpp", ".h", ".hh", ".ipp", ".inc")

TOKEN = re.compile(
    r"""
    (?P<space>\s+)
  | (?P<ident>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<number>\.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.']|)*)
  | (?P<op>::|->\*?|\.\*|\+\+|--|<<=|>>=|<=>|&&|\|\||[=!<>+\-*/%&|^]=|<<|>>|\.\.\.|[{}()\[\];,?:.<>+\-*/%&|^!~=#])
  | (?P<other>.)
    """,
    re.VERBOSE | re.DOTALL,
)

OPEN = {"(": ")", "[": "]", "{": "}"}
CLOSE = {")", "]", "}"}
# Operators that end the operand of a unary co_await when they follow a complete operand.
BINARY = {"?", ":", "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", "&&", "||", "==", "!=",
          "<=", ">=", "<=>", "+", "-", "*", "/", "%", "|", "^", "&", "<<", ">>"}


def blank(text):
    """Replaces comments and string and character literals with spaces, keeping line breaks."""
    out = []
    i, n = 0, len(text)

    def keep_lines(chunk):
        return re.sub(r"[^\n]", " ", chunk)

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(keep_lines(text[i:j]))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(keep_lines(text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]{0,16})\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i + m.end())
                end = n if end < 0 else end + len(m.group(1)) + 2
                out.append('""' + keep_lines(text[i + 2:end]))
                i = end
            else:
                out.append(c)
                i += 1
        elif c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() and \
                    re.match(r"[0-9]", text[i - 1]):
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + keep_lines(text[i + 1:j - 1]) + c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def tokens(text):
    line = 1
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        value = m.group()
        if kind != "space":
            yield kind, value, line
        line += value.count("\n")


def find_sites(text):
    """Yields (line of the co_await, line of the brace) for every braced temporary in a co_await operand."""
    toks = list(tokens(blank(text)))
    for index, (kind, value, line) in enumerate(toks):
        if kind != "ident" or value != "co_await":
            continue
        depth = 0
        complete = False  # the operand so far is a complete expression
        for kind2, value2, line2 in toks[index + 1:]:
            if depth == 0:
                if value2 in (";", ",") or value2 in CLOSE:
                    break
                if complete and value2 in BINARY:
                    break
            if value2 == "{":
                yield line, line2
                break
            if value2 in OPEN:
                depth += 1
                complete = False
            elif value2 in CLOSE:
                depth -= 1
                complete = True
            elif kind2 in ("ident", "number") or value2 in ('"', "'"):
                complete = value2 != "co_await"
            elif kind2 == "other" and value2 in "\"'":
                complete = True
            else:
                complete = False


def find_conditional_awaits(text):
    """Yields the line of every co_await that stands in a branch of a conditional operator: a `?` met
    before it in the same statement, outside any brackets that close before the co_await."""
    toks = list(tokens(blank(text)))
    for index, (kind, value, line) in enumerate(toks):
        if kind != "ident" or value != "co_await":
            continue
        depth = 0
        for kind2, value2, _ in reversed(toks[:index]):
            if value2 in CLOSE:
                depth += 1
            elif value2 in OPEN:
                depth -= 1
                if value2 == "{" and depth < 0:
                    break
            elif depth <= 0 and value2 == ";":
                break
            elif depth <= 0 and value2 == "?":
                yield line
                break


def source_files(root, dirs=SOURCE_DIRS, suffixes=SUFFIXES):
    for top in dirs:
        base = os.path.join(root, top)
        for folder, subdirs, files in os.walk(base):
            subdirs[:] = sorted(d for d in subdirs if not d.startswith(".") and not d.startswith("build"))
            for name in sorted(files):
                if name.endswith(suffixes):
                    yield os.path.join(folder, name)


def check_files(root, paths, find, describe, summary):
    """Prints `file:line: ...` (`describe(site)` gives the line and the text) for every site `find(text)`
    yields in the files, and `summary` with their count; gives the exit status."""
    found = 0
    for path in paths:
        try:
            with open(path, encoding="utf-8", errors="replace") as handle:
                text = handle.read()
        except OSError as error:
            print(f"{path}: cannot be read: {error}", file=sys.stderr)
            return 2
        shown = os.path.relpath(path, root)
        for site in find(text):
            line, message = describe(site)
            print(f"{shown}:{line}: {message}")
            found += 1
    if found:
        print(f"{found} {summary}", file=sys.stderr)
        return 1
    return 0


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    paths = argv[2:] or list(source_files(root))

    def describe(site):
        await_line, brace_line = site
        where = "" if brace_line == await_line else f" (the brace is on line {brace_line})"
        return await_line, f"a braced temporary or lambda inside a co_await operand{where}; name it before awaiting"

    def sites(text):
        if "co_await" not in text:  # most files await nothing: no need to read them token by token
            return
        yield from find_sites(text)
        for line in find_conditional_awaits(text):
            yield (line, None)

    def describe_any(site):
        if site[1] is None:
            return site[0], "a co_await inside a branch of the conditional operator; await in an if statement"
        return describe(site)

    return check_files(root, paths, sites, describe_any, "awaits the compiler mishandles (see above)")


if __name__ == "__main__":
    sys.exit(main(sys.argv))

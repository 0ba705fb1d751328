#!/usr/bin/env python3
"""Finds braced temporaries (braced initialisers and lambdas) inside the operand of a co_await, and
co_awaits inside a branch of the conditional operator.

GCC 12 destroys such a temporary twice, so every one of them is a double free waiting to happen:
name the value first and await with the name. The same holds for the temporary a branch of a conditional
makes inside the operand (`co_await f(a ? json(nullptr) : q)`). It also loses track of the result of an await in a branch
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
        for _, value2, line2 in toks[index + 1:operand_end(toks, index)]:
            if value2 == "{":
                yield line, line2
                break


def operand_end(toks, start):
    """The index just past the operand of the co_await at `start`."""
    depth = 0
    complete = False
    index = start + 1
    while index < len(toks):
        kind, value, _ = toks[index]
        if depth == 0:
            if value in (";", ",") or value in CLOSE:
                return index
            if complete and value in BINARY:
                return index
        if value == "<" and kind == "op" and toks[index - 1][0] == "ident":
            close = template_end(toks, index)
            if close is not None:
                # `name<args>(...)`: the arguments of a template, not a comparison.
                index = close + 1
                continue
        if value in OPEN:
            depth += 1
            complete = False
        elif value in CLOSE:
            depth -= 1
            complete = True
        elif kind in ("ident", "number") or value in ('"', "'"):
            complete = value != "co_await"
        else:
            complete = False
        index += 1
    return index


def template_end(toks, start):
    """The index of the `>` that closes the template argument list opening at `start` when a call, a
    scope or a braced list follows it; None when the `<` is no such list."""
    depth = 0
    index = start
    while index < len(toks):
        value = toks[index][1]
        if value in (";", "{", "}", "&&", "||") or value in CLOSE:
            return None
        if value == "<":
            depth += 1
        elif value in (">", ">>"):
            depth -= len(value)
            if depth <= 0:
                follows = toks[index + 1][1] if index + 1 < len(toks) else ""
                return index if depth == 0 and follows in ("(", "::", "{") else None
        elif value in OPEN:
            index = closing(toks, index)
        index += 1
    return None


def closing(toks, index):
    """The index of the bracket that closes the one opening at `index`."""
    depth = 0
    while index < len(toks):
        if toks[index][1] in OPEN:
            depth += 1
        elif toks[index][1] in CLOSE:
            depth -= 1
            if depth == 0:
                return index
        index += 1
    return index


def makes_temporary(branch):
    """Whether the tokens of a branch call something or construct a value (`json(nullptr)`, `f(x)`)."""
    return any(kind == "ident" and i + 1 < len(branch) and branch[i + 1][1] == "("
               for i, (kind, _, _) in enumerate(branch))


def find_conditional_temporaries(text):
    """Yields the line of every co_await whose operand holds a conditional with a branch that makes a
    temporary (`co_await f(a ? json(nullptr) : q)`): GCC 12 destroys the temporary of such a branch twice."""
    toks = list(tokens(blank(text)))
    for index, (kind, value, line) in enumerate(toks):
        if kind != "ident" or value != "co_await":
            continue
        operand = toks[index + 1:operand_end(toks, index)]
        for start, (_, value2, _) in enumerate(operand):
            if value2 != "?":
                continue
            # The branches: up to the matching ':' at the same depth, then up to the end of that depth.
            depth = 0
            colon = None
            end = len(operand)
            nested = 0
            for j in range(start + 1, len(operand)):
                v = operand[j][1]
                if v in OPEN:
                    depth += 1
                elif v in CLOSE:
                    depth -= 1
                    if depth < 0:
                        end = j
                        break
                elif depth == 0 and v == "?":
                    nested += 1
                elif depth == 0 and v == ":":
                    if nested:
                        nested -= 1
                    elif colon is None:
                        colon = j
                elif depth == 0 and v == "," and colon is not None:
                    end = j
                    break
            if colon is None:
                continue
            if makes_temporary(operand[start + 1:colon]) or makes_temporary(operand[colon + 1:end]):
                yield line
                break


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
        for line in find_conditional_temporaries(text):
            yield (line, "conditional")

    def describe_any(site):
        if site[1] is None:
            return site[0], "a co_await inside a branch of the conditional operator; await in an if statement"
        if site[1] == "conditional":
            return site[0], ("a conditional that makes a temporary inside a co_await operand; name its value "
                             "before awaiting")
        return describe(site)

    return check_files(root, paths, sites, describe_any, "awaits the compiler mishandles (see above)")


if __name__ == "__main__":
    sys.exit(main(sys.argv))

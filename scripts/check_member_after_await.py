#!/usr/bin/env python3
"""Finds reads of an object's own members after a co_await, in the coroutines of a class that can end
while they wait, where no lifetime token was checked first.

After a co_await the object may be gone: a coroutine of such a class checks a token it took before the
await (`const auto alive = lifetime_.token();` ... `if (!alive) co_return;`) before it touches a member.
A class can end while its coroutines wait when it holds an `async::Lifetime` member or takes its tokens
from `lifetime()` (the views).

    python3 scripts/check_member_after_await.py [ROOT] [PATH...]

Without paths it checks the module's sources under ROOT (default: the checkout). A member read is a data
member named by the tree's convention (a trailing underscore), `this`, or a call of the view's own `read(`,
`watch(`, `listen(`, `invalidate(`, `ref()`, `props()`, `mounted()`, `afterFrame(`, `markNeedsBuild()`,
`context()`, `setState(` or `container()`, none reached through another object; any mention of a token
taken in the coroutine (or handed to it) counts as its check. The scan follows the text, not the branches:
a check on one branch counts for the code after it. Prints `file:line: ...` for each read and exits with 1
when it found any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_co_await_temporaries as base  # noqa: E402

SOURCE_DIRS = ("module",)
HEADER_SUFFIXES = (".hpp", ".h")
SOURCE_SUFFIXES = (".cpp",)
# `async::Lifetime name_;` inside `class Name ... {`.
LIFETIME_MEMBER = re.compile(r"\basync::Lifetime\s+[A-Za-z_][A-Za-z_0-9]*\s*;")
CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+([A-Za-z_][A-Za-z_0-9]*)\b[^;{]*\{")
TOKEN_TYPE = "LifetimeToken"


def lifetime_classes(text):
    """The classes of a header that hold an async::Lifetime member."""
    if "Lifetime" not in text:
        return set()
    text = base.blank(text)
    found = set()
    for match in LIFETIME_MEMBER.finditer(text):
        # The innermost class still open at the member: a nested type defined before it has closed.
        owner = None
        for head in CLASS_HEAD.finditer(text, 0, match.start()):
            if body_open_at(text, head.end() - 1, match.start()):
                owner = head.group(1)
        if owner:
            found.add(owner)
    return found


def body_open_at(text, brace, position):
    """Whether the body that opens at `brace` is still open at `position`."""
    depth = 0
    for char in text[brace:position]:
        if char == "{":
            depth += 1
        elif char == "}":
            depth -= 1
            if depth == 0:
                return False
    return True


# The view's own calls that reach its state, its props, its element or its provider container (a provider
# invalidated, watched or listened to goes through the view's own consumer).
OWN_CALLS = {"read", "watch", "listen", "invalidate", "ref", "props", "mounted", "afterFrame", "markNeedsBuild", "context",
             "setState", "container"}


def member_read(toks, index):
    kind, value, _ = toks[index]
    if kind != "ident":
        return False
    if value == "this":
        return True
    before = toks[index - 1][1] if index > 0 else ""
    if value in OWN_CALLS:
        return index + 1 < len(toks) and toks[index + 1][1] == "(" and before not in (".", "->", "::")
    if not value.endswith("_") or value == "_":
        return False
    return before not in (".", "->", "::")


def coroutine_bodies(toks, holders):
    """Yields (first, last) token ranges of the bodies of `Holder::name(...) {...}` definitions."""
    index = 0
    while index < len(toks) - 3:
        kind, value, _ = toks[index]
        if kind == "ident" and value in holders and toks[index + 1][1] == "::" and toks[index + 2][0] == "ident" \
                and toks[index + 3][1] == "(":
            # The parameter list, then qualifiers up to the body's brace (a declaration ends with ';').
            j = matching(toks, index + 3, "(", ")", 1)
            params = (index + 3, j)
            j += 1
            while j < len(toks) and toks[j][1] not in ("{", ";", "="):
                j += 1
            # Only specifiers and a trailing return type stand there; `Holder::f(...).g()) {` is a call.
            called = any(toks[k][1] in (".", "(", ")", "&&", "||", "?") for k in range(params[1] + 1, j))
            if j < len(toks) and toks[j][1] == "{" and not called:
                k = matching(toks, j, "{", "}", 1)
                yield params, (j + 1, k)
                index = k
                continue
        index += 1


def token_names(toks, params, body):
    """The names of the lifetime tokens a coroutine takes or is handed (its lambdas' included)."""
    names = set()
    for index in range(params[0], body[1]):
        if toks[index][1] == TOKEN_TYPE:
            j = index + 1
            while j < body[1] and toks[j][0] != "ident":
                j += 1
            if j < body[1]:
                names.add(toks[j][1])
    for index in range(body[0], body[1]):
        kind, value, _ = toks[index]
        if value in ("lifetime", "token") and index + 1 < body[1] and toks[index + 1][1] == "(":
            # `name = lifetime()`, `name = lifetime_.token()`, `alive = lifetime()` in a capture list.
            j = index - 1
            while j > body[0] and toks[j][1] in (".", "->", "lifetime_"):
                j -= 1
            if toks[j][1] == "=" and toks[j - 1][0] == "ident":
                names.add(toks[j - 1][1])
    return names


def matching(toks, index, opening, closing, step):
    """The index of the bracket that matches the one at `index`, walking by `step`."""
    depth = 0
    while 0 <= index < len(toks):
        if toks[index][1] == opening:
            depth += 1
        elif toks[index][1] == closing:
            depth -= 1
            if depth == 0:
                return index
        index += step
    return index


def lambda_bodies(toks, first, last):
    """The (open, close) brace indices of the lambda bodies between two token indices."""
    bodies = []
    for index in range(first, last):
        if toks[index][1] != "{":
            continue
        j = index - 1
        # Back over a trailing return type and the specifiers to the parameter list.
        while j > first and toks[j][1] not in (")", "]", ";", "{", "}", "=", ","):
            j -= 1
        if toks[j][1] == ")":
            j = matching(toks, j, ")", "(", -1) - 1
        if j >= first and toks[j][1] == "]":
            bodies.append((index, matching(toks, index, "{", "}", 1)))
    return bodies


def scan_end(toks, index, body, lambdas):
    """Where the code that can follow the await at `index` ends: its innermost lambda's body, or the body."""
    end = body[1]
    for opening, closing in lambdas:
        if opening < index < closing and closing < end:
            end = closing
    return end


def find_reads(text, holders):
    """Yields (line of the await, line of the read) for every unchecked member read after an await."""
    toks = list(base.tokens(base.blank(text)))
    # A class whose coroutines in this file take tokens from `lifetime()` can end while they wait (a view).
    for params, body in coroutine_bodies(toks, set(holders) | views_of(toks)):
        if keeps_itself_alive(toks, body):
            continue
        names = token_names(toks, params, body)
        lambdas = lambda_bodies(toks, body[0], body[1])
        index = body[0]
        while index < body[1]:
            kind, value, line = toks[index]
            if kind == "ident" and value == "co_await":
                end = base.operand_end(toks, index)
                if toks[index - 1][1] == "co_return":
                    index = end  # the coroutine ends with the awaited value: nothing of it runs after
                    continue
                read = unchecked_read(toks, end, scan_end(toks, index, body, lambdas), names)
                if read is not None:
                    yield line, read
                index = end
                continue
            index += 1


def keeps_itself_alive(toks, body):
    """Whether the coroutine holds its object for its whole run (`auto self = keepAlive();`, or a notifier's
    `auto self = shared_from_this();`)."""
    return any(toks[i][1] in ("keepAlive", "shared_from_this") and toks[i + 1][1] == "(" and toks[i - 1][1] == "="
               for i in range(body[0], body[1] - 1))


def skip_else(toks, index, end):
    """The index after the `else` branch starting at `index` (an `else` token), which the code before it
    does not run into: a braced block, a chain of `else if`, or one statement."""
    j = index + 1
    while j < end:
        if toks[j][1] == "{":
            j = matching(toks, j, "{", "}", 1) + 1
            if j < end and toks[j][1] == "else":
                j += 1
                continue
            return j
        if toks[j][1] == "(":
            j = matching(toks, j, "(", ")", 1) + 1
            continue
        if toks[j][1] == ";":
            j += 1
            if j < end and toks[j][1] == "else":
                j += 1
                continue
            return j
        j += 1
    return j


def unchecked_read(toks, start, end, names):
    """The line of the first member read from `start` before a token check, another await or the return
    of the block the await is in; None when there is none."""
    depth = 0
    j = start
    while j < end:
        kind, value, line = toks[j]
        if value == "{":
            depth += 1
        elif value == "}":
            depth -= 1
            if depth < 0 and j + 1 < end and toks[j + 1][1] == "else":
                # The branch after `else` is not run by the one the await is in.
                j = skip_else(toks, j + 1, end)
                continue
        elif kind == "ident" and (value in names or value == "co_await"):
            return None
        elif kind == "ident" and value in ("co_return", "throw"):
            if depth <= 0:
                return None
            # The rest of this nested block is not reached from here: go on after it.
            level = depth
            while j < end and not (toks[j][1] == "}" and depth == level):
                if toks[j][1] == "{":
                    depth += 1
                elif toks[j][1] == "}":
                    depth -= 1
                j += 1
            continue
        elif member_read(toks, j):
            return line
        j += 1
    return None


def views_of(toks):
    """The classes whose member definitions in this text call `lifetime()`."""
    found = set()
    owner = None
    depth = 0
    for index, (kind, value, _) in enumerate(toks):
        if depth == 0 and kind == "ident" and index + 3 < len(toks) and toks[index + 1][1] == "::" \
                and toks[index + 2][0] == "ident" and toks[index + 3][1] == "(":
            owner = value
        if value == "{":
            depth += 1
        elif value == "}":
            depth -= 1
        elif depth > 0 and owner and value == "lifetime" and index + 1 < len(toks) and toks[index + 1][1] == "(" \
                and toks[index - 1][1] not in (".", "->"):
            found.add(owner)
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    holders = set()
    for path in base.source_files(root, SOURCE_DIRS, HEADER_SUFFIXES + SOURCE_SUFFIXES):
        with open(path, encoding="utf-8", errors="replace") as handle:
            holders |= lifetime_classes(handle.read())
    paths = argv[2:] or list(base.source_files(root, SOURCE_DIRS, SOURCE_SUFFIXES))

    def describe(site):
        await_line, read_line = site
        return read_line, (f"a member read after the co_await on line {await_line} without a lifetime token check; "
                           "take a token before the await and check it first")

    def find(text):
        return find_reads(text, holders) if "co_await" in text else ()

    return base.check_files(root, paths, find, describe, "member reads after a co_await without a token check")


if __name__ == "__main__":
    sys.exit(main(sys.argv))

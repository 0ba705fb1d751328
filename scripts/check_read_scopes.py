#!/usr/bin/env python3
"""Finds reads not bound to the business and session they began in.

A call or pass captures its business scope (module/data/services/business_scope.hpp) at its start and does
all its work under it: its requests, its saved reads, its local writes; a result of a scope no longer current
is dropped. A scope captured after the work has begun takes the business current when an earlier step's
answer arrived, so one read can join the rows of two businesses (a saved copy of one under the key of the
other). And a list read page by page goes through the one pinned walk (`walkPages`, `walkRows` in
module/data/services/page_walk.hpp), which asks every page of the business and session it began in and hands
nothing on after a switch or a sign-out. So this reports

- a scope captured late: `BusinessScope::capture()` or `captureLoaded()` after a `co_await` of the same
  function or lambda (the awaits of a lambda written before it do not count: it runs later). Capture it
  first, or allow the function in LATE with the reason nothing of a business is read before it;
- a saved read keyed after its answer: the current business's key of a saved copy (`offlineCacheKey(`,
  `cacheKey(`) taken after a request of the same function or lambda, when the business may have changed.
  Take the key of the scope captured at the start (`offlineCacheKeyIn(scope, ...)`, `cacheKeyIn`) and keep
  the copy with `cacheOfflineDataIn(scope, ...)`, which drops it once the scope is no longer current, or
  allow the function in KEYED with the reason;
- a local write tried again after a pause with no look at its business: a loop that sleeps
  (`co_await async::sleep`) and writes the local store, with no `isCurrent()` or `mayWrite()` in it, can
  write into the file of the business switched to meanwhile. Retry through `pull::writeBestEffort(isCurrent,
  write)`, or check the scope before each attempt, or allow the function in RETRIES with the reason;
- a file built on a worker and handed to the save or print dialog with no look at its business: a call of
  `FileSaveHelper::save…` or `Printing::print…` after a worker's `run(` of the same function or lambda, with
  no `builtUnderScope(` or `isCurrent()` in it, offers a file of the business left to the one switched to
  (or to the next session). Take the bytes through `reports::builtUnderScope` (screens/shared/report_export.hpp),
  or allow the function in EXPORTS with the reason;
- a walk over pages by hand: a loop that asks the server for numbered pages (a request in a loop that names
  "page" or a page call) outside module/data/services/page_walk.*. Walk through `walkPages` or `walkRows`,
  or allow the function in WALKS with the reason it stays pinned.

    python3 scripts/check_read_scopes.py [ROOT] [PATH...]

Without paths it checks module/ under ROOT (default: the checkout). Prints `file:line: ...` for each site and
exits with 1 when it found any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_co_await_temporaries import blank  # noqa: E402
from check_support import matching, run  # noqa: E402
from check_write_keys import source_files  # noqa: E402

SOURCE_DIRS = ("module",)
SUFFIXES = (".cpp", ".hpp")

HOME = {
    "module/data/services/business_scope.cpp",
    "module/data/services/business_scope.hpp",
    "module/data/services/page_walk.cpp",
    "module/data/services/page_walk.hpp",
}

# (file, function): why the function may capture its scope after an await.
LATE = {
    ("module/data/services/sync_replay.cpp", "runPushPass"):
        "the only wait before it asks whether a file of the queues exists at all, so that a device that never "
        "signed in opens none; the whole pass, every read and write of it, runs under the scope captured next",
}

# (file, function): why the function may take the current business's key of a saved copy after a request.
KEYED = {}

# (file, function): why the function may try a local write again without looking at its business.
RETRIES = {}

# (file, function): why the function may hand a file built on a worker to a dialog without looking at its
# business.
EXPORTS = {}

# (file, function): why the function may walk its pages by hand.
WALKS = {
    ("module/data/services/sync_pull.cpp", "fetchAllRowsChecked"):
        "the download's walk: every page asked under the scope it captured at its start, checked after each "
        "answer, with the next page asked while this one is written",
    ("module/data/repositories/modules/purchases_reads.cpp", "walkPages"):
        "purchasing's walk: every page asked under the scope it captured at its start and none handed on after "
        "a switch, with the next page asked while this one is stored and large pages decoded on a worker",
    ("module/data/repositories/tenant_platform_calls.cpp", "getAllMapPages"):
        "the console's lists, of the platform and no business: its only wait between two pages is the page's "
        "own request, whose answer a sign-out refuses, so no page is asked under another session",
}

CAPTURE = re.compile(r"\bBusinessScope\s*::\s*capture(?:Loaded)?\s*\(")
CURRENT_KEY = re.compile(r"\b(?:offlineCacheKey|cacheKey)\s*\(")
REQUEST = re.compile(r"\b(?:apiService|api|ApiService\s*::\s*instance\s*\(\s*\))\s*\.\s*(?:get|post|put|patch|delete_|call)\s*\("
                     r"|\bwalk(?:Pages|Rows)\s*\(")
AWAIT = re.compile(r"\bco_await\b")
LOOP = re.compile(r"\b(?:for|while)\s*\(")
PAUSE = re.compile(r"\bco_await\s+async\s*::\s*sleep\s*\(")
LOCAL_STORE = re.compile(r"\barea\s*<|\blocalDb\b|\bLocalDbService\s*::\s*instance\s*\(\s*\)")
STILL_CURRENT = re.compile(r"\b(?:isCurrent|mayWrite)\s*\(")
WORKER_RUN = re.compile(r"\b\w*[wW]orker\w*\s*(?:\(\s*\))?\s*(?:->|\.)\s*run\s*\(")
HANDED_ON = re.compile(r"\b(?:FileSaveHelper\s*::\s*save\w*|Printing\s*::\s*print\w*)\s*\(")
LOOKED_AT = re.compile(r"\b(?:builtUnderScope|isCurrent)\s*\(")
PAGE_REQUEST = re.compile(r"\.(?:get|post)\s*\(\s*\w")
PAGE_NAMED = re.compile(r'"page"|\b\w*[pP]age\w*\s*\(')
NOT_A_FUNCTION = ("if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof")
# What may stand between a function's parameters and its body.
SPECIFIERS = re.compile(r"\s*(?:(?:const|mutable|noexcept|override|final|&&?)\s*)*(?:->\s*[\w:<>,\s*&]+)?")
NAME_BEFORE = re.compile(r"([A-Za-z_~][\w:~]*)$")


def function_body(text, brace):
    """The name of the function or lambda whose body opens at `brace` in `text` (blanked), "[]" for a lambda,
    or None when the block is no function body."""
    close = text.rfind(")", max(0, brace - 300), brace)
    if close < 0 or not SPECIFIERS.fullmatch(text, close + 1, brace):
        return None
    open_at = matching(text, close)
    if open_at < 0:
        return None
    before = text[max(0, open_at - 200):open_at].rstrip()
    if before.endswith("]"):
        return "[]"
    name = NAME_BEFORE.search(before)
    if not name or name.group(1).split("::")[-1] in NOT_A_FUNCTION:
        return None
    return name.group(1).split("::")[-1]


def bodies(text):
    """(start, end, name) of every function and lambda body in `text` (blanked)."""
    found = []
    for i, c in enumerate(text):
        if c == "{":
            name = function_body(text, i)
            if name:
                found.append((i, matching(text, i), name))
    return found


def enclosing(spans, offset):
    """The innermost body of `spans` holding `offset`, or None."""
    inner = None
    for start, end, name in spans:
        if start < offset < end and (inner is None or start > inner[0]):
            inner = (start, end, name)
    return inner


def named_function(spans, offset):
    """The name of the innermost named function holding `offset` ("" when none)."""
    best = None
    for start, end, name in spans:
        if name != "[]" and start < offset < end and (best is None or start > best[0]):
            best = (start, name)
    return best[1] if best else ""


def after(text, spans, what, before):
    """(offset, function) of every match of `what` that follows a match of `before` in its own function or
    lambda (in an earlier statement; not in a lambda written in between, which runs later)."""
    sites = []
    for match in what.finditer(text):
        body = enclosing(spans, match.start())
        if body is None:
            continue
        start = body[0]
        statement = max(text.rfind(c, start, match.start()) for c in ";{}")
        inner = [(s, e) for s, e, _ in spans if start < s and e < statement]
        if any(not any(s < b.start() < e for s, e in inner) for b in before.finditer(text, start, statement)):
            sites.append((match.start(), named_function(spans, match.start())))
    return sites


def late_captures(text, spans):
    """(offset, function) of every scope captured after an await of its own function or lambda."""
    return after(text, spans, CAPTURE, AWAIT)


def late_keys(text, spans):
    """(offset, function) of every current business's key of a saved copy taken after a request."""
    return after(text, spans, CURRENT_KEY, REQUEST)


def blind_exports(text, spans):
    """(offset, function) of every file built on a worker and handed to a dialog with no look at its business."""
    sites = []
    for offset, function in after(text, spans, HANDED_ON, WORKER_RUN):
        start, end, _ = enclosing(spans, offset)
        if not LOOKED_AT.search(text, start, end):
            sites.append((offset, function))
    return sites


def loop_bodies(text):
    """(start, body) of every `for`/`while` loop with a braced body in `text` (blanked)."""
    for match in LOOP.finditer(text):
        after = matching(text, match.end() - 1) + 1
        while after < len(text) and text[after].isspace():
            after += 1
        if after < len(text) and text[after] == "{":
            yield match.start(), text[match.start():matching(text, after)]


def blind_retries(text, spans):
    """(offset, function) of every loop that pauses and writes the local store without looking at its business."""
    return [(start, named_function(spans, start)) for start, body in loop_bodies(text)
            if PAUSE.search(body) and LOCAL_STORE.search(body) and not STILL_CURRENT.search(body)]


def page_walks(text, spans):
    """(offset, function) of every loop that asks the server for numbered pages."""
    return [(start, named_function(spans, start)) for start, body in loop_bodies(text)
            if AWAIT.search(body) and PAGE_REQUEST.search(body) and PAGE_NAMED.search(body)]


def _texts_kept(raw, text):
    """`text` (`raw` blanked) with the quoted "page" kept so that a query key can be seen."""
    for match in re.finditer(r'"page"', raw):
        if text[match.start()] == '"':  # a text of the code, not of a comment
            text = text[:match.start()] + '"page"' + text[match.end():]
    return text


def check(root, paths=None):
    faults = []
    for path in paths or sorted(source_files(root, SOURCE_DIRS, SUFFIXES)):
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        if relative in HOME:
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            raw = source.read()
        text = blank(raw)
        if not (CAPTURE.search(text) or LOOP.search(text) or CURRENT_KEY.search(text) or HANDED_ON.search(text)):
            continue
        spans = bodies(text)
        kinds = (
            (late_captures(text, spans), LATE, "captures its business scope after an await (capture it at the "
             "start of the work, or allow the function with its reason)"),
            (late_keys(text, spans), KEYED, "keys a saved copy by the business current after its request (key it "
             "by the scope captured at the start, offlineCacheKeyIn, or allow the function with its reason)"),
            (blind_retries(text, spans), RETRIES, "tries a local write again after a pause without looking at its "
             "business (retry through pull::writeBestEffort, check the scope before each attempt, or allow the "
             "function with its reason)"),
            (blind_exports(text, spans), EXPORTS, "hands a file built on a worker to the save or print dialog "
             "without looking at its business (take the bytes through reports::builtUnderScope, or allow the "
             "function with its reason)"),
            (page_walks(_texts_kept(raw, text), spans), WALKS, "walks a list's pages by hand (walk them through walkPages "
             "or walkRows, or allow the function with its reason)"),
        )
        for sites, allowed, fault in kinds:
            for offset, function in sites:
                if (relative, function) not in allowed:
                    faults.append(f"{relative}:{text.count(chr(10), 0, offset) + 1}: {function or '(file scope)'} "
                                  + fault)
    return faults


def main(argv):
    return run(argv, check, "read(s) not bound to their business")


if __name__ == "__main__":
    sys.exit(main(sys.argv))

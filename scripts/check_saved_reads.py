#!/usr/bin/env python3
"""Finds strict readers of a saved read that do not pass their parse as the read's check.

A GET of the business goes through the saved reads (module/data/services/api_read_cache.hpp), which keep its
live success answer for the next read offline. A reader that refuses an answer (a list answer that holds no
list, a record answer that is no object) must judge it before it is kept: it passes its parse as the read's
check (`readAccepted` in module/data/services/read_accepted.hpp, or `ApiCall::accepts`), so that an answer it
refuses fails the read and leaves the good copy saved before. A reader that judges the answer only after the
read came back lets the saved reads keep what it then refuses, and with the server lost its page says the
answer was invalid instead of showing what the device had. So this reports

- a function or lambda that reads (`apiService.get(`, `api.get(`, `ApiService::instance().get(`,
  `getWithQuery(`, a repository's own raw read `co_await read(` or `_get(`, a staff read `staffSend(` or a
  console read `_send(` / `consoleSend(` of a GET) and refuses what it read with one of the shared strict
  readers (`listEntries`, `answerRows`, `requireHeldList`, `consoleListMap`, `consoleRows`, `answerObject`,
  `formAnswer`, `requireObject`, `selfServiceListOf`), with no `readAccepted(` and no `accepts` in it, when
  the paths it names are covered by the saved reads (the prefixes the saved reads leave out are read from
  `kExcludedPrefixes` in api_read_cache.cpp; a function that names no path takes those of its file and its
  header). Pass the parse as the check, or allow the function in ALLOWED with the reason.

    python3 scripts/check_saved_reads.py [ROOT] [PATH...]

Without paths it checks module/ under ROOT (default: the checkout). Prints `file:line: ...` for each site and
exits with 1 when it found any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_co_await_temporaries import blank  # noqa: E402
from check_read_scopes import bodies  # noqa: E402
from check_support import run  # noqa: E402
from check_write_keys import source_files  # noqa: E402

SOURCE_DIRS = ("module",)
SUFFIXES = (".cpp",)
CACHE_SOURCE = "module/data/services/api_read_cache.cpp"

HOME = {
    CACHE_SOURCE,
    "module/data/services/read_accepted.hpp",
    "module/data/services/api_service.cpp",
}

# (file, function): why the function may judge its saved read's answer only after the read.
ALLOWED = {
    ("module/data/repositories/modules/assets_repository.cpp", "getAsset"):
        "it never shows a saved copy (an asset read offline fails), so no refused answer it kept is shown",
}

SHARED_READ = (r"\b(?:apiService|api|ApiService\s*::\s*instance\s*\(\s*\))\s*\.\s*get\s*\("
               r"|\bgetWithQuery\s*\("
               r"|\b(?:staffSend|consoleSend)\s*\([^;]*\bMethod\s*::\s*get\b"
               r"|\bConsoleRequest\s*\w*\s*\{\s*\.path\b"
               r"|\bco_await\s+send\s*\(\s*net\s*::\s*Method\s*::\s*get\b")
# A repository's own raw read, unless the file's function of that name passes a check itself.
WRAPPERS = ("read", "_get")
READ = re.compile(SHARED_READ + r"|\bco_await\s+(?:read|_get)\s*\(")
STRICT = re.compile(r"\b(?:listEntries|answerRows|requireHeldList|consoleListMap|consoleRows|answerObject|formAnswer"
                    r"|requireObject|JsonReadError)\s*\(")
CHECKED = re.compile(r"\breadAccepted(?:Through)?\s*\(|\baccepts\b")
API_PATH = re.compile(r'"(/api/[^"]*)"')
EXCLUDED = re.compile(r'"(/api/[^"]*)"')


def excluded_prefixes(root):
    """The path prefixes the saved reads leave out, as api_read_cache.cpp lists them."""
    with open(os.path.join(root, CACHE_SOURCE), encoding="utf-8") as source:
        text = source.read()
    start = text.find("kExcludedPrefixes")
    end = text.find("};", start)
    return tuple(EXCLUDED.findall(text[start:end])) if start >= 0 else ()


def covered(paths, excluded):
    """Whether any of `paths` is read through the saved reads; none named counts as covered."""
    return not paths or any(not path.startswith(excluded) for path in paths)


def strict_readers(text, spans):
    """A pattern of the strict readers of `text`: the shared ones, and the file's own functions that call one
    (and neither read nor pass a check themselves)."""
    own = sorted({name for start, end, name in spans if name != "[]" and STRICT.search(text, start, end)
                  and not READ.search(text, start, end) and not CHECKED.search(text, start, end)})
    if not own:
        return STRICT
    return re.compile(STRICT.pattern + r"|\b(?:" + "|".join(re.escape(name) for name in own) + r")\s*\(")


def reads_of(text, spans):
    """A pattern of the raw reads of `text`: the shared ones, and the file's own wrappers (`read(`, `_get(`)
    unless the file's function of that name passes a check to its read."""
    raw = [name for name in WRAPPERS
           if not any(n == name and CHECKED.search(text, s, e) for s, e, n in spans)]
    if not raw:
        return re.compile(SHARED_READ)
    return re.compile(SHARED_READ + r"|\bco_await\s+(?:" + "|".join(raw) + r")\s*\(")


def unchecked_reads(raw, text, spans, file_paths, excluded):
    """(offset, function) of every named function that reads a covered path and refuses its answer with a
    strict reader, without passing a check to the read (a lambda written in it counts as its function's)."""
    sites = []
    strict = strict_readers(text, spans)
    read = reads_of(text, spans)
    for start, end, name in spans:
        body = text[start:end]
        if name == "[]" or not read.search(body) or not strict.search(body) or CHECKED.search(body):
            continue
        if covered(API_PATH.findall(raw[start:end]) or file_paths, excluded):
            sites.append((start, name))
    return sites


def paths_of_headers(root, raw):
    """The paths named in the repository headers `raw` includes (where a repository keeps its paths)."""
    paths = []
    for header in re.findall(r'#include "(data/repositories/[^"]+)"', raw):
        location = os.path.join(root, "module", header)
        if os.path.exists(location):
            with open(location, encoding="utf-8", errors="replace") as source:
                paths += API_PATH.findall(source.read())
    return paths


def check(root, paths=None):
    faults = []
    excluded = excluded_prefixes(root)
    for path in paths or sorted(source_files(root, SOURCE_DIRS, SUFFIXES)):
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        if relative in HOME or not relative.endswith(SUFFIXES):
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            raw = source.read()
        text = blank(raw)
        if not READ.search(text) or not STRICT.search(text):
            continue
        # A file that names paths of its own reads those; one that names none reads its repository header's
        # (other repositories' headers it includes for their helpers name paths it never reads).
        file_paths = API_PATH.findall(raw) or paths_of_headers(root, raw)
        for offset, function in unchecked_reads(raw, text, bodies(text), file_paths, excluded):
            if (relative, function) in ALLOWED:
                continue
            faults.append(f"{relative}:{text.count(chr(10), 0, offset) + 1}: {function} refuses the answer of a saved "
                          "read only after the read (pass its parse as the read's check, readAccepted or "
                          "ApiCall::accepts, or allow the function with its reason)")
    return faults


def main(argv):
    return run(argv, check, "saved read(s) judged only after the read")


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Finds screens and providers that make a failure's text for the user out of the exception's own words.

A screen shows a failure through `failureText` (data/services/failure_text.hpp), or a helper built on it
(`writeFailureText`, `cleanErrorMessage`, `loadFailureText`): the server's words for a refusal, the
"it may have been recorded" sentence after a write whose outcome is unknown, one sentence for an answer that
could not be read. A screen that reads `what()` of an exception, or `async::describe` of a failure, shows
whatever the thrower wrote instead: a transport's status line, a parser's position, an internal prefix.
A provider's state and last-write texts are what the screens show, so the same holds there. Such a read in
module/screens or module/providers is a fault unless it is part of a developer log (an argument of
`async::logDebug`, `logWarning`, ...) or the allow-list below names it with its reason.

    python3 scripts/check_failure_texts.py [ROOT] [PATH...]

Without paths it checks module/screens and module/providers under ROOT (default: the checkout). An allow-list entry is a file, a
piece of the site's line and the reason; an entry that matches no site any more is reported too, so the
list stays true. Prints `file:line: ...` for each finding and exits with 1 when there is any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_co_await_temporaries as base  # noqa: E402
import check_support  # noqa: E402

SOURCE_DIRS = ("module/screens", "module/providers")
SUFFIXES = (".cpp", ".hpp", ".h")

# A log call: its arguments are for the developer, so the raw words are the point there.
LOG_CALL = re.compile(r"^(async::)?log(Debug|Info|Warning|Error|Trace)?$")

# (file, a piece of the site's line, why the raw text is the point there).
ALLOWED = [
    ("module/screens/shared/module_page_kit.cpp", "readsAsNetworkFailure(async::describe(failure))",
     "the words only tell whether the network failed; the text shown is failureText's or the connection sentence"),
    ("module/screens/shared/module_page_kit.cpp", "readsAsNetworkFailure(error.what())",
     "the words only tell whether the network failed; the text shown is failureText's or the connection sentence"),
    ("module/screens/shared/load_failure.cpp", "message == async::describe(error)",
     "the words only tell whether the caller's message is the failure's own; the text shown is then failureText's"),
    ("module/screens/staff/self_service/my_hr_screen.cpp", "decision.empty() ? kMayHaveBeenRecorded",
     "both texts are an unknown outcome's: a decision has its own sentence, as it is sent again rather than checked"),
]


def _callee(text, open_paren):
    """The name (with its `ns::` qualifiers) right before the parenthesis at `open_paren`."""
    m = re.search(r"((?:[A-Za-z_][A-Za-z_0-9]*::)*[A-Za-z_][A-Za-z_0-9]*)\s*$", text[:open_paren])
    return m.group(1) if m else ""


def _in_log_call(text, at):
    """Whether offset `at` of the blanked `text` lies inside the arguments of a log call."""
    depth = 0
    i = at - 1
    while i >= 0:
        c = text[i]
        if c == ";" or (c == "{" and depth == 0) or (c == "}" and depth == 0):
            return False
        if c in ")]":
            depth += 1
        elif c in "([":
            if depth == 0:
                if c == "(" and LOG_CALL.match(_callee(text, i)):
                    return True
            else:
                depth -= 1
        i -= 1
    return False


SITE = re.compile(r"(?:\.|->)\s*what\s*\(\s*\)|\basync\s*::\s*describe\s*\(")
# A write's text chosen by hand between the unknown-outcome sentence and another text (failureText's, or one
# built earlier and framed, "Could not save: " + ...), either way round, or picked again by comparing a
# text with the sentence: a copy of writeFailureText, which words every write's failure the same way. A
# choice between the two sentences themselves (a create's and an update's) is no such copy.
_SENTENCE = r"(?:std\s*::\s*string\s*\(\s*)?k(?:Create)?MayHaveBeenRecorded\b\s*\)?"
_ENDS_IN_SENTENCE = re.compile(_SENTENCE + r"\s*$")
HAND_MADE = re.compile(r"\?\s*" + _SENTENCE + r"\s*:(?!:)(?!\s*" + _SENTENCE + r")"
                       r"|(?<!:):(?!:)\s*" + _SENTENCE + r"|[!=]=\s*" + _SENTENCE + r"\s*\?")
HAND_MADE_NAME = "kMayHaveBeenRecorded or another text"


def find_sites(text):
    """Yields (line, what) for every read of an exception's words outside a log call, comments and literals
    aside."""
    blanked = base.blank(text)
    for match in SITE.finditer(blanked):
        if _in_log_call(blanked, match.start()):
            continue
        line = blanked.count("\n", 0, match.start()) + 1
        yield line, "what()" if "what" in match.group(0) else "async::describe"
    for match in HAND_MADE.finditer(blanked):
        if match.group(0).startswith(":") and _ENDS_IN_SENTENCE.search(blanked[:match.start()]):
            continue  # the other branch is the other sentence
        yield blanked.count("\n", 0, match.start()) + 1, HAND_MADE_NAME


def _message(what):
    if what == HAND_MADE_NAME:
        return (f"{what} chosen by hand words a write's failure apart from the others; show "
                "writeFailureText(error), writeFailureText(failure, refusal) or writeFailureText(outcome, text)")
    return (f"{what} shows an exception's own words; show failureText(error) (FailedWork::write after a "
            "write), or allow the site in scripts/check_failure_texts.py with its reason")


def check(root, paths=None, allowed=None):
    """`file:line: message` for every site the allow-list does not name, then every entry that names no site
    any more or gives no reason."""
    allowed = ALLOWED if allowed is None else allowed
    paths = paths or list(base.source_files(root, SOURCE_DIRS, SUFFIXES))
    findings = check_support.allow_listed_findings(root, paths, allowed, find_sites, _message, "site")
    return [f"{file}:{line}: {message}" for file, line, message in findings]


if __name__ == "__main__":
    sys.exit(check_support.run(sys.argv, check, "failure texts made from an exception's own words"))

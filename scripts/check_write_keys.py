#!/usr/bin/env python3
"""Finds idempotency keys minted by hand: a call of the program's random source or of a key maker outside
the one rule for the keys of writes (`WriteKey`, `DecisionKeys` in module/core/utils/write_key.hpp).

A write's key belongs to its content: a retry of the same content keeps it, an unknown outcome holds changed
content back until a read back, a refusal lets a corrected save take a new key, a decision pressed again is a
retry of it. A key drawn anywhere else escapes that rule, and a retry made under it can record one action
twice. So a key maker may be called only

- where the random source and the rule themselves live (module/core/utils/client_keys.*, write_key.cpp);
  a key kept outside a `WriteKey` (the outbox's own key of a queued write, a cart's checkout key, a body's
  client_key) takes its form from the rule's own makers (`WriteKey::queuedKey`, `WriteKey::fresh`, ...),
  which count as key makers themselves everywhere else;
- inside the arguments of a `WriteKey` or `DecisionKeys` it makes the keys of (`WriteKey key_{"booking"}`,
  `DecisionKeys keys_{[](const std::string& d) { return newClientKey("pay-" + d); }}`);
- at a site of ALLOWED below, each with the reason it is no idempotency key or keeps its key by the rule.

    python3 scripts/check_write_keys.py [ROOT] [PATH...]

Without paths it checks module/ and engine/ under ROOT (default: the checkout). Prints `file:line: ...` for
each site and exits with 1 when it found any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_co_await_temporaries import blank  # noqa: E402

SOURCE_DIRS = ("module", "engine")
SUFFIXES = (".cpp", ".hpp", ".h", ".cc")

# The key makers and random sources a key could be drawn from.
MAKERS = re.compile(
    r"\b(?P<name>newClientKey|clockClientKey|randomUuid|randomHex|randomBits|randomBelow|newKey|newWriteKey"
    r"|g_uuid_string_random|uuid_generate\w*|g_random_\w+"
    # The purchasing queue's id maker, in whose form the purchasing writes' keys are made.
    r"|queueId"
    # The rule's own makers of the forms kept outside a WriteKey: a call of them is a key drawn by hand too.
    r"|WriteKey\s*::\s*(?:queuedKey|fresh|clockKey))\s*\(|"
    r"\b(?P<engine>std::random_device|std::mt19937(?:_64)?|std::default_random_engine)\b"
)

# Where the random source and the rule live.
HOME = {
    "module/core/utils/client_keys.cpp",
    "module/core/utils/client_keys.hpp",
    "module/core/utils/write_key.cpp",
    "module/core/utils/write_key.hpp",
}

# (file, maker): why the site may call it.
ALLOWED = {
    ("module/data/services/offline_writes.cpp", "WriteKey::queuedKey"):
        "the outbox's own key of a write queued without one, taken once and kept on its queue row for every replay",
    ("module/data/services/offline_store_service.cpp", "WriteKey::queuedKey"):
        "the offline store's row id of a mutation, kept with the row; the write's key travels beside it",
    ("module/providers/cart_provider.cpp", "WriteKey::fresh"):
        "the cart's checkout key, stored with the cart and kept for every retry until the sale is answered",
    ("module/data/models/warehouse/packaging_run.cpp", "WriteKey::clockKey"):
        "the packaging run's client_key, made once with the run's draft and sent with it on every attempt",
    ("module/data/repositories/modules/purchases_writes.cpp", "queueId"):
        "the maker of the purchasing keys, called only by writeKey and decisionKeys, which wrap it",
    ("module/data/repositories/modules/purchases_repository.hpp", "queueId"):
        "the declaration of the purchasing queue's id maker",
    ("module/screens/purchases/request_for_quotation_detail_screen.cpp", "queueId"):
        "the maker of the page's DecisionKeys (decisionKey), called only by them",
    ("module/screens/purchases/supplier_quotation_detail_screen.cpp", "queueId"):
        "the maker of the page's DecisionKeys (decisionKey), called only by them",
    ("module/screens/portals/supplier_rfq_screens.cpp", "queueId"):
        "the maker of the page's DecisionKeys (actionKey), called only by them",
    ("module/data/services/api_service.cpp", "randomUuid"):
        "X-Request-ID names one request in the server's logs; it is no idempotency key",
    ("module/data/repositories/modules/services_writes.cpp", "newWriteKey"):
        "the services' key maker (\"create_service_record_<micros>\"), called only as the maker of the dialogs' WriteKey",
    ("module/data/repositories/modules/services_repository.hpp", "newWriteKey"):
        "the declaration of the services' key maker",
}

ASSOCIATED = re.compile(r"\b(WriteKey|DecisionKeys)\b")
# A member or variable declared as one of them, so that its initialiser `keys_(...)` counts as theirs.
DECLARED = re.compile(r"\b(?:WriteKey|DecisionKeys)\s+([A-Za-z_][A-Za-z_0-9]*)\s*[;{(=]")
OPENERS = {"(": ")", "{": "}"}


def rule_spans(text, declared=frozenset()):
    """The spans of the arguments of every `WriteKey`/`DecisionKeys` construction in `text` (blanked),
    with the initialisers of the names in `declared` (members of those types declared in a header)."""
    spans = []
    starts = list(ASSOCIATED.finditer(text))
    if declared:
        starts += list(re.finditer(r"\b(?:" + "|".join(sorted(declared)) + r")\b(?=\s*[({])", text))
    for match in starts:
        i = match.end()
        n = len(text)
        while i < n and text[i].isspace():
            i += 1
        # `WriteKey key_{...}`, `DecisionKeys keys_(...)`: a declared name before the arguments;
        # `std::make_unique<DecisionKeys>(...)`: the end of a template's arguments.
        name = re.match(r"[A-Za-z_][A-Za-z_0-9]*|>", text[i:])
        if name:
            i += name.end()
            while i < n and text[i].isspace():
                i += 1
        if i >= n or text[i] not in OPENERS:
            continue
        depth = 0
        start = i
        while i < n:
            c = text[i]
            if c in "({[":
                depth += 1
            elif c in ")}]":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        spans.append((start, i))
    return spans


def find_sites(text, declared=frozenset()):
    """(offset, maker) of every key maker called outside a rule's arguments in `text` (blanked)."""
    spans = rule_spans(text, declared)
    sites = []
    for match in MAKERS.finditer(text):
        maker = re.sub(r"\s+", "", match.group("name") or match.group("engine"))
        if any(start < match.start() < end for start, end in spans):
            continue
        sites.append((match.start(), maker))
    return sites


def source_files(root, dirs=SOURCE_DIRS, suffixes=SUFFIXES):
    for folder in dirs:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith(suffixes):
                    yield os.path.join(base, name)


def check(root, paths=None):
    faults = []
    files = paths or sorted(source_files(root))
    texts = {}
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as source:
            texts[path] = blank(source.read())
    # The members are declared in headers and initialised in their classes' sources.
    declared = frozenset(name for text in texts.values() for name in DECLARED.findall(text))
    for path in files:
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        if relative in HOME:
            continue
        text = texts[path]
        for offset, maker in find_sites(text, declared):
            if (relative, maker) in ALLOWED:
                continue
            line = text.count("\n", 0, offset) + 1
            faults.append(f"{relative}:{line}: {maker} mints an idempotency key outside WriteKey and DecisionKeys "
                          "(take the key from a WriteKey or DecisionKeys, or allow the site with its reason)")
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    paths = [os.path.abspath(p) for p in argv[2:]] or None
    faults = check(root, paths)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} key(s) minted by hand", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

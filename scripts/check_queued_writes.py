#!/usr/bin/env python3
"""Finds a queued write stored apart from its local record: a row of either queue added outside one
transaction of the write's business.

A write kept on the device while the server is out of reach is two things, the local record (a document, a
stock line, a cart) and its row in a queue, and the device must hold both or neither, in the business the
write began in. The one path for it is `LocalDbService::writeInScope` / `writeJobInScope`
(module/data/services/local_db_service.hpp), which runs its body as one transaction of the scope's file and
writes nothing once the scope is no longer current, and, for the outbox, `queueWithLocalChange`,
`queueThenLocalChange` and `queueAfterLocalChange` (module/data/local/queued_write.cpp), which queue the
outbox row as that transaction's last step. So a queue row may be added only

- where the queues and the one path live (HOME below);
- inside the body handed to `writeInScope` or `writeJobInScope`: a lambda written in the call's arguments,
  or a named one (`auto write = [...]() -> async::Task<void> {...};`) whose name the call is given later in
  the same function (a lambda nested in such a body counts as the body);
- in a function of ALLOWED below, with the reason it stands.

The rows: `addToSyncQueue(` (the sync queue of the business's file), `SyncDao::enqueue(` (the same row in a
write job), `enqueueRequest(` (the outbox).

    python3 scripts/check_queued_writes.py [ROOT] [PATH...]

Without paths it checks module/ under ROOT (default: the checkout). Prints `file:line: ...` for each site and
exits with 1 when it found any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_co_await_temporaries import blank  # noqa: E402
from check_support import matching, run  # noqa: E402
from check_write_keys import DEFINITION, faults_outside, function_at  # noqa: E402

SOURCE_DIRS = ("module",)

QUEUE_ROW = re.compile(r"\b(?P<name>addToSyncQueue|SyncDao\s*::\s*enqueue|enqueueRequest)\s*\(")

# Where the queues and the one path live.
HOME = {
    "module/data/local/sync/local_sync_queue.cpp",
    "module/data/local/sync/local_sync_queue.hpp",
    "module/data/database/daos/sync_dao.cpp",
    "module/data/database/daos/sync_dao.hpp",
    "module/data/services/offline_store_service.cpp",
    "module/data/services/offline_store_service.hpp",
    "module/data/local/queued_write.cpp",
    "module/data/local/queued_write.hpp",
}

# (file, function): why the function may add its queue row outside a transaction with a local record.
ALLOWED = {
    ("module/data/repositories/modules/pharmacy_repository.cpp", "_sendOrQueue"):
        "the pharmacy keeps no local record of a queued write: the outbox row is its only copy (its pages read "
        "the waiting rows back from the outbox), queued in the outbox of the scope the write began in once "
        "that scope is found still current",
}

TRANSACTION = re.compile(r"\b(?:writeInScope|writeJobInScope)\s*\(")
# A named lambda: `auto write = [`, `const auto body = [`, `std::function<...> job = [`.
NAMED_LAMBDA = re.compile(r"\b(?:auto|std::function<[^;{}]*>)\s*&?\s*(?P<name>[A-Za-z_]\w*)\s*=\s*\[")


def next_definition(text, offset):
    """Where the next definition at the left margin begins after `offset`, or the end."""
    for match in DEFINITION.finditer(text, offset):
        if not match.group(0).startswith(("namespace", "using", "struct", "class", "template")):
            return match.start()
    return len(text)


def transaction_spans(text):
    """The spans of `text` (blanked) that run inside a transaction of the write's business."""
    calls = []
    for match in TRANSACTION.finditer(text):
        open_at = match.end() - 1
        calls.append((open_at, matching(text, open_at)))
    spans = list(calls)
    for match in NAMED_LAMBDA.finditer(text):
        capture = match.end() - 1
        body = text.find("{", matching(text, capture))
        if body < 0:
            continue
        end = matching(text, body)
        bound = next_definition(text, end)
        named = re.compile(r"\b" + re.escape(match.group("name")) + r"\b")
        if any(end < start < bound and named.search(text, start, stop) for start, stop in calls):
            spans.append((body, end))
    return spans


def find_sites(text):
    """(offset, row) of every queue row added outside a transaction's body in `text` (blanked)."""
    spans = transaction_spans(text)
    sites = []
    for match in QUEUE_ROW.finditer(text):
        if any(start < match.start() < end for start, end in spans):
            continue
        sites.append((match.start(), re.sub(r"\s+", "", match.group("name"))))
    return sites


def check(root, paths=None):
    return faults_outside(root, paths, SOURCE_DIRS, HOME, ALLOWED, find_sites,
                          "{} adds a queue row outside a transaction with its local record (queue it inside the "
                          "body of writeInScope or writeJobInScope, through queueWithLocalChange for the outbox, "
                          "or allow the function with its reason)")


def main(argv):
    return run(argv, check, "queue row(s) added outside a transaction")


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Finds a DELETE sent past the one reading of its answer: a record the server no longer has (404) counts as
deleted.

A delete answered 404 finds the record gone already (deleted on another device, or by this delete whose
answer was lost); saying it failed reports a failure for what succeeded. The one reading is `sendDelete`
(module/data/services/shared_decisions.hpp): every delete of a record goes through it. A DELETE sent another
way (`net::Method::delete_` handed to a send, or the service's own `delete_`) reads a 404 as a refusal, so
it may be sent only

- where the service and the reading live (HOME below);
- in a function of ALLOWED below, with the reason a 404 there is not a record gone.

A delete whose answer was lost counts as done when the record read again answers 404: the one reading of
that is `sendDeleteReadBack`, beside `sendDelete`. So `sendDelete` itself (which does not read the record
again) is called only where the shared piece lives and in a function of UNREAD below, with the reason; and
the reading's own step (`deletedThoughAnswerLost`) is named nowhere else, so a delete followed by a
hand-written read of its record is reported wherever it stands.

    python3 scripts/check_deletes.py [ROOT] [PATH...]

Without paths it checks module/ under ROOT (default: the checkout). Prints `file:line: ...` for each site and
exits with 1 when it found any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_co_await_temporaries import blank  # noqa: E402,F401 (its cases read the tree as the check does)
from check_support import run  # noqa: E402
from check_write_keys import faults_outside, function_at  # noqa: E402,F401

SOURCE_DIRS = ("module",)

SITE = re.compile(r"\bMethod\s*::\s*delete_\b|\b(?:apiService|api|ApiService\s*::\s*instance\s*\(\s*\))\s*\.\s*delete_\s*\(")

# Where the service, the method's dispatch and the one reading live.
HOME = {
    "module/data/services/api_service.cpp",
    "module/data/services/api_service.hpp",
    "module/data/services/method_call.cpp",
    "module/data/services/shared_decisions.cpp",
    "module/data/repositories/modules/module_calls.cpp",
}

# (file, function): why the function sends its DELETE without the reading, or only hands the method on.
ALLOWED = {
    ("module/data/repositories/tenant_platform_calls.cpp", "forceDeleteTenant"):
        "the console's force-delete: a 404 may name a wrong business, never one deleted",
    ("module/data/repositories/tenant_platform_calls.cpp", "forceDeletePlatformUser"):
        "the console's force-delete: a 404 may name a wrong user, never one deleted",
    ("module/data/repositories/tenant_platform_calls.cpp", "removeDomainFromTenant"):
        "the console's removal of a domain: a 404 names a domain the business does not have",
    ("module/data/repositories/notification_repository.cpp", "unregisterPushDevice"):
        "a 404 may mean the device was registered under the other scope: a wrong target",
    ("module/data/repositories/documents_repository.cpp", "resetTemplate"):
        "a reset answered with the template it leaves, not a record deleted",
    ("module/data/repositories/modules/hospitality_events.cpp", "removeEventItem"):
        "answered with the event it leaves: a 404 gives no event to show",
    ("module/data/repositories/modules/manufacturing_repository.cpp", "removeLabour"):
        "answered with the work order it leaves: a 404 gives no work order to show",
    ("module/data/repositories/tenant_repository.cpp", "write"):
        "hands a delete to sendDelete",
    ("module/data/repositories/tenant_repository.cpp", "deleteStore"):
        "sent through `write`, which hands it to sendDelete",
    ("module/data/repositories/tenant_repository.cpp", "deletePaymentMethod"):
        "sent through `write`, which hands it to sendDelete",
    ("module/data/repositories/modules/rfq_repository.cpp", "send"):
        "hands a delete to sendDelete",
    ("module/data/services/offline_writes.cpp", "sendOfflineWrite"):
        "hands a delete to sendDelete",
    ("module/data/services/sync_replay.cpp", "sendAs"):
        "hands a delete to sendDelete",
}


# (file, function): why the function sends its delete through `sendDelete` without reading the record again.
UNREAD = {
    ("module/data/services/offline_writes.cpp", "sendOfflineWrite"):
        "a queued write's replay: one whose answer was lost stays queued and goes again under its key",
    ("module/data/services/sync_replay.cpp", "sendAs"):
        "a queued write's replay: one whose answer was lost stays queued and goes again under its key",
    ("module/data/repositories/rbac_repository.cpp", "removeUserFromBusiness"):
        "takes a user out of the business: the user stays readable, so reading it again tells nothing",
}

UNREAD_SITE = re.compile(r"\b(sendDelete|deletedThoughAnswerLost)\s*\(")

# Where `sendDelete` and the reading of a lost answer live.
UNREAD_HOME = {
    "module/data/services/shared_decisions.cpp",
    "module/data/services/shared_decisions.hpp",
}


def find_sites(text):
    """(offset, text) of every DELETE sent in `text` (blanked)."""
    return [(match.start(), match.group(0)) for match in SITE.finditer(text)]


def find_unread_sites(text):
    """(offset, name) of every call of `sendDelete` or of the reading's own step in `text` (blanked)."""
    return [(match.start(), match.group(1)) for match in UNREAD_SITE.finditer(text)]


def check(root, paths=None):
    faults = faults_outside(root, paths, SOURCE_DIRS, HOME, ALLOWED, find_sites,
                            "a DELETE sent without the reading of a 404 as deleted (send it through sendDelete, or "
                            "allow the function with its reason)")
    faults += faults_outside(root, paths, SOURCE_DIRS, UNREAD_HOME, UNREAD, find_unread_sites,
                             "{} past the reading of a lost answer (send the delete through sendDeleteReadBack, or "
                             "allow the function in UNREAD with its reason)")
    return sorted(faults, key=lambda fault: (fault.split(":")[0], int(fault.split(":")[1])))


def main(argv):
    return run(argv, check, "DELETE(s) sent past sendDelete")


if __name__ == "__main__":
    sys.exit(main(sys.argv))

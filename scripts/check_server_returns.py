#!/usr/bin/env python3
"""Finds a page or a provider that listens for the server's return by hand instead of through the one piece.

An open page or a provider whose read failed while the server was out of reach reads again once it is
reached. Written by hand, each copy keeps its own last state, and copies drifted: two lists that started
with no known state never read again when they had been opened offline. The one piece for a page is
`ServerReturnReload` (module/screens/shared/widgets/server_return_reload.hpp), for a provider
`refreshOnServerReturn` (module/providers/refresh_on_changes.hpp). Listening to the connection's changes
(`onConnectionChange().listen`) is allowed only

- where the connectivity service and the two pieces live (HOME below);
- in a function of ALLOWED below, with the reason it is not a read made again.

    python3 scripts/check_server_returns.py [ROOT] [PATH...]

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

SITE = re.compile(r"\bonConnectionChange\s*\(\s*\)\s*\.\s*listen\s*\(")

# Where the service and the two pieces live.
HOME = {
    "module/data/services/connectivity_service.cpp",
    "module/data/services/connectivity_service.hpp",
    "module/screens/shared/widgets/server_return_reload.cpp",
    "module/providers/refresh_on_changes.cpp",
}

# (file, function): why the function listens to the connection's changes itself.
ALLOWED = {
    ("module/data/services/sync_service.cpp", "startSync"):
        "the push pass itself starts when the server is reached again",
    ("module/data/services/realtime_service.cpp", "start"):
        "the event stream connects again, and closes when the server is out of reach",
    ("module/screens/pos/terminal/terminal_screen.cpp", "initState"):
        "the till prepares its fiscal signing for either state, reading nothing again",
}


def find_sites(text):
    """(offset, text) of every listening to the connection's changes in `text` (blanked)."""
    return [(match.start(), match.group(0)) for match in SITE.finditer(text)]


def check(root, paths=None):
    return faults_outside(root, paths, SOURCE_DIRS, HOME, ALLOWED, find_sites,
                          "the server's return listened for by hand (use ServerReturnReload on a page or "
                          "refreshOnServerReturn in a provider, or allow the function with its reason)")


def main(argv):
    return run(argv, check, "listening(s) for the server's return past the one piece")


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Fails on a control the keyboard reaches with no name: a ui::Tappable or a ui::Focus.

Tab stops on a tappable and the keyboard user hears its name: its `.label`, else its `.tooltip`, else the
words it shows (its Text, outside any control inside it). A tappable that sets neither `.label` nor
`.tooltip` and whose `.child` shows no Text of its own (an icon, a colour swatch, a tile drawn on a canvas)
is unnamed: give it the name a user would expect. A child built elsewhere (a variable, a helper) whose
words do name it is allowed below with what those words are.

A `Focus` is named by its `.debugLabel` alone. One that keeps a node of its own (no `.node`) and is a Tab
stop (it leaves `.canRequestFocus` and `.skipTraversal` alone) needs one.

Usage: check_tappable_names.py [<source root>] [<path>...]   (default: the checkout this script lives in)
Prints one line per fault and exits 1 when there is any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_co_await_temporaries as base  # noqa: E402
import check_support  # noqa: E402

SOURCE_DIRS = ("engine", "module")
SUFFIXES = (".hpp", ".cpp")
SITE = re.compile(r"(?<![\w.])(?:ui::)?(Tappable|Focus)\s*\{")
DEFINITION = re.compile(r"\bstruct\s+$")
WORDS = re.compile(r"\bText\s*\{")

# (file, a piece of the site's first line, the words that name it).
ALLOWED = [
    ("module/screens/sales_operations/sales_operations_screen.cpp", 'Key("open-" + keyBase)',
     "the quotation card's number, customer and total lines"),
    ("module/screens/sales_operations/sales_operation_pickers.cpp", "Tappable{.key = std::move(key), .onTap = std::move(onTap), .enabled",
     "the tile's title and subtitle"),
    ("module/screens/platform/platform_notifications_screen.cpp", "return Tappable{.key = key,",
     "the notification's title and line"),
    ("module/screens/platform/platform_kit.cpp", "return Tappable{.onTap = std::move(onTap), .hoverColor",
     "the compact row card's cells and their column names"),
    ("module/screens/platform/platform_kit.cpp", "Tappable{.onTap = cell.onTap, .child = cell.content}",
     "the cell's own text"),
    ("module/screens/verticals/construction/project_tabs.cpp", 'Key("project-bill-item-" + id)',
     "the bill line's code, description and amounts"),
    ("module/screens/verticals/agribusiness/agribusiness_configuration.cpp", 'Key("agri-list-" + list.key)',
     "the list's title and its options (configTexts)"),
    ("module/screens/verticals/agribusiness/farm_profit_loss_screen.cpp", 'Key("pnl-farm-" + name)',
     "the farm's name, profit and detail (pnlRow)"),
    ("module/screens/verticals/pharmacy/screens/claims_screen.cpp", '"claims-unpaid"',
     "the chip it holds, which takes no focus, says \"Unpaid only\""),
    ("module/screens/system/access_control_screen.cpp", '"access-module-" + module',
     "the module's name and its permission count (accessListRow)"),
    ("module/screens/portals/supplier_rfqs.cpp", "return ui::Tappable{.key = std::move(key),",
     "the request card's lines given as its child"),
]


def _top_level_fields(code, open_brace, close_brace):
    """The designators (`.name =`) of the initializer between the braces, each with its value's span."""
    fields = []
    depth = 0
    i = open_brace + 1
    while i < close_brace:
        c = code[i]
        if c in "{([":
            depth += 1
        elif c in "})]":
            depth -= 1
        elif c == "." and depth == 0:
            m = re.match(r"\.(\w+)\s*=(?!=)", code[i:close_brace])
            if m:
                fields.append([m.group(1), i + m.end(), close_brace])
                if len(fields) > 1:
                    fields[-2][2] = i
        i += 1
    return {name: (start, end) for name, start, end in fields}


def find_sites(text):
    """(line, "Tappable") for every tappable that sets neither .label nor .tooltip and whose .child shows
    no Text written there; (line, "Focus") for every Tab stop of its own node with no .debugLabel."""
    code = base.blank(text)
    for match in SITE.finditer(code):
        if DEFINITION.search(code[max(0, match.start() - 16):match.start()]):
            continue
        open_brace = match.end() - 1
        close_brace = check_support.matching(code, open_brace)
        fields = _top_level_fields(code, open_brace, close_brace)
        line = code.count("\n", 0, match.start()) + 1
        if match.group(1) == "Focus":
            if not fields.keys() & {"debugLabel", "node", "canRequestFocus", "skipTraversal"}:
                yield line, "Focus"
            continue
        if "label" in fields or "tooltip" in fields:
            continue
        child = fields.get("child")
        if child and WORDS.search(code, child[0], child[1]):
            continue
        yield line, "Tappable"


def _message(what):
    if what == "Focus":
        return ("a Focus that is a Tab stop has no .debugLabel, so the keyboard reaches it unnamed: give it the "
                "name a user would expect (the title it shows)")
    return ("a Tappable with neither .label nor .tooltip shows no words of its own, so the keyboard reaches "
            "it unnamed: give it the name a user would expect (.label, or the .tooltip it shows), or allow "
            "the site in scripts/check_tappable_names.py with the words that name it")


def check(root, paths=None, allowed=None):
    """`file:line: message` for every unnamed site the allow-list does not name, then every entry that
    names no site any more or gives no reason."""
    allowed = ALLOWED if allowed is None else allowed
    root = str(root)
    paths = paths or list(base.source_files(root, SOURCE_DIRS, SUFFIXES))
    findings = check_support.allow_listed_findings(root, paths, allowed, find_sites, _message, "unnamed control")
    return [f"{file}:{line}: {message}" for file, line, message in findings]


if __name__ == "__main__":
    sys.exit(check_support.run(sys.argv, check, "controls the keyboard reaches with no name"))

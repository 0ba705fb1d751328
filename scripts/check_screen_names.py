#!/usr/bin/env python3
"""Fails when the route table would show a placeholder page for a screen that is built.

The route table (module/app/routes and each area's module/screens/<area>/routes*.cpp) names a built screen by its class (`screen<UnitsScreen>(M::productEditing)`) and a screen
not built yet by the class name it will have (`screen(M::customers, "CustomerListScreen")`), which shows its
module's placeholder page. Two faults compile but send the user to a placeholder:
- a text name that is, or nearly is, the name of a built screen (the screen was built, or the name is a typo
  of it): it should name the class;
- a class named for another module than the one it registers for (module/screens/..., `ScreenRegistration`),
  or with no registration at all.
A routed page that saves and then leaves (a form) holds Escape and the back action while its save is on its
way (`heldWhileSaving`): one that does not is left mid-save, and what its save does after the answer, and
what it says, is lost.

Usage: check_screen_names.py [<source root>]   (default: the checkout this script lives in)
Prints one line per fault and exits 1 when there is any.
"""

import pathlib
import re
import sys

REGISTRATION = re.compile(r"ScreenRegistration<(\w+)>\s+\w+\s*\{\s*ScreenModule::(\w+)")
SCREEN_CLASS = re.compile(r"^\s*(?:class|struct)\s+(\w+Screen)\b(?!\s*;)", re.MULTILINE)
TYPED_USE = re.compile(r"\bscreen<(\w\w+)>\(\s*(?:M|ScreenModule)::(\w+)")
# Other places a route names a screen class without its module. (A one-letter name is a template's own
# parameter.)
CLASS_USE = re.compile(r"\b(?:screenName|authRoute)<(\w\w+)>\(")
# A text that reads like a class name: one word of letters and digits with a capital in it.
TEXT_NAME = re.compile(r'"((?=[a-z0-9]*[A-Z])[A-Za-z][A-Za-z0-9]*)"')
SOURCE_SUFFIXES = {".hpp", ".cpp"}
# A page's save under way, the page leaving after it, and the hold.
SAVING = re.compile(r"\b(?:saving_|submitting_)\s*=\s*true|\.saving\s*=\s*true|\bkeyedSaveBegun\(")
LEAVING = re.compile(r"\bclosePage(?:Or|With)?\(|->pop\(true\)|->replace\(")
HELD = re.compile(r"\bheldWhileSaving\(")
# Routed pages that save and leave but are not held, with why.
LEFT_WHILE_SAVING = {
    "PackagingFormScreen": "may be left while its run is saved: the history it goes back to shows the run",
    "StockTakeReportScreen": "its saves are those of a line's dialog, which holds itself",
}
# A line comment (after a space or at the start of a line, so "https://" in a text stays).
COMMENT = re.compile(r"(^|\s)//.*$", re.MULTILINE)


def sources(folder):
    if not folder.is_dir():
        return []
    return sorted(p for p in folder.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file())


# Separate pages whose names are one letter apart: neither is a typo of the other.
DISTINCT_SCREENS = {frozenset({"eventscreen", "eventsscreen"}), frozenset({"servicescreen", "servicesscreen"}),
                    frozenset({"projectscreen", "projectsscreen"})}


def near(a, b):
    """Whether two names are nearly the same: in any case, with or without a trailing "Screen", and with one
    letter added, dropped, changed, or two letters swapped (but not two known separate pages)."""
    a, b = a.lower(), b.lower()
    if a != b and frozenset({a, b}) in DISTINCT_SCREENS:
        return False
    bare = lambda name: name[: -len("screen")] if name.endswith("screen") and name != "screen" else name
    return close(a, b) or close(bare(a), bare(b))


def close(a, b):
    """Whether two texts are equal or one edit apart."""
    if a == b:
        return True
    if abs(len(a) - len(b)) > 1:
        return False
    if len(a) == len(b):
        diff = [i for i in range(len(a)) if a[i] != b[i]]
        return len(diff) == 1 or (len(diff) == 2 and diff[1] == diff[0] + 1 and a[diff[0]] == b[diff[1]]
                                  and a[diff[1]] == b[diff[0]])
    shorter, longer = (a, b) if len(a) < len(b) else (b, a)
    return any(longer[:i] + longer[i + 1:] == shorter for i in range(len(longer)))


def code_of(path):
    """The file's text with its line comments blanked (line numbers kept)."""
    return COMMENT.sub(lambda m: m.group(1), path.read_text(encoding="utf-8", errors="replace"))


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def check(root):
    screens_dir = root / "module" / "screens"
    routes_dir = root / "module" / "app" / "routes"
    registered = {}  # class -> module
    built = set()
    for path in sources(screens_dir):
        text = code_of(path)
        for match in REGISTRATION.finditer(text):
            registered[match.group(1)] = match.group(2)
        built.update(SCREEN_CLASS.findall(text))
    built.update(registered)

    faults = []
    routed = set()
    area_routes = sorted(p for p in screens_dir.glob("*/routes*.cpp") if p.is_file()) if screens_dir.is_dir() else []
    for path in sources(routes_dir) + area_routes:
        text = code_of(path)
        where = path.relative_to(root)
        routed.update(match.group(1) for match in TYPED_USE.finditer(text))
        routed.update(match.group(1) for match in CLASS_USE.finditer(text))
        for match in TYPED_USE.finditer(text):
            screen, module = match.groups()
            if screen not in registered:
                faults.append(f"{where}:{line_of(text, match.start())}: {screen} has no screen registration")
            elif registered[screen] != module:
                faults.append(f"{where}:{line_of(text, match.start())}: {screen} is routed for module {module} "
                              f"but registers for {registered[screen]}")
        for match in CLASS_USE.finditer(text):
            if match.group(1) not in registered:
                faults.append(f"{where}:{line_of(text, match.start())}: {match.group(1)} has no screen registration")
        for match in TEXT_NAME.finditer(text):
            name = match.group(1)
            near_to = sorted(screen for screen in built if near(name, screen))
            if near_to:
                faults.append(f"{where}:{line_of(text, match.start())}: \"{name}\" goes to a placeholder page "
                              f"while {', '.join(near_to)} is built: name the class")
    # The forms are looked for among the pages of every route table, the industries' too.
    for path in sorted(screens_dir.rglob("routes*.cpp")) if screens_dir.is_dir() else []:
        text = code_of(path)
        routed.update(match.group(1) for match in TYPED_USE.finditer(text))
        routed.update(match.group(1) for match in CLASS_USE.finditer(text))
    faults += unheld_forms(root, screens_dir, routed)
    return faults


def unheld_forms(root, screens_dir, routed):
    """The routed pages whose file sets a save under way and leaves the page, without `heldWhileSaving`."""
    faults = []
    for path in sources(screens_dir):
        if path.suffix != ".cpp":
            continue
        text = code_of(path)
        for screen in sorted(routed - set(LEFT_WHILE_SAVING)):
            found = re.search(r"\b" + screen + r"::build\(", text)
            if not found or not SAVING.search(text) or not LEAVING.search(text) or HELD.search(text):
                continue
            faults.append(f"{path.relative_to(root)}:{line_of(text, found.start())}: {screen} saves and then leaves "
                          f"its page, but Escape or the back action leaves it mid-save: hold it with heldWhileSaving")
    return faults


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    faults = check(root.resolve())
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

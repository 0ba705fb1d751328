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
what it says, is lost. So does a sheet or dialog that saves (a view that sets a save under way and closes
its pop-up, or shows a sheet's title bar): it holds its pop-up while saving (`heldWhileSaving`, or
`saveWhileOpen`, `PopupHold`, `escapeCancels`), and a close button of its own that closes the pop-up from
code is off while it saves.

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
    "StockTakeReportScreen": "its saves are those of a line's dialog, which holds itself",
}
# A sheet's or dialog's save under way, what makes a view one (it closes its pop-up, or shows a sheet's title
# bar), and what holds its pop-up meanwhile.
SHEET_SAVING = re.compile(r"\b(?:saving|submitting|sending|creating|adding|recording|deleting|reversing|zeroing|completing|"
                          r"uploading|writing|busy)_\s*=\s*true|\.saving\s*=\s*true|\bkeyedSaveBegun\(")
IN_A_POPUP = re.compile(r"\bclosePopup\((?:this->)?context\(\)|\b(?:popup|sheet)\.close\(|\bSheetTitleBar\{|\bModuleModalScaffold\{")
POPUP_HELD = re.compile(r"\bheldWhileSaving\(|\bsaveWhileOpen\(|\bsaveAndClose\(|\bholdPopup\(|\bPopupHold\b|\bescapeCancels\(")
CLOSE_BUTTON = re.compile(r"\bIconButton\{")
# Views that save in a pop-up but are not held, with why.
SHEETS_LEFT_WHILE_SAVING = {}
VIEW_CLASS = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?:([^{;]*)\{", re.MULTILINE)
# A function defined at the start of a line (a helper a view's save goes through).
# (A class's member defined outside it is part of the class, not a helper.)
HELPER = re.compile(r"^[A-Za-z_][\w:<>,\s*&]*?(?<![:\w])(\w+)\([^;{]*\)[^;{()]*\{", re.MULTILINE)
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
    faults += unheld_sheets(root, screens_dir)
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


def braced(text, start):
    """The text from the brace at `start` to the one that closes it."""
    depth = 0
    for at in range(start, len(text)):
        if text[at] == "{":
            depth += 1
        elif text[at] == "}":
            depth -= 1
            if depth == 0:
                return text[start:at + 1]
    return text[start:]


def view_parts(screens_dir):
    """Each view class of the screens: its name -> [(file, offset, code)], its body where it is declared and
    each member defined outside it."""
    texts = {path: code_of(path) for path in sources(screens_dir)}
    parts, bases = {}, {}
    for path, text in texts.items():
        for match in VIEW_CLASS.finditer(text):
            parts.setdefault(match.group(1), []).append((path, match.start(), braced(text, match.end() - 1)))
            bases.setdefault(match.group(1), set()).update(re.findall(r"\b(\w+)\s*(?:<|,|$)", match.group(2)))
    for path, text in texts.items():
        if path.suffix != ".cpp":
            continue
        for match in re.finditer(r"\b(\w+)::~?\w+\([^;{]*\)[^;{()]*\{", text):
            if match.group(1) in parts:
                parts[match.group(1)].append((path, match.start(), braced(text, match.end() - 1)))
    return parts, bases, texts


def holding_helpers(texts):
    """The names of the functions whose body holds the pop-up it is given (a save a view hands its context to)."""
    names = set()
    for text in texts.values():
        for match in HELPER.finditer(text):
            if POPUP_HELD.search(braced(text, match.end() - 1)):
                names.add(match.group(1))
    return names


def with_bases(view, parts, bases, seen=None):
    """The parts of a view and of the classes it derives from (among the screens')."""
    seen = seen if seen is not None else set()
    if view in seen or view not in parts:
        return []
    seen.add(view)
    found = list(parts[view])
    for base in sorted(bases.get(view, ())):
        found += with_bases(base, parts, bases, seen)
    return found


def unheld_sheets(root, screens_dir):
    """The views that save in a pop-up without holding it, and their close buttons live while they save."""
    faults = []
    parts, bases, texts = view_parts(screens_dir)
    helpers = holding_helpers(texts)
    helper_call = re.compile(r"\b(?:" + "|".join(sorted(helpers)) + r")\(") if helpers else None
    for view in sorted(parts):
        code = "\n".join(part for _, _, part in with_bases(view, parts, bases))
        if not SHEET_SAVING.search(code) or not IN_A_POPUP.search(code) or view in SHEETS_LEFT_WHILE_SAVING:
            continue
        path, offset, _ = next((p for p in parts[view] if p[0].suffix == ".cpp"), parts[view][0])
        where = f"{path.relative_to(root)}:{line_of(texts[path], offset)}"
        if not POPUP_HELD.search(code) and not (helper_call and helper_call.search(code)):
            faults.append(f"{where}: {view} saves in a sheet or dialog that Escape, a tap beside it or its close button "
                          f"closes mid-save: hold it with heldWhileSaving")
        for part_path, part_offset, part in parts[view]:
            for button in CLOSE_BUTTON.finditer(part):
                body = braced(part, button.end() - 1)
                if '"close"' in body and re.search(r"\bclosePopup\(", body) and ".enabled" not in body:
                    line = line_of(texts[part_path], part_offset + button.start())
                    faults.append(f"{part_path.relative_to(root)}:{line}: {view}'s close button closes it while it saves: "
                                  f"turn it off while saving")
    return faults


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    faults = check(root.resolve())
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

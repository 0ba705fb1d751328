#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers, lowest first: platform (async, state, router, net, sql, docs), then the engine (ui, embedding,
gtk, testing), then the application module's core ← data ← providers ← screens ← app. A file may include
its own layer and any layer below it. Plugins and the host sit beside the module and may not include it.

The build itself refuses an upward include in a source file of the module: each layer compiles with an
include root that holds only its own and the lower layers (module/CMakeLists.txt). What it cannot see is
left here: the module's headers (a header is compiled only where it is included, perhaps only from above)
and the folders outside the module. A path that climbs out of its folder ("../") is found beside the
including file rather than under an include root, so it would pass both: the module and the platform
libraries name every header from their library's root, and an include with a ".." step fails here.

Usage: check_layers.py [<source root>]   (default: the checkout this script lives in)
Prints one line per include against the direction and exits 1 when there is any.
"""

import pathlib
import re
import sys

PLATFORM = ("async", "state", "router", "net", "sql", "docs")
ENGINE = ("ui", "embedding", "gtk", "testing")
MODULE = ("core", "data", "providers", "screens", "app")

# The rank of each include root: a file of rank r may include roots of rank <= r.
RANKS = {name: 0 for name in PLATFORM}
RANKS.update({name: 1 for name in ENGINE})
RANKS.update({name: 2 + index for index, name in enumerate(MODULE)})
# Folders that may use the platform and the engine but nothing of the module.
BESIDE_MODULE = ("plugins", "host")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = {".hpp", ".cpp", ".h", ".cc", ".inc"}


def layer_of(root, path):
    """The rank of the file at `path` and a label for messages, or None for files outside the layers."""
    parts = path.relative_to(root).parts
    if parts[0] == "platform" and len(parts) > 2:
        return RANKS.get(parts[1], 0), f"platform/{parts[1]}"
    if parts[0] == "engine":
        return 1, "engine"
    if parts[0] == "module" and len(parts) > 2 and parts[1] in MODULE:
        return RANKS[parts[1]], f"module/{parts[1]}"
    if parts[0] in BESIDE_MODULE:
        return 1, parts[0]
    return None


def include_rank(target):
    first = target.split("/", 1)[0]
    if "/" not in target:
        return None  # a neighbour in the same folder
    return RANKS.get(first)


# Folders whose includes name every header from a library root, never by a path relative to the file.
ROOTED = ("platform", "module")


def check(root):
    problems = []
    for folder in ("platform", "engine", "module", "plugins", "host"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            # The build's include roots check the direction of a module source's includes.
            direction = not (folder == "module" and path.suffix == ".cpp")
            layer = layer_of(root, path)
            if layer is None:
                continue
            rank, label = layer
            where = path.relative_to(root)
            with path.open(encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    if folder in ROOTED and ".." in target.split("/"):
                        problems.append(f"{where}:{number}: {label} includes \"{target}\" by a relative path; "
                                        "name it from the library's root")
                        continue
                    target_rank = include_rank(target)
                    if direction and target_rank is not None and target_rank > rank:
                        problems.append(f"{where}:{number}: {label} includes \"{target}\" from a layer above it")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = check(root.resolve())
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layer direction "
              "(platform ← engine ← core ← data ← providers ← screens ← app) or by a relative path")
        return 1
    print("layer direction: no include against it")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Names picked from the symbols that objects define, read with nm only for the objects that changed since the
last run: after an edit of one file, one object is read again rather than every object a library links."""
import json
import os
import subprocess


def picked_names(nm, inputs, cache_path, tag, pick):
    """The union of pick(listing) over the inputs (objects and archives), where listing is the text of nm's
    "<value> <kind> <name>" lines of an input's defined symbols. Each input's picks are kept in cache_path
    under its time and size and the tag (which names the pick: a new tag reads every input again)."""
    try:
        with open(cache_path, encoding="utf-8") as cache_file:
            cache = json.load(cache_file)
    except (OSError, ValueError):
        cache = {}
    if not isinstance(cache, dict) or cache.get("tag") != tag or not isinstance(cache.get("inputs"), dict):
        cache = {"tag": tag, "inputs": {}}
    known = cache["inputs"]
    keys = {}
    for name in inputs:
        stat = os.stat(name)
        keys[name] = [stat.st_mtime_ns, stat.st_size]
    stale = [name for name in inputs
             if not isinstance(known.get(name), dict) or known[name].get("key") != keys[name]
             or not isinstance(known[name].get("names"), list)]
    if stale:
        listing = subprocess.run([nm, "--defined-only", "--print-file-name", *stale], check=True,
                                 capture_output=True, text=True)
        lines = {name: [] for name in stale}
        for line in listing.stdout.splitlines():
            # "<object>:<value> <kind> <name>", or "<archive>:<member>:<value> <kind> <name>"
            fields = line.rsplit(" ", 2)
            if len(fields) != 3:
                continue
            source, _, value = fields[0].rpartition(":")
            if source not in lines:
                source = source.rpartition(":")[0]
            if source in lines:
                lines[source].append(f"{value} {fields[1]} {fields[2]}")
        for name in stale:
            known[name] = {"key": keys[name], "names": sorted(pick("\n".join(lines[name])))}
    cache["inputs"] = {name: known[name] for name in inputs}
    directory = os.path.dirname(cache_path)
    if directory:
        os.makedirs(directory, exist_ok=True)
    with open(cache_path + ".new", "w", encoding="utf-8") as cache_file:
        json.dump(cache, cache_file)
    os.replace(cache_path + ".new", cache_path)
    return set().union(*(known[name]["names"] for name in inputs))

#!/usr/bin/env python3
"""Cases of scripts/object_symbols.py: the names picked from objects and archives, and when nm reads an input
again."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from object_symbols import picked_names  # noqa: E402

CC = shutil.which("cc") or shutil.which("gcc")


def data_names(listing):
    return {line.split()[2] for line in listing.splitlines() if line.split()[1] in "DB"}


@unittest.skipUnless(CC and shutil.which("nm") and shutil.which("ar"), "needs a C compiler, nm and ar")
class PickedNames(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="object symbols ")  # a space in the path, as in a user's folder
        self.addCleanup(shutil.rmtree, self.dir)
        self.cache = os.path.join(self.dir, "cache", "names.json")

    def compile(self, name, text):
        source = os.path.join(self.dir, name + ".c")
        with open(source, "w", encoding="utf-8") as out:
            out.write(text)
        target = os.path.join(self.dir, name + ".o")
        subprocess.run([CC, "-c", source, "-o", target], check=True)
        return target

    def pick(self, inputs, tag="data 1"):
        self.reads = []

        def counted(listing):
            self.reads.append(listing)
            return data_names(listing)
        return picked_names("nm", inputs, self.cache, tag, counted)

    def test_objects_and_an_archive_member_are_read_once_until_one_changes(self):
        first = self.compile("first", "int first_count = 1; int first_code(void) { return 2; }\n")
        member = self.compile("member", "long member_total = 3; static int hidden = 4; int use(void) { return hidden; }\n")
        archive = os.path.join(self.dir, "lib stuff.a")
        subprocess.run(["ar", "rcs", archive, member], check=True)
        # Functions and file-local data are not picked; the archive's member's data is, under the archive.
        self.assertEqual(self.pick([first, archive]), {"first_count", "member_total"})
        self.assertEqual(len(self.reads), 2)
        self.assertEqual(self.pick([first, archive]), {"first_count", "member_total"})
        self.assertEqual(self.reads, [], "nothing changed: nm reads nothing")
        self.compile("first", "int first_count = 1; char first_buffer[64];\n")
        self.assertEqual(self.pick([first, archive]), {"first_count", "first_buffer", "member_total"})
        self.assertEqual(len(self.reads), 1, "only the changed object is read again")
        # An input left out of the link is left out of the names (and of the cache).
        self.assertEqual(self.pick([archive]), {"member_total"})
        with open(self.cache, encoding="utf-8") as kept:
            self.assertEqual(list(json.load(kept)["inputs"]), [archive])

    def test_a_new_tag_or_a_broken_cache_reads_every_input_again(self):
        first = self.compile("first", "int first_count = 1;\n")
        self.pick([first])
        self.assertEqual(self.pick([first], tag="data 2"), {"first_count"})
        self.assertEqual(len(self.reads), 1)
        for broken in ("{not json", "[]", '{"tag": "data 2", "inputs": {"%s": {"key": 1}}}' % first):
            with open(self.cache, "w", encoding="utf-8") as out:
                out.write(broken)
            self.assertEqual(self.pick([first], tag="data 2"), {"first_count"}, broken)
            self.assertEqual(len(self.reads), 1, broken)


if __name__ == "__main__":
    unittest.main()

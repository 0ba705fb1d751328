#!/usr/bin/env python3
"""Cases of the tap-only check, on a small tree: which taps under module/screens the keyboard cannot reach."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_tap_only as check  # noqa: E402
from check_support import faults_in_tree  # noqa: E402


class TapOnly(unittest.TestCase):
    def faults(self, files):
        return faults_in_tree(check.check, files, lambda fault: fault.split(": ", 1)[0])

    def test_a_tap_without_a_reason_fails(self):
        cases = {
            "on one line": 'Node n = GestureDetector{.key = "row", .onTap = open, .child = row};\n',
            "spread over lines": 'return ui::GestureDetector{\n    .key = "card",\n    .onTap = [this] { go(); },\n    .child = c};\n',
            "after a nested child": 'return GestureDetector{.child = Box{.child = Text{.text = "a"}},\n    .onTap = open};\n',
            "a marker two lines above": '// tap-only: too far up\n\nNode n = GestureDetector{.onTap = open};\n',
            "an empty marker": 'Node n = GestureDetector{.onTap = open};  // tap-only:\n',
        }
        for name, code in cases.items():
            with self.subTest(name):
                line = code[: code.index("GestureDetector")].count("\n") + 1
                self.assertEqual(self.faults({"module/screens/pos/a.cpp": code}), [f"module/screens/pos/a.cpp:{line}"])

    def test_what_is_left_alone(self):
        cases = {
            "a reason on the line": 'Node n = GestureDetector{.onTap = close};  // tap-only: the backdrop closes the sheet\n',
            "a reason on the line above": '// tap-only: the scrim swallows taps\nNode n = GestureDetector{.onTap = [] {}};\n',
            "a keyboard control": 'Node n = Tappable{.key = "row", .onTap = open, .label = "Row"};\n',
            "no tap": 'Node n = GestureDetector{.onLongPress = hold, .tooltip = "Hold"};\n',
            "a tap of a nested control": 'Node n = GestureDetector{.tooltip = "x", .child = Tappable{.onTap = open}};\n',
            "another field": 'Node n = GestureDetector{.onTapDown = down};\n',
            "in a comment or a text": '// GestureDetector{.onTap = open}\nText{.text = "GestureDetector{.onTap = x}"};\n',
        }
        for name, code in cases.items():
            with self.subTest(name):
                self.assertEqual(self.faults({"module/screens/pos/a.cpp": code}), [])

    def test_only_the_screens_are_read(self):
        code = 'Node n = GestureDetector{.onTap = open};\n'
        self.assertEqual(self.faults({"engine/ui/focus.cpp": code, "module/providers/a.hpp": code,
                                      "module/screens/shared/b.hpp": code}), ["module/screens/shared/b.hpp:1"])


if __name__ == "__main__":
    unittest.main()

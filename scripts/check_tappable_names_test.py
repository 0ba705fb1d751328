#!/usr/bin/env python3
"""Cases of the control-name check, on a small tree: which tappables and focus nodes go unnamed."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_tappable_names as check  # noqa: E402
from check_support import faults_in_tree  # noqa: E402

FILE = "module/screens/pos/a.cpp"


def first_line(code):
    """The line of the control a case builds."""
    return code[: code.index("Tappable" if "Tappable" in code else "Focus")].count("\n") + 1


class TappableNames(unittest.TestCase):
    def faults(self, files, allowed=()):
        return faults_in_tree(lambda root: check.check(root, allowed=list(allowed)), files,
                              lambda fault: fault.split(": ", 1)[0])

    def each(self, cases, expected):
        """Each case's code alone in a screen file gives the faults `expected(code)` names."""
        for name, code in cases.items():
            with self.subTest(name):
                self.assertEqual(self.faults({FILE: code}), expected(code))

    def test_an_unnamed_control_fails(self):
        cases = {
            "an icon only": 'Node n = Tappable{.onTap = open, .child = Icon{.name = "palette"}};\n',
            "a swatch, spread over lines": 'return ui::Tappable{\n    .key = "swatch-red",\n    .onTap = pick,\n'
                                           '    .child = Box{.width = 24, .color = red}};\n',
            "words only in a nested control's name": 'Node n = Tappable{.onTap = open,\n    .child = IconButton{'
                                                     '.icon = "edit", .tooltip = "Edit"}};\n',
            "a Text outside the child": 'Node n = Tappable{.onTap = open, .child = Icon{.name = "x"}};\n'
                                        'Node t = Text{.text = "Open"};\n',
            "a child built elsewhere": 'Node n = Tappable{.onTap = open, .child = std::move(face)};\n',
            "a Tab stop of its own node": 'Node n = Focus{.autofocus = true, .onKey = keys, .child = card};\n',
        }
        self.each(cases, lambda code: [f"{FILE}:{first_line(code)}"])

    def test_named_controls_are_left_alone(self):
        cases = {
            "a label": 'Node n = Tappable{.onTap = open, .label = name, .child = Icon{.name = "x"}};\n',
            "a tooltip": 'Node n = ui::Tappable{.onTap = open, .tooltip = "Colour", .child = Icon{.name = "x"}};\n',
            "the words it shows": 'Node n = Tappable{.onTap = open,\n    .child = Row{.children = {Icon{.name = "x"},'
                                  ' Text{.text = title}}}};\n',
            "a named focus node": 'Node n = Focus{.onKey = keys, .debugLabel = "Image", .child = c};\n',
            "a node the view names": 'Node n = Focus{.node = &node_, .onKey = keys, .child = c};\n',
            "a focus node that is no Tab stop": 'Node n = Focus{.canRequestFocus = false, .onKey = keys, .child = c};\n'
                                                'Node m = Focus{.skipTraversal = true, .child = c};\n',
            "the type itself": 'struct Tappable {\n  Key key = {};\n};\nstruct Focus {\n  Node child = {};\n};\n',
            "in a comment or a text": '// Tappable{.onTap = open}\nText{.text = "Focus{.onKey = k}"};\n',
        }
        self.each(cases, lambda code: [])

    def test_the_allow_list(self):
        code = 'return Tappable{.key = "card-" + id, .onTap = open, .child = std::move(face)};\n'
        allowed = [(FILE, '"card-" + id', "the card's title and total")]
        self.assertEqual(self.faults({FILE: code}, allowed), [])
        # An entry whose site is gone, or that gives no reason, fails.
        self.assertEqual(self.faults({FILE: "Node n = Text{};\n"}, allowed), [f"{FILE}:0"])
        self.assertEqual(self.faults({FILE: code}, [(FILE, '"card-" + id', " ")]), [f"{FILE}:0"])

    def test_the_engine_and_the_module_are_read(self):
        code = 'Node n = Tappable{.onTap = open, .child = Icon{.name = "x"}};\n'
        self.assertEqual(self.faults({"engine/ui/a.cpp": code, "module/core/b.hpp": code, "tests/c.cpp": code,
                                      "scripts/d.cpp": code}), ["engine/ui/a.cpp:1", "module/core/b.hpp:1"])


if __name__ == "__main__":
    unittest.main()

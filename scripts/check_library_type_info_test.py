#!/usr/bin/env python3
"""Cases of the check for calls the module's build without the library's type information answers differently."""

import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_library_type_info as check  # noqa: E402


class LibraryTypeInfo(unittest.TestCase):
    def faults(self, text, name="module/screens/a.cpp"):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
            return check.check(root)

    def test_calls_that_change_are_found(self):
        for text in ("if (callback.target_type() == typeid(int)) {}",
                     "auto* f = callback.target<void (*)()>();",
                     "auto* f = holder->target <Fn>();",
                     "auto* d = std::get_deleter<Deleter>(pointer);",
                     "std::osyncstream out(std::cout);"):
            with self.subTest(text=text):
                self.assertEqual(len(self.faults(text + "\n")), 1)

    def test_texts_comments_and_other_names_are_not_calls(self):
        for text in ('const auto found = values.find("target_type");',
                     "// target_type() is never called",
                     "int target = 3; auto t = target < 4;",
                     "auto row = adviceCell(row, \"target_type\");"):
            with self.subTest(text=text):
                self.assertEqual(self.faults(text + "\n"), [])

    def test_the_switch_itself_is_not_checked(self):
        self.assertEqual(self.faults("// get_deleter\nauto x = f.target_type();\n",
                                     "module/callbacks_without_type_info.hpp"), [])


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Cases of the table declaration check, on a small tree: which statements make a table outside tables.def."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_table_declarations as check  # noqa: E402
from check_support import faults_in_tree  # noqa: E402


class TableDeclarations(unittest.TestCase):
    def faults(self, files):
        return faults_in_tree(check.check, files, lambda fault: fault.split(":", 2)[0])

    def test_statements_that_make_a_table(self):
        cases = {
            "module/data/local/notes.cpp": 'c.execute("CREATE TABLE IF NOT EXISTS notes (id INTEGER)");\n',
            "module/data/local/notes.hpp": 'constexpr const char* kNotes = "create  table notes (id INTEGER)";\n',
            "module/screens/search.cpp": 'c.execute("CREATE VIRTUAL TABLE words USING fts5(text)");\n',
            "platform/docs/cache.cpp": '"CREATE TABLE\\n"\n',
        }
        for name, text in cases.items():
            with self.subTest(name):
                self.assertEqual(self.faults({name: text}), [name])

    def test_what_is_left_alone(self):
        files = {
            # The SQL layer writes the statement of a declared table.
            "platform/sql/table.cpp": 'fmt::format("CREATE TABLE IF NOT EXISTS \\"{}\\" (", name);\n',
            # The declarations and their generator are no C++ sources.
            "module/data/database/tables.def": "# column order (CREATE TABLE, SELECT, ...)\n",
            "module/data/database/generate_tables.py": '"""CREATE TABLE"""\n',
            "module/data/database/app_database.cpp":
                'c.execute("CREATE INDEX IF NOT EXISTS idx ON orders (status)");\n'
                'c.execute("ALTER TABLE orders ADD COLUMN note TEXT NULL");\n'
                'c.execute("CREATE TEMP TABLE picked (id INTEGER)");\n',
            # Outside the module and the platform.
            "tests/database/old.cpp": 'c.executeScript("CREATE TABLE orders (id INTEGER PRIMARY KEY)");\n',
            "module/data/local/recreate_tables.cpp": "void recreateTables();  // names, not statements\n",
        }
        self.assertEqual(self.faults(files), [])


if __name__ == "__main__":
    unittest.main()

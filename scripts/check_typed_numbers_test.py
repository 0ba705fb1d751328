#!/usr/bin/env python3
"""Cases of the typed numbers check: the calls it must find, what it leaves alone, and its allow-list."""

import os
import sys
import io
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_typed_numbers as check  # noqa: E402


def names(source):
    return [name for _, name in check.find_calls(source)]


class FindsRawReadings(unittest.TestCase):
    def test_calls_that_are_found(self):
        cases = {
            "strtod": ("const double v = std::strtod(text.c_str(), &end);", ["strtod"]),
            "stod without std": ("using namespace std;\ndouble v = stod(text);", ["stod"]),
            "from_chars": ("std::from_chars(t.data(), t.data() + t.size(), value);", ["from_chars"]),
            "stoll of a choice": ("id_ = std::stoll(*value);", ["stoll"]),
            "two on a line": ("f(std::stoi(a), std::atoi(b));", ["stoi", "atoi"]),
            "sscanf": ('sscanf(text, "%lf", &v);', ["sscanf"]),
            "glib": ("const double v = g_ascii_strtod(text, nullptr);", ["g_ascii_strtod"]),
            "the plain reader of core/utils": ("const auto parsed = plainNumberOf(draft.growth);", ["plainNumberOf"]),
        }
        for name, (source, found) in cases.items():
            with self.subTest(name):
                self.assertEqual(names(source), found)

    def test_json_readers_given_a_text_are_found(self):
        cases = {
            "number of a text": ("const auto v = json_value::number(json(trimmed));", ["json_value::number(json(...))"]),
            "integer, spelt out": ("body[\"due_days\"] = json_value::integer(nlohmann::json(days.text())).value_or(30);",
                                   ["json_value::integer(json(...))"]),
            "whole integer, braced": ("auto n = json_value::wholeInteger(json{text});", ["json_value::wholeInteger(json(...))"]),
            "ordered": ("auto n = json_value::number(nlohmann::ordered_json(text));", ["json_value::number(ordered_json(...))"]),
            "spread over lines": ("auto n = json_value::number(\n    json(text));", ["json_value::number(json(...))"]),
        }
        for name, (source, found) in cases.items():
            with self.subTest(name):
                self.assertEqual(names(source), found)
        self.assertEqual(list(check.find_calls("int a;\nauto v = json_value::number(json(t));\n")),
                         [(2, "json_value::number(json(...))")])

    def test_json_readers_of_a_value_are_left_alone(self):
        cases = {
            "a record's value": "const auto v = json_value::number(record.at(\"price\"));",
            "a found member": "json_value::integer(*found);",
            "a text reader": "json_value::text(json(value));",
            "another namespace's reader": "other::json_value::number(json(text));",
            "a member of that name": "reader.json_value::number(json(text));",
            "a comment": "// json_value::number(json(text)) takes only a \".\" point",
        }
        for name, source in cases.items():
            with self.subTest(name):
                self.assertEqual(names(source), [])

    def test_a_grouping_dropped_by_hand_is_found(self):
        cases = {
            "found": ("for (auto at = text.find(convention.grouping); at != npos;) text.erase(at, convention.grouping.size());",
                      ["find(...grouping...)", "erase(...grouping...)"]),
            "through a pointer": ("text.replace(text.find(c->grouping), 1, \"\");", ["find(...grouping...)"]),
            "a comparison": ("if (typed == convention.grouping) return;", []),
            "a copy": ("const std::string_view grouping = convention.grouping;", []),
            "a call of another kind": ("if (isBlankSeparator(convention.grouping)) return;", []),
        }
        for name, (source, found) in cases.items():
            with self.subTest(name):
                self.assertEqual(names(source), found)

    def test_the_line_is_reported(self):
        self.assertEqual(list(check.find_calls("int a;\n\nint b = std::stoi(t);\n")), [(3, "stoi")])

    def test_shapes_that_are_left_alone(self):
        cases = {
            "readers of the tree": "const auto v = readTypedNumber(text);\nparseWholeNumber(t);",
            "comment": "// std::strtod(text) would take any locale's point",
            "string": 'log("std::stod(text) failed");',
            "a member of that name": "parser.stod(text);\nreader->from_chars(a, b);",
            "another namespace's function": "fast::from_chars(a, b, v);",
            "a name only": "auto f = &std::stoi;",
            "a longer name": "myStrtod(text); stoll_safe(text);",
        }
        for name, source in cases.items():
            with self.subTest(name):
                self.assertEqual(names(source), [])


class AllowList(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        os.makedirs(os.path.join(self.root, "module", "screens"))
        self.path = os.path.join(self.root, "module", "screens", "form.cpp")
        with open(self.path, "w", encoding="utf-8") as handle:
            handle.write("int a = std::stoll(*value);\ndouble b = std::strtod(price.c_str(), nullptr);\n")

    def tearDown(self):
        self.folder.cleanup()

    def findings(self, allowed):
        return check.check(self.root, [self.path], allowed)

    def test_a_call_the_list_names_passes_and_the_others_are_reported(self):
        found = self.findings([("module/screens/form.cpp", "std::stoll(*value)", "a dropdown's id")])
        self.assertEqual([(path, line) for path, line, _ in found], [("module/screens/form.cpp", 2)])
        self.assertIn("strtod", found[0][2])

    def test_an_entry_of_another_file_does_not_count(self):
        found = self.findings([("module/screens/other.cpp", "std::stoll(*value)", "a dropdown's id")])
        self.assertEqual([line for _, line, _ in found], [1, 2])

    def test_an_entry_without_a_reason_or_without_a_call_is_reported(self):
        found = self.findings([
            ("module/screens/form.cpp", "std::stoll(*value)", " "),
            ("module/screens/form.cpp", "std::strtod(price.c_str(), nullptr)", "read as the file's rule says"),
            ("module/screens/form.cpp", "std::stoi(gone)", "a page size"),
        ])
        messages = [message for _, line, message in found if line == 0]
        self.assertEqual(len(messages), 2)
        self.assertIn("gives no reason", messages[0])
        self.assertIn("matches no call", messages[1])

    def test_the_tree_list_names_only_files_that_exist_and_gives_every_reason(self):
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        for file, piece, reason in check.ALLOWED:
            with self.subTest(file=file, piece=piece):
                self.assertTrue(os.path.isfile(os.path.join(root, file)))
                self.assertTrue(reason.strip())


class CheckedFolders(unittest.TestCase):
    def test_the_records_readings_are_checked_and_their_fixed_formats_are_not(self):
        with tempfile.TemporaryDirectory() as root:
            files = {
                "module/data/models/farm/farm_form.cpp": 'double f(std::string t) { return std::stod(t); }\n'
                                                         'std::string g(double v) { return fmt::format("{:.3f}", v); }\n',
                "module/screens/farm/farm_screen.cpp": 'std::string h(double v) { return fmt::format("{:.1f} h", v); }\n',
                "module/data/repositories/farm.cpp": 'double r(std::string t) { return std::stod(t); }\n',
            }
            for name, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                with open(os.path.join(root, name), "w", encoding="utf-8") as handle:
                    handle.write(text)
            with mock.patch("sys.stdout", new_callable=io.StringIO) as out, mock.patch("sys.stderr", new_callable=io.StringIO):
                status = check.main(["check", root])
        self.assertEqual(status, 1)
        self.assertEqual(sorted(line.split(": ")[0] for line in out.getvalue().splitlines()),
                         ["module/data/models/farm/farm_form.cpp:1", "module/screens/farm/farm_screen.cpp:1"])


class FindsFixedDecimals(unittest.TestCase):
    def test_fixed_points_in_literals_are_found_and_the_others_left_alone(self):
        cases = {
            "fmt": ('return fmt::format("{:.1f} h", hours);', ["{:.1f}"]),
            "signed fmt": ('fmt::format("{:+.3f}", change);', ["{:+.3f}"]),
            "fmt with the places given": ('fmt::format("{:.{}f}", value, places);', ["{:.{}f}"]),
            "printf": ('std::snprintf(text, sizeof text, "%.1f sold", tenths);', ["%.1f"]),
            "two on a line": ('fmt::format("{:.1f} of {:.2f}", a, b);', ["{:.1f}", "{:.2f}"]),
            "no decimals": ('fmt::format("{:.0f}%", share);\nstd::snprintf(t, 8, "%.0f", v);', []),
            "put in the business's form": ('return inTypedForm(fmt::format("{:.2f}", quantity));', []),
            "a comment": ('// fmt::format("{:.1f}") would write a point', []),
            "outside a literal": ("int f = x % .5f;", []),
            "the two-decimals writer": ("total_.setText(twoDecimalText(line->total()));", ["twoDecimalText("]),
            "the two-decimals writer in the business's form": ("fields[k] = inTypedForm(twoDecimalText(amount));", []),
            "the two-decimals writer named in a comment or a literal": ('// twoDecimalText(x)\nlog("twoDecimalText(");', []),
        }
        for name, (source, found) in cases.items():
            with self.subTest(name):
                self.assertEqual([spec for _, spec in check.find_fixed_decimals(source)], found)

    def test_the_allow_list_names_a_line_and_keeps_true(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "module", "screens"))
            path = os.path.join(root, "module", "screens", "export.cpp")
            with open(path, "w", encoding="utf-8") as handle:
                handle.write('std::string cell(double v) { return fmt::format("{:.2f}", v); }\n'
                             'std::string shown(double h) { return fmt::format("{:.1f} h", h); }\n')
            found = check.check_fixed(root, [path], [
                ("module/screens/export.cpp", 'fmt::format("{:.2f}", v)', "a file's cell"),
                ("module/screens/export.cpp", 'fmt::format("{:.3f}", gone)', "a file's cell"),
            ])
        self.assertEqual([(line, "matches no format" in message) for _, line, message in found], [(2, False), (0, True)])

    def test_the_tree_list_names_only_files_that_exist_and_gives_every_reason(self):
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        for file, piece, reason in check.ALLOWED_FIXED:
            with self.subTest(file=file, piece=piece):
                self.assertTrue(os.path.isfile(os.path.join(root, file)))
                self.assertTrue(reason.strip())


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Cases of scripts/unity_groups.py: which files may share a combined unit, and what the units hold."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import unity_groups  # noqa: E402

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "unity_groups.py")


class Tree:
    """Source files in a temporary folder."""

    def __init__(self, test):
        self.dir = tempfile.TemporaryDirectory()
        test.addCleanup(self.dir.cleanup)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        return path


class LocalNames(unittest.TestCase):
    def test_what_a_file_defines_of_its_own(self):
        text = """
#include "x.hpp"
using namespace ui;
namespace {
using json = nlohmann::json;
using tones::kRed;
const Color kGreen = Color::rgb(0x10B981);
enum Kind { kOne, kTwo = 2 };
enum class Mode { a, b };
struct Row : Base { int x; };
template <typename T = int> T pick(T a) { return a; }
std::string Row::text() const { return "}"; }
TEST(Cart, Totals) { int inner = 1; }
bool operator==(const Row&, const Row&);
}  // namespace
static int counter = 0;
int shared() { return counter; }
namespace named { int notLocal = 1; }
"""
        names, mentioned, defines, directives, _, lookups, defined = unity_groups.local_names(text)
        self.assertEqual(
            {name for name, _ in names},
            {"json", "kRed", "kGreen", "Kind", "kOne", "kTwo", "Mode", "Row", "pick", "Cart_Totals", "operator==",
             "counter"})
        self.assertIn(("json", "using nlohmann::json"), names)
        self.assertIn(("kGreen", None), names)
        self.assertFalse(defines)
        self.assertEqual(directives, {"ui"})
        self.assertIn("shared", mentioned)
        self.assertNotIn("shared", lookups)  # defined here, not looked up
        self.assertEqual(defined, {"shared"})
        self.assertIn("counter", lookups)
        self.assertNotIn("text", mentioned)  # only after "::"

    def test_a_static_function_that_ends_the_file(self):
        self.assertEqual(unity_groups.local_names("static int last() { return 1; }\n")[0], {("last", None)})

    def test_a_macro_and_literal_operators(self):
        self.assertTrue(unity_groups.local_names("#define TWICE(x) ((x) * 2)\nint f();\n")[2])
        self.assertEqual(unity_groups.local_names("using namespace std::chrono_literals;\n")[3], set())


class Grouping(unittest.TestCase):
    def groups_of(self, files, batch=8, headers=None):
        tree = Tree(self)
        for name, text in (headers or {}).items():
            tree.write(name, text)
        paths = [tree.write(name, text) for name, text in files.items()]
        infos, _ = unity_groups.read_all(paths, {}, {})
        count = unity_groups.count_groups(paths, infos, batch)
        result = unity_groups.assign(paths, infos, count, batch, {})
        groups = {}
        for path, group in result.items():
            groups.setdefault(group, set()).add(os.path.basename(path))
        return sorted(sorted(g) for g in groups.values())

    def test_which_files_share_a_unit(self):
        cases = [
            ("distinct names", {"a.cpp": "namespace { int one; }\n", "b.cpp": "namespace { int two; }\n"},
             [["a.cpp", "b.cpp"]]),
            ("the same local name", {"a.cpp": "namespace { const int kRed = 1; }\n",
                                     "b.cpp": "namespace { const int kRed = 2; }\n"},
             [["a.cpp"], ["b.cpp"]]),
            ("the same alias", {"a.cpp": "namespace { using json = nlohmann::json; }\n",
                                "b.cpp": "namespace { using json = nlohmann::json; }\n"},
             [["a.cpp", "b.cpp"]]),
            ("an alias and a using-declaration of one type",
             {"a.cpp": "namespace { using json = nlohmann::json; }\n",
              "b.cpp": "namespace { using nlohmann::json; }\n"},
             [["a.cpp", "b.cpp"]]),
            ("another alias of the name", {"a.cpp": "namespace { using Row = int; }\n",
                                           "b.cpp": "namespace { using Row = long; }\n"},
             [["a.cpp"], ["b.cpp"]]),
            ("one file mentions another's own name", {"a.cpp": "namespace { int helper() { return 1; } }\n",
                                                      "b.cpp": "int g() { return helper(); }\n"},
             [["a.cpp"], ["b.cpp"]]),
            ("a member of that name is no mention", {"a.cpp": "namespace { int size() { return 1; } }\n",
                                                     "b.cpp": "int g(V v) { return v.size() + x->size(); }\n"},
             [["a.cpp", "b.cpp"]]),
            ("a macro", {"a.cpp": "#define ONE 1\nint a = ONE;\n", "b.cpp": "int b;\n"}, [["a.cpp"], ["b.cpp"]]),
        ]
        own = "namespace { int day(int d) { return d; } }\n"
        # Another file's variable, parameter, member or local type of that name hides it where it is used.
        for label, text in [
            ("a local variable", "int f() { const int day = 3; return day + 1; }\n"),
            ("a parameter", "int f(int day) { return day; }\n"),
            ("a lambda's parameter and a loop's variable",
             "int f(V v) { for (const auto& day : v) { g(day); } return h([](Day& day) { return day; }); }\n"),
            ("a member", "struct S {\n  int day;\n  int get() const { return day; }\n};\n"),
            ("a pointer and a template", "void f() { std::vector<int> day{}; char** day2 = nullptr; day.size(); }\n"),
        ]:
            cases.append((label, {"a.cpp": own, "b.cpp": text}, [["a.cpp", "b.cpp"]]))
        # A use the declaration does not reach still looks in the namespaces.
        for label, text in [
            ("a call", "int f() { return day(2); }\n"),
            ("a use before the declaration", "int f() { int x = day(1); int day = 2; return x + day; }\n"),
            ("a use after the block", "int f() { { int day = 1; } return day(2); }\n"),
            ("a use after a function whose parameter it was", "int f(int day) { return day; }\nint g = day(1);\n"),
            ("a name returned", "auto f() { return day; }\n"),
            ("a name qualified by the global namespace", "int f() { int day = 1; return ::day(day); }\n"),
        ]:
            cases.append((label, {"a.cpp": own, "b.cpp": text}, [["a.cpp"], ["b.cpp"]]))
        cases += [
            ("the X11 headers", {"a.cpp": "#include <X11/Xlib.h>\nint a;\n", "b.cpp": "int b;\n"},
             [["a.cpp"], ["b.cpp"]]),
            ("using-directives that nest", {"a.cpp": "using namespace ui;\nint a;\n", "b.cpp": "int b;\n",
                                            "c.cpp": "using namespace ui;\nusing namespace reports;\nint c;\n"},
             [["a.cpp", "b.cpp", "c.cpp"]]),
            ("using-directives that do not", {"a.cpp": "using namespace ui;\nint a;\n",
                                              "b.cpp": "using namespace reports;\nint b;\n"},
             [["a.cpp"], ["b.cpp"]]),
        ]
        for label, files, expected in cases:
            with self.subTest(label):
                self.assertEqual(self.groups_of(files), expected)

    def test_a_header_of_one_file_that_mentions_anothers_own_name(self):
        # b.cpp's header declares routerOf; read before a.cpp's code, it would make a.cpp's calls ambiguous.
        headers = {"router.hpp": "#pragma once\nint routerOf(int);\n"}
        files = {"a.cpp": "namespace { int routerOf(int) { return 1; } }\nint a = routerOf(1);\n",
                 "b.cpp": '#include "router.hpp"\nint b;\n',
                 "c.cpp": '#include "router.hpp"\nint c;\n'}
        self.assertEqual(self.groups_of(files, headers=headers), [["a.cpp"], ["b.cpp", "c.cpp"]])

    def test_a_header_name_in_a_namespace_meets_only_the_files_that_look_there(self):
        headers = {"look.hpp": "#pragma once\nnamespace look {\nint muted(int);\n}  // namespace look\n"}
        reader = '#include "look.hpp"\nint b = look::muted(1);\n'
        own = "namespace { int muted(long) { return 1; } }\n"
        cases = [
            ("no using-directive", own, [["a.cpp", "b.cpp"]]),
            ("a using-directive for it", "namespace look {}\nusing namespace look;\n" + own,
             [["a.cpp"], ["b.cpp"]]),
            ("code standing in it", own + "namespace look { int c = muted(2); }\n", [["a.cpp"], ["b.cpp"]]),
        ]
        for label, text, expected in cases:
            with self.subTest(label):
                self.assertEqual(self.groups_of({"a.cpp": text, "b.cpp": reader}, headers=headers), expected)

    def test_what_a_header_declares(self):
        text = """
#pragma once
#define TAVRIN_TYPE_VIEW (view_get_type())
namespace ui {
using json = nlohmann::json;
using tones::kRed;
enum Kind { kOne, kTwo = 2 };
enum class Mode { a, b };
struct Row : Base { int member; std::string text(const Row& param) const { return local; } };
std::vector<Row> rowsOf(const json& other, int count = kDefault);
inline const Color kGreen{0x10, 0xB9};
template <typename T> T pick(T a) { T inside{}; return inside; }
DECLARE_TYPE(MacroArg, 1)
}  // namespace ui
namespace { int hidden(int); }
namespace ui::keys { inline constexpr int space = 32; }
extern "C" { int c_call(void); }
using namespace reports;
using namespace std::chrono_literals;
"""
        declared, functions, entities, aliases, brought = unity_groups.declarations_by_namespace(text)
        self.assertEqual(aliases, {"ui": {"json": {"using nlohmann::json"}}})
        self.assertEqual(functions["ui"], {"kRed", "rowsOf", "pick"})  # a using-declaration may name functions
        self.assertEqual(entities["ui"],
                         {"Kind", "kOne", "kTwo", "Mode", "Row", "kGreen", "DECLARE_TYPE", "MacroArg"})
        for name in ("kRed", "Kind", "kOne", "kTwo", "Mode", "Row", "rowsOf", "kGreen", "pick", "MacroArg"):
            self.assertIn(name, declared["ui"])
        for name in ("member", "text", "param", "local", "other", "count", "kDefault", "inside", "a", "b", "json"):
            self.assertNotIn(name, declared["ui"])
        self.assertEqual(declared["ui::keys"], {"space"})
        self.assertEqual(declared[""], {"TAVRIN_TYPE_VIEW", "hidden", "c_call"})
        self.assertEqual(brought, {"": {"reports"}})
        # A function whose body ends the header is declared too.
        last = unity_groups.declarations_by_namespace(
            "template <typename T>\nvoid putIfSet(T& out) {\n  out = {};\n}\n")
        self.assertEqual(last[1], {"": {"putIfSet"}})

    def test_a_type_another_files_header_declares_where_a_file_looks_up_its_namesake(self):
        # a.cpp uses reports' ReportFormat; b.cpp's header declares a global one: the name would be ambiguous.
        headers = {"sales.hpp": "#pragma once\nnamespace reports {\nenum class ReportFormat { csv };\n}\n",
                   "export.hpp": "#pragma once\nenum class ReportFormat { pdf };\n",
                   "forward.hpp": "#pragma once\nnamespace reports {\nenum class ReportFormat;\n}\n"}
        a = '#include "sales.hpp"\nusing namespace reports;\nReportFormat chosen = ReportFormat::csv;\n'
        self.assertEqual(self.groups_of({"a.cpp": a, "b.cpp": '#include "export.hpp"\nint b;\n'}, headers=headers),
                         [["a.cpp"], ["b.cpp"]])
        # A header that declares the same type again, in the namespace a.cpp finds it in, changes nothing.
        self.assertEqual(self.groups_of({"a.cpp": a, "b.cpp": '#include "forward.hpp"\nint b;\n'}, headers=headers),
                         [["a.cpp", "b.cpp"]])

    def test_a_function_another_files_header_declares_where_a_file_calls_its_namesake(self):
        # a.cpp calls inventory's putIfSet; b.cpp's header adds a global one: the call would be ambiguous.
        headers = {"inventory.hpp": "#pragma once\nnamespace inventory {\nvoid putIfSet(int& out);\n}\n",
                   "optional.hpp": "#pragma once\ntemplate <typename T>\nvoid putIfSet(T& out) {\n  out = {};\n}\n",
                   "text.hpp": "#pragma once\nstruct Text {};\n",
                   "box.hpp": "#pragma once\nstruct Box {};\nint make(const Box&);\n"}
        cases = [
            ("a call", '#include "inventory.hpp"\nusing namespace inventory;\nvoid f(int& x) { putIfSet(x); }\n',
             '#include "optional.hpp"\nint b;\n', [["a.cpp"], ["b.cpp"]]),
            ("an overload the file defines", '#include "text.hpp"\nint make(const Text&) { return 1; }\n',
             '#include "box.hpp"\nint b;\n', [["a.cpp", "b.cpp"]]),
            ("an overload the file calls", '#include "text.hpp"\nint make(const Text&);\nint a = make(Text{});\n',
             '#include "box.hpp"\nint b;\n', [["a.cpp"], ["b.cpp"]]),
        ]
        for label, a, b, expected in cases:
            with self.subTest(label):
                self.assertEqual(self.groups_of({"a.cpp": a, "b.cpp": b}, headers=headers), expected)

    def test_only_what_a_header_declares_where_a_file_looks_meets_its_own_names(self):
        headers = {"model.hpp": "#pragma once\nnamespace model {\nusing json = nlohmann::json;\n"
                                "struct Row { int page; };\nRow rowOf(const json& answer);\n}  // namespace model\n",
                   "bring.hpp": '#pragma once\n#include "model.hpp"\nusing namespace model;\n'}
        user = 'using namespace model;\nnamespace { %s }\nint a;\n'
        cases = [
            ("a parameter and a member name", '#include "model.hpp"\n',
             user % "int page; int answer;", [["a.cpp", "b.cpp"]]),
            ("the header's alias as it stands", '#include "model.hpp"\n',
             user % "using json = nlohmann::json;", [["a.cpp", "b.cpp"]]),
            ("another alias of the name", '#include "model.hpp"\n',
             user % "using json = std::string;", [["a.cpp"], ["b.cpp"]]),
            ("a declared name", '#include "model.hpp"\n', user % "int rowOf(long);", [["a.cpp"], ["b.cpp"]]),
            ("a name a header's using-directive brings in", '#include "bring.hpp"\n',
             "namespace { int rowOf(long); }\nint a;\n", [["a.cpp"], ["b.cpp"]]),
        ]
        for label, reader, own, expected in cases:
            with self.subTest(label):
                files = {"a.cpp": "namespace model {}\n" + own, "b.cpp": reader + "int b;\n"}
                self.assertEqual(self.groups_of(files, headers=headers), expected)

    def test_the_same_namespace_alias_may_stand_in_two_files(self):
        alias = "namespace {\nnamespace find = ui::testing::find;\n}\n"
        other = "namespace {\nnamespace find = ui::find;\n}\n"
        self.assertEqual(self.groups_of({"a.cpp": alias, "b.cpp": alias}), [["a.cpp", "b.cpp"]])
        self.assertEqual(self.groups_of({"a.cpp": alias, "b.cpp": other}), [["a.cpp"], ["b.cpp"]])

    def test_batches_are_bounded(self):
        files = {f"f{k}.cpp": f"namespace {{ int own{k}; }}\n" for k in range(5)}
        self.assertEqual([len(g) for g in self.groups_of(files, batch=2)], [2, 2, 1])


class Units(unittest.TestCase):
    def run_script(self, out, groups, *paths):
        subprocess.run([sys.executable, SCRIPT, out, str(groups), "8", *paths], check=True)

    def unit_lines(self, out, k):
        with open(os.path.join(out, f"unity_{k}.cpp"), encoding="utf-8") as unit:
            return unit.read().splitlines()[1:]

    def test_units_read_every_header_first_and_keep_their_files_after_an_edit(self):
        tree = Tree(self)
        tree.write("a.hpp", "#pragma once\n")
        a = tree.write("a.cpp", '#include "a.hpp"\n#include <vector>\nnamespace { int one; }\n')
        b = tree.write("b.cpp", "#include <string>\nnamespace { int two; }\n")
        c = tree.write("c.cpp", "namespace { int three; }\n")
        out = os.path.join(tree.dir.name, "unity", "t")
        self.run_script(out, 3, a, b, c)
        self.assertEqual(self.unit_lines(out, 0),
                         [f'#include "{os.path.join(tree.dir.name, "a.hpp")}"', "#include <vector>", "#include <string>",
                          f'#include "{a}"', f'#include "{b}"', f'#include "{c}"'])
        first = os.stat(os.path.join(out, "unity_0.cpp")).st_mtime_ns
        # c.cpp now defines what a.cpp defines: c.cpp alone moves, the others' unit is written again.
        tree.write("c.cpp", "namespace { int one; }\n")
        self.run_script(out, 3, a, b, c)
        self.assertNotIn(f'#include "{c}"', self.unit_lines(out, 0))
        self.assertIn(f'#include "{c}"', self.unit_lines(out, 1))
        # An edit that changes no grouping leaves every unit untouched.
        before = {name: os.stat(os.path.join(out, name)).st_mtime_ns for name in os.listdir(out)
                  if name.endswith(".cpp")}
        tree.write("b.cpp", "#include <string>\nnamespace { int two = 2; }\n")
        self.run_script(out, 3, a, b, c)
        after = {name: os.stat(os.path.join(out, name)).st_mtime_ns for name in before}
        self.assertEqual(before, after)
        self.assertNotEqual(first, before["unity_0.cpp"])

    def test_files_with_fewer_using_directives_come_first(self):
        tree = Tree(self)
        a = tree.write("a.cpp", "using namespace ui;\nusing namespace reports;\nint a;\n")
        b = tree.write("b.cpp", "int b;\n")
        c = tree.write("c.cpp", "using namespace ui;\nint c;\n")
        out = os.path.join(tree.dir.name, "unity", "t")
        self.run_script(out, 1, a, b, c)
        self.assertEqual(self.unit_lines(out, 0), [f'#include "{b}"', f'#include "{c}"', f'#include "{a}"'])

    def test_a_kept_entry_that_lacks_a_field_is_read_again(self):
        tree = Tree(self)
        a = tree.write("a.cpp", "namespace { int one; }\n")
        out = os.path.join(tree.dir.name, "unity", "t")
        stat = os.stat(a)
        os.makedirs(out)
        with open(os.path.join(out, "groups.json"), "w", encoding="utf-8") as kept:
            json.dump({"format": unity_groups.FORMAT, "groups": {a: 0},
                       "names": {a: {"key": [stat.st_mtime_ns, stat.st_size], "names": []}}}, kept)
        self.run_script(out, 1, a)
        self.assertEqual(self.unit_lines(out, 0), [f'#include "{a}"'])

    def test_files_that_no_longer_fit_ask_for_cmake(self):
        tree = Tree(self)
        a = tree.write("a.cpp", "namespace { int one; }\n")
        b = tree.write("b.cpp", "namespace { int one; }\n")
        out = os.path.join(tree.dir.name, "unity", "t")
        result = subprocess.run([sys.executable, SCRIPT, out, "1", "8", a, b], capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("run cmake again", result.stderr)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Cases of the co_await temporaries check: what it must find, and what it must leave alone."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_co_await_temporaries as check  # noqa: E402


def lines(source):
    return [await_line for await_line, _ in check.find_sites(source)]


class FindsBracedTemporaries(unittest.TestCase):
    def expect(self, cases, found):
        for name, source in cases.items():
            with self.subTest(name):
                self.assertEqual(lines(source), found)

    def test_shapes_that_are_found(self):
        cases = {
            "lambda argument": "co_await worker.run([path] { return read(path); });",
            "aggregate argument": "co_await showDialog(context, Options{.width = 4}, builder);",
            "bare braces": "co_await refresh({.extra = 1});",
            "empty braces": "co_return co_await call(method, path, {}, std::move(options));",
            "braced awaiter": "co_await Awaiter{state};",
            "nested call": "auto rows = co_await db.run(select(Query{.limit = 5}));",
            "after a unary operator": "if (!co_await load([&] { return 1; })) return;",
            "inside a template call": "co_await run<int>([] { return 1; });",
        }
        self.expect(cases, [1])

    def test_operand_across_lines_reports_the_await_line(self):
        source = "int x;\nconst auto value = co_await database_.run(\n    [&](Connection& c) {\n      return c.count();\n    });\n"
        self.assertEqual(list(check.find_sites(source)), [(2, 3)])

    def test_shapes_that_are_left_alone(self):
        cases = {
            "named lambda": "auto job = [&] { return 1; };\nco_await worker.run(job);",
            "brace after the condition": "if (co_await ready()) {\n  go();\n}",
            "range for": "for (const auto& row : co_await rows()) {\n}",
            "switch": "switch (co_await choice()) {\n}",
            "comment": "co_await sleep(1s);  // not co_await f({})",
            "string": 'co_await log("co_await f({1})");',
            "raw string": 'co_await run(R"(co_await f({}))");',
            "binary operator ends the operand": "const bool both = co_await a() && check(Options{});",
            "comma ends the operand": "call(co_await a(), Options{});",
            "character literal": "co_await put('{');",
            "digit separator": "co_await sleep(1'000ms); auto x = Options{};",
        }
        self.expect(cases, [])


class FindsConditionalAwaits(unittest.TestCase):
    def test_awaits_in_a_branch_are_found(self):
        cases = {
            "both branches": "auto a = id ? co_await patch(p) : co_await post(p);",
            "one branch": "added = onAdd ? co_await onAdd(side) : false;",
            "inside a call": "use(ready ? co_await load() : none);",
        }
        for name, source in cases.items():
            with self.subTest(name):
                self.assertTrue(list(check.find_conditional_awaits(source)))

    def test_awaits_outside_a_branch_are_left_alone(self):
        cases = {
            "if statement": "if (id) {\n  a = co_await patch(p);\n}",
            "condition before": "const int n = ok ? 1 : 2;\nco_await go(n);",
            "ternary in the operand's arguments": "co_await go(ok ? 1 : 2);",
            "ternary in a closed call before": "if (pick(a ? b : c)) co_await go();",
            "ternary in the condition of a block": "while (a ? b : c) {\n  co_await go();\n}",
        }
        for name, source in cases.items():
            with self.subTest(name):
                self.assertEqual(list(check.find_conditional_awaits(source)), [])


class FindsConditionalTemporaries(unittest.TestCase):
    def test_conditionals_that_make_a_temporary_are_found(self):
        cases = {
            "a constructed branch": "co_await send(path, a ? json(nullptr) : q);",
            "a call in the other branch": "co_await post(id ? body : makeBody(id), key);",
            "a string made in a branch": 'const bool ok = co_await ask(ctx, d ? "Discard?" : "Cancel " + name() + "?");',
            "nested in a call": "co_return co_await run(wrap(a ? f(x) : g(y)));",
            "across lines": "auto r = co_await call(\n    ok ? make(1)\n       : other);",
        }
        for name, source in cases.items():
            with self.subTest(name):
                self.assertEqual(list(check.find_conditional_temporaries(source)), [1])

    def test_conditionals_without_a_temporary_are_left_alone(self):
        cases = {
            "names and literals": 'co_await go(ok ? 1 : 2, a ? b : c, d ? "x" : "y");',
            "named first": "const json body = a ? json(nullptr) : q;\nco_await send(path, body);",
            "a call beside the conditional": "co_await send(make(x), a ? b : c);",
            "no conditional": "co_await send(json(nullptr), q);",
            "a conditional outside the operand": "const int n = co_await count();\nuse(a ? f(n) : g(n));",
            "a conditional after the operand ends": "auto v = co_await load() ? f(x) : g(x);",
        }
        for name, source in cases.items():
            with self.subTest(name):
                self.assertEqual(list(check.find_conditional_temporaries(source)), [])


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Cases of the member-after-await check: what it must find, and what it must leave alone."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_member_after_await as check  # noqa: E402


def reads(source, holders=("Screen",)):
    return [read_line for _, read_line in check.find_reads(source, set(holders))]


class FindsUncheckedMemberReads(unittest.TestCase):
    def expect(self, cases, found, holders=("Screen",)):
        for name, source in cases.items():
            with self.subTest(name):
                self.assertEqual(reads(source, holders), found)

    def test_shapes_that_are_found(self):
        cases = {
            "no token at all": "Task<void> Screen::f() {\n  co_await load();\n  host_.show();\n}",
            "read before the check": "Task<void> Screen::f() {\n  const auto alive = lifetime_.token();\n"
                                     "  co_await load();\n  host_.show();\n  if (!alive) co_return;\n}",
            "this": "Task<void> Screen::f() {\n  co_await load();\n  this->show();\n}",
            "after a try block": "Task<R> Screen::f(int id) {\n  R r;\n  try {\n    r = co_await get(id);\n"
                                 "  } catch (...) {\n    r.reset();\n  }\n  if (!r && host_.find) r = host_.find(id);\n}",
            "the await's block returns only on a nested branch":
                "Task<void> Screen::f() {\n  co_await load();\n  if (x) {\n    co_return;\n  }\n  count_ = 1;\n}",
            "a provider read": "Task<void> Screen::f() {\n  co_await load();\n  auto r = read(repositoryProvider);\n}",
            "the context": "Task<void> Screen::f() {\n  co_await load();\n  show(context(), 1);\n}",
            "a state change": "Task<void> Screen::f() {\n  co_await load();\n  setState([] {});\n}",
            "the container": "Task<void> Screen::f() {\n  co_await load();\n  container().invalidate(p);\n}",
            "a provider invalidated before the check": "Task<void> Screen::f() {\n  const auto alive = lifetime();\n"
                                                       "  saved = co_await save();\n  if (saved) invalidate(p);\n"
                                                       "  if (!alive) co_return;\n}",
            "a provider watched": "Task<void> Screen::f() {\n  co_await load();\n  auto v = watch(p);\n}",
            "the props": "Task<void> Screen::f() {\n  co_await load();\n  go(props().id);\n}",
            "whether the view is mounted": "Task<void> Screen::f() {\n  co_await load();\n  if (mounted()) go();\n}",
            "after a template call's operand": "Task<void> Screen::f() {\n  const auto alive = lifetime_.token();\n"
                                               "  co_await show<std::vector<int>>(context(), o);\n  read(p);\n}",
            "an else branch of an earlier if": "Task<void> Screen::f() {\n  if (a) {\n    go();\n  } else {\n"
                                               "    co_await load();\n  }\n  setState([] {});\n}",
            "a nested else after the await": "Task<void> Screen::f() {\n  co_await load();\n  if (a) {\n    go();\n"
                                             "  } else {\n    read(p);\n  }\n}",
        }
        for name, source in cases.items():
            with self.subTest(name):
                self.assertEqual(len(reads(source)), 1)

    def test_the_read_line_is_reported(self):
        source = "Task<void> Screen::f() {\n  co_await load();\n  int x = 1;\n  host_.show(x);\n}"
        self.assertEqual(list(check.find_reads(source, {"Screen"})), [(2, 4)])

    def test_a_view_is_known_by_its_tokens_from_lifetime(self):
        source = "Task<void> View::f() {\n  co_await load();\n  rows_ = 1;\n}\n" \
                 "void View::g() {\n  spawn(f(), lifetime());\n}"
        self.assertEqual(reads(source, ()), [3])

    def test_shapes_that_are_left_alone(self):
        cases = {
            "checked first": "Task<void> Screen::f() {\n  const auto alive = lifetime_.token();\n"
                             "  co_await load();\n  if (!alive) co_return;\n  host_.show();\n}",
            "checked in the same condition": "Task<void> Screen::f() {\n  const auto alive = lifetime_.token();\n"
                                             "  co_await load();\n  if (alive && host_.show) host_.show();\n}",
            "token handed in": "Task<void> Screen::f(async::LifetimeToken alive) {\n  co_await load();\n"
                               "  if (alive) count_ = 1;\n}",
            "another object's member": "Task<void> Screen::f(Screen* self) {\n  co_await load();\n"
                                       "  self->count_ = other.size_;\n}",
            "read before the await": "Task<void> Screen::f() {\n  auto h = host_;\n  co_await load();\n}",
            "the await's block returns": "Task<void> Screen::f() {\n  if (busy_) {\n    co_await wait();\n"
                                         "    co_return;\n  }\n  count_ = 1;\n}",
            "the await is a lambda's": "void Screen::f() {\n  auto job = [](Screen* s) -> Task<void> {\n"
                                       "    co_await load();\n  };\n  spawn(job(this), lifetime_.token());\n}",
            "comment": "Task<void> Screen::f() {\n  co_await load();  // host_ is gone\n}",
            "a declaration": "Task<void> Screen::f();\nint x_ = co_await_count;",
            "another object's read": "Task<void> Screen::f(Container& c) {\n  co_await load();\n  c.read(p);\n}",
            "a call in the operand": "Task<void> Screen::f() {\n  const auto alive = lifetime_.token();\n"
                                     "  co_await show<std::vector<std::string>>(context(), o);\n"
                                     "  if (!alive) co_return;\n  setState([] {});\n}",
            "the awaited value is returned": "Task<int> Screen::f() {\n  if (x_) co_return co_await load();\n"
                                             "  co_return co_await read(p)->count();\n}",
            "the branch the await is in is followed by an else":
                "Task<void> Screen::f() {\n  const auto alive = lifetime_.token();\n  if (a) {\n    co_await load();\n"
                "  } else if (b) {\n    show(context());\n  } else {\n    setState([] {});\n  }\n"
                "  if (alive) count_ = 1;\n}",
            "the object is kept alive": "Task<void> Screen::f() {\n  auto self = keepAlive();\n  co_await load();\n"
                                        "  setState(next_);\n}",
            "a notifier holds itself": "Task<void> Screen::f() {\n  auto self = shared_from_this();\n"
                                       "  co_await load();\n  if (mounted()) setState(next_);\n}",
            "another object invalidates": "Task<void> Screen::f(Container& c) {\n  co_await load();\n"
                                          "  c.invalidate(p);\n}",
            "a qualified call opening an if block": "Task<void> g() {\n  if (ready && Screen::instance().on()) {\n"
                                                    "    co_await load();\n    count_ = 1;\n  }\n}",
        }
        self.expect(cases, [])

    def test_a_class_that_cannot_end_while_waiting_is_not_checked(self):
        self.assertEqual(reads("Task<void> Service::f() {\n  co_await load();\n  count_ = 1;\n}"), [])

    def test_lifetime_holders_are_read_from_their_headers(self):
        header = "class Plain {\n  int x_;\n};\nclass Owner : public Base {\n public:\n  void f();\n\n" \
                 " private:\n  async::Lifetime lifetime_;\n};\n// async::Lifetime commented_;\n"
        self.assertEqual(check.lifetime_classes(header), {"Owner"})


if __name__ == "__main__":
    unittest.main()

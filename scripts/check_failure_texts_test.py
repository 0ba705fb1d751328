#!/usr/bin/env python3
"""Cases of the failure texts check: the reads it must find, what it leaves alone, and its allow-list."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_failure_texts as check  # noqa: E402
import check_support  # noqa: E402


def found(source):
    return [what for _, what in check.find_sites(source)]


class FindsRawTexts(unittest.TestCase):
    def test_reads_that_are_found(self):
        cases = {
            "what, cleaned": ("failure = withoutExceptionPrefix(error.what());", ["what()"]),
            "what, bare": ("failure = error.what();", ["what()"]),
            "what through a pointer": ("show(failure->what());", ["what()"]),
            "spaced out": ("show(error . what ( ));", ["what()"]),
            "framed": ('showError(std::string("Error: ") + error.what());', ["what()"]),
            "describe": ("AppSnackBar::showError(context(), async::describe(failure));", ["async::describe"]),
            "thrown again with the words": ('throw std::runtime_error(fmt::format("Could not {}", e.what()));', ["what()"]),
            "after a log on the line before": ('async::logDebug("x: {}", a);\nfailure = e.what();', ["what()"]),
            "a log's text kept for the screen": ('const std::string m = error.what();\nasync::logWarning("{}", m);', ["what()"]),
            "the unknown outcome chosen by hand":
                ("failure = unknown ? std::string(kMayHaveBeenRecorded) : failureText(error);",
                 ["kMayHaveBeenRecorded or another text"]),
            "the same over lines":
                ("said = writeOutcomeOf(f) == WriteOutcome::unknown ? kMayHaveBeenRecorded\n    : failureText(f);",
                 ["kMayHaveBeenRecorded or another text"]),
            "a text built earlier, framed":
                ('say(unknown ? std::string(kMayHaveBeenRecorded) : "Could not save draft: " + *failure);',
                 ["kMayHaveBeenRecorded or another text"]),
            "a fixed refusal": ('error(unknown ? kMayHaveBeenRecorded : "Failed to delete customer");',
                                ["kMayHaveBeenRecorded or another text"]),
            "the other way round": ("text = known ? *failure : std::string(kCreateMayHaveBeenRecorded);",
                                    ["kMayHaveBeenRecorded or another text"]),
            "a text compared with the sentence":
                ('show(failure == kMayHaveBeenRecorded ? failure : "Failed: " + failure);',
                 ["kMayHaveBeenRecorded or another text"]),
        }
        for name, (source, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(found(source), expected)

    def test_the_line_is_reported(self):
        self.assertEqual(list(check.find_sites("int a;\n\nshow(e.what());\n")), [(3, "what()")])

    def test_reads_that_are_left_alone(self):
        cases = {
            "a log": 'async::logWarning("The list could not be read: {}", error.what());',
            "a log over lines": 'async::logDebug("Till start-up failed ({}): {}",\n                what, error.what());',
            "a log without its namespace": 'logDebug("{}", async::describe(failure));',
            "the one function": "failure = failureText(error, FailedWork::write);",
            "the write's one function": "failure = writeFailureText(error);",
            "the sentence alone": "showError(kMayHaveBeenRecorded);",
            "a framed text through the one function": 'say(writeFailureText(unknown, "Could not save draft: " + *failure));',
            "a create's sentence or an update's": "showError(failure ? kMayHaveBeenRecorded : kCreateMayHaveBeenRecorded);",
            "a comment": "// withoutExceptionPrefix(error.what()) shows the raw words",
            "a literal": 'const char* hint = "call e.what() for the words";',
            "another member": "const auto w = widget.whatever();",
        }
        for name, source in cases.items():
            with self.subTest(name):
                self.assertEqual(found(source), [])


class AllowList(unittest.TestCase):
    def test_an_allowed_site_passes_and_a_stale_or_bare_entry_fails(self):
        files = {
            "module/screens/a.cpp": "void f() { show(e.what()); }\n",
            "module/screens/b.cpp": "void g() { show(failureText(e)); }\n",
        }
        allowed = [("module/screens/a.cpp", "show(e.what())", "a developer's trace")]
        original = check.ALLOWED
        try:
            check.ALLOWED = allowed
            self.assertEqual(check_support.faults_in_tree(check.check, files), [])
            check.ALLOWED = allowed + [("module/screens/b.cpp", "show(e.what())", "gone")]
            self.assertEqual(check_support.faults_in_tree(check.check, files),
                             ["module/screens/b.cpp:0: the allow-list entry for 'show(e.what())' matches no site any more; remove it"])
            check.ALLOWED = [("module/screens/a.cpp", "show(e.what())", " ")]
            self.assertEqual(check_support.faults_in_tree(check.check, files),
                             ["module/screens/a.cpp:0: the allow-list entry for 'show(e.what())' gives no reason"])
        finally:
            check.ALLOWED = original

    def test_an_unallowed_site_in_the_screens_or_providers_fails(self):
        for path in ("module/screens/a.cpp", "module/providers/a_provider.cpp"):
            with self.subTest(path):
                faults = check_support.faults_in_tree(check.check, {path: "void f() { state.error = e.what(); }\n"})
                self.assertEqual(len(faults), 1)
                self.assertTrue(faults[0].startswith(path + ":1: what()"), faults[0])

    def test_the_data_layer_is_not_checked(self):
        self.assertEqual(check_support.faults_in_tree(check.check, {"module/data/a.cpp": "void f() { show(e.what()); }\n"}), [])


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Cases of the saved reads check, on a small tree: which readers of a saved read it lets through (their parse
passed as the read's check, a path the saved reads leave out) and which it reports."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_saved_reads as check  # noqa: E402
from check_support import faults_in_tree  # noqa: E402

CACHE = ('constexpr std::array<std::string_view, 2> kExcludedPrefixes{\n'
         '    "/api/customers/", "/api/tenant-config/",\n};\n')


class SavedReads(unittest.TestCase):
    def faults(self, files):
        return faults_in_tree(check.check, {check.CACHE_SOURCE: CACHE, **files})

    def test_readers_that_pass_their_parse_and_reads_left_out_of_the_saved_reads_pass(self):
        files = {
            "module/data/repositories/modules/farm_repository.cpp":
                "async::Task<std::vector<json>> Repo::farms() {\n"
                "  auto read = [](const ApiResponse& answer) { return answerRows(json(answer.data)); };\n"
                '  co_return co_await readAccepted(apiService, "/api/verticals/farm/farms/", read);\n}\n'
                "async::Task<json> Repo::settings() {\n"
                '  ApiCall call{.accepts = [](const ApiResponse& answer) { (void)answerObject(answer); }};\n'
                '  const ApiResponse answer = co_await apiService.get("/api/verticals/farm/settings/", call);\n'
                "  co_return answerObject(answer);\n}\n"
                # A reader that refuses nothing: a record of fallbacks.
                "async::Task<json> Repo::one(std::int64_t id) {\n"
                '  const ApiResponse answer = co_await apiService.get(recordPath(id));\n'
                "  co_return answerMap(json(answer.data));\n}\n",
            # Every path of the file is one the saved reads leave out: its header names them.
            "module/data/repositories/customer_repository.hpp":
                'static constexpr const char* kPath = "/api/customers/customers/";\n',
            "module/data/repositories/customer_history.cpp":
                '#include "data/repositories/customer_repository.hpp"\n'
                "async::Task<std::vector<json>> Repo::history(std::int64_t id) {\n"
                "  const ApiResponse answer = co_await apiService.get(path(id));\n"
                "  co_return listEntries(json(answer.data));\n}\n",
            # A file naming its own paths, left out, reads those: a header it includes for another
            # repository's helpers names paths it never reads.
            "module/data/repositories/modules/mill_repository.hpp":
                'static constexpr const char* kMillPath = "/api/verticals/mill/";\n',
            "module/data/repositories/customer_notes.cpp":
                '#include "data/repositories/modules/mill_repository.hpp"\n'
                'constexpr const char* kNotes = "/api/customers/notes/";\n'
                "async::Task<std::vector<json>> Repo::notes() {\n"
                "  const ApiResponse answer = co_await apiService.get(kNotes);\n"
                "  co_return listEntries(json(answer.data));\n}\n",
            # A wrapper that passes its caller's check; its callers parse again what it judged.
            "module/data/repositories/modules/kitchen_repository.cpp":
                "async::Task<json> Repo::read(std::string path, Shape shape) {\n"
                "  auto body = [shape](const ApiResponse& answer) { return shaped(json(answer.data), shape); };\n"
                "  co_return co_await readAccepted(apiService, std::move(path), body);\n}\n"
                "json Repo::listOf(const json& body) { requireHeldList(body); return body; }\n"
                "async::Task<json> Repo::mains() {\n"
                '  co_return listOf(co_await read("/api/production/mains/", Shape::list));\n}\n',
        }
        self.assertEqual(self.faults(files), [])

    def test_a_strict_reader_that_judges_its_answer_after_the_read_is_reported(self):
        files = {
            "module/data/repositories/modules/books_repository.cpp":
                "async::Task<std::vector<json>> Repo::categories() {\n"
                '  const ApiResponse answer = co_await apiService.get("/api/expenses/categories/standard/");\n'
                "  co_return listEntries(json(answer.data));\n}\n"
                # Through the file's own raw read and its own strict reader.
                "async::Task<ApiResponse> Repo::read(std::string path) { co_return co_await apiService.get(path); }\n"
                "json Repo::settingsOf(const json& body) { return formAnswer(body); }\n"
                "async::Task<json> Repo::settings() {\n"
                '  const ApiResponse answer = co_await read("/api/expenses/settings/");\n'
                "  co_return settingsOf(json(answer.data));\n}\n"
                # A console read of the business, by its request with no method (a GET).
                "async::Task<Rows> Repo::payouts() {\n"
                '  ConsoleRequest request{.path = "/api/payments/platform-airtel/payouts/", .requiresTenant = true};\n'
                "  const ApiResponse answer = co_await _send(std::move(request));\n"
                "  co_return consoleRows(answer.data);\n}\n",
            # A path the saved reads cover, in a file whose other reads they leave out.
            "module/data/repositories/documents.cpp":
                "async::Task<json> Repo::library() {\n"
                '  const ApiResponse answer = co_await apiService.get("/api/documents/library/");\n'
                "  requireObject(json(answer.data), \"the library\");\n  co_return json(answer.data);\n}\n"
                "async::Task<json> Repo::templates() {\n"
                '  const ApiResponse answer = co_await apiService.get("/api/tenant-config/document-templates/");\n'
                "  co_return answerRows(json(answer.data));\n}\n",
        }
        self.assertEqual(sorted(self.faults(files)), [
            "module/data/repositories/documents.cpp:1: library refuses the answer of a saved read only after the read",
            "module/data/repositories/modules/books_repository.cpp:11: payouts refuses the answer of a saved read only "
            "after the read",
            "module/data/repositories/modules/books_repository.cpp:1: categories refuses the answer of a saved read "
            "only after the read",
            "module/data/repositories/modules/books_repository.cpp:7: settings refuses the answer of a saved read only "
            "after the read",
        ])

    def test_an_allowed_function_passes_only_itself(self):
        path, function = next(iter(check.ALLOWED))
        body = ("  const ApiResponse answer = co_await apiService.get(\"/api/assets/assets/1/\");\n"
                "  co_return answerObject(answer);\n}\n")
        files = {path: f"async::Task<json> Repo::{function}() {{\n{body}async::Task<json> Repo::other() {{\n{body}"}
        self.assertEqual(self.faults(files), [f"{path}:5: other refuses the answer of a saved read only after the read"])

    def test_every_allowed_function_still_reads_unchecked_and_says_why(self):
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        excluded = check.excluded_prefixes(root)
        self.assertIn("/api/customers/", excluded)
        for (path, function), reason in check.ALLOWED.items():
            with open(os.path.join(root, path), encoding="utf-8") as source:
                raw = source.read()
            text = check.blank(raw)
            found = check.unchecked_reads(raw, text, check.bodies(text), check.API_PATH.findall(raw), excluded)
            self.assertIn(function, {name for _, name in found}, path)
            self.assertTrue(reason.strip(), path)


if __name__ == "__main__":
    unittest.main()

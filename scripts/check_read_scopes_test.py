#!/usr/bin/env python3
"""Cases of the read scope check, on a small tree: which captures and page loops it lets through and which it
reports."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_read_scopes as check  # noqa: E402
from check_support import faults_in_tree  # noqa: E402


class ReadScopes(unittest.TestCase):
    def faults(self, files):
        return faults_in_tree(check.check, files)

    def test_scopes_captured_at_the_start_pass(self):
        files = {
            "module/data/repositories/reads.cpp":
                "async::Task<json> Repo::read(std::string path) {\n"
                "  const BusinessScope scope = co_await BusinessScope::captureLoaded();\n"
                "  if (!co_await isOnline()) co_return json();\n"
                "  co_return co_await api.get(path, call);\n}\n"
                # A lambda's awaits written before the capture run later; a lambda captures at its own start.
                "async::Task<void> Repo::write() {\n"
                "  auto store = [&]() -> async::Task<void> { co_await local.insert(rows); };\n"
                "  const BusinessScope scope = BusinessScope::capture();\n"
                "  co_await localDb.writeInScope(scope, store);\n"
                "  auto later = [this]() -> async::Task<void> {\n"
                "    const BusinessScope mine = co_await BusinessScope::captureLoaded();\n"
                "    co_await send(mine);\n  };\n}\n"
                # The capture awaited in its own statement.
                "async::Task<void> Repo::first() { const auto s = co_await BusinessScope::captureLoaded(); co_await go(s); }\n",
            # A loop over something other than pages, and one page asked with its number from the caller.
            "module/data/repositories/pages.cpp":
                "async::Task<void> Repo::each(std::vector<int> ids) {\n"
                "  for (int id : ids) {\n    co_await api.get(path(id), call);\n  }\n}\n"
                "async::Task<Page> Repo::page(int page) {\n"
                '  json query{{"page", page}};\n  co_return co_await api.get(kPath, call(query));\n}\n',
            "module/data/services/page_walk.cpp":
                'async::Task<End> walk() {\n  for (int page = 1;; ++page) {\n    call.queryParameters["page"] = page;\n'
                "    co_await api.get(path, call);\n  }\n}\n",
        }
        self.assertEqual(self.faults(files), [])

    def test_late_captures_and_hand_walks_are_reported_with_their_line(self):
        files = {
            # The key of the saved copy taken before the scope: the two may name different businesses.
            "module/data/repositories/report.cpp":
                "template <typename R>\n"
                "async::Task<R> Repo::cachedRead(std::string base) {\n"
                "  const std::string key = co_await offlineCacheKey(base);\n"
                "  const BusinessScope scope = co_await BusinessScope::captureLoaded();\n}\n",
            # In a lambda, after its own await.
            "module/screens/a/dialog.cpp":
                "void open() {\n  auto run = [this]() -> async::Task<void> {\n    co_await settings();\n"
                '    const std::string business = BusinessScope::capture().schema.value_or("");\n  };\n}\n',
            "module/data/repositories/walk.cpp":
                "async::Task<std::vector<json>> Repo::everyPage(std::string path) {\n"
                "  std::vector<json> rows;\n"
                "  for (int page = 1;; ++page) {\n"
                '    ApiCall call{.queryParameters = json{{"page", page}}};\n'
                "    const auto answer = co_await apiService.get(path, std::move(call));\n"
                "    if (!hasNext(answer)) break;\n  }\n}\n"
                "async::Task<void> Repo::pages() {\n"
                "  int number = 1;\n"
                "  while (more) {\n    auto answer = co_await api.get(kPath, pageCall(query, number++));\n  }\n}\n",
        }
        self.assertEqual(sorted(self.faults(files)), [
            "module/data/repositories/report.cpp:4: cachedRead captures its business scope after an await",
            "module/data/repositories/walk.cpp:11: pages walks a list's pages by hand",
            "module/data/repositories/walk.cpp:3: everyPage walks a list's pages by hand",
            "module/screens/a/dialog.cpp:4: open captures its business scope after an await",
        ])

    def test_a_saved_copy_keyed_after_its_request_is_reported(self):
        files = {
            "module/data/repositories/stats.cpp":
                "async::Task<json> Repo::stats() {\n"
                "  const std::string before = co_await offlineCacheKey(kStats);\n"
                "  const ApiResponse answer = co_await apiService.get(kPath);\n"
                "  co_await cacheOfflineData(co_await offlineCacheKey(kStats), answer.data);\n}\n"
                # Keyed by the scope of the start; and a key taken in a lambda written before the request.
                "async::Task<json> Repo::scoped() {\n"
                "  const BusinessScope scope = co_await BusinessScope::captureLoaded();\n"
                "  auto saved = [this]() -> async::Task<std::string> { co_return co_await offlineCacheKey(kStats); };\n"
                "  const ApiResponse answer = co_await apiService.get(kPath, call);\n"
                "  co_await cacheOfflineDataIn(scope, offlineCacheKeyIn(scope, kStats), answer.data);\n}\n",
        }
        self.assertEqual(self.faults(files), [
            "module/data/repositories/stats.cpp:4: stats keys a saved copy by the business current after its request",
        ])

    def test_a_local_write_retried_without_looking_at_its_business_is_reported(self):
        def retry(name, check=""):
            return (f"async::Task<void> Repo::{name}() {{\n"
                    "  for (int attempt = 1; attempt <= 3; ++attempt) {\n"
                    f"{check}"
                    "    try {\n      co_await localDb.area<LocalSessions>().upsertSessionModel(form);\n      co_return;\n"
                    "    } catch (...) {\n    }\n    co_await async::sleep(100ms * attempt);\n  }\n}\n")
        files = {"module/data/repositories/store.cpp": retry("blind") + retry("checked", "    if (!scope.isCurrent()) co_return;\n")}
        self.assertEqual(self.faults(files), [
            "module/data/repositories/store.cpp:2: blind tries a local write again after a pause without looking at its business",
        ])

    def test_a_file_built_on_a_worker_and_handed_on_without_a_look_at_its_business_is_reported(self):
        files = {
            "module/screens/a/export.cpp":
                "async::Task<void> Screen::blind() {\n"
                "  std::string bytes = co_await worker->run(std::move(build));\n"
                "  co_await FileSaveHelper::savePdf(std::move(bytes), name);\n}\n"
                "async::Task<void> Screen::printed() {\n"
                "  std::string pdf = co_await reports::reportExportWorker()->run(build);\n"
                "  co_await Printing::printPdf(std::move(pdf), job, a4);\n}\n"
                # Through the one look at the business, or with no worker before it: let through.
                "async::Task<void> Screen::looked() {\n"
                "  const BusinessScope scope = BusinessScope::capture();\n"
                "  async::Task<std::string> building = worker_->run(std::move(build));\n"
                "  std::optional<std::string> bytes = co_await reports::builtUnderScope(scope, std::move(building));\n"
                "  if (bytes) co_await FileSaveHelper::saveExcel(std::move(*bytes), name);\n}\n"
                "async::Task<void> Screen::ready(std::string bytes) {\n"
                "  co_await FileSaveHelper::saveCsv(std::move(bytes), name);\n}\n",
        }
        self.assertEqual(self.faults(files), [
            "module/screens/a/export.cpp:3: blind hands a file built on a worker to the save or print dialog without "
            "looking at its business",
            "module/screens/a/export.cpp:7: printed hands a file built on a worker to the save or print dialog without "
            "looking at its business",
        ])

    def test_an_allowed_function_passes_only_itself(self):
        path = "module/data/services/sync_pull.cpp"
        loop = "  for (int page = 1;; ++page) {\n    co_await api.get(path, pageCall(query, page));\n  }\n"
        files = {path: "async::Task<void> fetchAllRowsChecked() {\n" + loop + "}\nasync::Task<void> other() {\n" + loop + "}\n"}
        self.assertEqual(self.faults(files), [f"{path}:7: other walks a list's pages by hand"])

    def test_every_allowed_function_still_does_what_it_is_allowed_and_says_why(self):
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        for allowed, sites_of in ((check.LATE, check.late_captures), (check.KEYED, check.late_keys),
                                  (check.RETRIES, check.blind_retries), (check.EXPORTS, check.blind_exports),
                                  (check.WALKS, check.page_walks)):
            for (path, function), reason in allowed.items():
                with open(os.path.join(root, path), encoding="utf-8") as source:
                    raw = source.read()
                text = check.blank(raw)
                found = sites_of(check._texts_kept(raw, text), check.bodies(text))
                self.assertIn(function, {name for _, name in found}, path)
                self.assertTrue(reason.strip(), path)


if __name__ == "__main__":
    unittest.main()

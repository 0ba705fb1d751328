#!/usr/bin/env python3
"""Cases of the queued write check, on a small tree: which queue rows it lets through and which it reports."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_queued_writes as check  # noqa: E402
from check_support import assert_allowed_functions_stand, faults_in_tree  # noqa: E402


class QueuedWrites(unittest.TestCase):
    def faults(self, files):
        return faults_in_tree(check.check, files)

    def test_rows_queued_inside_a_transaction_pass(self):
        files = {
            "module/data/local/sync/local_sync_queue.cpp":
                "async::Task<void> LocalSyncQueue::addToSyncQueue(json row, bool refresh) {\n"
                "  co_await db->syncDao().call(&SyncDao::enqueue, std::move(companion));\n}\n",
            "module/data/local/queued_write.cpp":
                "auto q() {\n  mutationId = co_await OfflineStoreService::instance().enqueueRequest(std::move(*request));\n}\n",
            # A named body handed to the transaction later in the same function.
            "module/data/repositories/held.cpp":
                "async::Task<void> Repo::park(const BusinessScope& scope, json row) {\n"
                "  auto write = [this, &row]() -> async::Task<void> {\n"
                "    co_await localDb.area<LocalSessions>().insertHeldOrder(row);\n"
                "    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(std::move(row), false);\n"
                "  };\n"
                "  co_await localDb.writeInScope(scope, write);\n}\n",
            # A body written in the call; a write job nested in a lambda, handed on as std::function.
            "module/data/repositories/inline.cpp":
                "async::Task<void> Repo::a(const BusinessScope& scope) {\n"
                "  co_await localDb.writeInScope(scope, [&]() -> async::Task<void> { co_await q.addToSyncQueue(row); });\n}\n"
                "async::Task<void> Repo::b(const BusinessScope& scope) {\n"
                "  auto recordWith = [&](Ids& ids) {\n"
                "    auto record = [&](sql::Connection& c) {\n      SyncDao::enqueue(c, queued);\n      return true;\n    };\n"
                "    return localDb.writeJobInScope(scope, std::function<bool(sql::Connection&)>(record));\n"
                "  };\n  co_await withIds(recordWith);\n}\n",
            # Words in comments and texts are no calls.
            "module/data/repositories/notes.cpp": '// then addToSyncQueue(row) inside the body\nconst char* t = "enqueueRequest(";\n',
        }
        self.assertEqual(self.faults(files), [])

    def test_rows_queued_apart_from_their_record_are_reported_with_their_line(self):
        files = {
            # The record in one transaction, its queue row after it: a failure between them parts them.
            "module/data/repositories/apart.cpp":
                "async::Task<void> Repo::save(const BusinessScope& scope) {\n"
                "  auto local = [&]() -> async::Task<void> { co_await store.insert(record); };\n"
                "  co_await localDb.writeInScope(scope, local);\n"
                "  co_await localDb.area<LocalSyncQueue>().addToSyncQueue(row, false);\n}\n",
            # A body of the same name handed to a transaction only in another function.
            "module/data/repositories/named.cpp":
                "async::Task<void> Repo::one() {\n"
                "  auto write = [&]() -> async::Task<void> { co_await queue.addToSyncQueue(row); };\n"
                "  co_await write();\n}\n"
                "async::Task<void> Repo::two(const BusinessScope& scope) {\n"
                "  auto write = [&]() -> async::Task<void> { co_await store.insert(record); };\n"
                "  co_await localDb.writeInScope(scope, write);\n}\n",
            # The outbox row queued by hand, outside the one path.
            "module/data/repositories/outbox.cpp":
                "async::Task<void> Repo::queue(Request request) {\n\n"
                "  co_await OfflineStoreService::instance().enqueueRequest(std::move(request));\n}\n",
            "module/data/local/job.cpp": "bool store(sql::Connection& c) {\n  SyncDao::enqueue(c, row);\n  return true;\n}\n",
        }
        self.assertEqual(sorted(self.faults(files)), [
            "module/data/local/job.cpp:2: SyncDao::enqueue adds a queue row outside a transaction with its local record",
            "module/data/repositories/apart.cpp:4: addToSyncQueue adds a queue row outside a transaction with its local record",
            "module/data/repositories/named.cpp:2: addToSyncQueue adds a queue row outside a transaction with its local record",
            "module/data/repositories/outbox.cpp:3: enqueueRequest adds a queue row outside a transaction with its local record",
        ])

    def test_an_allowed_function_passes_only_itself(self):
        path = "module/data/repositories/modules/pharmacy_repository.cpp"
        files = {
            path: "async::Task<void> PharmacyRepository::_sendOrQueue(const Outgoing& o) {\n"
                  "  co_await offlineStore.enqueueRequest(std::move(request));\n}\n"
                  "async::Task<void> PharmacyRepository::other() {\n"
                  "  co_await offlineStore.enqueueRequest(std::move(request));\n}\n",
        }
        self.assertEqual(self.faults(files), [
            f"{path}:5: enqueueRequest adds a queue row outside a transaction with its local record",
        ])

    def test_every_allowed_function_still_queues_its_row_by_hand_and_says_why(self):
        assert_allowed_functions_stand(self, check)

if __name__ == "__main__":
    unittest.main()

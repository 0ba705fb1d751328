#!/usr/bin/env python3
"""Cases of the delete check, on a small tree: which DELETEs it lets through and which it reports."""

import os
import sys
import types
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_deletes as check  # noqa: E402
from check_support import assert_allowed_functions_stand, faults_in_tree  # noqa: E402


class Deletes(unittest.TestCase):
    def faults(self, files):
        return faults_in_tree(check.check, files)

    def test_deletes_through_the_reading_and_allowed_ones_pass(self):
        files = {
            "module/data/services/shared_decisions.cpp":
                "async::Task<ApiResponse> sendDelete(ApiService& api, std::string path) {\n"
                "  co_return co_await sendDecided(api, net::Method::delete_, std::move(path), RequestBody(), {});\n}\n",
            "module/data/repositories/rooms.cpp":
                "async::Task<void> Repo::deleteRoom(std::int64_t id) {\n"
                "  // not net::Method::delete_ by hand, nor sendDelete(apiService, path) without the read back\n"
                "  co_await sendDeleteReadBack(apiService, roomPath(id));\n}\n",
            "module/data/repositories/notification_repository.cpp":
                "async::Task<void> NotificationRepository::unregisterPushDevice(std::string token, bool platform) {\n"
                "  co_await sendDecided(apiService, net::Method::delete_, kPath, std::move(body), std::nullopt);\n}\n",
            # A repository's own method of that name is no request.
            "module/screens/farm.cpp": "void Farm::remove() {\n  co_await repository->delete_(resource, id);\n}\n",
        }
        self.assertEqual(self.faults(files), [])

    def test_deletes_sent_past_the_reading_are_reported(self):
        files = {
            "module/data/repositories/floors.cpp":
                "async::Task<void> Repo::deleteFloor(std::int64_t id) {\n"
                "  co_await sendDecided(apiService, net::Method::delete_, floorPath(id), RequestBody(), std::nullopt);\n}\n"
                "async::Task<void> Repo::deleteArea(std::int64_t id) {\n"
                "  co_await apiService.delete_(areaPath(id));\n}\n",
            "module/screens/tiers.cpp":
                "async::Task<void> Tiers::remove(long long id) {\n"
                "  co_await ApiService::instance().delete_(tierPath(id));\n}\n",
            # Allowed in its own function only.
            "module/data/repositories/notification_repository.cpp":
                "async::Task<void> NotificationRepository::clearDevices() {\n"
                "  co_await sendDecided(apiService, net::Method::delete_, kPath, RequestBody(), std::nullopt);\n}\n",
        }
        self.assertEqual(self.faults(files), [
            "module/data/repositories/floors.cpp:2: a DELETE sent without the reading of a 404 as deleted",
            "module/data/repositories/floors.cpp:5: a DELETE sent without the reading of a 404 as deleted",
            "module/data/repositories/notification_repository.cpp:2: a DELETE sent without the reading of a 404 as deleted",
            "module/screens/tiers.cpp:2: a DELETE sent without the reading of a 404 as deleted",
        ])

    def test_a_delete_past_the_reading_of_a_lost_answer_is_reported(self):
        files = {
            "module/data/services/shared_decisions.cpp":
                "async::Task<ApiResponse> sendDeleteReadBack(ApiService& api, std::string path) {\n"
                "  co_return co_await sendDelete(api, path);\n}\n"
                "async::Task<bool> deletedThoughAnswerLost(ApiService& api, std::string path) { co_return false; }\n",
            # A replay allowed in its own function; a permanent delete read back at the record's own path.
            "module/data/services/sync_replay.cpp":
                "async::Task<ApiResponse> sendAs(const std::string& method, std::string path) {\n"
                "  co_return co_await sendDelete(ApiService::instance(), std::move(path));\n}\n",
            "module/data/repositories/suppliers.cpp":
                "async::Task<void> Repo::purge(Id id) {\n"
                "  co_await sendDeleteReadBack(apiService, purgePath(id), RequestBody(), key, call, supplierPath(id));\n}\n",
            # The step done by hand after a delete, and a delete that never reads its record again.
            "module/data/repositories/rooms.cpp":
                "async::Task<void> Repo::deleteRoom(std::int64_t id) {\n"
                "  std::exception_ptr failure;\n"
                "  try {\n"
                "    co_await sendDelete(apiService, roomPath(id));\n"
                "  } catch (...) { failure = std::current_exception(); }\n"
                "  if (!co_await deletedThoughAnswerLost(apiService, roomPath(id), failure)) std::rethrow_exception(failure);\n}\n",
            "module/screens/tiers.cpp":
                "async::Task<void> Tiers::remove(long long id) {\n"
                "  co_await sendDelete(ApiService::instance(), tierPath(id));\n}\n",
            "module/data/services/offline_writes.cpp":
                "async::Task<void> clearAll() {\n  co_await sendDelete(ApiService::instance(), kPath);\n}\n",
        }
        self.assertEqual(self.faults(files), [
            "module/data/repositories/rooms.cpp:4: sendDelete past the reading of a lost answer",
            "module/data/repositories/rooms.cpp:6: deletedThoughAnswerLost past the reading of a lost answer",
            "module/data/services/offline_writes.cpp:2: sendDelete past the reading of a lost answer",
            "module/screens/tiers.cpp:2: sendDelete past the reading of a lost answer",
        ])

    def test_every_allowed_function_still_sends_its_delete_by_hand_and_says_why(self):
        assert_allowed_functions_stand(self, check)
        unread = types.SimpleNamespace(ALLOWED=check.UNREAD, find_sites=check.find_unread_sites, blank=check.blank,
                                       function_at=check.function_at)
        assert_allowed_functions_stand(self, unread)


if __name__ == "__main__":
    unittest.main()

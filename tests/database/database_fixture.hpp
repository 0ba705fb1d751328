/*
 * Opens a database for each test and turns its asynchronous calls into plain ones: the helpers
 * pass a task to the loop's await and give back the result, so a test body runs in sequence. The
 * raw SQL helpers share the database that the DAOs use.
 */
#pragma once
// An AppDatabase on a real file in a fresh folder, driven by a manual loop.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "async/manual_loop.hpp"
#include "data/database/app_database.hpp"
#include "data/database/daos/customer_dao.hpp"
#include "data/database/daos/product_dao.hpp"
#include "data/database/daos/services_dao.hpp"
#include "data/database/daos/session_dao.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "data/database/daos/warehouse_dao.hpp"
#include "database/temp_folder.hpp"

class DatabaseFixture : public ::testing::Test {
 protected:
  DatabaseFixture() : db(AppDatabase::open("tavrin_test.db", folder.path())) {}

  template <typename Task>
  decltype(auto) await(Task&& task) {
    return loop.await(std::forward<Task>(task));
  }
  std::vector<sql::Row> rows(const std::string& query, std::vector<sql::SqlValue> args = {}) {
    return loop.await(db->customSelect(query, std::move(args)));
  }
  sql::Row row(const std::string& query, std::vector<sql::SqlValue> args = {}) {
    auto result = rows(query, std::move(args));
    EXPECT_EQ(result.size(), 1u) << query;
    // EXPECT_EQ does not stop the test, so an empty result must not reach front(); a row without
    // columns stands in.
    return result.empty() ? sql::Row(std::make_shared<const std::vector<std::string>>(), {}) : result.front();
  }
  std::int64_t execute(const std::string& statement, std::vector<sql::SqlValue> args = {}) {
    return loop.await(db->customStatement(statement, std::move(args)));
  }
  std::int64_t count(const std::string& table) { return rows("SELECT COUNT(*) AS n FROM " + table)[0]["n"].asInteger(); }

  // Runs a synchronous job on the database's worker.
  template <typename F>
  decltype(auto) onWorker(F job) {
    return loop.await(db->run(std::move(job)));
  }

  // Order matters: the folder must exist before db opens its file there, and db, destroyed first,
  // is gone before the folder and the loop are.
  async::ManualLoop loop;
  TempFolder folder;
  std::unique_ptr<AppDatabase> db;
};

inline sql::DateTime at(std::int64_t seconds, int millis = 0) {
  return sql::DateTime(std::chrono::seconds(seconds) + std::chrono::milliseconds(millis));
}

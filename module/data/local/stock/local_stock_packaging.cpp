// The packaging runs that wait on the device for the server: one row per run, written beside the run's
// stock moves and queued write, so that a save adds one row and reads none.

#include <string>
#include <vector>

#include "data/database/app_database.hpp"
#include "data/local/stock/local_stock.hpp"

namespace {

using json = nlohmann::json;

// A run whose id conflicts with a stored row is skipped without an error, so the JSON stored first
// stays.
constexpr const char* kInsertRun = "INSERT OR IGNORE INTO pending_packaging_runs (id, run_json) VALUES (?, ?)";

}  // namespace

void LocalStock::insertPendingPackagingRun(sql::Connection& c, const std::string& runNumber, const std::string& runJson) {
  const std::vector<sql::SqlValue> values{runNumber, runJson};
  c.execute(kInsertRun, values);
}

async::Task<std::vector<json>> LocalStock::getPendingPackagingRuns() {
  const std::shared_ptr<AppDatabase> db = leaseToRead();
  if (!db) co_return std::vector<json>{};
  auto work = [](sql::Connection& c) {
    std::vector<json> runs;
    for (const auto& row : c.select("SELECT run_json FROM pending_packaging_runs ORDER BY rowid DESC")) {
      if (!row["run_json"].isText()) continue;
      // With exceptions off, broken JSON parses to a discarded value, which is not an object, so
      // one bad row is skipped instead of failing the whole read.
      json run = json::parse(row["run_json"].asText(), nullptr, false);
      if (run.is_object()) runs.push_back(std::move(run));
    }
    return runs;
  };
  co_return co_await db->run(work);
}

async::Task<void> LocalStock::insertPendingPackagingRuns(std::vector<json> runs) {
  if (runs.empty()) co_return;
  const std::shared_ptr<AppDatabase> db = lease();
  // The reference stays valid because `runs` lives in the coroutine frame until the transaction
  // has been awaited.
  auto work = [&runs](sql::Connection& c) {
    // Written last to first because the read sorts by descending rowid: A, B, C go in as C, B, A
    // and come back as A, B, C.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      insertPendingPackagingRun(c, textForm(run->value("run_number", json())), run->dump());
    }
  };
  co_await db->transaction(work);
}

async::Task<void> LocalStock::deletePendingPackagingRuns(std::vector<std::string> runNumbers) {
  if (runNumbers.empty()) co_return;
  const std::shared_ptr<AppDatabase> db = leaseToRead();
  if (!db) co_return;
  // One transaction covers the whole list, so the numbers are deleted together or not at all.
  auto work = [&runNumbers](sql::Connection& c) {
    for (const auto& number : runNumbers) {
      const std::vector<sql::SqlValue> key{number};
      c.execute("DELETE FROM pending_packaging_runs WHERE id = ?", key);
    }
  };
  co_await db->transaction(work);
}

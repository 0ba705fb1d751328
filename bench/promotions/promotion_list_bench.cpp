// The discount rule list with 1,000 rules: the device's copy written (what each online load stores, on the
// database worker), the copy read back into the list's rows (what an offline load shows), each beside a
// bare sqlite3 program doing the same statements; and one keystroke of the list's search over the loaded
// rows, beside a bare scan of the same lower-cased names and codes. Run with --benchmark_repetitions=5.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/local/promotions/local_promotions.hpp"
#include "data/models/discounts/promotion.hpp"
#include "data/services/local_db_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_store.hpp"
#include "harness/run_folder.hpp"
#include "screens/promotions/discount_pages_rules.hpp"

namespace {

using json = nlohmann::json;
// The bare read spells this number out as LIMIT 1000 in its SQL, so a change here has to be made
// there too for both reads to cover the same rows.
constexpr int kRules = 1000;

// One loop for the whole program, made on first use: the store is opened with it and awaitLong
// runs it, so both have to go through this function.
async::ManualLoop& benchLoop() {
  static async::ManualLoop loop;
  return loop;
}

// Turns an asynchronous store call into a blocking one by running the shared loop until the task
// reports ready. take() is called on an rvalue, so treat the task as used up afterwards.
template <typename TaskType>
auto awaitLong(TaskType&& task) {
  benchLoop().runUntil([&] { return task.ready(); }, std::chrono::minutes(10));
  return std::move(task).take();
}

// Every field follows from the id, so each run and both sides of a comparison get identical data.
// Rule 20, for example, is "Rule 20 Staff" (20 % 3 is 2) with code CODE20, a coupon with discount
// 20, an end date, used_count 3, a limit of 100, active, priority 0. Odd ids have a null code.
json ruleForm(int id) {
  return {{"id", id},
          {"name", fmt::format("Rule {} {}", id, id % 3 == 0 ? "Summer" : "Staff")},
          {"code", id % 2 == 0 ? json(fmt::format("CODE{}", id)) : json(nullptr)},
          {"promotion_type", id % 2 == 0 ? "coupon" : "auto"},
          {"discount_type", "percentage"},
          {"apply_to", "all"},
          {"discount_value", id % 50},
          {"minimum_order_amount", 0},
          {"start_date", "2024-01-01T00:00:00"},
          {"end_date", id % 4 == 0 ? json("2025-01-01T00:00:00") : json(nullptr)},
          {"used_count", id % 17},
          {"usage_limit_total", id % 5 == 0 ? json(100) : json(nullptr)},
          {"is_active", id % 7 != 0},
          {"priority", id % 10},
          {"description", "A rule of the benchmark's list"}};
}

// Built once and shared by reference, so making the rules costs the timed loops nothing once a
// first call has been made.
const std::vector<json>& forms() {
  static const std::vector<json> made = [] {
    std::vector<json> all;
    for (int id = 1; id <= kRules; ++id) all.push_back(ruleForm(id));
    return all;
  }();
  return made;
}

// The store holding the 1,000 rules, open as the current business's file.
const std::filesystem::path& store() {
  // The static initialiser creates and fills the store on the first call only. Each storage
  // benchmark calls store() before its loop, so any of them can be run alone and the filling stays
  // untimed.
  static const std::filesystem::path file = bench::freshStore(benchLoop(), "promotions", "rules", [] {
    // The insert is handed its rules by move, so it gets a copy and the shared list stays intact
    // for later callers.
    auto copy = forms();
    awaitLong(LocalDbService::instance().area<LocalPromotions>().insertPromotionRules(std::move(copy)));
  });
  return file;
}

void BM_PromotionList_StoreOnDevice(benchmark::State& state) {
  store();
  for (auto _ : state) {
    // This copy is made inside the timed loop, so the reported time includes copying 1,000 JSON
    // objects as well as the write.
    auto copy = forms();
    awaitLong(LocalDbService::instance().area<LocalPromotions>().insertPromotionRules(std::move(copy)));
  }
}

// The baseline: the same 1,000 rows replaced in one transaction on a bare connection.
// Same as ours: the same 1,000 rules and columns replaced by one statement prepared once, one commit, same journal.
void BM_PromotionList_BareStore(benchmark::State& state) {
  sqlite3* db = bench::openBare(store());
  sqlite3_stmt* stmt = nullptr;
  bench::checkSqlite(sqlite3_prepare_v2(db,
                                        "INSERT OR REPLACE INTO discount_promotions (id, code, name, promotion_type, "
                                        "discount_type, apply_to, discount_value, maximum_discount, minimum_order_amount, "
                                        "start_date, end_date, used_count, usage_limit_total, is_active, priority, data_json, "
                                        "last_synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                        -1, &stmt, nullptr),
                     db);
  // Anything that is not a string is bound as empty text, not as NULL: rule 1, whose code is null,
  // gets an empty code. SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because s
  // is gone when the lambda returns.
  const auto text = [&](int at, const json& value) {
    const std::string s = value.is_string() ? value.get<std::string>() : std::string();
    sqlite3_bind_text(stmt, at, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  };
  for (auto _ : state) {
    // IMMEDIATE takes the write lock at the start instead of at the first insert, and one
    // transaction around the loop means one commit per iteration rather than 1,000.
    bench::checkSqlite(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    for (const json& rule : forms()) {
      // Parameter numbers start at 1 and follow the column list of the INSERT, so a column added
      // there shifts every number after it.
      sqlite3_bind_int64(stmt, 1, rule["id"].get<std::int64_t>());
      text(2, rule["code"]);
      text(3, rule["name"]);
      text(4, rule["promotion_type"]);
      text(5, rule["discount_type"]);
      text(6, rule["apply_to"]);
      sqlite3_bind_double(stmt, 7, rule["discount_value"].get<double>());
      // ruleForm has no maximum_discount, so this column is NULL for every rule.
      sqlite3_bind_null(stmt, 8);
      sqlite3_bind_double(stmt, 9, 0);
      text(10, rule["start_date"]);
      // NULL has to be bound explicitly: sqlite3_reset keeps earlier bindings, so skipping the
      // call would give rule 5 the end date of rule 4.
      if (rule["end_date"].is_null()) {
        sqlite3_bind_null(stmt, 11);
      } else {
        text(11, rule["end_date"]);
      }
      sqlite3_bind_int64(stmt, 12, rule["used_count"].get<std::int64_t>());
      if (rule["usage_limit_total"].is_null()) {
        sqlite3_bind_null(stmt, 13);
      } else {
        sqlite3_bind_int64(stmt, 13, rule["usage_limit_total"].get<std::int64_t>());
      }
      sqlite3_bind_int64(stmt, 14, rule["is_active"].get<bool>() ? 1 : 0);
      sqlite3_bind_int64(stmt, 15, rule["priority"].get<std::int64_t>());
      // The whole rule is also kept as text, which the bare read merges back with the columns.
      const std::string dumped = rule.dump();
      sqlite3_bind_text(stmt, 16, dumped.c_str(), static_cast<int>(dumped.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 17, "2024-05-01T10:00:00.000", -1, SQLITE_STATIC);
      bench::checkSqlite(sqlite3_step(stmt), db);
      // A stepped statement must be reset before its parameters can be bound again for the next
      // rule.
      sqlite3_reset(stmt);
    }
    bench::checkSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  }
  // Finalised first, because sqlite3_close refuses to close a connection that still has a prepared
  // statement.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

void BM_PromotionList_ReadFromDevice(benchmark::State& state) {
  store();
  std::size_t shown = 0;
  for (auto _ : state) {
    auto rows = awaitLong(LocalDbService::instance().area<LocalPromotions>().getPromotionRules(std::nullopt, "", 1, kRules));
    std::vector<json> listed;
    // Each row goes through the model, out to text and back to JSON. The bare read does the same,
    // so this cost falls on both sides.
    for (const auto& row : rows) listed.push_back(json::parse(PromotionRule::fromJson(row).toJson().dump()));
    shown = listed.size();
    benchmark::DoNotOptimize(shown);
  }
  state.counters["rules"] = static_cast<double>(shown);
}

// The baseline: the same rows selected in the same order and made into the same list rows.
// Same as ours: the store's file, the same order and limit, prepared once, each row's columns and copy made a rule.
void BM_PromotionList_BareRead(benchmark::State& state) {
  sqlite3* db = bench::openBare(store());
  sqlite3_stmt* stmt = nullptr;
  bench::checkSqlite(sqlite3_prepare_v2(db, "SELECT * FROM discount_promotions ORDER BY priority ASC, id DESC LIMIT 1000",
                                        -1, &stmt, nullptr),
                     db);
  std::size_t shown = 0;
  for (auto _ : state) {
    std::vector<json> listed;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      json rule = json::object();
      // Columns win over the stored copy wherever data_json stands in the table: earlier columns
      // are protected by the contains check, later ones overwrite. A NULL column also counts as
      // present, so the copy does not fill it in.
      for (int c = 0; c < columns; ++c) {
        const std::string name = sqlite3_column_name(stmt, c);
        if (name == "data_json") {
          json stored = json::parse(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
          for (auto& [key, value] : stored.items()) {
            if (!rule.contains(key)) rule[key] = value;
          }
          continue;
        }
        // SQLite types each value, not each column, so the type is asked for every row. The
        // default case turns NULL, and a blob too, into a JSON null.
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_INTEGER:
            rule[name] = sqlite3_column_int64(stmt, c);
            break;
          case SQLITE_FLOAT:
            rule[name] = sqlite3_column_double(stmt, c);
            break;
          case SQLITE_TEXT:
            // The pointer is valid only until the next step or reset; assigning it to the JSON
            // value copies the text.
            rule[name] = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            break;
          default:
            rule[name] = nullptr;
        }
      }
      listed.push_back(json::parse(PromotionRule::fromJson(rule).toJson().dump()));
    }
    // Rewinds the finished query so that the next iteration reads from the first row again.
    sqlite3_reset(stmt);
    shown = listed.size();
    benchmark::DoNotOptimize(shown);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.counters["rules"] = static_cast<double>(shown);
}

// The terms differ widely in how much they match: in the bare scan "s" finds all 1,000 names,
// "summer" the 333 ids divisible by 3, "c" the 500 codes and "code1" 56 of them.
const std::vector<std::string>& keystrokes() {
  static const std::vector<std::string> typed{"s", "su", "sum", "summ", "summer", "", "c", "co", "cod", "code1", ""};
  return typed;
}

void BM_PromotionSearch_Keystroke(benchmark::State& state) {
  const std::vector<json>& rows = forms();
  std::size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(promotionsMatching(rows, keystrokes()[at]).size());
    // Wraps round the list, so the reported time is an average over short and long result sets.
    at = (at + 1) % keystrokes().size();
  }
}

// The baseline: the same names and codes, lower-cased once, scanned for each keystroke, the matches copied.
// Same as ours: the same keystrokes over the lowered names and codes, made once, the matching rules copied.
void BM_PromotionSearch_BareScan(benchmark::State& state) {
  // Both lists run parallel to forms(): index i must mean the same rule in all three, which is why
  // a null code is stored as an empty string and not skipped.
  std::vector<std::string> names, codes;
  for (const json& rule : forms()) {
    std::string name = rule["name"].get<std::string>();
    std::string code = rule["code"].is_string() ? rule["code"].get<std::string>() : std::string();
    // Taking unsigned char matters, since std::tolower is undefined for negative char values.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
    names.push_back(std::move(name));
    codes.push_back(std::move(code));
  }
  std::size_t at = 0;
  for (auto _ : state) {
    std::string needle = keystrokes()[at];
    std::transform(needle.begin(), needle.end(), needle.begin(), [](unsigned char c) { return std::tolower(c); });
    at = (at + 1) % keystrokes().size();
    std::vector<json> matches;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (needle.empty() || names[i].find(needle) != std::string::npos || codes[i].find(needle) != std::string::npos) {
        // Whole rules are copied, not indices, so broad terms cost far more than narrow ones.
        matches.push_back(forms()[i]);
      }
    }
    benchmark::DoNotOptimize(matches);
  }
}

// Real time is used because the store's work runs on the database worker, which the benchmark
// thread's CPU time would not show.
BENCHMARK(BM_PromotionList_StoreOnDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PromotionList_BareStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PromotionList_ReadFromDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PromotionList_BareRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// No fixed iteration count here: the library repeats these short searches until the timing is
// steady enough.
BENCHMARK(BM_PromotionSearch_Keystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PromotionSearch_BareScan)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The device's customer directory: one keystroke of the customer search offline (a page of 20 through the
// customer repository, from the local customer table, every word of the search in the name, e-mail, phone,
// company, tax number or identification number, newest first) over 50,000 stored customers, against a bare
// sqlite3 program that reads the same rows' stored forms, decodes them and keeps the matches. Run with
// --benchmark_repetitions=5; the target is at most 100 ms per keystroke.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data/local/catalogue/local_catalogue.hpp"
#include "data/repositories/customer_repository.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/offline_services.hpp"

namespace {

using json = nlohmann::json;

constexpr int kCustomers = 50000;
const char* const kFirst[] = {"Ann", "Chisomo", "Tiwonge", "Mphatso", "Kondwani", "Thoko", "Limbani", "Grace"};
const char* const kLast[] = {"Banda", "Phiri", "Mwale", "Chirwa", "Nkhoma", "Zulu", "Kumwenda", "Tembo"};

json customerForm(int id) {
  const std::string first = kFirst[id % 8];
  const std::string last = kLast[(id / 8) % 8];
  return {{"id", id}, {"first_name", first}, {"last_name", last}, {"full_name", first + " " + last + " " + std::to_string(id)},
          {"email", fmt::format("{}.{}{}@example.mw", first, last, id)}, {"phone", fmt::format("0999{:06}", id)},
          {"company_name", id % 5 == 0 ? "Lakeside Traders" : ""}, {"customer_type", "regular"}, {"is_active", true},
          {"loyalty_points", id % 300}, {"total_spent", "1250.00"}, {"loyalty_tier", "Bronze"},
          {"created_at", fmt::format("2024-{:02}-{:02}T08:00:00Z", 1 + id % 12, 1 + id % 28)}};
}

bench::OfflineServices& services() {
  static bench::OfflineServices shared("customers");
  return shared;
}

bench::OfflineServices& filled() {
  static bool done = false;
  auto& shared = services();
  if (!done) {
    for (int first = 1; first <= kCustomers; first += 1000) {
      std::vector<json> forms;
      for (int id = first; id < first + 1000 && id <= kCustomers; ++id) forms.push_back(customerForm(id));
      shared.loop.await(LocalDbService::instance().area<LocalCatalogue>().insertCustomers(std::move(forms)));
    }
    done = true;
  }
  return shared;
}

const char* searchText(std::int64_t kind) { return kind == 0 ? "ann" : "tiwonge mwale 4"; }

void BM_CustomerSearch_Repository(benchmark::State& state) {
  auto& shared = filled();
  CustomerRepository repository;
  const std::string text = searchText(state.range(0));
  std::size_t found = 0;
  for (auto _ : state) {
    CustomerRepository::ListQuery query{.search = text, .isActive = true};
    found = shared.loop.await(repository.getCustomers(std::move(query))).size();
  }
  state.counters["page"] = static_cast<double>(found);
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// The baseline: every active row's stored form read and decoded on a bare connection, the same words
// looked for in the same fields, the matches sorted newest first and the first 20 kept.
// Same as ours: the store's file, the read prepared once, every form decoded, the same words in the same fields.
void BM_CustomerSearch_BareSqlite(benchmark::State& state) {
  auto& shared = filled();
  sqlite3* db = bench::openBare(shared.databaseFile());
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT data_json FROM customers WHERE is_active = 1", -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
  const auto tokens = words(searchText(state.range(0)));
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<json> kept;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      json row = json::parse(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
      std::string haystack;
      for (const char* key : {"full_name", "email", "phone", "company_name", "tax_id", "identification_number"}) {
        const auto value = row.find(key);
        if (value != row.end() && value->is_string()) haystack += value->get<std::string>() + ' ';
      }
      haystack = lower(haystack);
      if (std::all_of(tokens.begin(), tokens.end(), [&](const std::string& t) { return haystack.find(t) != std::string::npos; })) {
        kept.push_back(std::move(row));
      }
    }
    sqlite3_reset(stmt);
    std::stable_sort(kept.begin(), kept.end(), [](const json& a, const json& b) {
      return a.value("created_at", "") > b.value("created_at", "");
    });
    if (kept.size() > 20) kept.resize(20);
    found = kept.size();
    benchmark::DoNotOptimize(kept);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.counters["page"] = static_cast<double>(found);
}

BENCHMARK(BM_CustomerSearch_Repository)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CustomerSearch_BareSqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

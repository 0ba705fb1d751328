// The customer import and export. Reading and checking a CSV file of 1,000 and 10,000 customers (rows,
// header matching, every row checked and made a record), which runs on the import's worker, beside a bare
// program doing the same per row: it splits the lines at commas, trims the cells, tests phone and e-mail
// with std::regex and makes the same JSON record of the row's filled cells. What ours does besides: the
// text checked as UTF-8, blank rows dropped, headers matched by their known names, the customer type and
// country looked up, a problem text for each refused row, and the preview rows kept. And the UI thread's
// share of it (taking the read file into the wizard's state). Writing 1,000 customers to the export
// workbook, beside libxlsxwriter writing the same cells in its constant-memory mode; ours besides builds
// each cell's text and style. Targets: the reading at most 1 s, the UI thread's share under 100 ms, the
// export at most 500 ms. Run with --benchmark_repetitions=5.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/utils/date_time.hpp"
#include "harness/run_folder.hpp"
#include "screens/customers/customer_export.hpp"
#include "screens/customers/customer_import_reading.hpp"
#include "screens/customers/customer_import_screen.hpp"

namespace {

constexpr int kExportRows = 1000;
const char* const kFirst[] = {"Ann", "Chisomo", "Tiwonge", "Mphatso", "Kondwani", "Thoko", "Limbani", "Grace"};
const char* const kLast[] = {"Banda", "Phiri", "Mwale", "Chirwa", "Nkhoma", "Zulu", "Kumwenda", "Tembo"};
const char* const kTypes[] = {"Regular", "VIP", "wholesale", "Senior Citizen", ""};

// A file of `rows` customers, each row valid.
std::string importFile(int rows) {
  std::string out = "First Name,Last Name,Phone,Email,Customer Type,Company Name,Address,City,State,Country,Postal Code\n";
  for (int i = 0; i < rows; ++i) {
    out += fmt::format("{},{},+265 999 {:06},{}.{}{}@example.mw,{},\"Traders, {}\",{} Market Street,Lilongwe,Central,Malawi,{}\n",
                       kFirst[i % 8], kLast[(i / 8) % 8], i, kFirst[i % 8], kLast[(i / 8) % 8], i, kTypes[i % 5], i % 40, i % 90,
                       i % 3 ? "" : "P.O. 1");
  }
  return out;
}

void BM_ImportReadAndCheck(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const std::string text = importFile(static_cast<int>(rows));
  for (auto _ : state) {
    CustomerImportRead read = readCustomerImport("customers.csv", text);
    if (read.payload.customers.size() != rows) state.SkipWithError("rows were refused");
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_ImportReadAndCheck)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Splits at line feeds and commas (quotes kept simple), trims the cells, tests phone and e-mail by the
// patterns and makes the record of the row's filled cells under the same keys.
// Same as ours: the same file's rows split, trimmed, phone and e-mail checked, and the same JSON records made.
void BM_ImportBare(benchmark::State& state) {
  const auto expected = static_cast<std::size_t>(state.range(0));
  const std::string text = importFile(static_cast<int>(expected));
  const std::regex phone(R"(^\+?1?\d{9,15}$)");
  const std::regex email(R"(^[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}$)", std::regex::icase);
  const char* const keys[] = {"first_name", "last_name", "phone", "email", "customer_type", "company_name",
                              "address_line1", "city", "state", "country", "postal_code"};
  auto trim = [](std::string& cell) {
    const auto first = cell.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
      cell.clear();
      return;
    }
    cell = cell.substr(first, cell.find_last_not_of(" \t\r") - first + 1);
  };
  for (auto _ : state) {
    std::istringstream lines(text);
    std::string line;
    std::vector<std::vector<std::string>> rows;
    std::vector<nlohmann::ordered_json> records;
    while (std::getline(lines, line)) {
      std::vector<std::string> cells(1);
      bool quoted = false;
      for (char c : line) {
        if (c == '"') {
          quoted = !quoted;
        } else if (c == ',' && !quoted) {
          cells.emplace_back();
        } else {
          cells.back() += c;
        }
      }
      for (auto& cell : cells) trim(cell);
      if (rows.empty()) {
        rows.push_back(std::move(cells));
        continue;
      }
      std::string digits;
      for (char c : cells[2]) {
        if (c != ' ' && c != '-' && c != '(' && c != ')') digits += c;
      }
      std::string mail = cells[3];
      std::transform(mail.begin(), mail.end(), mail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (std::regex_match(digits, phone) && (mail.empty() || std::regex_match(mail, email))) {
        nlohmann::ordered_json record{{keys[0], cells[0]}, {keys[1], cells[1]}, {keys[2], digits}, {keys[3], mail},
                                      {keys[4], cells[4].empty() ? std::string("regular") : cells[4]}};
        for (std::size_t c = 5; c < cells.size() && c < 11; ++c) {
          if (!cells[c].empty()) record[keys[c]] = cells[c];
        }
        records.push_back(std::move(record));
      }
      rows.push_back(std::move(cells));
    }
    if (records.size() != expected) state.SkipWithError("rows were refused");
    benchmark::DoNotOptimize(rows);
    benchmark::DoNotOptimize(records);
  }
}
BENCHMARK(BM_ImportBare)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the UI thread does with a read file: the wizard's holders take its rows, columns, records and
// problems, and the emptied read is dropped. Each round times only that, on a copy made beforehand, and a
// fixed number of rounds keeps the copying out of the run's length.
void BM_ImportUiThreadShare(benchmark::State& state) {
  struct Wizard {
    CustomerImportRows previewRows;
    std::array<std::optional<std::size_t>, 11> columns{};
    std::vector<nlohmann::ordered_json> customers;
    std::vector<std::string> errors;
  };
  const CustomerImportRead read = readCustomerImport("customers.csv", importFile(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto copy = std::make_unique<CustomerImportRead>(read);
    Wizard wizard;
    const auto started = std::chrono::steady_clock::now();
    wizard.previewRows = std::move(copy->previewRows);
    wizard.columns = copy->payload.columns;
    wizard.customers = std::move(copy->payload.customers);
    wizard.errors = std::move(copy->payload.errors);
    copy.reset();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    benchmark::DoNotOptimize(wizard);
  }
}
BENCHMARK(BM_ImportUiThreadShare)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);

std::vector<CustomerListItem> exportRows() {
  std::vector<CustomerListItem> rows;
  for (int i = 0; i < kExportRows; ++i) {
    rows.push_back({.id = i + 1, .fullName = fmt::format("{} {}", kFirst[i % 8], kLast[(i / 8) % 8]),
                    .email = fmt::format("{}{}@example.mw", kFirst[i % 8], i), .phone = fmt::format("+265999{:06}", i),
                    .customerType = i % 4 ? CustomerType::regular : CustomerType::vip, .totalSpent = 1250.5 + i, .loyaltyPoints = i % 300,
                    .loyaltyTier = "Bronze", .isActive = i % 9 != 0,
                    .lastPurchaseDate = i % 2 ? parseIsoTimestamp("2026-03-14T09:30:05Z") : std::nullopt,
                    .createdAt = *parseIsoTimestamp("2025-01-02T03:04:05Z")});
  }
  return rows;
}

void BM_ExportWorkbook(benchmark::State& state) {
  const auto rows = exportRows();
  for (auto _ : state) {
    std::string bytes = encodeCustomersWorkbook(rows, "MWK");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ExportWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

// Same as ours: the same 1,000 rows and ten columns made a workbook, dates as ISO text (the bare also writes a file).
void BM_ExportBareLibxlsxwriter(benchmark::State& state) {
  const auto rows = exportRows();
  const std::filesystem::path path = bench::runFolder("customer_export") / fmt::format("bare-{}.xlsx", getpid());
  for (auto _ : state) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Customers");
    const char* headers[] = {"Name", "Email", "Phone", "Type", "Status", "Total Spent (MWK)", "Loyalty Points", "Loyalty Tier", "Last Purchase",
                             "Created"};
    for (lxw_col_t c = 0; c < 10; ++c) worksheet_write_string(sheet, 0, c, headers[c], nullptr);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto& row = rows[r];
      const auto at = static_cast<lxw_row_t>(r + 1);
      worksheet_write_string(sheet, at, 0, row.fullName.c_str(), nullptr);
      worksheet_write_string(sheet, at, 1, row.email.c_str(), nullptr);
      worksheet_write_string(sheet, at, 2, row.phone.c_str(), nullptr);
      worksheet_write_string(sheet, at, 3, row.customerType == CustomerType::vip ? "VIP" : "Regular Customer", nullptr);
      worksheet_write_string(sheet, at, 4, row.isActive ? "Active" : "Inactive", nullptr);
      worksheet_write_number(sheet, at, 5, row.totalSpent, nullptr);
      worksheet_write_number(sheet, at, 6, static_cast<double>(row.loyaltyPoints), nullptr);
      worksheet_write_string(sheet, at, 7, row.loyaltyTier.c_str(), nullptr);
      const std::string last = row.lastPurchaseDate ? formatIsoTimestamp(*row.lastPurchaseDate) : std::string();
      worksheet_write_string(sheet, at, 8, last.c_str(), nullptr);
      worksheet_write_string(sheet, at, 9, formatIsoTimestamp(row.createdAt).c_str(), nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter failed");
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ExportBareLibxlsxwriter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

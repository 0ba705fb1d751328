// The spreadsheet import's hot paths, each beside a bare baseline measured in the same run:
//
//  - a 20,000-row, 12-column workbook (its sheet targets written as absolute part names, so the repair
//    has a part to mend) through repair + decode + cell texts + row checks and import keys, beside the
//    bare XLSX reader on the same bytes (target: within 2× of the bare reader);
//  - the longest stretch the UI thread is busy while the wizard reads that file and runs its dry run
//    (target: 50 ms), on the headless tester with a dry run that answers at once;
//  - catalogue matching of 500 queries against 20,000 products, as an import does it (the catalogue's
//    index built once, then every query), beside a bare substring search over an index of the same
//    names (each lowered once, then every query's lowered text searched in all of them).
//
//   build-bench/bench/import_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "core/utils/import_parsing.hpp"
#include "core/utils/product_matching.hpp"
#include "core/utils/sheet_rows.hpp"
#include "core/utils/text.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "docs/xlsx_reader.hpp"
#include "docs/xlsx_writer.hpp"
#include "docs/zip_archive.hpp"
#include "embedding/channel_registry.hpp"
#include "harness/run_folder.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "testing/tester.hpp"

namespace {

constexpr int kRows = 20'000;
const char* const kWords[] = {"Desk", "Chair", "Laptop", "Printer", "Shelf", "Cabinet", "Phone", "Router"};

std::vector<SheetColumn> columns() {
  std::vector<SheetColumn> list{{.key = "name", .label = "Name", .required = true},
                                {.key = "date_paid", .label = "Date paid", .required = true, .isDate = true},
                                {.key = "cost", .label = "Cost", .required = true},
                                {.key = "barcode", .label = "Barcode"}};
  for (int i = 5; i <= 12; ++i) list.push_back({.key = fmt::format("c{}", i), .label = fmt::format("Column {}", i)});
  return list;
}

std::string withAbsoluteTargets(const std::string& bytes) {
  docs::ZipReader zip(bytes);
  docs::ZipWriter writer;
  for (const auto& entry : zip.entries()) {
    std::string content = zip.read(entry.name);
    if (entry.name == "xl/_rels/workbook.xml.rels") content = replaceAll(content, "Target=\"worksheets/", "Target=\"/xl/worksheets/");
    writer.add(entry.name, std::move(content));
  }
  return writer.finish();
}

const std::string& workbook() {
  static const std::string bytes = [] {
    docs::XlsxWriter book;
    auto& sheet = book.addSheet("Assets");
    std::vector<docs::XlsxCell> header;
    for (const auto& column : columns()) header.emplace_back(column.label);
    sheet.appendRow(header);
    for (int i = 1; i <= kRows; ++i) {
      std::vector<docs::XlsxCell> cells{docs::XlsxCell(fmt::format("{} {}", kWords[i % 8], i)),
                                        docs::XlsxCell(fmt::format("{:02}/{:02}/2024", 1 + i % 28, 1 + i % 12)),
                                        docs::XlsxCell(12.5 * (i % 300)), docs::XlsxCell(6001234500000.0 + i)};
      for (int c = 5; c <= 12; ++c) cells.emplace_back(fmt::format("value {} {}", c, i % 97));
      sheet.appendRow(cells);
    }
    return withAbsoluteTargets(book.finish());
  }();
  return bytes;
}

// Same as ours: the same workbook's bytes opened and every sheet row decoded (the repair, checks and keys are ours alone).
void BM_BareXlsxRead(benchmark::State& state) {
  const std::string& bytes = workbook();
  for (auto _ : state) {
    docs::Workbook book = docs::readXlsx(bytes);
    benchmark::DoNotOptimize(book.sheets.front().rows().size());
  }
  state.counters["rows"] = kRows;
}

void BM_ImportRead(benchmark::State& state) {
  const std::string& bytes = workbook();
  const auto table = columns();
  for (auto _ : state) {
    const docs::Workbook book = decodeSpreadsheet(bytes);
    const SheetReadResult read = readSheetRows(table, importSheetTexts(book.sheets.front()));
    if (read.rows.size() != kRows) state.SkipWithError("rows were left out");
    benchmark::DoNotOptimize(read.rows.back());
  }
  state.counters["rows"] = kRows;
}

// The wizard reading the file and running its dry run; the counter is the longest single pump of the UI
// thread's loop (its posted work and a frame) in milliseconds.
void BM_WizardLongestUiStretch(benchmark::State& state) {
  const auto folder = bench::runFolder("import");
  const std::string path = (folder / "assets.xlsx").string();
  std::ofstream(path, std::ios::binary) << workbook();
  double longest = 0;
  for (auto _ : state) {
    ui::testing::Tester tester({1280, 720});
    engine::ChannelRegistry::instance().reset();
    engine::ChannelRegistry::instance().registerHandler(
        FileDialogs::kChannel, [path](const std::string&, const nlohmann::json&) -> async::Task<nlohmann::json> {
          co_return nlohmann::json(path);
        });
    SheetImportSettings settings{.title = "Import Assets", .sheetName = "Assets", .columns = columns(), .batchSize = 500};
    settings.send = [](SheetRows rows, bool) -> async::Task<std::vector<SheetRowResult>> {
      std::vector<SheetRowResult> results;
      for (const auto& row : rows) results.push_back({.row = row.value("row", std::int64_t{0}), .status = "ready", .message = "Ready"});
      co_return results;
    };
    tester.pumpView(ui::view<SheetImportScreen>(settings));
    tester.tap(ui::testing::find::text("Click to select a file"));
    const std::string done = fmt::format("{} ready - 0 already imported - 0 with problems", kRows);
    double worst = 0;
    // Each step is timed whole: a frame, then the work posted from the reader's thread (a wait of up to
    // 2 ms for it included, so the figure is an upper bound).
    auto timed = [&worst](const std::function<void()>& step) {
      const auto start = std::chrono::steady_clock::now();
      step();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    for (int i = 0; i < 100000 && !tester.exists(ui::testing::find::text(done)); ++i) {
      timed([&] { tester.pump(); });
      timed([&] { tester.loop().runUntil([] { return false; }, std::chrono::milliseconds(2)); });
    }
    longest = std::max(longest, worst);
    engine::ChannelRegistry::instance().reset();
  }
  state.counters["longest_ui_ms"] = longest;
  std::filesystem::remove_all(folder);
}

std::vector<CatalogEntry<int>> catalogue() {
  static const char* const kForms[] = {"Tablets", "Capsules", "Syrup", "Injection", "Cream", "Drops"};
  static const char* const kNames[] = {"Paracetamol", "Amoxicillin", "Ibuprofen", "Metformin", "Omeprazole",
                                       "Cetirizine", "Azithromycin", "Ciprofloxacin", "Diclofenac", "Losartan"};
  std::vector<CatalogEntry<int>> entries;
  entries.reserve(20'000);
  for (int i = 0; i < 20'000; ++i) {
    entries.emplace_back(i, fmt::format("{} {} {}mg {} {}", kNames[i % 10], kWords[(i / 10) % 8], 50 * (1 + i % 20),
                                        kForms[i % 6], i),
                         fmt::format("SKU{:05}", i));
  }
  return entries;
}

std::vector<std::string> queries() {
  std::vector<std::string> list;
  for (int i = 0; i < 500; ++i) {
    list.push_back(i % 2 == 0 ? fmt::format("Paracetmol {} mg tabs", 50 * (1 + i % 20)) : fmt::format("amoxicilin chair {}", i));
  }
  return list;
}

void BM_MatchCatalog(benchmark::State& state) {
  const auto entries = catalogue();
  const auto texts = queries();
  for (auto _ : state) {
    const CatalogIndex<int> index(entries);
    size_t found = 0;
    for (const auto& query : texts) found += matchCatalog(query, index).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["queries"] = 500;
}

// Same as ours: the same names lowered once, each of the 500 lowered queries searched in all (near matches are ours alone).
void BM_BareSubstringSearch(benchmark::State& state) {
  const auto entries = catalogue();
  const auto texts = queries();
  for (auto _ : state) {
    std::vector<std::string> index;
    index.reserve(entries.size());
    for (const auto& entry : entries) index.push_back(lowerText(entry.name()));
    size_t found = 0;
    for (const auto& query : texts) {
      const std::string needle = lowerText(query);
      for (const auto& name : index) found += name.find(needle) != std::string::npos;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["queries"] = 500;
}

BENCHMARK(BM_BareXlsxRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WizardLongestUiStretch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MatchCatalog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSubstringSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

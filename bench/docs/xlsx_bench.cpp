// Reading and writing a 100 000-row, 10-column workbook: rows per second each way; the streaming writer
// against the constant-memory mode of libxlsxwriter writing the same cells to a file (medians of
// alternating repetitions); and peak memory of writing and reading, each measured in a fresh process.
//
//   docs_bench --benchmark_filter=Xlsx        XLSX_BENCH_REPETITIONS=9 docs_bench ... (default 5)

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "docs/xlsx_reader.hpp"
#include "docs/xlsx_writer.hpp"
#include "docs/zip_archive.hpp"
#include "harness/fresh_process.hpp"
#include "harness/median.hpp"

namespace {

// Measures the speed and peak memory of writing and reading one large generated workbook, with
// libxlsxwriter as the yardstick for writing. Both writers draw their cells from the same row
// generator, so a change to the columns must be made in both. Speed is timed inside this process,
// while the memory benchmarks name a piece of work that main maps to a function and runs in a
// process of its own. Files go to a folder made on first use and removed at the end of main.
constexpr int rowCount = 100'000;
const char* const categories[] = {"Beverages", "Bakery", "Dairy", "Produce", "Frozen", "Household", "Snacks"};
// The order here is the column order that both writers follow by position; the library writer also
// counts on there being ten.
const char* const header[] = {"Id", "Product", "SKU", "Category", "Price", "Quantity", "Received", "Active", "Value", "Notes"};

// The cells of one data row, shared by both writers.
struct SampleRow {
  // Everything follows from i alone, so both writers get equal values without sharing state. Row
  // 10 is "Product 10", SKU-000010, Produce (10 % 7 = 3), price 0.25 * 10 + 0.99 = 3.49, quantity
  // 10, 11 November, active, with a note. Days stop at 28, so each date exists in whichever month
  // it meets.
  explicit SampleRow(int i)
      : id(i), product(fmt::format("Product {}", i)), sku(fmt::format("SKU-{:06}", i)), category(categories[i % 7]),
        price(0.25 * (i % 400) + 0.99), quantity(i % 97), month(static_cast<unsigned>(1 + i % 12)),
        day(static_cast<unsigned>(1 + i % 28)), active(i % 3 != 0), notes(i % 5 == 0) {}
  int id;
  std::string product;
  std::string sku;
  const char* category;
  double price;
  int quantity;
  unsigned month;
  unsigned day;
  bool active;
  // Whether the row has a note, not its text: true for one row in five.
  bool notes;
};

// Adds one sheet of rows + 1 rows, the bold header being the extra one, and leaves finishing the
// book to the caller, who picks bytes in memory or a file.
void writeRows(docs::XlsxWriter& book, int rows) {
  docs::XlsxSheet& sheet = book.addSheet();
  sheet.appendRow({header[0], header[1], header[2], header[3], header[4], header[5], header[6], header[7], header[8],
                   header[9]},
                  {.bold = true});
  sheet.freezeRows(1);
  for (int i = 1; i <= rows; ++i) {
    const SampleRow r(i);
    sheet.appendRow({docs::XlsxCell(r.id, "0"), r.product, r.sku, r.category, docs::XlsxCell(r.price, "0.00"),
                     docs::XlsxCell(r.quantity, "0"), docs::XlsxCell(docs::Date{2024, r.month, r.day}),
                     docs::XlsxCell(r.active), docs::XlsxCell(r.price * r.quantity, "0.00"),
                     r.notes ? docs::XlsxCell("check the shelf label") : docs::XlsxCell()});
  }
}

std::string writeWorkbook(int rows) {
  docs::XlsxWriter book;
  writeRows(book, rows);
  return book.finish();
}

// Our writer, streaming the archive into a file.
void writeWorkbookFile(const std::string& path, int rows) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path);
  docs::XlsxWriter book;
  writeRows(book, rows);
  // The archive arrives in pieces; a short write throws, so a truncated file can't pass for a fast
  // run.
  book.finish([file](std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) throw std::runtime_error("write failed");
  });
  // fclose flushes what stdio still buffers, so a full disk may show up only here.
  if (std::fclose(file) != 0) throw std::runtime_error("write failed");
}

// The same cells through libxlsxwriter in its constant-memory mode.
void writeLibraryWorkbookFile(const std::string& path, int rows) {
  lxw_workbook_options options{};
  // In this mode the library keeps only the current row in memory and flushes it once a later row
  // begins, so the cells below have to be written in ascending row order.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (book == nullptr) throw std::runtime_error("cannot create " + path);
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  // Formats belong to the workbook and are freed with it, so they are made once here and shared by
  // all rows.
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  lxw_format* whole = workbook_add_format(book);
  format_set_num_format(whole, "0");
  lxw_format* decimal = workbook_add_format(book);
  format_set_num_format(decimal, "0.00");
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "yyyy-mm-dd");
  for (lxw_col_t c = 0; c < 10; ++c) worksheet_write_string(sheet, 0, c, header[c], bold);
  worksheet_freeze_panes(sheet, 1, 0);
  for (int i = 1; i <= rows; ++i) {
    const SampleRow r(i);
    // Row 0 holds the header, so data row i lands at index i without any shift.
    const auto row = static_cast<lxw_row_t>(i);
    worksheet_write_number(sheet, row, 0, r.id, whole);
    worksheet_write_string(sheet, row, 1, r.product.c_str(), nullptr);
    worksheet_write_string(sheet, row, 2, r.sku.c_str(), nullptr);
    worksheet_write_string(sheet, row, 3, r.category, nullptr);
    worksheet_write_number(sheet, row, 4, r.price, decimal);
    worksheet_write_number(sheet, row, 5, r.quantity, whole);
    // A date is stored as a plain serial number; the date format passed with it is what makes it
    // show as a date.
    lxw_datetime when{2024, static_cast<int>(r.month), static_cast<int>(r.day), 0, 0, 0};
    worksheet_write_datetime(sheet, row, 6, &when, date);
    worksheet_write_boolean(sheet, row, 7, r.active, nullptr);
    worksheet_write_number(sheet, row, 8, r.price * r.quantity, decimal);
    if (r.notes) worksheet_write_string(sheet, row, 9, "check the shelf label", nullptr);
  }
  // Closing is what assembles the final file, and it also frees the workbook with its sheet and
  // formats, so none of those pointers may be used afterwards.
  if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("libxlsxwriter could not write " + path);
}

std::string readBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A folder of the run's own for the files the writers make.
const std::filesystem::path& benchFolder() {
  // Made once per process; the process id in the name keeps runs going on at the same time out of
  // each other's files.
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / fmt::format("tavrin-xlsx-bench-{}", getpid());
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

const std::string& sampleWorkbook() {
  // Built on the first call and kept until the process ends, so callers fetch it before their
  // timed loop to keep the writing out of the reading time.
  static const std::string bytes = writeWorkbook(rowCount);
  return bytes;
}

int repetitions() {
  const char* text = std::getenv("XLSX_BENCH_REPETITIONS");
  // atoi gives 0 for text that is no number, so "abc", "0" and "-3" all fall back to 5, while "9"
  // gives 9.
  const int count = text != nullptr ? std::atoi(text) : 0;
  return count > 0 ? count : 5;
}

double millisecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_WriteXlsx(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(writeWorkbook(rowCount));
  // Counts data rows only, without the header: an iteration of 500 ms comes out as 200,000 rows
  // per second.
  state.counters["rows_per_second"] = benchmark::Counter(rowCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WriteXlsx)->Unit(benchmark::kMillisecond);

// Both writers to a file by turns; speed_vs_library is the library's median time over ours (1 or more:
// ours is at least as fast).
void BM_WriteXlsxFileAgainstLibrary(benchmark::State& state) {
  const std::string ours = (benchFolder() / "ours.xlsx").string();
  const std::string library = (benchFolder() / "library.xlsx").string();
  std::vector<double> oursMs, libraryMs;
  for (auto _ : state) {
    // Taking turns spreads a slow spell of the machine over both writers instead of charging it to
    // one.
    for (int i = 0; i < repetitions(); ++i) {
      oursMs.push_back(millisecondsOf([&] { writeWorkbookFile(ours, rowCount); }));
      libraryMs.push_back(millisecondsOf([&] { writeLibraryWorkbookFile(library, rowCount); }));
    }
  }
  const double oursMedian = bench::median(oursMs);
  const double libraryMedian = bench::median(libraryMs);
  state.counters["ours_ms"] = oursMedian;
  state.counters["library_ms"] = libraryMedian;
  // With medians of 300 ms for the library and 200 ms for ours this gives 1.5.
  state.counters["speed_vs_library"] = libraryMedian / oursMedian;
  state.counters["ours_file_MB"] = static_cast<double>(std::filesystem::file_size(ours)) / (1 << 20);
  state.counters["library_file_MB"] = static_cast<double>(std::filesystem::file_size(library)) / (1 << 20);
}
// One iteration is enough because the body repeats the work itself; more would multiply the
// repetitions.
BENCHMARK(BM_WriteXlsxFileAgainstLibrary)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadXlsx(benchmark::State& state) {
  const std::string& bytes = sampleWorkbook();
  for (auto _ : state) {
    docs::Workbook book = docs::readXlsx(bytes);
    // The header counts as a row, so 100,001 are expected; any other number marks the benchmark as
    // failed rather than timing a partial read.
    if (book.sheets.at(0).rows().size() != rowCount + 1) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(book);
  }
  state.counters["rows_per_second"] = benchmark::Counter(rowCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond);

uint64_t unzippedSize(const std::string& bytes) {
  const docs::ZipReader zip(bytes);
  uint64_t size = 0;
  for (const auto& entry : zip.entries()) size += entry.size;
  return size;
}

// The median of three fresh-process peaks.
double peakMegabytes(const std::string& work, const std::string& argument) {
  // The middle of three values ignores a single odd run: 40, 41 and 90 give 41.
  std::vector<double> peaks;
  for (int i = 0; i < 3; ++i) peaks.push_back(bench::peakGrowthMegabytes(work, argument));
  return bench::median(peaks);
}

void BM_ReadXlsxPeakMemory(benchmark::State& state) {
  const std::string file = (benchFolder() / "sample.xlsx").string();
  // The temporary stream closes at the end of this statement, so the whole file is on hand before
  // another process opens it.
  std::ofstream(file, std::ios::binary) << sampleWorkbook();
  const double unzippedMegabytes = static_cast<double>(unzippedSize(sampleWorkbook())) / (1 << 20);
  double peak = 0;
  // The work name must match an entry in the table in main; the file path is handed to that entry
  // as its argument.
  for (auto _ : state) peak = peakMegabytes("read-xlsx", file);
  state.counters["file_MB"] = static_cast<double>(sampleWorkbook().size()) / (1 << 20);
  state.counters["unzipped_MB"] = unzippedMegabytes;
  state.counters["peak_MB"] = peak;
  // Below 1 means reading took less memory than the unzipped parts add up to: 30 MB over 60 MB
  // gives 0.5.
  state.counters["peak_per_unzipped"] = peak / unzippedMegabytes;
}
BENCHMARK(BM_ReadXlsxPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Writing the workbook into a file: our peak, and libxlsxwriter's in its constant-memory mode.
void BM_WriteXlsxPeakMemory(benchmark::State& state) {
  double ours = 0, library = 0;
  for (auto _ : state) {
    ours = peakMegabytes("write-xlsx", (benchFolder() / "peak-ours.xlsx").string());
    library = peakMegabytes("write-xlsx-library", (benchFolder() / "peak-library.xlsx").string());
  }
  state.counters["peak_MB"] = ours;
  state.counters["library_peak_MB"] = library;
}
BENCHMARK(BM_WriteXlsxPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Comes before the benchmark library sees the arguments, since a process started for one piece
  // of memory work has to do that work rather than run the benchmarks.
  bench::runPeakWorkIfAsked(argc, argv,
                            {{"write-xlsx", [](const std::string& path) { writeWorkbookFile(path, rowCount); }},
                             {"write-xlsx-library", [](const std::string& path) { writeLibraryWorkbookFile(path, rowCount); }},
                             {"read-xlsx", [](const std::string& path) {
                                // Loaded ahead of the measuring point, so only what readXlsx adds
                                // on top is counted.
                                const std::string bytes = readBytes(path);
                                bench::measurePeakFromHere();  // the file's bytes are the input, not the reader's
                                benchmark::DoNotOptimize(docs::readXlsx(bytes));
                              }}});
  benchmark::Initialize(&argc, argv);
  // A mistyped flag ends the run here with code 1, before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  // If no benchmark used the folder, this call creates it and removes it at once. The error code
  // overload keeps a failed removal from throwing after the results are out.
  std::filesystem::remove_all(benchFolder(), ignored);
  return 0;
}

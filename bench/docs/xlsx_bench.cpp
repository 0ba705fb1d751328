// Reading and writing a 100 000-row, 10-column workbook: rows per second each way, and the reader's peak
// memory against the workbook's unzipped size.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "docs/xlsx_reader.hpp"
#include "docs/xlsx_writer.hpp"
#include "docs/zip_archive.hpp"

namespace {

constexpr int rowCount = 100'000;
const char* const categories[] = {"Beverages", "Bakery", "Dairy", "Produce", "Frozen", "Household", "Snacks"};

std::string writeWorkbook(int rows) {
  docs::XlsxWriter book;
  docs::XlsxSheet& sheet = book.addSheet();
  sheet.appendRow({"Id", "Product", "SKU", "Category", "Price", "Quantity", "Received", "Active", "Value", "Notes"},
                  {.bold = true});
  sheet.freezeRows(1);
  for (int i = 1; i <= rows; ++i) {
    const double price = 0.25 * (i % 400) + 0.99;
    const int quantity = i % 97;
    sheet.appendRow({docs::XlsxCell(i, "0"), fmt::format("Product {}", i), fmt::format("SKU-{:06}", i),
                     categories[i % 7], docs::XlsxCell(price, "0.00"), docs::XlsxCell(quantity, "0"),
                     docs::XlsxCell(docs::Date{2024, static_cast<unsigned>(1 + i % 12), static_cast<unsigned>(1 + i % 28)}),
                     docs::XlsxCell(i % 3 != 0), docs::XlsxCell(price * quantity, "0.00"),
                     i % 5 == 0 ? docs::XlsxCell("check the shelf label") : docs::XlsxCell()});
  }
  return book.finish();
}

const std::string& sampleWorkbook() {
  static const std::string bytes = writeWorkbook(rowCount);
  return bytes;
}

void BM_WriteXlsx(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(writeWorkbook(rowCount));
  state.counters["rows_per_second"] = benchmark::Counter(rowCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WriteXlsx)->Unit(benchmark::kMillisecond);

void BM_ReadXlsx(benchmark::State& state) {
  const std::string& bytes = sampleWorkbook();
  for (auto _ : state) {
    docs::Workbook book = docs::readXlsx(bytes);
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

long residentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `work` in a child process and gives how far its resident memory rose above where it started.
template <typename Work>
double peakGrowthMegabytes(Work work) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    malloc_trim(0);  // memory the parent freed would otherwise be reused without showing
    const long before = residentKilobytes();
    work();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double growth = (usage.ru_maxrss - before) / 1024.0;
    if (write(pipeFds[1], &growth, sizeof growth) != sizeof growth) _exit(1);
    _exit(0);
  }
  close(pipeFds[1]);
  double growth = -1;
  if (read(pipeFds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  return growth;
}

void BM_ReadXlsxPeakMemory(benchmark::State& state) {
  const std::string& bytes = sampleWorkbook();
  const uint64_t unzipped = unzippedSize(bytes);
  double peak = 0;
  for (auto _ : state) peak = peakGrowthMegabytes([&] { benchmark::DoNotOptimize(docs::readXlsx(bytes)); });
  const double unzippedMegabytes = static_cast<double>(unzipped) / (1 << 20);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
  state.counters["unzipped_MB"] = unzippedMegabytes;
  state.counters["peak_MB"] = peak;
  state.counters["peak_per_unzipped"] = peak / unzippedMegabytes;
}
BENCHMARK(BM_ReadXlsxPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WriteXlsxPeakMemory(benchmark::State& state) {
  const uint64_t unzipped = unzippedSize(sampleWorkbook());
  double peak = 0;
  for (auto _ : state) peak = peakGrowthMegabytes([&] { benchmark::DoNotOptimize(writeWorkbook(rowCount)); });
  state.counters["peak_MB"] = peak;
  state.counters["peak_per_unzipped"] = peak / (static_cast<double>(unzipped) / (1 << 20));
}
BENCHMARK(BM_WriteXlsxPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

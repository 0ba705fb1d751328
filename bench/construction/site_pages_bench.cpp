// The figures the wage sheet and certificate pages recompute on every keystroke. A certificate of 2,000
// lines: the work to date updated by the changed line (`CertificateMeasure::type`) beside the full re-sum
// over every line, each followed by the valuation; and the same sum over bare doubles. A wage sheet of 200
// rows: the total and worker count from the typed texts beside a bare strtod loop over the same texts.
// The 2,000-line certificate's page mounted (warm: its certificate stays loaded) and painted at 1280x720,
// beside the bare toolkit painting a lazy list of 2,000 rows of a description and an amount.
//
//   build-bench/bench/site_pages_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/utils/price_formatter.hpp"
#include "harness/first_frame.hpp"
#include "providers/modules/construction_providers.hpp"
#include "ui/lists.hpp"

#include "screens/verticals/construction/certificate_screen.hpp"
#include "screens/verticals/construction/wage_sheet_screen.hpp"

namespace {

namespace find = ui::testing::find;

Certificate bigCertificate() {
  Certificate c{.id = 1, .project = 1, .number = 1, .kind = "interim", .status = "draft", .previousGross = 1000, .retentionPercent = 5,
                .vatPercent = 16};
  for (int i = 0; i < 2000; ++i) {
    c.lines.push_back(MeasuredLine{.item = i + 1, .section = "S" + std::to_string(i / 100), .description = "Item " + std::to_string(i),
                                   .unit = "m2", .quantity = 100, .rate = 12.5 + i % 7, .quantityToDate = 40});
  }
  return c;
}

void CertificateKeystrokeByLine(benchmark::State& state) {
  const Certificate c = bigCertificate();
  CertificateMeasure measure(c.lines);
  std::size_t line = 0;
  for (auto _ : state) {
    measure.type(line, line % 2 ? "41.5" : "1,250.25");
    benchmark::DoNotOptimize(certificateValuation(c, measure.workToDate(), true));
    line = (line + 1) % c.lines.size();
  }
}
BENCHMARK(CertificateKeystrokeByLine);

void CertificateKeystrokeFullSum(benchmark::State& state) {
  const Certificate c = bigCertificate();
  std::vector<std::string> texts(c.lines.size(), "40");
  std::vector<double> measured(c.lines.size());
  std::size_t line = 0;
  for (auto _ : state) {
    texts[line] = line % 2 ? "41.5" : "1,250.25";
    for (std::size_t i = 0; i < c.lines.size(); ++i) measured[i] = measuredQuantity(c.lines[i], texts[i]);
    benchmark::DoNotOptimize(certificateValuation(c, sumWorkToDate(c.lines, measured), true));
    line = (line + 1) % c.lines.size();
  }
}
BENCHMARK(CertificateKeystrokeFullSum);

// Same as ours: the 2,000 lines' typed quantities read and multiplied by their rates, summed in one pass.
void CertificateBareSum(benchmark::State& state) {
  const Certificate c = bigCertificate();
  std::vector<std::string> texts(c.lines.size(), "40");
  for (auto _ : state) {
    double sum = 0;
    for (std::size_t i = 0; i < c.lines.size(); ++i) sum += std::strtod(texts[i].c_str(), nullptr) * c.lines[i].rate;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(CertificateBareSum);

void CertificateFirstPaint(benchmark::State& state) {
  PriceFormatter::configure();
  const Certificate c = bigCertificate();
  ui::testing::Tester t({1280, 720});
  const std::vector<state::Override> overrides{
      certificateProvider.overrideWith([c](state::Ref, std::int64_t) -> async::Task<Certificate> { co_return c; })};
  bench::timeWarmFirstFrame(
      state, t, overrides, [] { return ui::Node(ui::view<CertificateScreen>(CertificateScreenProps{.id = 1})); },
      [&] { return t.exists(find::key("site-measure-1")) && t.exists(find::key("site-val-due")); },
      "the certificate did not show its lines");
}
BENCHMARK(CertificateFirstPaint)->Unit(benchmark::kMillisecond);

// Same as ours: the same 2,000 lines in a lazy list of a text and an amount, built, laid out and painted once.
void CertificateBareListFirstPaint(benchmark::State& state) {
  PriceFormatter::configure();
  const Certificate c = bigCertificate();
  bench::timeBareFirstFrame(state, [&c] {
    return ui::Node(ui::LazyList{.itemCount = static_cast<int>(c.lines.size()),
                                 .itemBuilder = [&c](ui::BuildContext&, int i) -> ui::Node {
                                   const MeasuredLine& line = c.lines[static_cast<std::size_t>(i)];
                                   return ui::Box{.padding = ui::EdgeInsets::all(14),
                                                  .child = ui::Row{.children = {ui::Expanded{.child = ui::Text{.text = line.description}},
                                                                                ui::Text{.text = PriceFormatter::format(line.quantityToDate * line.rate)}}}};
                                 },
                                 .estimatedExtent = 96});
  });
}
BENCHMARK(CertificateBareListFirstPaint)->Unit(benchmark::kMillisecond);

std::vector<WageRowTexts> wageRows() {
  std::vector<WageRowTexts> rows;
  for (int i = 0; i < 200; ++i) {
    rows.push_back({.name = "Worker " + std::to_string(i), .trade = "Mason", .days = std::to_string(i % 6), .dayRate = "1,500",
                    .extra = i % 3 ? "" : "-200"});
  }
  return rows;
}

void WageSheetKeystroke(benchmark::State& state) {
  const std::vector<WageRowTexts> rows = wageRows();
  const WageSheet sheet{.status = "draft"};
  for (auto _ : state) benchmark::DoNotOptimize(wageSheetFigures(sheet, rows));
}
BENCHMARK(WageSheetKeystroke);

// A typed amount read as a number, its thousands commas skipped ("1,500" is 1500).
double typedNumber(const std::string& text) {
  char digits[64];
  std::size_t kept = 0;
  for (const char c : text) {
    if (c != ',' && kept + 1 < sizeof digits) digits[kept++] = c;
  }
  digits[kept] = '\0';
  return std::strtod(digits, nullptr);
}

// Same as ours: the same 200 rows' typed days, day rate and extra read as numbers (commas skipped) and summed.
void WageSheetBare(benchmark::State& state) {
  const std::vector<WageRowTexts> rows = wageRows();
  for (auto _ : state) {
    double total = 0;
    for (const WageRowTexts& row : rows) {
      total += typedNumber(row.days) * typedNumber(row.dayRate) + typedNumber(row.extra);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(WageSheetBare);

}  // namespace

BENCHMARK_MAIN();

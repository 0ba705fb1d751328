// Building a report PDF: a 2 000-row table over many pages, with a header and a "Page n of m" footer.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "docs/pdf_document.hpp"

namespace {

// Times a whole report made from nothing to finished bytes, so filling the table and building the
// document are measured together. The builder hands back the bytes and passes the page count out
// through its pointer, which must not be null. The benchmark starts a new document for each
// iteration and reports the last count, both as it is and as a rate.
std::string buildReport(int rows, int* pages) {
  docs::PdfDocument pdf({.format = docs::PageFormat::a4Landscape(docs::EdgeInsets::all(24)), .title = "Stock take ST-7"});
  pdf.setFooter([](const docs::PageInfo& page) -> docs::Block {
    return docs::Row{.children = {docs::Expanded{.child = docs::Text{.text = "Printed 5 Mar 2026, 14:07", .style = {.size = 7}}},
                                  docs::Text{.text = fmt::format("Page {} of {}", page.number, page.count),
                                             .style = {.size = 7}}}};
  });
  pdf.add(docs::Text{.text = "Stock take report ST-7", .style = {.size = 15, .bold = true}});
  docs::Table table{.columns = {{"Product", docs::ColumnWidth::flex(3)},
                                {"SKU", docs::ColumnWidth::flex(1.3)},
                                {"Before", docs::ColumnWidth::flex(0.9), docs::HAlign::right},
                                {"Counted", docs::ColumnWidth::flex(0.9), docs::HAlign::right},
                                {"Difference", docs::ColumnWidth::content(), docs::HAlign::right},
                                {"Note", docs::ColumnWidth::flex(2.2)}},
                    .style = {.size = 7.5},
                    .headerFill = docs::colors::lightGrey,
                    .lines = docs::TableLines{.width = 0.4, .color = docs::colors::lightGrey, .vertical = false}};
  for (int i = 1; i <= rows; ++i) {
    // The note is filled on every seventh row only (7, 14, up to 1995), so 285 of 2000 rows carry
    // text in the widest-flex column but one.
    table.rows.push_back({fmt::format("Product {} (1 kg)", i), fmt::format("SKU-{:06}", i), "12", "11",
                          docs::TableCell("-1", docs::Color::rgb(0xC62828)), i % 7 ? "" : "shelf label missing"});
  }
  pdf.add(std::move(table));
  std::string bytes = pdf.build();
  *pages = pdf.pageCount();
  return bytes;
}

void BM_BuildReportPdf(benchmark::State& state) {
  int pages = 0;
  for (auto _ : state) benchmark::DoNotOptimize(buildReport(2000, &pages));
  state.counters["pages"] = pages;
  // The rate multiplies the pages of one iteration by the iterations run: 50 pages over 10
  // iterations in 2 s would give 250.
  state.counters["pages_per_second"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildReportPdf)->Unit(benchmark::kMillisecond);

}  // namespace

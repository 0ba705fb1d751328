// Saving an order-details report: the PDF of 1,000 orders and the workbook of 5,000 orders with 30,000 item
// lines, each built on the export worker while the loop's thread waits, as the save does.
//
// 1. PDF: `_documentToPdf` of 1,000 orders (facts and an item table each, over some 250 pages). Beside it,
//    bare pango and cairo drawing the same texts, line by line, onto the pages of a PDF surface.
// 2. Workbook: `_documentToExcel` of 5,000 orders with six item lines each ("Summary", "Orders", "Order
//    Items"). Beside it, libxlsxwriter in its constant-memory mode writing the same cells to a file.
//
// Each reports, as medians in milliseconds: `median_ms` (until the bytes are there), `ui_ms` (CPU time of the
// loop's thread meanwhile: the longest the UI could stall; the rest runs on the worker), `bare_ms` and
// `ratio` (median_ms / bare_ms), measured side by side in the same repetitions. Run by hand:
//
//   build-bench/bench/report_export_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>
#include <time.h>
#include <xlsxwriter.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "core/utils/price_formatter.hpp"
#include "harness/loop_timing.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"
#include "screens/shared/report_export.hpp"

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr int kLinesPerOrder = 6;

std::shared_ptr<const ReportDocument> orders(int count) {
  auto document = std::make_shared<ReportDocument>();
  document->id = "sales.orders_detail";
  document->title = "Orders with items";
  document->period = {"2024-05-01", "2024-05-31"};
  document->generatedAt = "2024-06-01T08:00:00Z";
  document->summary = {{"Orders", count, "number"}, {"Revenue", 12345.5, "money"}};
  for (int i = 0; i < count; ++i) {
    ordered_json lines = ordered_json::array();
    for (int l = 0; l < kLinesPerOrder; ++l) {
      lines.push_back({{"line_type", "product"}, {"name", fmt::format("Product {}", (i * 7 + l) % 900)},
                       {"sku", fmt::format("SKU-{:05}", (i * 7 + l) % 900)}, {"quantity", 1 + l}, {"unit", "pcs"},
                       {"unit_price", 2.5 + l}, {"discount", 0}, {"tax", 0.4}, {"line_total", (2.5 + l) * (1 + l)}});
    }
    document->rows.push_back({{"order_id", 1000 + i}, {"order_number", fmt::format("ORD-{:06}", 1000 + i)},
                              {"created_at", fmt::format("2024-05-{:02}T10:{:02}:00Z", 1 + i % 28, i % 60)},
                              {"status", "completed"}, {"order_type", "pos"}, {"session", fmt::format("S-{}", i / 40)},
                              {"session_status", "closed"}, {"session_cashier", "Ana"}, {"register", "Front"},
                              {"cashier", i % 2 ? "Ana" : "Ben"}, {"customer", fmt::format("Customer {}", i % 300)},
                              {"payment_method", "cash"}, {"item_count", kLinesPerOrder}, {"item_quantity", 21},
                              {"order_subtotal", 120.5}, {"order_discount", 0}, {"order_tax", 2.4},
                              {"order_total", 122.9}, {"paid_amount", 122.9}, {"is_void", false}, {"is_refunded", false},
                              {"item_lines", std::move(lines)}});
  }
  return document;
}


using bench::timed;
using Figures = bench::LoopFigures;

template <typename T>
T finish(async::ManualLoop& loop, async::Task<T> task) {
  loop.runUntil([&task] { return task.ready(); }, std::chrono::minutes(4));
  return loop.await(std::move(task));
}

// Same as ours: every text ours prints for an order (its number and total, the seven facts under their
// labels, the item table's header row and cells) and the rule below it, in one face, onto PDF pages.
// Ours besides lays the report out: each order's facts in boxes that wrap, its items as a table whose
// rows are measured for their height, cells wrapped, rows kept whole across page breaks, grid lines and
// fills, values formatted as money, a "Page n of m" footer; the bare sets each text at a fixed place.
std::size_t barePdf(const ReportDocument& document) {
  std::string bytes;
  auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write, &bytes, 841.89, 595.28);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Helvetica 8");
  pango_layout_set_font_description(layout, font);
  double y = 24;
  const auto line = [&](const std::string& text, double x) {
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    int width = 0;
    int height = 0;
    pango_layout_get_size(layout, &width, &height);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    return static_cast<double>(height) / PANGO_SCALE;
  };
  const auto next = [&](double height) {
    y += height + 4;
    if (y > 595.28 - 48) {
      cairo_show_page(cr);
      y = 24;
    }
  };
  for (const ordered_json& row : document.rows) {
    line(row["order_number"].get<std::string>(), 24);
    next(line(row["order_total"].dump(), 700));
    double x = 24;
    double height = 0;
    for (const char* label : {"Date / time", "Status", "Customer", "Cashier", "POS session", "Register", "Payment"}) {
      height = line(label, x);
      x += 142;
    }
    next(height);
    x = 24;
    for (const char* key : {"created_at", "status", "customer", "cashier", "session", "register", "payment_method"}) {
      height = line(row[key].get<std::string>(), x);
      x += 142;
    }
    next(height);
    x = 24;
    for (const char* title : {"Item", "SKU", "Qty / unit", "Unit price", "Discount", "Tax", "Line total"}) {
      height = line(title, x);
      x += 110;
    }
    next(height);
    for (const ordered_json& item : row["item_lines"]) {
      x = 24;
      for (const char* key : {"name", "sku", "quantity", "unit_price", "discount", "tax", "line_total"}) {
        height = line(item[key].is_string() ? item[key].get<std::string>() : item[key].dump(), x);
        x += 110;
      }
      next(height);
    }
    cairo_move_to(cr, 24, y);
    cairo_line_to(cr, 841.89 - 24, y);
    cairo_stroke(cr);
    next(8);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return bytes.size();
}

void BM_ReportPdf_Orders1000(benchmark::State& state) {
  PriceFormatter::configure();
  async::ManualLoop loop;
  const auto document = orders(1000);
  Figures figures;
  for (auto _ : state) {
    timed(figures.ours, &figures.ui, [&] {
      if (finish(loop, reports::reportFileBytes(document, ReportExportFormat::pdf, {{"Cashier", "Ana"}})).empty()) throw std::runtime_error("no PDF");
    });
    timed(figures.bare, nullptr, [&] {
      if (barePdf(*document) == 0) throw std::runtime_error("no PDF");
    });
  }
  figures.report(state);
}

// Same as ours: the same cells (the summary, 21 order columns, 12 item columns) written by libxlsxwriter.
void bareWorkbook(const ReportDocument& document, const std::string& path) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (book == nullptr) throw std::runtime_error("cannot create " + path);
  lxw_format* header = workbook_add_format(book);
  format_set_bold(header);
  format_set_font_color(header, 0xFFFFFF);
  format_set_bg_color(header, 0x263B53);
  lxw_worksheet* summary = workbook_add_worksheet(book, "Summary");
  worksheet_write_string(summary, 0, 0, "Report", nullptr);
  worksheet_write_string(summary, 0, 1, document.title.c_str(), nullptr);
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Orders");
  const char* keys[] = {"order_id",     "order_number",   "created_at", "status",         "order_type",  "session",
                        "session_status", "session_cashier", "register", "cashier",        "customer",    "payment_method",
                        "item_count",   "item_quantity",  "order_subtotal", "order_discount", "order_tax", "order_total",
                        "paid_amount",  "is_void",        "is_refunded"};
  for (lxw_col_t c = 0; c < 21; ++c) worksheet_write_string(sheet, 0, c, keys[c], header);
  lxw_row_t row = 1;
  const auto cell = [](lxw_worksheet* target, lxw_row_t r, lxw_col_t c, const ordered_json& value) {
    if (value.is_number()) {
      worksheet_write_number(target, r, c, value.get<double>(), nullptr);
    } else if (value.is_string()) {
      worksheet_write_string(target, r, c, value.get_ref<const std::string&>().c_str(), nullptr);
    } else {
      worksheet_write_string(target, r, c, value.dump().c_str(), nullptr);
    }
  };
  for (const ordered_json& order : document.rows) {
    for (lxw_col_t c = 0; c < 21; ++c) cell(sheet, row, c, order[keys[c]]);
    ++row;
  }
  lxw_worksheet* items = workbook_add_worksheet(book, "Order Items");
  const char* lineKeys[] = {"line_type", "name", "sku", "quantity", "unit", "unit_price", "discount", "tax", "line_total"};
  for (lxw_col_t c = 0; c < 12; ++c) worksheet_write_string(items, 0, c, "Header", header);
  row = 1;
  for (const ordered_json& order : document.rows) {
    int position = 0;
    for (const ordered_json& line : order["item_lines"]) {
      cell(items, row, 0, order["order_id"]);
      cell(items, row, 1, order["order_number"]);
      worksheet_write_number(items, row, 2, ++position, nullptr);
      for (lxw_col_t c = 0; c < 9; ++c) cell(items, row, c + 3, line[lineKeys[c]]);
      ++row;
    }
  }
  if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("libxlsxwriter could not write " + path);
}

void BM_ReportXlsx_Orders5000(benchmark::State& state) {
  PriceFormatter::configure();
  async::ManualLoop loop;
  const auto document = orders(5000);
  const std::filesystem::path folder = bench::runFolder("report_export");
  bench::emptyFolder(folder);
  const std::string barePath = (folder / "bare.xlsx").string();
  Figures figures;
  for (auto _ : state) {
    timed(figures.ours, &figures.ui, [&] {
      if (finish(loop, reports::reportFileBytes(document, ReportExportFormat::excel, {{"Cashier", "Ana"}})).empty())
        throw std::runtime_error("no workbook");
    });
    timed(figures.bare, nullptr, [&] { bareWorkbook(*document, barePath); });
  }
  figures.report(state);
}

}  // namespace

BENCHMARK(BM_ReportPdf_Orders1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportXlsx_Orders5000)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();

// A till receipt of 30 lines with its QR code: the receipt PDF against bare cairo and pango drawing the
// same lines and QR squares into a PDF, and the ESC/POS stream against copying the finished bytes; the Z
// report of a 300-order session as an A4 document against bare cairo and pango drawing its rows. Run the
// pairs side by side and compare the medians:
//
//   receipt_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>
#include <qrencode.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/models/receipts/receipt.hpp"
#include "data/services/printing/escpos_receipt.hpp"
#include "data/services/printing/print_service.hpp"
#include "data/services/printing/receipt_pdf.hpp"
#include "data/services/printing/z_report.hpp"

namespace {

Receipt thirtyLineReceipt() {
  nlohmann::json order = {{"order_number", "SO-1001"}, {"receipt_number", "RCP-1001"}, {"subtotal", 1500},
                          {"tax", 210}, {"total", 1500}, {"payment_method", "cash"}, {"paid_amount", 1500},
                          {"mra_eis_status", "submitted"}, {"mra_eis_invoice_number", "MW-INV-000123"},
                          {"mra_eis_validation_url", "https://eis.example.test/verify?inv=MW-INV-000123"},
                          {"created_at", "2025-01-05T09:07:03"}};
  for (int i = 0; i < 30; ++i) {
    order["items"].push_back({{"product_name", "Product number " + std::to_string(i + 1) + " 500 g"},
                              {"quantity", 1 + i % 3}, {"unit_price", 50}, {"total_price", 50.0 * (1 + i % 3)},
                              {"tax", 7}, {"taxable_amount", 43}, {"tax_rate", 16.5}, {"tax_code", "A"}});
  }
  ReceiptOptions options;
  options.businessName = "Lakeside Grocers";
  options.mraEisEnabled = true;
  return Receipt::fromOrder(order, options);
}

cairo_status_t toString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A PDF page drawn with cairo and pango directly, for the bare programs.
struct BarePdf {
  std::string out;
  cairo_surface_t* surface;
  cairo_t* cr;
  PangoLayout* layout;
  PangoFontDescription* font;

  BarePdf(double width, double height, const char* fontName)
      : surface(cairo_pdf_surface_create_for_stream(toString, &out, width, height)),
        cr(cairo_create(surface)),
        layout(pango_cairo_create_layout(cr)),
        font(pango_font_description_from_string(fontName)) {
    pango_layout_set_font_description(layout, font);
  }
  // Ends the document and gives its bytes.
  std::string finish() {
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return std::move(out);
  }
};

// The same content drawn with the libraries directly: one text line per row, the QR as squares.
std::string barePdf(const Receipt& receipt) {
  const double width = 80 * 72 / 25.4;
  BarePdf pdf(width, 297 * 72 / 25.4, "Liberation Sans 9");
  cairo_t* cr = pdf.cr;
  PangoLayout* layout = pdf.layout;
  pango_layout_set_width(layout, static_cast<int>((width - 28) * PANGO_SCALE));
  double y = 14;
  auto line = [&](const std::string& text) {
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, 14, y);
    pango_cairo_show_layout(cr, layout);
    int h = 0;
    pango_layout_get_size(layout, nullptr, &h);
    y += h / double(PANGO_SCALE) + 2;
  };
  line(receipt.displayBusinessName());
  line("RECEIPT NUMBER " + receipt.legalReceiptNumber());
  for (const auto& item : receipt.items) {
    line(item.name);
    line(item.quantityText() + " X " + std::to_string(item.unitPrice) + "    " + std::to_string(item.total));
  }
  line("TOTAL AMOUNT " + std::to_string(receipt.total));
  QRcode* code = QRcode_encodeString(receipt.mraEisQrPayload()->c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
  const double module = 72.0 / code->width;
  for (int r = 0; r < code->width; ++r) {
    for (int c = 0; c < code->width; ++c) {
      if (code->data[r * code->width + c] & 1) cairo_rectangle(cr, 40 + c * module, y + r * module, module, module);
    }
  }
  cairo_fill(cr);
  QRcode_free(code);
  return pdf.finish();
}

void BM_ReceiptPdf(benchmark::State& state) {
  PriceFormatter::configure();
  const Receipt receipt = thirtyLineReceipt();
  for (auto _ : state) benchmark::DoNotOptimize(receipt_pdf::build(receipt, PaperSize::mm80, nullptr));
}
BENCHMARK(BM_ReceiptPdf)->Unit(benchmark::kMillisecond);

// Same as ours: the same 30-line receipt's texts and code drawn on an 80 mm page and its PDF bytes taken.
void BM_BareCairoReceiptPdf(benchmark::State& state) {
  const Receipt receipt = thirtyLineReceipt();
  for (auto _ : state) benchmark::DoNotOptimize(barePdf(receipt));
}
BENCHMARK(BM_BareCairoReceiptPdf)->Unit(benchmark::kMillisecond);

void BM_EscPosReceipt(benchmark::State& state) {
  PriceFormatter::configure();
  const Receipt receipt = thirtyLineReceipt();
  const auto config = PrinterConfig::network("127.0.0.1", 9100, PaperSize::mm80);
  for (auto _ : state) benchmark::DoNotOptimize(escpos::buildReceiptBytes(receipt, config));
}
BENCHMARK(BM_EscPosReceipt)->Unit(benchmark::kMicrosecond);

// The floor: the finished stream copied into a new buffer.
void BM_CopyFinishedEscPosBytes(benchmark::State& state) {
  PriceFormatter::configure();
  const std::string bytes =
      escpos::buildReceiptBytes(thirtyLineReceipt(), PrinterConfig::network("127.0.0.1", 9100, PaperSize::mm80));
  for (auto _ : state) {
    std::string copy(bytes);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyFinishedEscPosBytes)->Unit(benchmark::kMicrosecond);

// A closed session of 300 orders and the server's report of it, with six sales channels.
struct ZReportInput {
  POSSession session;
  nlohmann::ordered_json report;
};

ZReportInput threeHundredOrderSession() {
  ZReportInput input;
  input.session = POSSession::fromJson(nlohmann::json{
      {"id", 42}, {"session_number", "S-42"}, {"register_name", "Front"}, {"opened_by_name", "Ann"},
      {"status", "closed"}, {"opened_at", "2025-01-05T08:00:00Z"}, {"closed_at", "2025-01-05T17:00:00Z"},
      {"opening_cash", 100}, {"total_cash_sales", 9000}, {"expected_cash", 9100}, {"closing_cash", 9100.5},
      {"variance", 0.5}, {"order_count", 300}, {"total_sales", 15000}});
  input.report = {{"order_count", 300}, {"total_sales", 15000}, {"net_sales", 14200}, {"total_tax", 800},
                  {"payment_breakdown", {{"cash", 9000}, {"card", 4000}, {"mobile_money", 2000}}}};
  for (const char* channel : {"pos", "online_store", "pharmacy", "restaurant", "delivery", "wholesale"}) {
    input.report["sales_by_channel"][channel] = 2500;
  }
  return input;
}

std::string bareZReportPdf(const std::vector<zreport::Section>& sections) {
  BarePdf pdf(595.28, 841.89, "Liberation Sans 12");
  cairo_t* cr = pdf.cr;
  PangoLayout* layout = pdf.layout;
  double y = 56.69;
  auto line = [&](const std::string& text, double x) {
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
  };
  auto advance = [&] {
    int h = 0;
    pango_layout_get_size(layout, nullptr, &h);
    y += h / double(PANGO_SCALE) + 10;
  };
  line("Z-REPORT", 56.69);
  advance();
  for (const auto& section : sections) {
    line(section.title, 56.69);
    advance();
    for (const auto& row : section.rows) {
      line(row.label, 56.69);
      line(row.value, 400);
      advance();
      cairo_move_to(cr, 56.69, y - 5);
      cairo_line_to(cr, 538.59, y - 5);
      cairo_stroke(cr);
    }
  }
  return pdf.finish();
}

void BM_ZReportPdf(benchmark::State& state) {
  PriceFormatter::configure();
  const ZReportInput input = threeHundredOrderSession();
  const Timestamp now = currentTimestamp();
  for (auto _ : state) {
    benchmark::DoNotOptimize(zreport::buildPdf(zreport::channelBreakdown(input.report), input.report, input.session, now));
  }
}
BENCHMARK(BM_ZReportPdf)->Unit(benchmark::kMillisecond);

// Same as ours: the same sections made from the session and drawn as rows and rules on A4, PDF bytes taken.
void BM_BareCairoZReportPdf(benchmark::State& state) {
  PriceFormatter::configure();
  const ZReportInput input = threeHundredOrderSession();
  for (auto _ : state) {
    const auto sections = zreport::sections(input.report, input.session, zreport::channelBreakdown(input.report));
    benchmark::DoNotOptimize(bareZReportPdf(sections));
  }
}
BENCHMARK(BM_BareCairoZReportPdf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// A till receipt of 30 lines with its QR code: the receipt PDF against bare cairo and pango drawing the
// same lines and QR squares into a PDF, and the ESC/POS stream against copying the finished bytes. Run
// both pairs side by side and compare the medians:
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

// The same content drawn with the libraries directly: one text line per row, the QR as squares.
std::string barePdf(const Receipt& receipt) {
  std::string out;
  const double width = 80 * 72 / 25.4;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(toString, &out, width, 297 * 72 / 25.4);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Liberation Sans 9");
  pango_layout_set_font_description(layout, font);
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
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

void BM_ReceiptPdf(benchmark::State& state) {
  PriceFormatter::configure();
  const Receipt receipt = thirtyLineReceipt();
  for (auto _ : state) benchmark::DoNotOptimize(receipt_pdf::build(receipt, PaperSize::mm80, nullptr));
}
BENCHMARK(BM_ReceiptPdf)->Unit(benchmark::kMillisecond);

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

}  // namespace

BENCHMARK_MAIN();

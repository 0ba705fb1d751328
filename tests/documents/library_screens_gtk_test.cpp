// The document library, the document viewer with a PDF, the image dialog's body and the shop set-up
// banner drawn by the GTK renderer over fixed data, light and dark, at 1280×720 and a compact width; the
// screenshots are saved next to the binary.

#include <gtest/gtest.h>
#include <cairo-pdf.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "providers/document_library_providers.hpp"
#include "providers/shop_setup_providers.hpp"
#include "screens/documents/document_library_screen.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "screens/pos/shop_setup_banner.hpp"
#include "documents/screen_shots.hpp"

namespace {

using json = nlohmann::json;

// Both the PDF and the PNG stream write through this callback, with a std::string behind
// `closure`. Cairo may call it many times for one file, so it appends, and it passes the length
// because the bytes can hold zeros. Any status but success would stop the writing.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// An A4 page with a heading and a few lines, made with cairo.
std::string samplePdf() {
  std::string bytes;
  // The size is in points, 72 to the inch: A4's 210 by 297 mm come to about 595 by 842. The
  // surface keeps the address of `bytes`, so the string has to outlive the surface.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &bytes, 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.06, 0.62, 0.43);
  cairo_rectangle(cr, 40, 40, 515, 60);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 24);
  cairo_move_to(cr, 56, 80);
  cairo_show_text(cr, "INVOICE INV-42");
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_font_size(cr, 14);
  for (int line = 0; line < 8; ++line) {
    // The baselines run from 150 for the first row to 150 + 28 * 7 = 346 for the eighth, below the
    // heading's bar and well inside the page.
    cairo_move_to(cr, 56, 150 + 28 * line);
    cairo_show_text(cr, ("Item " + std::to_string(line + 1) + "  ....................  MK 1,500.00").c_str());
  }
  // The context holds a reference to the surface, so both have to go before the document is
  // finished. Cairo writes the end of the PDF at that point; `bytes` read any earlier would be a
  // cut-off file.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return bytes;
}

// A small picture as PNG bytes.
std::shared_ptr<const std::vector<std::uint8_t>> samplePng() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 480, 320);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 320);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.36, 0.6, 0.95);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.8, 0.9, 1);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  // The context took its own reference in cairo_set_source, so this drops just the function's one.
  cairo_pattern_destroy(sky);
  cairo_set_source_rgb(cr, 0.55, 0.27, 0.07);
  cairo_rectangle(cr, 120, 140, 240, 160);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 210, 210, 60, 90);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string png;
  // The PNG is written whole before this call returns, unlike the PDF, so the surface may be
  // destroyed right after it.
  cairo_surface_write_to_png_stream(surface, append, &png);
  cairo_surface_destroy(surface);
  return std::make_shared<const std::vector<std::uint8_t>>(png.begin(), png.end());
}

// The rows differ in expiry status, file type and the fields they leave out, so that one drawing
// covers them. Their sizes add up to 1790292 bytes, the total that `shoot` gives the summary; a
// changed row needs both changed.
std::vector<BusinessDocument> files() {
  const auto rows = json::parse(R"([
      {"id": 1, "title": "Trading licence 2026", "category": "licence", "reference": "TL-0071", "related_label": "Main shop",
       "original_name": "trading_licence.pdf", "content_type": "application/pdf", "size_bytes": 1248576, "version": 2,
       "expiry_status": "expiring", "days_to_expiry": 12},
      {"id": 2, "title": "Shop front photo", "category": "other", "original_name": "front.png", "content_type": "image/png",
       "size_bytes": 88123, "expiry_status": "none"},
      {"id": 3, "title": "Fire safety certificate", "category": "insurance", "original_name": "fire.pdf",
       "content_type": "application/pdf", "size_bytes": 402113, "expiry_status": "expired", "days_to_expiry": -40},
      {"id": 4, "title": "Stock count March", "category": "financial", "original_name": "stock_march.xlsx",
       "content_type": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "size_bytes": 20480,
       "expiry_status": "valid", "expires_on": "2027-03-31"},
      {"id": 5, "title": "Lease agreement", "category": "contract", "original_name": "lease.docx",
       "content_type": "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "size_bytes": 31000,
       "is_archived": true}])");
  std::vector<BusinessDocument> documents;
  for (const auto& row : rows) documents.push_back(BusinessDocument::fromJson(row));
  return documents;
}

// The counts agree with the steps: four of the ten are done (business, taxes, payments,
// categories), while the warehouse is skipped and therefore not counted as done.
ShopSetupProgress progress() {
  return ShopSetupProgress::fromJson(json::parse(R"({"done": 4, "total": 10, "ready_to_sell": true, "steps": [
      {"key": "business", "done": true}, {"key": "taxes", "done": true, "count": 2},
      {"key": "payments", "done": true, "count": 3}, {"key": "warehouse", "skipped": true},
      {"key": "categories", "done": true, "count": 6}, {"key": "products"}, {"key": "stock"}, {"key": "register"},
      {"key": "staff", "optional": true}, {"key": "first_sale"}]})"));
}

// The overrides put fixed data behind the providers, and the summary's numbers are written by hand
// to match `files`: five documents, one expired, one expiring, one archived.
void shoot(const std::string& name, const std::function<ui::Node()>& page) {
  shootPage(name, page,
            {documentLibraryProvider.overrideWith(
                 [](state::Ref, LibraryQuery) -> async::Task<std::vector<BusinessDocument>> { co_return files(); }),
             documentLibrarySummaryProvider.overrideWithValue(
                 LibrarySummary{.total = 5, .totalBytes = 1790292, .expired = 1, .expiringSoon = 1, .archived = 1}),
             shopSetupProgressProvider.overrideWithValue(progress())},
            420);
}

TEST(LibraryScreensGtk, DrawLightAndDarkAtBothWidths) {
  // GTK has to be initialised before the first window is made, and gtk_init ends the process if it
  // finds no display.
  gtk_init(nullptr, nullptr);
  shoot("document_library", [] { return ui::view<DocumentLibraryScreen>(); });
  const auto pdf = samplePdf();
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test. It
  // stops the case before a broken sample reaches the viewer.
  ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
  // The page function owns a copy of the bytes, and so does the loader in it, because the page is
  // built anew for the light and the dark window.
  shoot("document_viewer_pdf", [pdf] {
    return ui::view<DocumentViewerScreen>(DocumentViewerProps{
        .title = "Invoice INV-42", .fileName = "invoice_INV-42.pdf",
        .loader = [pdf]() -> async::Task<std::string> { co_return pdf; },
        .saveToLibrary = [](std::string) -> async::Task<void> { co_return; }});
  });
  const auto png = samplePng();
  // The picture is held by shared pointer, so copying this function copies the pointer and not the
  // pixels.
  shoot("document_viewer_image", [png] {
    return ui::Center{.child = ui::Box{.maxWidth = 900, .child = libraryImagePane("Shop front photo", png, 520, [] {}, [] {})}};
  });
  shoot("shop_setup_banner", [] {
    return ui::Box{.padding = ui::EdgeInsets::all(16),
                   .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                       .children = {ui::view<ShopSetupBanner>()}}};
  });
}

}  // namespace

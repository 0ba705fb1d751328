// The supplier quotation page and the quote editor drawn by the GTK renderer, light and dark, at a desktop
// width and a compact one; the screenshots are saved next to the binary.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/utils/price_formatter.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/purchases/quote_editor_screen.hpp"
#include "screens/purchases/supplier_quotation_detail_screen.hpp"
#include "support/engine_window.hpp"
#include "support/wait.hpp"
#include "support/widget_drawing.hpp"
#include "ui/animated_theme.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;

// The quote both screens draw: the detail page's provider returns it, and the editor gets it as
// the quote being edited. Its item ids 101 and 102 and its supplier 3 are the ones editorProps()
// uses, so the two have to change together. The first line comes to 5 × 8.00 − 2.00 = 38.00.
SupplierQuotation quotation() {
  return SupplierQuotation::fromJson(json{
      {"id", 5}, {"quotation_number", "SQ-0005"}, {"source", "business"}, {"revision", 2}, {"rfq", 9}, {"rfq_number", "RFQ-0009"},
      {"rfq_title", "Clinic restock"}, {"supplier", 3}, {"supplier_name", "Acme Medical"}, {"status", "revision_requested"},
      {"revision_note", "Can you do 28 per box?"}, {"valid_until", "2020-01-31"}, {"lead_time_days", 1}, {"currency", "USD"},
      {"subtotal", "60.00"}, {"shipping_cost", "5.00"}, {"total_amount", "65.00"}, {"payment_terms", "30 days"},
      {"internal_notes", "Call before ordering"},
      {"lines", json::array({{{"id", 11}, {"rfq_item", 101}, {"product_name", "Paracetamol 500mg tablets"}, {"quantity", "5"},
                              {"unit_cost", "8.00"}, {"discount_amount", "2.00"}, {"line_total", "38.00"}, {"availability", "partial"},
                              {"supplier_sku", "PCM-500"}},
                             {{"id", 12}, {"rfq_item", 102}, {"product_name", "Nitrile gloves"}, {"quantity", "2.5"},
                              {"unit_cost", "10.00"}, {"line_total", "0"}, {"availability", "unavailable"}}})}});
}

// Sparse data stands beside full data: item 102 has neither target cost nor notes, and the second
// invite has an empty supplier name. The existing quote offers 2.5 of item 102 where 2 were asked
// for.
QuoteEditorProps editorProps() {
  QuoteEditorProps props{.rfqId = 9, .rfqNumber = "RFQ-0009", .rfqTitle = "Clinic restock"};
  props.items = {RequestForQuotationItem::fromJson(json{{"id", 101}, {"product_name", "Paracetamol 500mg tablets"}, {"quantity", "5"},
                                                        {"target_unit_cost", "7.50"}, {"notes", "Blister packs"}}),
                 RequestForQuotationItem::fromJson(json{{"id", 102}, {"product_name", "Nitrile gloves"}, {"quantity", "2"}})};
  props.invites = {RequestForQuotationInvite::fromJson(json{{"id", 1}, {"supplier", 3}, {"supplier_name", "Acme Medical"}}),
                   RequestForQuotationInvite::fromJson(json{{"id", 2}, {"supplier", 4}, {"supplier_name", ""}})};
  props.existing = quotation();
  return props;
}

// Four passes, two themes by two widths, draw the page and then the editor in one window. The
// checks cover a known text, the width and the share of ink; colours and layout can be judged only
// from the saved images.
TEST(QuotationScreensGtk, TheQuotePageAndTheEditorDraw) {
  // GTK must be set up before the first widget is made; gtk_init ends the process when it can open
  // no display.
  gtk_init(nullptr, nullptr);
  PriceFormatter::configure({.code = "MWK", .symbol = "MK", .decimalPlaces = 2});
  support::EngineWindow w(1280, 720);
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 400}) {
      w.resize(width, 720);
      // The provider's load is replaced by a coroutine that gives the fixture whatever id is asked
      // for. The lambda captures nothing, so the coroutine depends on no closure that could be
      // gone when it runs.
      std::vector<state::Override> overrides{supplierQuotationDetailProvider.overrideWith(
          [](state::Ref, std::int64_t) -> async::Task<SupplierQuotation> { co_return quotation(); })};
      w.engine().runApp(ui::providerScope(
          ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                            .child = ui::SnackBarHost{.child = ui::view<SupplierQuotationDetailScreen>(SupplierQuotationDetailProps{.id = 5})}},
          std::move(overrides)));
      // The quote arrives asynchronously, so the main loop has to turn before the text can show.
      // EXPECT rather than ASSERT lets a failed wait still leave its screenshot and the remaining
      // passes run.
      EXPECT_TRUE(testsupport::waitOnLoop([&] { return support::textShownContaining(w, "SQ-0005"); })) << "the quote never showed";
      const std::string name = std::string("quotation_detail_") + (dark ? "dark_" : "light_") + std::to_string(width);
      cairo_surface_t* shot = w.screenshot(name);
      EXPECT_EQ(cairo_image_surface_get_width(shot), width);
      EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << width;
      cairo_surface_destroy(shot);

      // The editor gets a taller window; the next pass sets the height back to 720 before it draws
      // the page. Its data comes through props, so no provider is overridden here.
      w.resize(width, 1400);
      w.engine().runApp(ui::providerScope(ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                                                            .child = ui::SnackBarHost{.child = ui::view<QuoteEditorScreen>(editorProps())}}));
      EXPECT_TRUE(testsupport::waitOnLoop([&] { return support::textShownContaining(w, "Paracetamol 500mg tablets"); }))
          << "the editor never showed its lines";
      cairo_surface_t* editor = w.screenshot(std::string("quote_editor_") + (dark ? "dark_" : "light_") + std::to_string(width));
      EXPECT_EQ(cairo_image_surface_get_width(editor), width);
      EXPECT_GT(support::inkShare(editor), 0.01) << "next to nothing drawn at " << width;
      cairo_surface_destroy(editor);
    }
  }
}

}  // namespace

// The request-for-quotation list and the new request page drawn by the GTK renderer, light and dark, at a
// desktop width and a compact one; the screenshots are saved next to the binary.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/utils/price_formatter.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/purchases/create_request_for_quotation_screen.hpp"
#include "screens/purchases/request_for_quotation_screen.hpp"
#include "support/engine_window.hpp"
#include "support/wait.hpp"
#include "support/widget_drawing.hpp"
#include "ui/animated_theme.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;

// The 18 requests go through the six statuses three times. Where i divides by 5 there is no due
// date, and only each third has a status_display, so the fallback label is drawn too. The preview
// names three items of five, leaving two unnamed.
RfqRequestList requests() {
  RfqRequestList list;
  const char* statuses[] = {"draft", "sent", "awaiting_quotes", "quotes_received", "closed", "cancelled"};
  for (int i = 0; i < 18; ++i) {
    json value{{"id", i + 1},
               {"rfq_number", "RFQ-" + std::to_string(1000 + i)},
               {"title", i % 2 ? "Clinic restock for the second quarter" : "Packaging"},
               {"status", statuses[i % 6]},
               {"status_display", i % 3 ? "" : "Shown status"},
               {"supplier_count", i % 4},
               {"quote_count", i % 3},
               {"item_preview", {"Paracetamol 500mg", "Gloves", "Masks"}},
               {"item_preview_count", 5}};
    // The month runs from 1 to 9, so the fixed leading zero holds: i = 8 gives 2026-09-15 and i =
    // 9 starts again at 2026-01-15.
    if (i % 5) value["due_date"] = "2026-0" + std::to_string(1 + i % 9) + "-15";
    list.requests.push_back(RequestForQuotation::fromJson(value));
  }
  return list;
}

TEST(RfqScreensGtk, TheListAndTheNewRequestPageDraw) {
  // GTK must be initialised before the first window, and gtk_init ends the program when no display
  // can be opened.
  gtk_init(nullptr, nullptr);
  PriceFormatter::configure({.code = "MWK", .symbol = "MK", .decimalPlaces = 2});
  // One window serves every pass; each runApp puts a new view into it.
  support::EngineWindow w(1280, 720);
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 700, 400}) {
      w.resize(width, 720);
      // Made anew for each pass, because the list is moved into the scope.
      std::vector<state::Override> overrides{requestForQuotationsProvider.overrideWith(
          [](state::Ref) -> async::Task<RfqRequestList> { co_return requests(); })};
      w.engine().runApp(ui::providerScope(ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                                                            .child = ui::SnackBarHost{.child = ui::view<RequestForQuotationScreen>()}},
                                          std::move(overrides)));
      // The list arrives through a task, so the loop has to run before it shows. RFQ-1000 has no
      // due date and so sorts among the first rows.
      EXPECT_TRUE(testsupport::waitOnLoop([&] { return support::textShownContaining(w, "RFQ-1000"); })) << "the list never showed";
      const std::string name = std::string("rfq_list_") + (dark ? "dark_" : "light_") + std::to_string(width);
      // The name carries page, theme and width, so no pass overwrites another's picture.
      cairo_surface_t* shot = w.screenshot(name);
      EXPECT_EQ(cairo_image_surface_get_width(shot), width);
      // A blank window would have the right width as well; this asks for more than one percent of
      // drawn content.
      EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << width;
      // The caller owns the surface. The checks above are EXPECTs, which do not return early, so
      // it is released even when they fail.
      cairo_surface_destroy(shot);
    }
    // The form is drawn without an override, and its "Invite Suppliers" text marks it as built.
    // Two widths here and three above give ten pictures over both themes.
    for (const int width : {1280, 400}) {
      w.resize(width, 900);
      w.engine().runApp(ui::providerScope(ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                                                            .child = ui::SnackBarHost{.child = ui::view<CreateRequestForQuotationScreen>()}}));
      EXPECT_TRUE(testsupport::waitOnLoop([&] { return support::textShownContaining(w, "Invite Suppliers"); })) << "the form never showed";
      const std::string name = std::string("rfq_create_") + (dark ? "dark_" : "light_") + std::to_string(width);
      cairo_surface_t* shot = w.screenshot(name);
      EXPECT_EQ(cairo_image_surface_get_width(shot), width);
      EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << width;
      cairo_surface_destroy(shot);
    }
  }
}

}  // namespace

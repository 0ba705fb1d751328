// The report chart panel drawn by the GTK renderer, light and dark: columns with negative values and the
// share donut; the screenshots are saved next to the binary.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/utils/price_formatter.hpp"
#include "screens/reports/report_chart.hpp"
#include "screens/reports/report_kit.hpp"
#include "support/engine_window.hpp"
#include "support/widget_drawing.hpp"
#include "ui/animated_theme.hpp"

namespace {

using ordered_json = nlohmann::ordered_json;

// Renders the chart panel and the document skeleton in a real GTK window, once per theme, and
// checks that each screenshot holds more than a trace of drawing. The fixture document has ten
// days of sales, with one negative day so that the columns must reach below the zero line. GTK is
// initialised before the window is created, and the currency is configured before the first build
// because the metric is a money column.
std::shared_ptr<const ReportDocument> dailySales() {
  ReportDocument document;
  document.id = "sales.daily";
  document.category = "sales";
  document.period = {.startDate = "2024-06-01", .endDate = "2024-06-10"};
  document.columns = {{.key = "day", .label = "Day"}, {.key = "net_sales", .label = "Net sales", .type = "money"}};
  const double values[] = {1250.5, 830, -240, 2100, 1760, 90, 1320, 980, 1500, 400};
  for (int i = 0; i < 10; ++i) document.rows.push_back({{"day", "Jun " + std::to_string(i + 1)}, {"net_sales", values[i]}});
  return std::make_shared<const ReportDocument>(std::move(document));
}

TEST(ReportChartGtk, ThePanelDrawsLightAndDark) {
  gtk_init(nullptr, nullptr);
  PriceFormatter::configure({.code = "MWK", .symbol = "MK", .decimalPlaces = 2});
  support::EngineWindow w(1280, 960);
  for (const bool dark : {false, true}) {
    // The same window is used for both themes, so the second pass replaces the first content. The
    // canvas colour is taken from the theme directly because this box is built outside the themed
    // subtree.
    w.engine().runApp(ui::AnimatedTheme{
        .theme = dark ? ui::Theme::dark() : ui::Theme::light(),
        .child = ui::Box{.padding = ui::EdgeInsets::all(24), .color = reports::_Tokens::of(dark ? ui::Theme::dark() : ui::Theme::light()).canvas,
                         .child = ui::Scroll{.child = ui::Column{.gap = 16, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                  .mainAxisSize = ui::MainAxisSize::min,
                                                                  .children = {reports::reportChartPanel(dailySales()),
                                                                               reports::_DocumentSkeleton{}}}}}});
    // Gives the window time to lay out and draw before the picture is taken.
    support::spinFor(600);
    cairo_surface_t* shot = w.screenshot(std::string("report_chart_") + (dark ? "dark" : "light"));
    // This check does not end the test on failure, so the surface is still released below.
    EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << 1280;
    cairo_surface_destroy(shot);
  }
}

}  // namespace

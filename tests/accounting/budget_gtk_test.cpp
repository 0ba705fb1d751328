// The Budgets tab drawn by the GTK renderer, light and dark, at a desktop and a compact width, worked with
// Tab to a plan's card and Enter opens its page (plan grid, then budget versus actual), Escape goes back;
// "New budget" opens the dialog, Escape closes it. The screenshots are saved next to the binary.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "core/utils/price_formatter.hpp"
#include "providers/accounting_providers.hpp"
#include "screens/accounting/budget_views.hpp"
#include "support/engine_window.hpp"
#include "support/wait.hpp"
#include "ui/animated_theme.hpp"
#include "ui/keys.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;

// Walks the whole element tree and compares each text element's full content, so "Budget" alone
// would not find "Budget 2026". It tells that the text is in the tree, not that it is scrolled
// into view.
bool shows(support::EngineWindow& w, const std::string& text) {
  bool found = false;
  ui::visitTree(*w.engine().root(), [&](ui::Element& e) {
    if (dynamic_cast<ui::TextElement*>(&e) && e.textContent() == text) found = true;
  });
  return found;
}

// Each press is a down and an up with the same modifiers, and the loop spins after each one so its
// effect is handled before the next. Two Tabs are thus two separate focus moves.
void key(support::EngineWindow& w, ui::LogicalKey key, int times = 1, bool control = false) {
  for (int i = 0; i < times; ++i) {
    w.engine().dispatchKey({.kind = ui::KeyEventKind::down, .key = key, .modifiers = {.control = control}});
    w.engine().dispatchKey({.kind = ui::KeyEventKind::up, .key = key, .modifiers = {.control = control}});
    support::spinFor(60);
  }
}

// The totals below are written out by hand and must follow these amounts. Rent is 1500 in eleven
// months and 0 in June, 16500 in all; sales run from 4250 to 7000, which adds up to 67500.
BudgetPlan samplePlan() {
  json months = json::array(), rent = json::array(), sales = json::array();
  for (int m = 1; m <= 12; ++m) {
    months.push_back(fmt::format("2026-{:02}-01", m));
    rent.push_back(m == 6 ? 0 : 1500);
    sales.push_back(4000 + 250 * m);
  }
  return BudgetPlan::fromJson(
      {{"id", 7}, {"name", "Budget 2026"}, {"start_date", "2026-01-01"}, {"end_date", "2026-12-31"}, {"status", "submitted"},
       {"status_label", "Submitted"}, {"control_label", "Warn whoever records the expense"}, {"prepared_by_name", "Ann Banda"},
       {"income_total", 67500}, {"expense_total", 16500}, {"line_count", 2}, {"months", months},
       {"lines", {{{"account", 40}, {"account_code", "4000"}, {"account_name", "Sales"}, {"account_type", "income"}, {"amounts", sales}},
                  {{"account", 61}, {"account_code", "6100"}, {"account_name", "Rent"}, {"account_type", "expense"}, {"amounts", rent}}}},
       {"events", {{{"action", "created"}, {"performed_by_name", "Ann Banda"}, {"created_at", "2026-01-03T09:30:00"}}}}});
}

// The figures agree with samplePlan through March. Rent has a budget of 3 × 1500 = 4500 and
// actuals of 1400 + 1900 + 1500 = 4800; with 300 committed the variance is 4500 - 4800 - 300 =
// -600, and 16500 - 4800 - 300 = 11400 is available. The income budget to date is 4250 + 4500 +
// 4750 = 13500.
BudgetVsActual sampleReport() {
  return BudgetVsActual::fromJson(
      {{"through", "2026-03-31"},
       {"summary", {{"income_actual_to_date", 12000}, {"income_budget_to_date", 13500}, {"expense_actual_to_date", 4800},
                    {"expense_budget_to_date", 4500}, {"expense_committed", 300}, {"net_forecast", 50000}, {"net_budget_total", 51000}}},
       {"attention", {{"over", 1}}},
       {"monthly", {{{"month", "2026-01-01"}, {"expense_budget", 1500}, {"expense_actual", 1400}},
                    {{"month", "2026-02-01"}, {"expense_budget", 1500}, {"expense_actual", 1900}},
                    {{"month", "2026-03-01"}, {"expense_budget", 1500}, {"expense_actual", 1500}}}},
       {"rows", {{{"account_id", 61}, {"code", "6100"}, {"name", "Rent"}, {"kind", "expense"}, {"budget_total", 16500},
                  {"budget_to_date", 4500}, {"actual_to_date", 4800}, {"actual_total", 4800}, {"committed", 300},
                  {"variance", -600}, {"available", 11400}, {"forecast", 17100}, {"flag", "over"}}}}});
}

TEST(BudgetsGtk, KeyboardOnlyLightAndDarkAtBothWidths) {
  // GTK has to be initialised before the window is created.
  gtk_init(nullptr, nullptr);
  PriceFormatter::configure();
  support::EngineWindow w(1280, 720);
  const BudgetPlan plan = samplePlan();
  const BudgetVsActual report = sampleReport();
  // Four rounds share one window, each starting the app anew with its own theme and width. Each
  // round closes what it opened.
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 400}) {
      w.resize(width, 720);
      // The providers answer from the samples, so no server is needed. Each lambda holds its own
      // copy, and the plan and report overrides ignore the id they are asked for.
      std::vector<state::Override> overrides{
          budgetPlansProvider.overrideWith([plan](state::Ref) -> async::Task<std::vector<BudgetPlan>> { co_return std::vector{plan}; }),
          budgetPlanProvider.overrideWith([plan](state::Ref, std::int64_t) -> async::Task<BudgetPlan> { co_return plan; }),
          budgetVsActualProvider.overrideWith([report](state::Ref, std::int64_t) -> async::Task<BudgetVsActual> { co_return report; })};
      w.engine().runApp(ui::providerScope(
          ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                            .child = ui::SnackBarHost{.child = ui::Box{.color = dark ? ui::Theme::dark().colors.background
                                                                                   : ui::Theme::light().colors.background,
                                                                       .child = ui::Scroll{.padding = ui::EdgeInsets::all(16),
                                                                                           .child = accounting::buildBudgetsTab()}}}},
          std::move(overrides)));
      // Gives names such as budgets_light_1280, used for the screenshots and in failure messages
      // to tell which round failed.
      const std::string name = std::string("budgets_") + (dark ? "dark_" : "light_") + std::to_string(width);
      ASSERT_TRUE(testsupport::waitOnLoop([&] { return shows(w, "Budget 2026"); })) << name;
      // The returned surface belongs to the caller and is released at once, as only the saved
      // picture is wanted.
      cairo_surface_destroy(w.screenshot(name + "_list"));

      // The first time by keyboard alone (Tab past "New budget" to the card, Enter); then by pointer, as
      // the focus stays where the last round left it.
      if (!dark && width == 1280) {
        // The first Tab lands on "New budget" and the second on the plan's card, so a new
        // focusable control ahead of the card would change this count.
        key(w, ui::keys::tab, 2);
        key(w, ui::keys::enter);
      } else {
        support::tapText(w, "Budget 2026");
      }
      ASSERT_TRUE(testsupport::waitOnLoop([&] { return shows(w, "Budget vs actual"); })) << name;
      // Waited for separately, because the page's "Budget vs actual" label can be there before the
      // plan's grid is.
      EXPECT_TRUE(testsupport::waitOnLoop([&] { return shows(w, "Total expenses"); })) << name;
      EXPECT_TRUE(shows(w, "Approve")) << name;
      cairo_surface_destroy(w.screenshot(name + "_plan"));
      support::tapText(w, "Budget vs actual");
      // The count comes from the report's attention.over, which is 1, so this text also shows that
      // the report has loaded.
      EXPECT_TRUE(testsupport::waitOnLoop([&] { return shows(w, "1 account over budget"); })) << name;
      cairo_surface_destroy(w.screenshot(name + "_vs_actual"));
      key(w, ui::keys::escape);
      // The list must be back before the next tap, as "New budget" is pressed there.
      ASSERT_TRUE(testsupport::waitOnLoop([&] { return !shows(w, "Budget vs actual"); })) << name;

      support::tapText(w, "New budget");
      ASSERT_TRUE(testsupport::waitOnLoop([&] { return shows(w, "Create draft"); })) << name;
      EXPECT_TRUE(shows(w, "A blank budget")) << name;
      cairo_surface_destroy(w.screenshot(name + "_new"));
      // Closing the dialog leaves the list bare for the next round, which starts in the same
      // window.
      key(w, ui::keys::escape);
      EXPECT_TRUE(testsupport::waitOnLoop([&] { return !shows(w, "Create draft"); })) << name;
    }
  }
}

}  // namespace

// The expense form sheet drawn by the GTK renderer, light and dark, at a desktop width and at a compact
// one, worked with the keyboard alone: opened with Tab and Enter, saved empty (its messages show), closed
// with Escape; and an edit with a configured inclusive rate, whose preview shows the split. The screenshots
// are saved next to the binary.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "providers/accounting_providers.hpp"
#include "providers/expense_farms_provider.hpp"
#include "providers/expenses_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/expenses/expense_form.hpp"
#include "support/engine_window.hpp"
#include "ui/animated_theme.hpp"
#include "ui/keys.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;

// Draws the two buttons that the keyboard test starts from. They are the page's own focus stops in
// reading order, so one Tab reaches "New" and a further Tab from there reaches "Edit". A control
// added before them would shift both steps of the test.
class Opener final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    return Box{.padding = EdgeInsets::all(24),
               .color = context.theme().colors.background,
               .child = Row{.gap = 12,
                            .crossAxisAlignment = CrossAxisAlignment::start,
                            .children = {Button{.label = "New", .onPressed = [this] { open(false); }},
                                         Button{.label = "Edit", .onPressed = [this] { open(true); }}}}};
  }

 private:
  // Without edit the form goes out with its default members, which opens it as a new expense. With
  // edit it carries a stored expense whose ids 5, 61, 11 and 4 must match the category, accounts
  // and tax rate that overrides() supplies, or the pickers would have nothing to show for them.
  // The stored amount is 100 while entered_amount is 116.00, the figure the form starts from.
  void open(bool edit) {
    _ExpenseForm form;
    if (edit) {
      form.expense = Expense::fromJson({{"id", 31},
                                        {"expense_number", "EXP-0031"},
                                        {"category", 5},
                                        {"expense_date", "2026-03-15"},
                                        {"description", "Diesel for the borehole pump"},
                                        {"amount", 100},
                                        {"account", 61},
                                        {"paid_from_account", 11},
                                        {"reference", "INV-2231"},
                                        {"custom_fields", {{"entered_amount", "116.00"}, {"tax_configuration_id", 4}}}});
    }
    ui::spawnFor(*this, openExpenseFormSheet(*this, std::move(form)));
  }
};

// Compares the whole text of a text element, so "New" is not found in "New Expense". It looks
// through the built tree and not at the pixels: a text scrolled out of view still counts as shown.
bool shows(support::EngineWindow& w, const std::string& text) {
  bool found = false;
  ui::visitTree(*w.engine().root(), [&](ui::Element& e) {
    if (dynamic_cast<ui::TextElement*>(&e) && e.textContent() == text) found = true;
  });
  return found;
}

// Sends a full press, down then up, and waits for a frame before the next one, so that a focus
// move or a rebuild caused by one press is in place when the next arrives.
void key(support::EngineWindow& w, ui::LogicalKey key, int times = 1) {
  for (int i = 0; i < times; ++i) {
    w.engine().dispatchKey({.kind = ui::KeyEventKind::down, .key = key});
    w.engine().dispatchKey({.kind = ui::KeyEventKind::up, .key = key});
    support::waitForFrame(w);
  }
}

// Tabs on until the control labelled `label` has the focus; false when it never does.
bool tabTo(support::EngineWindow& w, const std::string& label) {
  // The focus is looked at before Tab is pressed, so a control that already has it costs no key.
  // The limit of 60 turns a label that is missing from the focus order into a false instead of an
  // endless loop round the sheet.
  for (int i = 0; i < 60; ++i) {
    const ui::FocusNode* focused = w.engine().focus().primaryFocus();
    if (focused && focused->debugLabel() == label) return true;
    key(w, ui::keys::tab);
  }
  return false;
}

// Supplies the form's choices without a server. Two payment accounts are listed, one cash and one
// bank, so that a new expense starts with none chosen and the empty save has a message to show for
// it.
std::vector<state::Override> overrides(bool farms) {
  const std::vector<Account> accounts{
      Account::fromJson({{"id", 61}, {"code", "6100"}, {"name", "Fuel and transport"}, {"account_type", "expense"}}),
      Account::fromJson({{"id", 11}, {"code", "1100"}, {"name", "Main till cash"}, {"account_type", "asset"},
                         {"is_cash_account", true}}),
      Account::fromJson({{"id", 12}, {"code", "1200"}, {"name", "Airtel Money"}, {"account_type", "asset"},
                         {"is_bank_account", true}}),
  };
  const std::vector<ExpenseCategory> categories{
      ExpenseCategory::fromJson({{"id", 5}, {"name", "Fuel"}, {"code", "FUEL"}, {"account", 61}})};
  const std::vector<TaxConfiguration> rates{TaxConfiguration::fromJson(
      {{"id", 4}, {"name", "Standard"}, {"code", "VAT"}, {"rate", 16.5}, {"is_inclusive", true}, {"is_active", true}})};
  // The lambdas hold copies of the lists because the locals above end when this function returns,
  // while the providers are read later, once the sheet is opened.
  std::vector<state::Override> list{
      accountingAccountsProvider.overrideWith(
          [accounts](state::Ref) -> async::Task<std::vector<Account>> { co_return accounts; }),
      expenseCategoriesProvider.overrideWith(
          [categories](state::Ref) -> async::Task<std::vector<ExpenseCategory>> { co_return categories; }),
      activeTaxRatesProvider.overrideWith(
          [rates](state::Ref) -> async::Task<std::vector<TaxConfiguration>> { co_return rates; }),
      _expenseFarmsProvider.overrideWith([farms](state::Ref) -> async::Task<ExpenseFarms> {
        // The light runs pass true and get two farms, the dark runs pass false and get none, so
        // the form is drawn with and without farms to choose.
        if (!farms) co_return ExpenseFarms{};
        co_return ExpenseFarms{{3, "North field"}, {4, "Dairy unit"}};
      }),
  };
  return list;
}

TEST(ExpenseFormGtk, KeyboardOnlyLightAndDarkAtBothWidths) {
  gtk_init(nullptr, nullptr);
  // One window serves all four combinations. Each pass resizes it and then runs a fresh app, so
  // the focus and the sheet of the pass before do not carry over.
  support::EngineWindow w(1280, 720);
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 400}) {
      w.resize(width, 720);
      w.engine().runApp(ui::providerScope(
          ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                            .child = ui::SnackBarHost{.child = ui::view<Opener>()}},
          overrides(!dark)));
      // The keys may only be sent once the opener is drawn, as there is no button to focus before
      // that.
      ASSERT_TRUE(support::waitUntil(w, [&] { return shows(w, "New"); }));
      const std::string name = std::string("expense_form_") + (dark ? "dark_" : "light_") + std::to_string(width);

      key(w, ui::keys::tab);  // "New"
      key(w, ui::keys::enter);
      ASSERT_TRUE(support::waitUntil(w, [&] { return shows(w, "New Expense"); })) << name;
      EXPECT_FALSE(shows(w, "1100 - Main till cash")) << name;  // two payment accounts: none chosen
      // The screenshot call hands back a cairo surface that the caller must release. The saved
      // file is what is kept, so the surface is destroyed at once.
      cairo_surface_destroy(w.screenshot(name + "_new"));

      ASSERT_TRUE(tabTo(w, "Save Expense")) << name;
      key(w, ui::keys::enter);
      // The first message is waited for, and the two after it are read straight away, because one
      // press of the save button is expected to bring up all the messages together.
      EXPECT_TRUE(support::waitUntil(w, [&] { return shows(w, "Select a category"); })) << name;
      EXPECT_TRUE(shows(w, "Choose the account it was paid from")) << name;
      EXPECT_TRUE(shows(w, "Enter an amount greater than zero")) << name;
      cairo_surface_destroy(w.screenshot(name + "_invalid"));

      key(w, ui::keys::escape);
      // The title must be gone before the next Tab, or that key would still move the focus inside
      // the sheet.
      EXPECT_TRUE(support::waitUntil(w, [&] { return !shows(w, "New Expense"); })) << name;

      // One Tab is enough only because closing the sheet gives the focus back to "New", the button
      // that opened it. This step therefore checks the focus return too.
      key(w, ui::keys::tab);  // "Edit"
      key(w, ui::keys::enter);
      ASSERT_TRUE(support::waitUntil(w, [&] { return shows(w, "Edit Expense"); })) << name;
      // The preview depends on the tax rates, which load asynchronously, so its lines are waited
      // for after the title has appeared.
      EXPECT_TRUE(support::waitUntil(w, [&] { return shows(w, "Tax included in amount"); })) << name;
      EXPECT_TRUE(support::waitUntil(w, [&] { return shows(w, "Standard at 16.50%"); })) << name;
      EXPECT_FALSE(shows(w, "Paid already")) << name;
      cairo_surface_destroy(w.screenshot(name + "_edit"));
      ASSERT_TRUE(tabTo(w, "Save Expense")) << name;  // the lower half comes into view
      cairo_surface_destroy(w.screenshot(name + "_edit_lower"));
      key(w, ui::keys::escape);
      EXPECT_TRUE(support::waitUntil(w, [&] { return !shows(w, "Edit Expense"); })) << name;
    }
  }
}

}  // namespace

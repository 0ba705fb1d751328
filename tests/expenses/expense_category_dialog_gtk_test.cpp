// The category dialog drawn by the GTK renderer, light and dark, as a dialog at a desktop width and as a
// sheet at a compact one, worked with the keyboard alone: opened with Tab and Enter, saved empty (its
// messages show), closed with Escape, and opened again to edit. The screenshots are saved next to the binary.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "providers/accounting_providers.hpp"
#include "screens/expenses/expense_category_dialog.hpp"
#include "support/engine_window.hpp"
#include "ui/animated_theme.hpp"
#include "ui/keys.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;

// Drives the category dialog in a GTK window with key presses and judges it by the text in the
// element tree. Opener is a page with an Add and an Edit button that open the dialog; key()
// presses and waits for a frame, and shows() looks for a text. The test repeats one sequence for
// both themes and both widths, and each step relies on the focus the step before it left behind.
// Screenshots are written but not compared.
class Opener final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    // Account 61 must match an id in the test's account list, or the edit dialog would have no
    // account label to show.
    const ExpenseCategory travel = ExpenseCategory::fromJson(
        {{"id", 7}, {"name", "Travel"}, {"code", "TRV"}, {"description", "Trips to suppliers and markets"}, {"account", 61}});
    return Box{.padding = EdgeInsets::all(24),
               .color = context.theme().colors.background,
               .child = Row{.gap = 12,
                            .crossAxisAlignment = CrossAxisAlignment::start,
                            .children = {Button{.label = "Add", .onPressed = [this] { open(std::nullopt); }},
                                         Button{.label = "Edit", .onPressed = [this, travel] { open(travel); }}}}};
  }

 private:
  void open(std::optional<ExpenseCategory> category) {
    // The callback for a saved category does nothing, since the test leaves each dialog with
    // Escape.
    ui::spawnFor(*this, showCategoryDialog(*this, std::move(category), [](const ExpenseCategory&) {}));
  }
};

// Matches the whole text of a single text element, so part of a longer label does not count.
bool shows(support::EngineWindow& w, const std::string& text) {
  bool found = false;
  ui::visitTree(*w.engine().root(), [&](ui::Element& e) {
    if (dynamic_cast<ui::TextElement*>(&e) && e.textContent() == text) found = true;
  });
  return found;
}

// Waits for a frame after each press, so the next key meets the focus and layout the last one
// produced.
void key(support::EngineWindow& w, ui::LogicalKey key, int times = 1) {
  for (int i = 0; i < times; ++i) {
    w.engine().dispatchKey({.kind = ui::KeyEventKind::down, .key = key});
    w.engine().dispatchKey({.kind = ui::KeyEventKind::up, .key = key});
    support::waitForFrame(w);
  }
}

TEST(CategoryDialogGtk, KeyboardOnlyLightAndDarkAtBothWidths) {
  // GTK must be initialised before a window is made; this call ends the program when there is no
  // display.
  gtk_init(nullptr, nullptr);
  support::EngineWindow w(1280, 720);
  const std::vector<Account> accounts{
      Account::fromJson({{"id", 61}, {"code", "6100"}, {"name", "Travel and transport"}, {"account_type", "expense"}}),
      Account::fromJson({{"id", 62}, {"code", "6200"}, {"name", "Fuel"}, {"account_type", "expense"}}),
  };
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 400}) {
      w.resize(width, 720);
      // Rebuilt on each pass because the list is moved into the scope below. The override supplies
      // the accounts directly in place of the provider's own load.
      std::vector<state::Override> overrides{accountingAccountsProvider.overrideWith(
          [accounts](state::Ref) -> async::Task<std::vector<Account>> { co_return accounts; })};
      w.engine().runApp(ui::providerScope(
          ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                            .child = ui::SnackBarHost{.child = ui::view<Opener>()}},
          std::move(overrides)));
      ASSERT_TRUE(support::waitUntil(w, [&] { return shows(w, "Add"); }));
      // Gives names such as "category_dialog_dark_400", so the four passes do not overwrite each
      // other's images.
      const std::string name = std::string("category_dialog_") + (dark ? "dark_" : "light_") + std::to_string(width);

      key(w, ui::keys::tab);  // "Add"
      key(w, ui::keys::enter);
      ASSERT_TRUE(support::waitUntil(w, [&] { return shows(w, "Add Category"); })) << name;
      // The returned surface belongs to the caller and has to be released here.
      cairo_surface_destroy(w.screenshot(name + "_add"));

      // Counts on the name field having focus when the dialog opens; a new control in between
      // would put Enter on something other than Save.
      key(w, ui::keys::tab, 4);  // from the name: description, account, Cancel, Save
      key(w, ui::keys::enter);
      EXPECT_TRUE(support::waitUntil(w, [&] { return shows(w, "Category name is required"); })) << name;
      EXPECT_TRUE(shows(w, "Select an expense account")) << name;
      cairo_surface_destroy(w.screenshot(name + "_add_invalid"));

      key(w, ui::keys::escape);
      // The dialog must be gone before the next Tab, which would otherwise move within it.
      EXPECT_TRUE(support::waitUntil(w, [&] { return !shows(w, "Add Category"); })) << name;

      // One Tab is enough only because closing the dialog puts the focus back on "Add".
      key(w, ui::keys::tab);  // "Edit"
      key(w, ui::keys::enter);
      ASSERT_TRUE(support::waitUntil(w, [&] { return shows(w, "Edit Category"); })) << name;
      // The label joins the code and name of account 61; it is waited for because the accounts
      // arrive asynchronously.
      EXPECT_TRUE(support::waitUntil(w, [&] { return shows(w, "6100 - Travel and transport"); })) << name;
      cairo_surface_destroy(w.screenshot(name + "_edit"));
      key(w, ui::keys::escape);
      EXPECT_TRUE(support::waitUntil(w, [&] { return !shows(w, "Edit Category"); })) << name;
    }
  }
}

}  // namespace

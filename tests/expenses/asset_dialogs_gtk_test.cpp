// The asset form, added-cost and disposal dialogs drawn by the GTK renderer, light and dark, at a desktop
// width and at a compact one, worked with the keyboard alone: each opened with Tab and Enter and closed
// with Escape; the disposal's amount typed in, its gain shown. The screenshots are saved next to the binary.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "providers/assets_providers.hpp"
#include "screens/expenses/asset_actions.hpp"
#include "screens/expenses/asset_form.hpp"
#include "support/engine_window.hpp"
#include "ui/animated_theme.hpp"
#include "ui/keys.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;

// An asset whose cost and book value are equal, 19,453,330: 18,000,000 and the two listed costs of
// 100,000 and 1,353,330. The loss and gain texts expected below are worked out from this book
// value, so the numbers must be changed together.
Asset deliveryVan() {
  return Asset::fromJson({{"id", 1}, {"asset_number", "FA-0001"}, {"name", "Delivery van"}, {"category", 2},
                          {"category_name", "Vehicles"}, {"purchase_date", "2026-01-10"}, {"purchase_cost", 19453330},
                          {"current_book_value", 19453330}, {"depreciation_method", "straight_line"},
                          {"useful_life_years", 5}, {"salvage_value", 1000000}, {"location", "Blantyre depot"},
                          {"payment_method", "bank_transfer"},
                          {"costs", json::array({{{"description", "Clearing agent"}, {"amount", 100000}},
                                                 {{"description", "MRA import duty"}, {"amount", 1353330}}})}});
}

// The page behind the dialogs. Tab reaches the buttons in the order they are listed, which the
// test follows step by step, so a button moved or added here shifts every later step. The dialogs'
// answers are not kept.
class Opener final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    return Box{.padding = EdgeInsets::all(24),
               .color = context.theme().colors.background,
               .child = Wrap{.spacing = 12,
                             .runSpacing = 12,
                             .children = {
                                 Button{.label = "Add", .onPressed = [this] { spawnFor(*this, showAssetFormDialog(*this, std::nullopt)); }},
                                 Button{.label = "Edit", .onPressed = [this] { spawnFor(*this, showAssetFormDialog(*this, deliveryVan())); }},
                                 Button{.label = "Cost", .onPressed = [this] { spawnFor(*this, openAddCost(*this, deliveryVan())); }},
                                 Button{.label = "Sell", .onPressed = [this] { spawnFor(*this, openDisposal(*this, deliveryVan())); }},
                             }}};
  }
};

// Sends a full press, down and up, and waits for a frame after each, so that the next key meets
// the state this one produced.
void key(support::EngineWindow& w, ui::LogicalKey key, int times = 1) {
  for (int i = 0; i < times; ++i) {
    w.engine().dispatchKey({.kind = ui::KeyEventKind::down, .key = key});
    w.engine().dispatchKey({.kind = ui::KeyEventKind::up, .key = key});
    support::waitForFrame(w);
  }
}

// Puts `text` into the window's focused native field, as typing over its selection would.
void typeText(support::EngineWindow& w, const std::string& text) {
  // The text goes into the GTK entry that the window has focused, so this also checks that a
  // native field really got the focus.
  GtkWidget* field = gtk_window_get_focus(GTK_WINDOW(w.window));
  // A fatal failure in a helper leaves the helper only; the test that called it runs on.
  ASSERT_TRUE(field && GTK_IS_ENTRY(field)) << "no focused field";
  gtk_entry_set_text(GTK_ENTRY(field), text.c_str());
  support::waitForFrame(w);
}

// Opens the dialog of the focused opener button, which must show `title`, and saves it as `shot`.
void openAndShoot(support::EngineWindow& w, const std::string& title, const std::string& shot) {
  key(w, ui::keys::enter);
  // The dialog may need several frames to appear, so its title is waited for before the picture is
  // taken.
  ASSERT_TRUE(support::waitUntil(w, [&] { return support::textShown(w, title); })) << shot;
  // The screenshot hands back a cairo surface, which is released here since only the saved picture
  // is wanted.
  cairo_surface_destroy(w.screenshot(shot));
}

void closeWithEscape(support::EngineWindow& w, const std::string& title) {
  key(w, ui::keys::escape);
  // Not fatal, so the remaining dialogs and themes are still gone through.
  EXPECT_TRUE(support::waitUntil(w, [&] { return !support::textShown(w, title); })) << "Escape left " << title << " open";
}

TEST(AssetDialogsGtk, KeyboardOnlyLightAndDarkAtBothWidths) {
  // GTK has to be initialised before the window below is made. That one window then serves all
  // four combinations of theme and width.
  gtk_init(nullptr, nullptr);
  support::EngineWindow w(1280, 720);
  const std::vector<AssetCategory> categories{AssetCategory::fromJson({{"id", 2}, {"name", "Vehicles"}}),
                                              AssetCategory::fromJson({{"id", 3}, {"name", "IT Equipment"}})};
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 420}) {
      w.resize(width, 720);
      // The categories come from this override in place of a request, so the form's list is filled
      // without a server. The list of overrides is moved into the app and therefore built again in
      // each round.
      std::vector<state::Override> overrides{assetCategoriesProvider.overrideWith(
          [categories](state::Ref) -> async::Task<std::vector<AssetCategory>> { co_return categories; })};
      // Starts the app afresh for each combination, so no dialog or focus is left from the round
      // before and the first Tab lands on "Add".
      w.engine().runApp(ui::providerScope(
          ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                            .child = ui::SnackBarHost{.child = ui::view<Opener>()}},
          std::move(overrides)));
      ASSERT_TRUE(support::waitUntil(w, [&] { return support::textShown(w, "Add"); }));
      // Gives names such as "asset_dialogs_dark_420", to which the dialog's own ending is added,
      // so no picture overwrites another.
      const std::string name = std::string("asset_dialogs_") + (dark ? "dark_" : "light_") + std::to_string(width);

      key(w, ui::keys::tab);  // "Add"
      openAndShoot(w, "Add Asset", name + "_add");
      closeWithEscape(w, "Add Asset");

      // One Tab reaches "Edit" only if closing the dialog gave the focus back to "Add". The same
      // holds for the two buttons after it.
      key(w, ui::keys::tab);  // "Edit"
      openAndShoot(w, "Edit Asset", name + "_edit");
      EXPECT_TRUE(support::waitUntil(w, [&] { return support::textShown(w, "Already in your accounts, so the cost and date are fixed"); }))
          << name;
      closeWithEscape(w, "Edit Asset");

      key(w, ui::keys::tab);  // "Cost"
      openAndShoot(w, "Add a cost to Delivery van", name + "_cost");
      EXPECT_TRUE(support::waitUntil(w, [&] {
        return support::textShown(w, "Already added: Clearing agent MK 100,000.00, MRA import duty MK 1,353,330.00");
      })) << name;
      closeWithEscape(w, "Add a cost to Delivery van");

      key(w, ui::keys::tab);  // "Sell"
      openAndShoot(w, "Sell or write off Delivery van", name + "_sell");
      // The amount starts at 0, so the whole book value counts as the loss.
      EXPECT_TRUE(support::waitUntil(w, [&] { return support::textShown(w, "Loss on sale: MK 19,453,330.00"); })) << name;
      typeText(w, "20000000");  // over the selected "0" of the focused amount
      // 20,000,000 less the book value of 19,453,330 leaves 546,670, and the wording changes from
      // loss to gain.
      EXPECT_TRUE(support::waitUntil(w, [&] { return support::textShown(w, "Gain on sale: MK 546,670.00"); })) << name;
      cairo_surface_destroy(w.screenshot(name + "_sell_gain"));
      closeWithEscape(w, "Sell or write off Delivery van");
    }
  }
}

}  // namespace

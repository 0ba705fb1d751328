// The count dialog and the counting sheet on the headless tester: a correction opens with what was counted,
// the comparison with the system follows the typed quantity, a count that cannot be stored keeps the dialog
// open with the message, and a take without lines or with every line counted shows what the sheet says.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "providers/stock_takes_provider.hpp"
#include "screens/warehouse/stock_take_counting.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

// The test body and the dialog's save callback share one instance through a shared_ptr, so a test
// can change `fail` between two presses of Save and the open dialog obeys the new value.
struct Saved {
  std::vector<std::pair<double, std::string>> calls;
  // Empty both before the dialog closes and when it closes without a result, so `closed` is needed
  // to tell the two apart.
  std::optional<double> closedWith;
  bool closed = false;
  bool fail = false;
};

struct DialogHostProps {
  std::shared_ptr<StockTakeCountItem> line;
  std::shared_ptr<Saved> saved;
  NumberConvention convention = {};  // the business's separators
};

// Opens the count dialog for its line at once and keeps what it closed with.
class DialogHost final : public ui::StatefulViewOf<DialogHostProps> {
 public:
  // The dialog is opened from here rather than by a tap, so a test only has to pump the host and
  // settle before it can look for the dialog's texts.
  void initState() override { ui::spawnFor(*this, open(), "count dialog"); }
  ui::Node build(ui::BuildContext&) override { return ui::SizedBox{}; }

 private:
  async::Task<void> open() {
    auto saved = props().saved;
    StockTakeCountDialogProps dialog{.line = props().line, .save = [saved](double quantity, std::string notes) -> async::Task<void> {
      // The attempt is recorded before the failure is thrown, so `calls` counts failed saves as
      // well as stored ones.
      saved->calls.emplace_back(quantity, notes);
      if (saved->fail) throw std::runtime_error("Exception: Failed to record stock take count");
      co_return;
    }, .convention = props().convention};
    ui::OverlayBuilder builder = [dialog](ui::BuildContext&) -> ui::Node { return ui::view<StockTakeCountDialog>(dialog); };
    ui::ResponsiveDialogOptions options{};
    // The coroutine stays suspended here while the dialog is open. `closed` can therefore turn
    // true only after the dialog has gone, which is what lets a test prove that a failed save kept
    // it open.
    const std::optional<double> result = co_await ui::showResponsiveDialog<double>(context(), options, std::move(builder));
    saved->closed = true;
    saved->closedWith = result;
  }
};

// Leaves the counted quantity, the counted flag and the notes at their defaults, which makes a
// first count. A test that wants a correction sets those fields itself before pumping.
std::shared_ptr<StockTakeCountItem> countLine(std::int64_t id, std::string product, double system) {
  auto line = std::make_shared<StockTakeCountItem>();
  line->id = id;
  line->productName = std::move(product);
  line->systemQuantity = system;
  return line;
}

TEST(StockTakeCountDialog, ACorrectionComparesWithTheSystemAndKeepsWhatWasTypedWhenItCannotBeStored) {
  ui::testing::Tester t({1280, 720});
  auto line = countLine(40, "Tea", 10);
  // These three fields make the line a correction: the title becomes "Correct count" and both
  // inputs start filled with 10 and "top shelf".
  line->countedQuantity = 10;
  line->isCounted = true;
  line->notes = "top shelf";
  auto saved = std::make_shared<Saved>();
  t.pumpView(ui::SnackBarHost{.child = ui::view<DialogHost>({.line = line, .saved = saved})});
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("Correct count: Tea")));
  EXPECT_TRUE(t.exists(find::text("Counted before")));
  EXPECT_TRUE(t.exists(find::text("Save correction")));
  // Looks the field up again on each call and copies its text, so every check sees the current
  // content. The search is limited to the quantity because the notes hold an editable text too.
  const auto typed = [&] { return std::string(t.one(find::type<ui::EditableText>().inside(find::key("stock-take-count-quantity"))).textContent()); };
  EXPECT_EQ(typed(), "10");
  EXPECT_EQ(t.one(find::type<ui::EditableText>().inside(find::key("stock-take-count-notes"))).textContent(), "top shelf");

  // The system holds 10. A gap of 0.0004 still reads as a match, 10.5 gives +0.5, and "1,000" is
  // read as one thousand under the default separators, so 1000 - 10 = +990. A count above the
  // system carries an explicit plus sign.
  for (const auto& [text, shown] : std::vector<std::pair<std::string, std::string>>{
           {"10.0004", "Matches the system quantity"}, {"10.5", "Difference: +0.5"}, {"1,000", "Difference: +990"}, {"9", "Difference: -1"}}) {
    t.enterText(find::key("stock-take-count-quantity"), text);
    t.pump();
    EXPECT_TRUE(t.exists(find::text(shown))) << text;
  }
  // "10,5" is no quantity where "," groups thousands: no comparison shows.
  t.enterText(find::key("stock-take-count-quantity"), "10,5");
  t.pump();
  EXPECT_FALSE(t.exists(find::key("stock-take-count-difference")));
  // An empty quantity is refused inside the dialog: the message shows and the save callback is
  // never reached, so `calls` stays empty.
  t.enterText(find::key("stock-take-count-quantity"), "");
  t.pump();
  t.tap(find::key("stock-take-count-save"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Enter the quantity you counted (0 or more).")));
  EXPECT_TRUE(saved->calls.empty());

  // From here the callback throws. The text thrown starts with "Exception: ", and the dialog has
  // to show it without that prefix.
  saved->fail = true;
  t.enterText(find::key("stock-take-count-quantity"), "9");
  t.pump();
  t.tap(find::key("stock-take-count-save"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Failed to record stock take count"))) << "the message without its prefix";
  EXPECT_FALSE(saved->closed);
  EXPECT_EQ(typed(), "9");
  // The line still has its old notes because the save did not succeed; the caller's object must
  // not change on a failed attempt.
  EXPECT_EQ(line->notes, std::optional<std::string>("top shelf"));

  saved->fail = false;
  // The notes are typed first and the quantity last, so that the Enter sent below lands in the
  // quantity field.
  t.enterText(find::key("stock-take-count-notes"), "  two bags torn ");
  t.enterText(find::key("stock-take-count-quantity"), "9");
  t.pump();
  t.sendKey(ui::keys::enter);  // Enter in the quantity saves the count
  t.pumpAndSettle();
  ASSERT_TRUE(saved->closed);
  EXPECT_EQ(saved->closedWith, std::optional<double>(9));
  // Two calls are the failed save and this one. The press with an empty quantity left no entry.
  ASSERT_EQ(saved->calls.size(), 2u);
  // The blanks around the typed notes are trimmed before the callback receives them.
  EXPECT_EQ(saved->calls.back(), (std::pair<double, std::string>{9, "two bags torn"}));
  // The dialog writes to the very line object it was given, so the caller sees the new notes
  // without any reload.
  EXPECT_EQ(line->notes, std::optional<std::string>("two bags torn"));
}

// Where the business groups thousands with a space and writes decimals with a comma, a count is typed as
// it writes them; a keystroke that can make no number is refused as it is typed.
TEST(StockTakeCountDialog, ACountIsTypedWithTheBusinesssSeparators) {
  ui::testing::Tester t({1280, 720});
  // The line has not been counted, so the title below reads "Count: Rice" and not "Correct count".
  auto line = countLine(41, "Rice", 1250);
  auto saved = std::make_shared<Saved>();
  t.pumpView(ui::SnackBarHost{
      .child = ui::view<DialogHost>({.line = line, .saved = saved, .convention = {.decimal = ",", .grouping = " "}})});
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("Count: Rice")));
  const auto typed = [&] { return std::string(t.one(find::type<ui::EditableText>().inside(find::key("stock-take-count-quantity"))).textContent()); };
  t.enterText(find::key("stock-take-count-quantity"), "1 250,5");
  t.pump();
  EXPECT_EQ(typed(), "1 250,5");
  // The tester replaces the whole text, and the field answers a refused edit by keeping its
  // previous text, "1 250,5", not by emptying itself.
  t.enterText(find::key("stock-take-count-quantity"), "1 250,5x");
  t.pump();
  EXPECT_EQ(typed(), "1 250,5") << "a letter was let into the count";
  t.sendKey(ui::keys::enter);
  t.pumpAndSettle();
  ASSERT_TRUE(saved->closed) << "the count typed with the business's separators was not taken";
  ASSERT_EQ(saved->calls.size(), 1u);
  // The space is dropped as grouping and the comma read as the decimal mark: "1 250,5" becomes
  // 1250.5.
  EXPECT_DOUBLE_EQ(saved->calls.front().first, 1250.5);
}

// The sheet is built without props and takes its stock take from the provider container. This host
// puts the JSON there in initState, before the first build, and has to sit inside a providerScope
// so that there is a container to write to.
class SheetHost final : public ui::ConsumerStatefulViewOf<json> {
 public:
  void initState() override { setCurrentStockTake(container(), props()); }
  ui::Node build(ui::BuildContext&) override { return ui::view<ActiveStockTakeSheet>(); }
};

TEST(ActiveStockTakeSheet, ATakeWithoutLinesOrFullyCountedShowsWhatIsLeft) {
  {
    // The inner block destroys this tester and its provider scope before the second one is made,
    // so the take without lines cannot leak into the counted one.
    ui::testing::Tester t({1280, 720});
    t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<SheetHost>(json{{"id", 5}, {"take_number", "ST-5"}, {"items", json::array()}})}));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Progress: 0 / 0")));
    // With no lines the share counted would be 0 / 0; the sheet shows 0% for it.
    EXPECT_TRUE(t.exists(find::text("0%")));
    EXPECT_TRUE(t.exists(find::text("No items found")));
    // Nothing is uncounted in an empty take, so the button that sets the rest to 0 is absent.
    EXPECT_FALSE(t.exists(find::key("stock-take-zero-uncounted")));
    EXPECT_TRUE(t.exists(find::text("Complete Stock Take")));
    t.tap(find::key("active-stock-take-complete"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Total items: 0"))) << "a take without lines can be completed";
  }
  ui::testing::Tester t({1280, 720});
  // Tea was counted as 3 of 3 and Salt as 1 of 2, so both lines are done but only Salt differs
  // from the system.
  const json items = json::array({{{"id", 1}, {"product_name", "Tea"}, {"product_sku", "TEA"}, {"system_quantity", 3}, {"counted_quantity", 3},
                                   {"is_counted", true}},
                                  {{"id", 2}, {"product_name", "Salt"}, {"system_quantity", 2}, {"counted_quantity", 1}, {"is_counted", true}}});
  t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<SheetHost>(json{{"id", 6}, {"take_number", "ST-6"}, {"items", items}})}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Progress: 2 / 2")));
  EXPECT_TRUE(t.exists(find::text("Variance 1")));
  t.tap(find::key("stock-take-filter-pending"));
  t.pumpAndSettle();
  // An empty pending list gets its own text, since here it means the work is finished and not that
  // a search found nothing.
  EXPECT_TRUE(t.exists(find::text("All items counted!")));
  t.tap(find::key("stock-take-filter-variance"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::key("stock-take-line-2")));
  EXPECT_FALSE(t.exists(find::key("stock-take-line-1")));
  // The variance filter is still on. Tea matches the search but has no variance, so the two
  // conditions together leave no line.
  t.enterText(find::key("active-stock-take-search"), "tea");
  t.pump();
  EXPECT_TRUE(t.exists(find::text("No items found")));
}

// A take with items left says why Complete waits, and setting the rest to 0 asks first, with their count.
TEST(ActiveStockTakeSheet, CompleteSaysWhyItWaitsAndZeroingAsksFirst) {
  ui::testing::Tester t({1280, 720});
  // Rice has a system quantity of 0 but is not counted, so it still holds up completion: Salt and
  // Rice make the 2 left.
  const json items = json::array({{{"id", 1}, {"product_name", "Tea"}, {"system_quantity", 3}, {"counted_quantity", 3}, {"is_counted", true}},
                                  {{"id", 2}, {"product_name", "Salt"}, {"system_quantity", 2}, {"is_counted", false}},
                                  {{"id", 3}, {"product_name", "Rice"}, {"system_quantity", 0}, {"is_counted", false}}});
  t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<SheetHost>(json{{"id", 7}, {"take_number", "ST-7"}, {"items", items}})}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Complete (2 left)")));
  EXPECT_TRUE(t.exists(find::text("Complete waits until every item is counted: 2 items are not counted yet. Count them, or set the "
                                  "uncounted ones to 0.")));
  t.tap(find::key("stock-take-zero-uncounted"));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("Set 2 uncounted items to 0?")));
  t.tap(find::key("stock-take-zero-cancel"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Complete (2 left)"))) << "cancelled: nothing was set to 0";
}

// One item left reads in the singular everywhere it is counted: the reason, the question and its stock note.
TEST(ActiveStockTakeSheet, OneItemLeftIsCountedInTheSingular) {
  ui::testing::Tester t({1280, 720});
  // Salt is the only uncounted line and has exactly 1 in stock, so both the item count and the
  // unit total have to read in the singular.
  const json items = json::array({{{"id", 1}, {"product_name", "Tea"}, {"system_quantity", 3}, {"counted_quantity", 3}, {"is_counted", true}},
                                  {{"id", 2}, {"product_name", "Salt"}, {"system_quantity", 1}, {"is_counted", false}}});
  t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<SheetHost>(json{{"id", 8}, {"take_number", "ST-8"}, {"items", items}})}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::textContaining("1 item is not counted yet.")));
  t.tap(find::key("stock-take-zero-uncounted"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Set 1 uncounted item to 0?")));
  EXPECT_TRUE(t.exists(find::textContaining("1 of them still has stock in the system (1 unit in total).")));
}

}  // namespace

// The pharmacy page kit on the headless tester: the form sheet's validation, its failure text, closing it
// while it saves, and its size by window; the two-column row; `d`; and the app bar outside the hub.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "testing/tester.hpp"
#include "ui/pickers.hpp"

namespace {

namespace find = ui::testing::find;
using namespace pharmacy;

// A page with one button that opens the sheet; the sheet's answer is kept.
struct SheetOpenerProps {
  FormDialog form;
  // Points to the fixture's result. The opener writes through it without a null check, so it must
  // be set before the button is pressed.
  std::optional<bool>* result = nullptr;
};

class SheetOpener final : public ui::StatefulViewOf<SheetOpenerProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Button{.key = "open", .label = "Open", .onPressed = [this] {
                        // The pointer is copied out of the props, so the callback that runs when
                        // the sheet ends does not need to read them again.
                        auto* result = props().result;
                        ui::spawnFor(*this, showFormDialog(context(), props().form, false),
                                     [result](bool saved) { *result = saved; });
                      }};
  }
};

struct FormSheetTest : ::testing::Test {
  void open(FormDialog form, ui::Size window = {1280, 720}) {
    // The window is sized before the view is pumped, so page and sheet are laid out for that size
    // from the start.
    tester.setWindowSize(window);
    tester.pumpView(ui::view<SheetOpener>(SheetOpenerProps{.form = std::move(form), .result = &result}));
    tester.tap(find::key("open"));
    tester.pumpAndSettle();
  }
  ui::testing::Tester tester;
  // Empty while the sheet is open, true after a successful save, false when it was closed without
  // one.
  std::optional<bool> result;
  // Counts the times onSave was entered, whether or not the save succeeded.
  int saves = 0;
};

TEST_F(FormSheetTest, AnInvalidFieldStopsTheSaveAndAFailureShowsItsMessageWithoutAPrefix) {
  std::optional<std::string> employer;
  bool fail = true;
  FormDialog form{.title = "New employer",
                  .fieldsBuilder = [&](ui::BuildContext&, std::function<void()> rebuild) -> ui::Nodes {
                    // The builder runs again on each rebuild and reads employer afresh, so the
                    // variable in the test is the field's only state.
                    return {ui::SearchableDropdownField{
                        .key = "employer",
                        .options = {{.value = "1", .label = "Acme"}},
                        .value = employer,
                        .onChanged = [&, rebuild](const std::optional<std::string>& value) {
                          // The value is stored before rebuild(), otherwise the field would be
                          // drawn again with the old choice.
                          employer = value;
                          rebuild();
                        },
                        .labelText = "Employer",
                        .validator = [](const std::optional<std::string>& value) -> std::optional<std::string> {
                          if (!value) return std::string("Pick an employer");
                          return std::nullopt;
                        }}};
                  },
                  .onSave = [&]() -> async::Task<void> {
                    // Counted before the throw, so a failed attempt shows as 1 below.
                    ++saves;
                    if (fail) throw std::runtime_error("Failed to create employer");
                    co_return;
                  }};
  open(form);
  // Nothing is chosen yet, so the validator returns its message and onSave must not run.
  tester.tap(find::key("form-sheet-save"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Pick an employer")));
  EXPECT_EQ(saves, 0) << "an invalid form was saved";

  // The choice made through the field itself.
  tester.tap(find::key("employer").first());
  tester.pumpAndSettle();
  tester.tap(find::text("Acme").last());
  tester.pumpAndSettle();
  tester.tap(find::key("form-sheet-save"));
  tester.pumpAndSettle();
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(tester.exists(find::text("Failed to create employer")));
  // The message must be the exception's own words, without a type name in front.
  EXPECT_FALSE(tester.exists(find::text("Exception: Failed to create employer")));
  EXPECT_FALSE(result.has_value()) << "the sheet closed on a failure";

  // The next save clears the failure first and, succeeding, closes with true.
  fail = false;
  tester.tap(find::key("form-sheet-save"));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::text("Failed to create employer")));
  EXPECT_EQ(result, true);
}

// The close button, like "Cancel", takes no tap while the save is on its way: the sheet stays to say how
// the save ended, and closes as usual after it.
TEST_F(FormSheetTest, TheCloseWaitsWhileTheSheetSavesSoItsFailureIsShown) {
  // Holds the save open: onSave stops at the co_await until the test completes it.
  async::Completer<void> release;
  FormDialog form{.title = "Payment",
                  .fieldsBuilder = [](ui::BuildContext&, std::function<void()>) { return ui::Nodes{}; },
                  .onSave = [&]() -> async::Task<void> {
                    // Counted before the wait, so a count of 1 proves the save is under way when
                    // the close button is tapped.
                    ++saves;
                    co_await release.task();
                    // Thrown only after the release, so the failure comes later than the attempt
                    // to close.
                    throw std::runtime_error("Too late");
                  }};
  open(form);
  tester.tap(find::key("form-sheet-save"));
  tester.pumpAndSettle();
  EXPECT_EQ(saves, 1);
  tester.tap(find::key("form-sheet-close"));
  tester.pumpAndSettle();
  EXPECT_FALSE(result.has_value()) << "the sheet was closed while it saved";
  release.complete();
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Too late"))) << "the save's failure is not shown";
  EXPECT_FALSE(result.has_value());
  tester.tap(find::key("form-sheet-close"));
  tester.pumpAndSettle();
  // The save has ended, so the same button now works, and closing after a failure answers false.
  EXPECT_EQ(result, false);
  // Closing the sheet must not start another save.
  EXPECT_EQ(saves, 1);
}

TEST(PharmacyKit, SheetSizesRowsAndNumbers) {
  // 640 is the first width that no longer counts as narrow; 639 still does.
  EXPECT_TRUE(formSheetNarrow(639));
  EXPECT_FALSE(formSheetNarrow(640));
  EXPECT_EQ(formSheetMaxWidth(640), 640);
  // The result is an upper limit and may exceed the window: 700 gives 860.
  EXPECT_EQ(formSheetMaxWidth(700), 860);
  EXPECT_EQ(formSheetMaxWidth(900), 960);
  EXPECT_FALSE(fieldPairSideBySide(559));
  // Two fields share a row from 560 on, the boundary included.
  EXPECT_TRUE(fieldPairSideBySide(560));
  EXPECT_DOUBLE_EQ(d("12.5"), 12.5);
  EXPECT_DOUBLE_EQ(d("twelve"), 0);
  EXPECT_DOUBLE_EQ(d(3), 3.0);
  EXPECT_DOUBLE_EQ(d(nullptr), 0);
}

TEST(PharmacyKit, OutsideTheHubTheBarShowsOnlyItsActionsAndRefresh) {
  ui::testing::Tester tester;
  int refreshed = 0;
  // The bar is pumped by itself with no hub above it, which is why the setup and tour buttons must
  // be absent.
  tester.pumpView(PharmacyAppBar{.title = "Insurer", .onRefresh = [&] { ++refreshed; },
                                 .actions = {ui::Button{.key = "own", .label = "Own"}}});
  EXPECT_TRUE(tester.exists(find::key("own").first()));
  EXPECT_FALSE(tester.exists(find::text("Setup")));
  EXPECT_FALSE(tester.exists(find::text("Tour")));
  tester.tap(find::key("pharmacy-refresh").first());
  tester.pumpAndSettle();
  // One tap has to call the refresh handler exactly once.
  EXPECT_EQ(refreshed, 1);
}

}  // namespace

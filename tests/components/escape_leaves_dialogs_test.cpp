// Dialogs that a tap outside does not close, opened by their own openers on the headless tester: Escape
// leaves each as its Cancel does, also before anything inside has the focus, and sends nothing; while a
// dialog sends, Escape leaves it open.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "async/task.hpp"
#include "screens/platform/follow_up_dialogs.hpp"
#include "screens/products/pack_sizes_editor.hpp"
#include "screens/products/product_packs_panel.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/verticals/pharmacy/screens/prescription_form.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"
#include "screens/warehouse/stock_take_import.hpp"
#include "state/container.hpp"
#include "testing/tester.hpp"
#include "ui/overlay.hpp"

namespace {

namespace find = ui::testing::find;

// What the dialogs would send: counted, and held until `release` completes; and the providers a dialog
// is given (it reads none unless it sends).
struct Sends {
  // Raised before the wait, so a send that is still held already counts.
  int count = 0;
  // One completer serves every send of a round: once completed, it no longer holds any of them.
  // Each round therefore makes its own `Sends`.
  async::Completer<void> release;
  state::Container providers;

  async::Task<void> send() {
    ++count;
    co_await release.task();
  }
};

using Open = std::function<async::Task<void>(ui::StatefulView& opener, Sends& sends)>;

// The pointers lead to locals of the running test and own nothing; `closed` is how the test learns
// that the opener got its answer.
struct OpenerProps {
  Open open;
  Sends* sends = nullptr;
  bool* closed = nullptr;
};

// A page with a single button that runs the given opener. Spawning the task for this view means
// the dialog is opened as a real page would open it, with its context and lifetime.
class Opener final : public ui::StatefulViewOf<OpenerProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Button{.key = "open", .label = "Open", .onPressed = [this] {
                        *props().closed = false;
                        // The flag was just set to false, so each opening starts afresh. The
                        // pointer is copied out so that the callback needs no access to the view.
                        bool* closed = props().closed;
                        ui::spawnFor(*this, props().open(*this, *props().sends), [closed] { *closed = true; });
                      }};
  }
};

// The product's own unit is the crate, id 3, in the packaging category. `units()` offers only the
// bottle, id 4, so the one unit on offer differs from the present one.
Product juice() {
  Product product;
  product.id = 5;
  product.name = "Juice";
  UnitOfMeasurement crate;
  crate.id = 3;
  crate.name = "Crate";
  crate.category = UnitCategory::packaging;
  product.unit = crate;
  return product;
}

// A product write that answers once `sends` releases it.
async::Task<Product> productSent(Sends& sends) {
  // Goes through `send()` so that product writes are counted and held like all the others, and
  // only then answers.
  co_await sends.send();
  co_return juice();
}

std::vector<UnitOfMeasurement> units() {
  UnitOfMeasurement bottle;
  bottle.id = 4;
  bottle.name = "Bottle";
  bottle.category = UnitCategory::quantity;
  return {bottle};
}

// One dialog to try: how to open it, a key that proves it is on screen and, where the test can
// hold the send, how to start one.
struct Case {
  const char* name;
  Open open;
  const char* shown;  // a key inside the dialog
  // Starts a send that does not end; none where the dialog sends nothing itself.
  std::function<void(ui::testing::Tester&)> startSend = {};
};

TEST(EscapeLeavesDialogs, AsCancelDoesSendingNothingButNotWhileSending) {
  // The openers capture nothing. They are coroutines, and what they use after a suspension comes
  // in as parameters, so it does not hang on how long the lambda object lives.
  const std::vector<Case> cases{
      {"counted sheet",
       [](ui::StatefulView& opener, Sends& sends) -> async::Task<void> {
         CountedSheet sheet;
         sheet.lines.push_back(CountedLine{.itemId = 7, .productName = "Juice", .counted = 4, .notes = ""});
         // Storing is the held send, while `apply` does nothing; the count thus covers the store
         // alone.
         StoreCountedLine store = [&sends](CountedLine) { return sends.send(); };
         ApplyCountedLine apply = [](const CountedLine&) {};
         co_await showCountedSheetDialog(opener.context(), std::move(sheet), std::move(apply), std::move(store));
       },
       "counted-sheet-dialog", [](ui::testing::Tester& t) { t.tap(find::key("counted-sheet-save")); }},
      {"pack sizes",
       [](ui::StatefulView& opener, Sends& sends) -> async::Task<void> {
         // Ignores what it is given: the test only asks whether the editor calls it at all.
         SavePackSizes save = [&sends](std::int64_t, std::vector<ProductPackSize>, std::string) { return productSent(sends); };
         co_await showPackSizesEditor(opener.context(), opener.lifetime(), juice(), units(), std::move(save));
       },
       "pack-save"},
      {"stock unit change",
       [](ui::StatefulView& opener, Sends& sends) -> async::Task<void> {
         StockUnitCalls calls;
         // The change and the reread both count, so an Escape that merely read the product again
         // would fail the test too.
         calls.change = [&sends](std::int64_t, std::int64_t, double, std::optional<double>) { return productSent(sends); };
         calls.reread = [&sends](std::int64_t) { return productSent(sends); };
         co_await showChangeStockUnitDialog(opener.context(), opener.lifetime(), juice(), units(), std::move(calls));
       },
       "stock-unit-save"},
      {"pharmacy form",
       [](ui::StatefulView& opener, Sends& sends) -> async::Task<void> {
         // The form has no fields, so nothing needs filling in before its save button starts the
         // held send.
         pharmacy::FormDialog form{.title = "New employer",
                                   .fieldsBuilder = [](ui::BuildContext&, std::function<void()>) { return ui::Nodes{}; },
                                   .onSave = [&sends] { return sends.send(); }};
         co_await pharmacy::showFormDialog(opener.context(), std::move(form), false);
       },
       "form-sheet-save", [](ui::testing::Tester& t) { t.tap(find::key("form-sheet-save")); }},
      {"quick facility",
       [](ui::StatefulView& opener, Sends& sends) -> async::Task<void> {
         co_await pharmacy::showQuickFacilityDialog(opener.context(), sends.providers);
       },
       "facility-create"},
      {"follow-up log",
       [](ui::StatefulView& opener, Sends& sends) -> async::Task<void> {
         SaveOf<FollowUpLogged> send = [&sends](FollowUpLogged) -> async::Task<std::optional<std::string>> {
           co_await sends.send();
           // An empty answer carries no failure text. The sheet test further down returns a string
           // from its save to play the failing case.
           co_return std::nullopt;
         };
         co_await showFollowUpLogDialog(opener.context(), "Acme Bakery", "call", std::move(send));
       },
       "follow-up-log-submit"},
      {"follow-up message",
       [](ui::StatefulView& opener, Sends& sends) -> async::Task<void> {
         FollowUpComposeRequest request;
         request.businessName = "Acme Bakery";
         request.channel = "whatsapp";
         request.contact = "+265991234567";
         request.send = [&sends](FollowUpComposed) { return sends.send(); };
         co_await showFollowUpComposeDialog(opener.context(), std::move(request));
       },
       "follow-up-compose-send",
       [](ui::testing::Tester& t) {
         // The text is entered and the screen settled before the press, so the send button meets a
         // form that already holds the message.
         t.enterText(find::key("follow-up-compose-message"), "Hello");
         t.pumpAndSettle();
         t.tap(find::key("follow-up-compose-send"));
       }},
  };
  for (const Case& c : cases) {
    // Seven dialogs at two widths make 14 rounds. Three of the cases can start a send, so 6 rounds
    // go on to the second half.
    for (double width : {1280.0, 420.0}) {  // a dialog and a sheet
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(int(width)));
      // A new tester for each round keeps focus, open dialogs and pending work from one round out
      // of the next.
      ui::testing::Tester t({width, 800});
      Sends sends;
      bool closed = false;
      t.pumpView(ui::view<Opener>(OpenerProps{.open = c.open, .sends = &sends, .closed = &closed}));
      t.tap(find::key("open"));
      t.pumpAndSettle();
      ASSERT_TRUE(t.exists(find::key(c.shown))) << "the dialog did not open";
      // Sent straight after opening, before anything in the dialog was tapped or typed into, so
      // Escape has to work without a focused field.
      t.sendKey(ui::keys::escape);
      t.pumpAndSettle();
      EXPECT_FALSE(t.exists(find::key(c.shown))) << "Escape did not leave the dialog";
      // The dialog vanishing is not enough: the task that opened it must also finish, or its
      // caller would wait for ever.
      EXPECT_TRUE(closed) << "the opener was not answered";
      EXPECT_EQ(sends.count, 0) << "Escape sent something";
      if (!c.startSend) continue;

      t.tap(find::key("open"));
      t.pumpAndSettle();
      c.startSend(t);
      t.pumpAndSettle();
      // Escape sent nothing in the first half, so the count must be exactly 1 here, and it belongs
      // to the send just started.
      ASSERT_EQ(sends.count, 1) << "the send did not start";
      t.sendKey(ui::keys::escape);
      t.pumpAndSettle();
      EXPECT_TRUE(t.exists(find::key(c.shown))) << "Escape left the dialog while it was sending";
      // Pressing "open" again put the flag back to false, so it says nothing about the first
      // closing.
      EXPECT_FALSE(closed);
      // Lets the held send end before this round's locals go out of scope.
      sends.release.complete();
      t.pumpAndSettle();
    }
  }
}

// A sheet whose save goes through `SaveSheet::saveAndClose`, as the catalogue's, the units', the loyalty
// tiers', the warehouse locations' and the customer notes' sheets do; it says its failure inside itself.
class SavingSheet final : public SaveSheet<RecordSheetProps<int>> {
 public:
  // The save comes from the props and gets an empty object, since only its outcome matters here.
  // `failure_` belongs to the base class; its text is added as a child only when set, so the
  // failure shows inside the sheet.
  ui::Node build(ui::BuildContext&) override {
    ui::Nodes children{ui::Button{.key = "sheet-save", .label = "Save", .onPressed = [this] {
                                    ui::spawnFor(*this, saveAndClose(props().save, nlohmann::json::object()), "sheet save");
                                  }}};
    if (failure_) children.push_back(ui::Text{.key = "sheet-failure", .text = *failure_});
    return ui::Column{.children = std::move(children)};
  }
};

// Escape while the sheet's save is on its way would leave its outcome unsaid: the sheet stays until the
// answer came, says the failure, and only then leaves on Escape.
TEST(EscapeLeavesDialogs, ASheetSavingThroughSaveAndCloseStaysUntilItsOutcomeIsKnown) {
  const Open open = [](ui::StatefulView& opener, Sends& sends) -> async::Task<void> {
    SheetSave save = [&sends](nlohmann::json) -> async::Task<std::optional<std::string>> {
      co_await sends.send();
      // A string in the answer is a failure, and it is the very text the sheet has to show.
      co_return std::string("It may have been recorded - check the list before trying again");
    };
    const ui::SheetOptions options;
    // `save` is captured by copy, so the builder can be run again for a rebuild and still hand the
    // sheet a working save.
    auto builder = [save](ui::BuildContext&) -> ui::Node { return ui::view<SavingSheet>(RecordSheetProps<int>{std::nullopt, save}); };
    co_await ui::showBottomSheet<bool>(opener.context(), options, builder);
  };
  ui::testing::Tester t({1280, 800});
  Sends sends;
  bool closed = false;
  t.pumpView(ui::view<Opener>(OpenerProps{.open = open, .sends = &sends, .closed = &closed}));
  t.tap(find::key("open"));
  t.pumpAndSettle();
  t.tap(find::key("sheet-save"));
  t.pumpAndSettle();
  ASSERT_EQ(sends.count, 1) << "the save did not start";
  t.sendKey(ui::keys::escape);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::key("sheet-save"))) << "Escape left the sheet while it was saving";
  sends.release.complete();
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("It may have been recorded - check the list before trying again")))
      << "the sheet did not say how its save ended";
  // A failed save leaves the sheet open and its opener unanswered; only the Escape below ends
  // both.
  EXPECT_FALSE(closed);
  t.sendKey(ui::keys::escape);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::key("sheet-save"))) << "Escape did not leave the sheet once its save had ended";
  EXPECT_TRUE(closed);
}

}  // namespace

// The session gate, the no-registers view and the fiscal block dialog on the headless tester, fed as the
// till feeds them: continuing one's own session opens with 0, a register in use blocks, a refreshed list
// keeps or replaces the typed amount, and the block dialog's re-check outcomes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/pos/terminal/session_gate.hpp"
#include "testing/tester.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

// Only id, name and code are set by default. `update` overwrites a key that both objects hold and
// adds the rest, so an entry in `extra` wins. Nested objects are replaced whole, not merged.
Register reg(std::int64_t id, json extra = json::object()) {
  json value{{"id", id}, {"name", "Till " + std::to_string(id)}, {"code", "T" + std::to_string(id)}};
  value.update(extra);
  return Register::fromJson(value);
}

// The e-mail is what the cashier texts in these tests are compared with, so changing it turns the
// user's own register into someone else's.
User ann() {
  User u;
  u.id = 7;
  u.email = "ann@example.com";
  u.name = "Ann";
  return u;
}

// Cash starts at -1 so that a continued session, which passes 0, can be told apart from a callback
// that never ran.
struct Opened {
  std::int64_t registerId = 0;
  double cash = -1;
  std::string notes;
  int calls = 0;
};

class SessionGateTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so the formatter is configured before any amount is
  // shown or read.
  SessionGateTest() { PriceFormatter::configure(); }

  // May be called more than once in a test. The same tester gets the new props, and a screen that
  // stays keeps its state, which the refresh test relies on. `opened` is not reset, so its call
  // count runs on through the whole test.
  void show(std::vector<Register> registers, std::optional<std::string> error = std::nullopt) {
    SessionGateProps props{.registers = std::move(registers),
                           .user = ann(),
                           .error = std::move(error),
                           .onOpen = [this](std::int64_t id, double cash, std::string notes) -> async::Task<void> {
                             opened.registerId = id;
                             opened.cash = cash;
                             opened.notes = std::move(notes);
                             ++opened.calls;
                             co_return;
                           }};
    tester.pumpView(ui::view<SessionGateScreen>(std::move(props)));
    tester.pumpAndSettle();
  }
  SessionGateScreen& gate() { return tester.view<SessionGateScreen>(); }
  // Looks the button up on each call, so the handler read is that of the tree shown now.
  const ui::Button& submit() { return tester.one(find::key("gate-submit")).node().as<ui::Button>(); }

  ui::testing::Tester tester{{1280, 900}};
  Opened opened;
};

TEST_F(SessionGateTest, TheUsersOwnRegisterIsContinuedWithNoOpeningCash) {
  // The blanks and capitals around the e-mail must not hide the match with the user. Register 1 is
  // free and comes first in the list, yet the user's open session is chosen before it.
  const json mine{{"is_open", true}, {"current_cashier", "  ANN@example.com "}, {"opening_float", 300}};
  show({reg(1), reg(2, mine)});
  EXPECT_EQ(gate().selectedId(), 2);
  EXPECT_TRUE(tester.exists(find::text("Continue Session")));
  EXPECT_TRUE(tester.exists(find::text("This register already has your open session. Continue to the terminal.")));
  EXPECT_EQ(gate().openingCash().text(), "300");  // the float shows, but a continued session opens nothing
  EXPECT_FALSE(tester.one(find::key("gate-opening-cash")).node().as<ui::TextField>().enabled);
  tester.tap(find::key("gate-submit"));
  tester.pumpAndSettle();
  EXPECT_EQ(opened.calls, 1);
  EXPECT_EQ(opened.registerId, 2);
  // The callback gets 0 although the field shows 300: the float was counted when the session was
  // opened and must not be entered twice.
  EXPECT_EQ(opened.cash, 0);
}

TEST_F(SessionGateTest, ARegisterInUseBlocksAndOnlyReadableCashOpens) {
  const json other{{"is_open", true}, {"current_cashier", "Bob"}};
  // Neither register can be selected, so the gate falls back to the first of the list and explains
  // the block there.
  show({reg(1, other), reg(2, other)});
  EXPECT_EQ(gate().selectedId(), 1);
  EXPECT_TRUE(tester.exists(
      find::text("This register is already open by Bob. Select another register or ask a manager to close it.")));
  // The block shows as a missing press handler, so a press has nothing to run.
  EXPECT_FALSE(static_cast<bool>(submit().onPressed));
  EXPECT_FALSE(tester.one(find::key("gate-notes")).node().as<ui::TextField>().enabled);

  // The error is shown but does not block: register 3 is free, and a readable amount still opens
  // it below.
  show({reg(3, {{"opening_float", 75.5}})}, "Opening a new POS session requires an internet connection.");
  EXPECT_TRUE(tester.exists(find::text("Opening a new POS session requires an internet connection.")));
  // "12,5" is no amount where "," groups thousands: the field says so and nothing opens.
  tester.enterText(find::key("gate-opening-cash"), "12,5");
  tester.tap(find::key("gate-submit"));
  tester.pumpAndSettle();
  // An unreadable amount stops before the callback, so the count is still 0 from the start of the
  // test.
  EXPECT_EQ(opened.calls, 0);
  EXPECT_TRUE(tester.exists(find::text("Enter a valid opening cash amount")));
  // Here the comma stands before three digits, so it is read as grouping and gives 1000.
  tester.enterText(find::key("gate-opening-cash"), "1,000");
  tester.tap(find::key("gate-submit"));
  tester.pumpAndSettle();
  EXPECT_EQ(opened.calls, 1);
  EXPECT_EQ(opened.registerId, 3);
  EXPECT_EQ(opened.cash, 1000);
}

TEST_F(SessionGateTest, ARefreshedListKeepsTheTypedAmountWhileTheRegisterStays) {
  show({reg(1, {{"opening_float", 200.25}}), reg(2)});
  EXPECT_EQ(gate().openingCash().text(), "200.25");
  tester.enterText(find::key("gate-opening-cash"), "450");
  // Same id with a changed location: the amount typed by the cashier survives, and the float of
  // 200.25 is not put back over it.
  show({reg(1, {{"opening_float", 200.25}, {"location", "Door"}}), reg(2)});
  EXPECT_EQ(gate().openingCash().text(), "450");
  // The selected register left the list: the proposal of the new list, with its float.
  show({reg(5, {{"opening_float", 5000}})});
  EXPECT_EQ(gate().selectedId(), 5);
  EXPECT_EQ(gate().openingCash().text(), "5000");
}

TEST_F(SessionGateTest, NoRegistersShowsTheErrorOrTheWayToSettings) {
  // An error made of blanks counts as no error, so the settings hint appears instead of the
  // failure title.
  tester.pumpView(NoRegistersScreen{.error = "  "});
  EXPECT_TRUE(tester.exists(find::text("No registers configured")));
  EXPECT_TRUE(tester.exists(find::text("Go to Settings")));
  int retries = 0;
  tester.pumpView(NoRegistersScreen{.error = "Failed to load registers: 500", .onRetry = [&] { ++retries; }});
  EXPECT_TRUE(tester.exists(find::text("Registers could not load")));
  tester.tap(find::text("Retry"));
  EXPECT_EQ(retries, 1);
}

TEST_F(SessionGateTest, TheBlockDialogTellsWhatTheRecheckFound) {
  Register blocked = reg(4, {{"mra_eis_config_versions", {{"blocked", "true"}, {"blocking_reason", "  "}}}});
  // One answer for each press, in order: no register means the check itself failed, the blocked
  // one means no change, and the plain one has no block left.
  std::vector<std::optional<Register>> answers{std::nullopt, blocked, reg(4)};
  // Indexes `answers` without a bounds check, so the taps below must not outnumber the answers.
  std::size_t asked = 0;
  tester.pumpView(ui::view<MraBlockedDialog>(
      {.blockedRegister = blocked, .onRecheck = [&]() -> async::Task<std::optional<Register>> { co_return answers[asked++]; }}));
  EXPECT_TRUE(tester.exists(find::text("Sales blocked by MRA")));
  EXPECT_FALSE(tester.exists(find::key("mra-reason")));  // a reason of blanks shows no line
  // Must keep the order of `answers`. The unblocked outcome has to come last, because it takes
  // away the check button that the loop taps.
  const char* expected[] = {MraBlockedDialog::kCouldNotCheck, MraBlockedDialog::kStillBlocked, MraBlockedDialog::kUnblocked};
  for (const char* message : expected) {
    tester.tap(find::key("mra-check"));
    tester.pumpAndSettle();
    EXPECT_TRUE(tester.exists(find::text(message))) << message;
  }
  EXPECT_TRUE(tester.exists(find::text("Terminal unblocked")));
  EXPECT_TRUE(tester.exists(find::text("Continue")));
  EXPECT_FALSE(tester.exists(find::key("mra-check")));
}

}  // namespace

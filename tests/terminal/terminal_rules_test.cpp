// The till's rules apart from its screen: which register is open, the user's, selectable and proposed;
// the opening float and cash texts; the warehouse a register sells from; the session bar's width budget,
// session number and elapsed time.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/models/pos_session/register_rules.hpp"
#include "screens/pos/terminal/session_bar.hpp"
#include "screens/pos/terminal/terminal_screen.hpp"

namespace {

using json = nlohmann::json;

// A register without extra fields is closed and belongs to no branch, store or device, so a case
// shows just the fields its rule depends on.
Register terminalRulesTestReg(std::int64_t id, json extra = json::object()) {
  json value{{"id", id}, {"name", "Till " + std::to_string(id)}, {"code", "T" + std::to_string(id)}};
  value.update(extra);
  return Register::fromJson(value);
}

// The id is the same for every user built here, so the cases tell users apart by e-mail and name
// alone.
User user(std::string email, std::string name) {
  User u;
  u.id = 7;
  u.email = std::move(email);
  u.name = std::move(name);
  return u;
}

TEST(RegisterRules, OpenOwnAndSelectable) {
  const User ann = user("ann@example.com", "Ann Banda");
  // "Ann" is part of "Joanna", which shows that names are compared whole and not searched for.
  const User shortName = user("a@example.com", "Ann");
  // With an empty name only the e-mail can match. An empty name must not match a blank cashier
  // either.
  const User noName = user("ann@example.com", "");
  struct Case {
    const char* what;
    json fields;
    // Null stands for nobody signed in: the register is still open, but it is no one's own.
    const User* who;
    // In each row a register is selectable just when it is not open or is the user's. A status or
    // a session id alone can mark it open: " Paused " does so despite its blanks and capital,
    // while "closing" does not.
    bool open, mine, selectable;
  } cases[] = {
      {"nothing open", json::object(), &ann, false, false, true},
      {"paused status alone", {{"current_session_status", " Paused "}}, &ann, true, false, false},
      {"closing status alone", {{"current_session_status", "closing"}}, &ann, false, false, true},
      {"session id alone", {{"current_session_id", 4}}, &ann, true, false, false},
      {"e-mail in another case with blanks", {{"is_open", true}, {"current_cashier", "  ANN@example.com "}}, &ann, true,
       true, true},
      {"full name in another case", {{"is_open", true}, {"current_cashier", " ann banda"}}, &ann, true, true, true},
      {"a name that only contains the user's", {{"is_open", true}, {"current_cashier", "Joanna Ann Banda"}}, &ann, true,
       false, false},
      {"a name with the e-mail in brackets is not the e-mail",
       {{"is_open", true}, {"current_cashier", "Ann Banda (ann@example.com)"}}, &ann, true, false, false},
      {"empty name matches on the e-mail", {{"is_open", true}, {"current_cashier", "ann@example.com"}}, &noName, true,
       true, true},
      {"Ann is not Joanna", {{"is_open", true}, {"current_cashier", "Joanna"}}, &shortName, true, false, false},
      {"someone else", {{"is_open", true}, {"current_cashier", "bob@example.com"}}, &ann, true, false, false},
      {"empty cashier belongs to nobody", {{"is_open", true}, {"current_cashier", "  "}}, &ann, true, false, false},
      {"no user", {{"is_open", true}, {"current_cashier", "ann@example.com"}}, nullptr, true, false, false},
  };
  for (const Case& c : cases) {
    const Register value = terminalRulesTestReg(1, c.fields);
    EXPECT_EQ(register_rules::isOpen(value), c.open) << c.what;
    EXPECT_EQ(register_rules::belongsToUser(value, c.who), c.mine) << c.what;
    EXPECT_EQ(register_rules::canBeSelected(value, c.who), c.selectable) << c.what;
  }
}

// Without a preferred id the order is the user's open register, a selectable one with a device,
// the first free one, then simply the first. The device row shows both sides: register 1 has a
// device but is Bob's and is passed over, and register 3 wins over the free register 2.
TEST(RegisterRules, TheProposalTakesTheFirstStepThatFindsOne) {
  const User ann = user("ann@example.com", "Ann");
  const json other{{"is_open", true}, {"current_cashier", "bob@example.com"}};
  const json mine{{"is_open", true}, {"current_cashier", "ann@example.com"}};
  const json device{{"device_id", "DEV-1"}};
  struct Case {
    const char* what;
    std::vector<Register> registers;
    // A preferred register that is free wins even over the user's own. If it is in use, the usual
    // steps run and give 2. An id not in the list gives the first register when that is
    // selectable, so 99 yields 1 and not the user's 2.
    std::optional<std::int64_t> preferred;
    std::optional<std::int64_t> proposed;
  } cases[] = {
      {"empty list", {}, std::nullopt, std::nullopt},
      {"the user's register first", {terminalRulesTestReg(1), terminalRulesTestReg(2, mine)}, std::nullopt, 2},
      {"a device register before the first free one",
       {terminalRulesTestReg(1, json{{"is_open", true}, {"current_cashier", "bob"}, {"device_id", "X"}}), terminalRulesTestReg(2), terminalRulesTestReg(3, device)},
       std::nullopt, 3},
      {"the first free one", {terminalRulesTestReg(1, other), terminalRulesTestReg(2), terminalRulesTestReg(3)}, std::nullopt, 2},
      {"every register in use: the first", {terminalRulesTestReg(1, other), terminalRulesTestReg(2, other)}, std::nullopt, 1},
      {"a preferred free register", {terminalRulesTestReg(1), terminalRulesTestReg(2, mine), terminalRulesTestReg(3, other)}, 1, 1},
      {"a preferred register in use: the user's", {terminalRulesTestReg(1), terminalRulesTestReg(2, mine), terminalRulesTestReg(3, other)}, 3, 2},
      {"an unknown preferred id: the first when selectable", {terminalRulesTestReg(1), terminalRulesTestReg(2, mine)}, 99, 1},
  };
  for (const Case& c : cases) {
    const Register* best = register_rules::bestRegisterForUser(c.registers, &ann, c.preferred);
    // Null means no proposal, which only the empty list gives here; a list with every register in
    // use still yields its first.
    EXPECT_EQ(best ? best->id : std::nullopt, c.proposed) << c.what;
  }
}

TEST(RegisterRules, PickerTextsFloatAndOpeningCash) {
  const User ann = user("ann@example.com", "Ann");
  // Has all the optional parts, which fixes their order: code, branch, stock, location, state. The
  // other two registers show that an absent part leaves no empty separator.
  const Register free = terminalRulesTestReg(1, {{"branch_name", "Main"}, {"default_warehouse_name", "Back room"}, {"location", "Door"}});
  // The store name fills the branch part when there is no branch name.
  const Register mine = terminalRulesTestReg(2, {{"is_open", true}, {"current_cashier", "ann@example.com"}, {"store_name", "Shop"}});
  // Open with no cashier named, so it belongs to nobody and reads as in use by another cashier.
  const Register taken = terminalRulesTestReg(3, {{"is_open", true}});
  EXPECT_EQ(register_rules::subtitle(free, &ann), "T1 \u2022 Branch: Main \u2022 Stock: Back room \u2022 Door \u2022 Available");
  EXPECT_EQ(register_rules::subtitle(mine, &ann), "T2 \u2022 Branch: Shop \u2022 Open by you - continue session");
  EXPECT_EQ(register_rules::subtitle(taken, &ann), "T3 \u2022 In use by another cashier");
  EXPECT_EQ(register_rules::optionLabel(free, &ann), "Till 1 (T1)");
  EXPECT_EQ(register_rules::optionLabel(mine, &ann), "Till 2 (T2) - Your session");
  EXPECT_EQ(register_rules::optionLabel(taken, &ann), "Till 3 (T3) - In use");

  // Whole amounts drop the decimals and others always show two, so 75.5 becomes "75.50". There is
  // no thousands separator: 5000 stays "5000".
  const std::pair<double, const char*> floats[] = {{0, "0"}, {5000, "5000"}, {200.25, "200.25"}, {75.5, "75.50"}, {1250.5, "1250.50"}};
  for (const auto& [amount, text] : floats) EXPECT_EQ(register_rules::floatText(amount), text) << amount;

  // Empty text is a valid 0, unlike text that cannot be read, which gives no value. Blanks around
  // the number are ignored, but a currency prefix, a second point or a point without digits is
  // refused.
  const std::pair<const char*, std::optional<double>> cash[] = {
      {" 12.5 ", 12.5}, {"100", 100},           {"abc", std::nullopt},   {"", 0.0},
      {"1,000", 1000},  {"MK 50", std::nullopt}, {"1.2.3", std::nullopt}, {".", std::nullopt}};
  for (const auto& [text, amount] : cash) EXPECT_EQ(register_rules::readOpeningCash(text), amount) << text;
}

TEST(TerminalWarehouseRules, ARegisterSellsFromTheFirstWarehouseThatApplies) {
  // Active unless `extra` says otherwise, because an inactive warehouse is passed over.
  auto warehouse = [](std::int64_t id, json extra) {
    json value{{"id", id}, {"is_active", true}};
    value.update(extra);
    return TerminalWarehouse::fromJson(value);
  };
  // Warehouses 11 and 12 share branch 5, and the default one wins although it comes later. 13 and
  // 14 share a name apart from case and blanks, but 13 is inactive, so 14 is taken. 10 is the
  // fallback when no branch matches.
  const std::vector<TerminalWarehouse> list{
      warehouse(10, {{"is_default", true}}),
      warehouse(11, {{"branch", 5}}),
      warehouse(12, {{"branch", 5}, {"is_default", true}}),
      warehouse(13, {{"branch_name", " North "}, {"is_active", false}}),
      warehouse(14, {{"branch_name", "north"}}),
      warehouse(15, {{"branch_code", "S1"}}),
  };
  StoreLocation store;
  store.id = 2;
  store.name = "Shop";
  // Neither this 30 nor the register's own 40 is in the list: a default set on the register or its
  // store is returned as it is, without a lookup among the warehouses.
  store.defaultWarehouse = 30;
  const std::vector<StoreLocation> stores{store};
  struct Case {
    const char* what;
    // Empty when no register is chosen, which leads straight to the business default.
    std::optional<Register> value;
    std::vector<TerminalWarehouse> warehouses;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"its own default", terminalRulesTestReg(1, {{"default_warehouse", 40}, {"branch", 5}}), list, 40},
      {"its store's default", terminalRulesTestReg(1, {{"store_name", "Shop"}}), list, 30},
      {"its branch's default", terminalRulesTestReg(1, {{"branch", 5}}), list, 12},
      {"its branch by name, active only", terminalRulesTestReg(1, {{"branch_name", "NORTH"}}), list, 14},
      {"its branch by code", terminalRulesTestReg(1, {{"branch_code", " s1"}}), list, 15},
      {"no branch match: the business default", terminalRulesTestReg(1, {{"branch", 99}}), list, 10},
      {"no register: the business default", std::nullopt, list, 10},
      {"no warehouse at all", terminalRulesTestReg(1), {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal_rules::effectiveWarehouseId(c.value, stores, c.warehouses), c.expected) << c.what;
  }
  EXPECT_EQ(terminal_rules::productScope(12), "12");
  // Without a warehouse the scope is the word "all", never an empty text.
  EXPECT_EQ(terminal_rules::productScope(std::nullopt), "all");
  // Without one marked default, the first active warehouse.
  EXPECT_EQ(terminal_rules::defaultWarehouse({warehouse(1, {{"is_active", false}}), warehouse(2, json::object())})->id, 2);
}

TEST(SessionBarRules, TheWidthBudget) {
  struct Case {
    // The width is divided by the scale, held between 1 and 3, before it is compared with the
    // limits. So 900 at 1.5 counts as 600, which leaves room for the register but not for the
    // elapsed time or the cashier.
    double width, scale;
    // A table needs room of its own and moves the roomy limit up: 800 is roomy without one, but
    // not with one.
    bool compact, table;
    // Filled by position, so reordering the members of the layout would silently change what these
    // rows check. Empty braces take the defaults of the type.
    SessionBarLayout expected;
  } cases[] = {
      // roomy, register, elapsed, cashier, number, icon-only
      {900, 1, false, false, {true, true, true, false, false, false}},
      {900, 1.5, false, false, {false, true, false, false, false, true}},
      {1000, 1, false, false, {true, true, true, true, false, false}},
      {1120, 1, false, false, {true, true, true, true, true, false}},
      {820, 1, false, true, {false, true, true, true, false, true}},   // not roomy yet: cashier from 820
      {860, 1, false, true, {true, true, true, false, false, false}},  // roomy: cashier needs 1000 again
      {800, 1, false, true, {false, true, true, false, false, true}},
      {800, 1, false, false, {true, true, true, false, false, false}},
      {760, 0.5, false, false, {true, true, true, false, false, false}},  // a scale below 1 counts as 1
      {3000, 4, false, false, {true, true, true, true, false, false}},    // above 3 counts as 3 (w = 1000)
      {2000, 1, true, true, {}},                                          // compact: badge and icons only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session_bar::layoutFor(c.width, c.scale, c.compact, c.table), c.expected)
        << c.width << " at " << c.scale << (c.table ? " with a table" : "");
  }
  // A long number keeps its last ten characters, here the dash and nine digits, where sessions
  // differ. The next one has 16 characters and stays whole.
  EXPECT_EQ(session_bar::shownSessionNumber("POS-2024-05-01-000123456"), "-000123456");
  EXPECT_EQ(session_bar::shownSessionNumber("S-20240501-00001"), "S-20240501-00001");
  using std::chrono::seconds;
  // Below an hour the label shows minutes and seconds, so 462 is 7 times 60 plus 42. From 3600 on
  // it shows hours and minutes and drops the seconds. Hours do not roll over into days: 97800
  // gives 27 hours and 10 minutes. For -5 the seconds wrap to 55 and no minus sign appears.
  const std::pair<long, const char*> labels[] = {{0, "00m 00s"}, {462, "07m 42s"}, {3599, "59m 59s"}, {3600, "1h 00m"},
                                                 {3900, "1h 05m"}, {97800, "27h 10m"}, {-5, "00m 55s"}};
  for (const auto& [elapsed, text] : labels) EXPECT_EQ(session_bar::elapsedLabel(seconds(elapsed)), text) << elapsed;
}

}  // namespace

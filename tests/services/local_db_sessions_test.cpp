// The till's registers, cash sessions and held carts in the local data service, on real SQLite files.
#include "services/services_fixture.hpp"
#include "data/local/sessions/local_sessions.hpp"

namespace {

using json = nlohmann::json;

// Checks the local store of registers, cash sessions and held carts: what is written, which rows a
// lookup picks, and what comes back when the stored JSON cannot be used. The builder here makes a
// complete session of register 3 and cashier 7, and the keys in extra replace its top-level
// values, so a test states only what differs. The fixture opens the database of tenant "shop"
// first; its exec helper damages or clears columns with SQL so that the next read must fall back
// to the remaining columns. Lookups that may find nothing return an optional, and status updates
// return whether they found a row.
json session(std::int64_t id, std::string status, std::string openedAt, json extra = json::object()) {
  json value = {{"id", id},          {"session_number", "S-" + std::to_string(id)},
                {"register", 3},     {"register_name", "Front"},
                {"opened_by", 7},    {"opened_by_name", "Ana"},
                {"status", status},  {"opened_at", openedAt},
                {"opening_cash", 50.0}, {"total_sales", 120.5},
                {"order_count", 4},  {"expected_cash", 170.5}};
  value.update(extra);
  return value;
}

class LocalSessionsTest : public ServicesTest {
 protected:
  LocalSessionsTest() { loop.await(local().configureForTenant("shop")); }
  LocalDbService& local() { return LocalDbService::instance(); }
  void exec(const std::string& statement) { loop.await(local().database().customStatement(statement)); }
  // Turns a missing session into nullopt, so one EXPECT_EQ covers both the wrong session and none
  // at all.
  std::optional<std::int64_t> activeId(std::optional<json> found) {
    return found ? std::optional<std::int64_t>(found->at("id").get<std::int64_t>()) : std::nullopt;
  }
};

TEST_F(LocalSessionsTest, RegistersKeepTheirWholeFormAndFallBackToTheirColumns) {
  Register front = Register::fromJson({{"id", 3}, {"name", "Front"}, {"code", "R1"}, {"ip_address", "10.0.0.9"},
                                       {"current_session_id", 44}, {"current_session_status", "open"},
                                       {"mra_eis_enabled", true}, {"mra_eis_terminal_id", "T-9"}});
  Register back = Register::fromJson({{"id", 4}, {"name", "Back"}, {"code", "R2"}, {"is_active", false}});
  Register unsaved = Register::fromJson({{"name", "No id"}});
  // The register without an id does not fail the batch; the two others are stored and it appears
  // in no list below.
  loop.await(local().area<LocalSessions>().insertRegisterModels({front, back, unsaved}));

  const auto stored = loop.await(local().area<LocalSessions>().getRegister(3));
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, front);
  // These values are kept in columns besides the JSON copy, which is what makes the rebuild
  // further down possible.
  const auto columns = loop.await(local().database().customSelect(
      "SELECT ip_address, current_session_id, current_session_status, last_synced_at FROM registers WHERE id = 3"));
  EXPECT_EQ(columns[0]["ip_address"].asText(), "10.0.0.9");
  EXPECT_EQ(columns[0]["current_session_id"].asInteger(), 44);
  EXPECT_EQ(columns[0]["current_session_status"].asText(), "open");
  EXPECT_FALSE(columns[0]["last_synced_at"].isNull());

  // Without an argument the list holds active registers only, so "Back" is left out.
  const auto active = loop.await(local().area<LocalSessions>().getRegisters());
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].name, "Front");
  EXPECT_FALSE(loop.await(local().area<LocalSessions>().getRegister(99)));

  // An unreadable copy: the register comes from its columns with the fiscal link off.
  exec("UPDATE registers SET data_json = 'not json' WHERE id = 3");
  const auto rebuilt = loop.await(local().area<LocalSessions>().getRegister(3));
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->name, "Front");
  EXPECT_EQ(rebuilt->code, "R1");
  EXPECT_FALSE(rebuilt->mraEisEnabled);
  EXPECT_EQ(rebuilt->mraEisTerminalId, "");
  // The address is still there after the copy was spoiled, so it was read from its column.
  EXPECT_EQ(rebuilt->toJson().value("ip_address", ""), "10.0.0.9");
}

TEST_F(LocalSessionsTest, TheActiveSessionIsTheNewestOpenOneOfTheRegisterAndCashierAsked) {
  loop.await(local().area<LocalSessions>().upsertSessionModel(session(1, "open", "2024-05-01T08:00:00")));
  // A UTC time later than the local one above on the same day.
  loop.await(local().area<LocalSessions>().upsertSessionModel(session(2, "paused", "2024-05-01T22:00:00Z")));
  loop.await(local().area<LocalSessions>().upsertSessionModel(session(3, "open", "2024-05-01T07:00:00", {{"register", 8}})));
  // The cashier may come as an object; its id, 9, is what the lookups by cashier compare.
  loop.await(local().area<LocalSessions>().upsertSessionModel(session(4, "open", "2024-05-01T06:00:00", {{"opened_by", {{"id", 9}}}})));
  // Opened later than sessions 1 to 4, but closed, so no lookup may return it.
  loop.await(local().area<LocalSessions>().upsertSessionModel(session(5, "closed", "2024-05-02T06:00:00")));
  // It has no id and the latest opening time of all. If it were stored, it would take the place of
  // session 1 in the next check.
  loop.await(local().area<LocalSessions>().upsertSessionModel(json{{"status", "open"}, {"opened_at", "2024-06-01T00:00:00"}}));

  // The lookup without a register passes over the paused session 2, and session 1 is the newest of
  // the open ones. The lookup by register does count a paused session, so register 3 gives 2.
  EXPECT_EQ(activeId(loop.await(local().area<LocalSessions>().getActiveSession())), 1);
  EXPECT_EQ(activeId(loop.await(local().area<LocalSessions>().getActiveSessionForRegister(3))), 2);
  EXPECT_EQ(activeId(loop.await(local().area<LocalSessions>().getActiveSessionForRegister(8))), 3);
  EXPECT_EQ(activeId(loop.await(local().area<LocalSessions>().getActiveSessionForCashier(9))), 4);
  // Cashier first, register second.
  EXPECT_EQ(activeId(loop.await(local().area<LocalSessions>().getActiveSessionForRegisterAndCashier(9, 3))), 4);
  EXPECT_EQ(activeId(loop.await(local().area<LocalSessions>().getActiveSessionForRegisterAndCashier(7, 8))), 3);
  // The same kind of call with the arguments swapped asks for cashier 3 at register 7. It finds
  // nothing, since both must match and neither is dropped to get a result.
  EXPECT_FALSE(loop.await(local().area<LocalSessions>().getActiveSessionForRegisterAndCashier(3, 7)));

  // With no status given the session is closed. The result is false for id 77, which has no row.
  EXPECT_TRUE(loop.await(local().area<LocalSessions>().updateSessionStatus(2)));
  EXPECT_FALSE(loop.await(local().area<LocalSessions>().updateSessionStatus(77)));
  // Once session 2 is closed, the older open session of register 3 becomes the active one.
  EXPECT_EQ(activeId(loop.await(local().area<LocalSessions>().getActiveSessionForRegister(3))), 1);
  const auto closed = loop.await(local().database().customSelect("SELECT status, total_sales FROM pos_sessions WHERE id = 2"));
  EXPECT_EQ(closed[0]["status"].asText(), "closed");
  // Closing changes the status and leaves the totals as they were.
  EXPECT_DOUBLE_EQ(closed[0]["total_sales"].asReal(), 120.5);
}

TEST_F(LocalSessionsTest, ASessionReadsBackWholeOrFromItsColumns) {
  const json stored = session(6, "open", "2024-05-01T08:00:00", {{"closing_notes", "kept"}, {"cash_sales", 80.0}});
  loop.await(local().area<LocalSessions>().upsertSessionModel(stored));
  EXPECT_EQ(loop.await(local().area<LocalSessions>().getSessionById(6)), std::optional<json>(stored));
  EXPECT_FALSE(loop.await(local().area<LocalSessions>().getSessionById(60)));

  // Four copies that cannot serve as a session: no text, an object without keys, an array and
  // broken JSON. Each must lead to the same rebuilt session.
  for (const char* copy : {"", "{}", "[1, 2]", "{broken"}) {
    SCOPED_TRACE(copy);
    // The sync time is cleared too; in that state the rebuilt updated_at is the opening time.
    exec(std::string("UPDATE pos_sessions SET data_json = '") + copy + "', last_synced_at = NULL WHERE id = 6");
    const auto rebuilt = loop.await(local().area<LocalSessions>().getSessionById(6));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->at("session_number"), "S-6");
    EXPECT_EQ(rebuilt->at("register"), 3);
    EXPECT_EQ(rebuilt->at("opened_by"), 7);
    EXPECT_EQ(rebuilt->at("order_count"), 4);
    // The stored session had 170.5 here and 80.0 in cash_sales. Both come back as 0.0 because only
    // the copy held them, while order_count survives in its column.
    EXPECT_EQ(rebuilt->at("expected_cash"), 0.0);
    EXPECT_EQ(rebuilt->at("cash_sales"), 0.0);
    EXPECT_EQ(rebuilt->at("closing_notes"), "");
    // An absent closing count stays null, which keeps it apart from a count of zero.
    EXPECT_TRUE(rebuilt->at("closing_cash").is_null());
    EXPECT_EQ(rebuilt->at("opened_at"), "2024-05-01T08:00:00.000");
    EXPECT_EQ(rebuilt->at("created_at"), rebuilt->at("opened_at"));
    EXPECT_EQ(rebuilt->at("updated_at"), rebuilt->at("opened_at"));
  }
}

TEST_F(LocalSessionsTest, HeldCartsAreListedWhileHeldAndAnUnreadableCartComesBackEmpty) {
  const json cart = {{"items", json::array({{{"product", 1}, {"quantity", 2}}})}};
  // A negative id is stored like any other, a session given as an object is reduced to its id, and
  // the cart without an id is skipped without failing the batch.
  loop.await(local().area<LocalSessions>().insertHeldOrderModels({
      json{{"id", -101}, {"session", 6}, {"label", "Table 4"}, {"status", "held"}, {"cart_data", cart},
           {"cart_total", 24.0}, {"held_at", "2024-05-01T08:10:00"}, {"held_by", 7}},
      json{{"id", 102}, {"session", {{"id", 7}}}, {"status", "held"}, {"cart_data", cart}},
      json{{"label", "no id"}},
  }));
  // With no session given, the carts of both sessions 6 and 7 are listed.
  auto all = loop.await(local().area<LocalSessions>().getHeldOrders());
  ASSERT_EQ(all.size(), 2u);
  const auto ofSession = loop.await(local().area<LocalSessions>().getHeldOrders(6));
  ASSERT_EQ(ofSession.size(), 1u);
  EXPECT_EQ(ofSession[0]["id"], -101);
  EXPECT_EQ(ofSession[0]["label"], "Table 4");
  EXPECT_EQ(ofSession[0]["cart_data"], cart);
  EXPECT_EQ(ofSession[0]["cart_total"], 24.0);
  EXPECT_EQ(ofSession[0]["held_at"], "2024-05-01T08:10:00.000");
  EXPECT_EQ(loop.await(local().area<LocalSessions>().getHeldOrders(7))[0]["session"], 7);

  // A resumed cart leaves the list, which holds only carts with the status "held". An id without a
  // row, here 5, gives false.
  EXPECT_TRUE(loop.await(local().area<LocalSessions>().updateHeldOrderStatus(-101, "resumed")));
  EXPECT_FALSE(loop.await(local().area<LocalSessions>().updateHeldOrderStatus(5, "abandoned")));
  EXPECT_TRUE(loop.await(local().area<LocalSessions>().getHeldOrders(6)).empty());

  // The cart data is valid JSON but not an object. The row must still be listed, with an empty
  // object as its cart, so one bad cart does not hide the held order.
  exec("UPDATE held_orders SET cart_data = '[1]' WHERE id = 102");
  EXPECT_EQ(loop.await(local().area<LocalSessions>().getHeldOrders(7))[0]["cart_data"], json::object());
}

}  // namespace

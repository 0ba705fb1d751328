// The cash session and register records: tolerant and strict readers, what is written, and round trips.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/models/pos_session/pos_session.hpp"
#include "data/models/pos_session/register.hpp"

namespace {

using json = nlohmann::json;

// Pins down how sessions and registers are read from JSON and written back, using literal objects
// only. Amounts, references and dates are read tolerantly and fall back to a default or to none,
// while a few session fields reject a value of the wrong kind by throwing. The round-trip tests
// read a server-shaped object, write it, check the keys and values that were written and read that
// output again, expecting an equal record apart from the normalisations they name.
TEST(POSSessionRecord, AnObjectWithOnlyAStatusTakesEveryDefault) {
  // Taken before the read, so a default opening time, which is the current time, can't be earlier
  // than it.
  const auto before = currentTimestamp();
  const auto s = POSSession::fromJson({{"status", "open"}});
  EXPECT_FALSE(s.id);
  EXPECT_EQ(s.sessionNumber, "");
  EXPECT_EQ(s.registerId, 0);
  EXPECT_EQ(s.openedBy, 0);
  EXPECT_EQ(s.openingCash, 0);
  EXPECT_EQ(s.totalSales, 0);
  EXPECT_EQ(s.orderCount, 0);
  EXPECT_EQ(s.durationHours, 0.0);
  EXPECT_GE(s.openedAt, before);
  // The three defaulted times are equal, so the record takes the current time once instead of once
  // per field.
  EXPECT_EQ(s.openedAt, s.createdAt);
  EXPECT_EQ(s.openedAt, s.updatedAt);
  EXPECT_TRUE(s.isOpen());
  EXPECT_EQ(POSSession::fromJson(json::object()).status, "unknown");
}

TEST(POSSessionRecord, TolerantReaders) {
  const auto read = [](json object) { return POSSession::fromJson(object); };
  EXPECT_EQ(read({{"opening_cash", "12.50"}}).openingCash, 12.5);
  EXPECT_EQ(read({{"opening_cash", "abc"}}).openingCash, 0);
  // A boolean is not treated as a number, so true gives 0 and not 1.
  EXPECT_EQ(read({{"opening_cash", true}}).openingCash, 0);

  // A nested object supplies its id or its pk. Only a null register lets register_id take over:
  // "R1" is present but unreadable, so the result is 0 and not 9. The number 4.9 is cut to 4,
  // while the text "12.5" is not a whole number and gives 0.
  const std::pair<json, std::int64_t> registers[] = {
      {{{"register", {{"id", 7}}}}, 7},
      {{{"register", {{"pk", "7"}}}}, 7},
      {{{"register", nullptr}, {"register_id", 9}}, 9},
      {{{"register", "R1"}, {"register_id", 9}}, 0},
      {{{"register", 4.9}}, 4},
      {{{"register", "12.5"}}, 0},
  };
  for (const auto& [object, expected] : registers) EXPECT_EQ(read(object).registerId, expected) << object;

  // A user id of 0 means nobody, so it reads as none, just like a text that is no number.
  EXPECT_FALSE(read({{"closed_by", 0}}).closedBy);
  EXPECT_FALSE(read({{"closed_by", "x"}}).closedBy);
  EXPECT_EQ(read({{"closed_by", nullptr}, {"closed_by_id", 5}}).closedBy, 5);
  // Null means the cash was never counted and stays none, whereas an empty text reads as a counted
  // amount of 0.
  EXPECT_FALSE(read({{"closing_cash", nullptr}}).closingCash);
  EXPECT_EQ(read({{"closing_cash", ""}}).closingCash, 0.0);
  // Anything but an object gives no drawer, while an empty object gives a drawer with all amounts
  // at 0.
  EXPECT_FALSE(read({{"approved_drawer", json::array()}}).approvedDrawer);
  EXPECT_EQ(read({{"approved_drawer", json::object()}}).approvedDrawer, ApprovedDrawer{});
  EXPECT_EQ(read({{"approved_drawer", {{"cash_in", "5"}, {"purchase_advances", 2}}}}).approvedDrawer,
            (ApprovedDrawer{.cashIn = 5, .cashOut = 0, .purchaseAdvances = 2}));

  const auto before = currentTimestamp();
  // The same unreadable text has two outcomes: the opening time is required and becomes the
  // current time, while the closing time is optional and becomes none.
  const auto dates = read({{"opened_at", "no date"}, {"closed_at", "no date"}, {"paused_at", "2024-05-01T10:00:00Z"}});
  EXPECT_GE(dates.openedAt, before);
  EXPECT_FALSE(dates.closedAt);
  EXPECT_EQ(dates.pausedAt, parseIsoTimestamp("2024-05-01T10:00:00Z"));
}

TEST(POSSessionRecord, StrictFieldsOfAnotherKindFailTheRead) {
  // These fields don't convert: an id given as text or a count given as 3.0 makes the read throw
  // instead of being guessed at.
  for (const json& object : {json{{"id", "5"}}, json{{"order_count", 3.0}}, json{{"session_number", 12}},
                             json{{"status", true}}, json{{"notes", json::array()}}}) {
    EXPECT_ANY_THROW(POSSession::fromJson(object)) << object;
  }
  // Null is accepted in the strict fields and treated like a missing value.
  EXPECT_NO_THROW(POSSession::fromJson({{"id", nullptr}, {"order_count", nullptr}}));
}

TEST(POSSessionRecord, WritesItsKeysAndReadsBackEqual) {
  // The input mixes shapes on purpose: a nested register, an amount as text, a drawer with one of
  // its amounts and empty notes. The written form must settle on one shape for each.
  const json server{{"id", 42},
                    {"session_number", "S-42"},
                    {"register", {{"id", 3}}},
                    {"register_name", "Front"},
                    {"opened_by", 5},
                    {"opened_by_name", "Ann"},
                    {"closed_by", 6},
                    {"closed_by_name", "Bo"},
                    {"status", "paused"},
                    {"opened_at", "2024-05-01T08:00:00Z"},
                    {"closed_at", "2024-05-01T18:00:00Z"},
                    {"opening_cash", "100"},
                    {"closing_cash", 250.5},
                    {"approved_drawer", {{"cash_in", 10}}},
                    {"variance", -1.5},
                    {"total_sales", 80},
                    {"order_count", 4},
                    {"notes", ""},
                    {"closing_notes", "Counted twice"},
                    {"duration_hours", 10}};
  const auto session = POSSession::fromJson(server);
  EXPECT_TRUE(session.isPaused());
  EXPECT_FALSE(session.isOpen());
  const json written = session.toJson();
  // The nested register is flattened to its id and written under both keys.
  EXPECT_EQ(written["register"], 3);
  EXPECT_EQ(written["register_id"], 3);
  // Times are written in UTC with milliseconds, even when they came without them.
  EXPECT_EQ(written["opened_at"], "2024-05-01T08:00:00.000Z");
  // Empty notes are left out, as are values the session doesn't have, such as an approving user or
  // a pause time.
  EXPECT_FALSE(written.contains("notes"));
  EXPECT_FALSE(written.contains("approved_by"));
  EXPECT_FALSE(written.contains("paused_at"));
  EXPECT_EQ(written["closing_notes"], "Counted twice");
  EXPECT_EQ(written["approved_drawer"], (json{{"cash_in", 10.0}, {"cash_out", 0.0}, {"purchase_advances", 0.0}}));
  // The output looks different from the server's object but must carry the same information, so
  // reading it gives an equal session.
  EXPECT_EQ(POSSession::fromJson(written), session);

  // A record built without a duration comes back with 0; a closing user of 0 comes back as none.
  POSSession built = session;
  // These two changes don't survive a round trip, which is why they are tested on a copy and not
  // through equality.
  built.durationHours.reset();
  built.closedBy = 0;
  const auto back = POSSession::fromJson(built.toJson());
  EXPECT_EQ(back.durationHours, 0.0);
  EXPECT_FALSE(back.closedBy);
}

TEST(POSSessionRecord, FailureTexts) {
  EXPECT_STREQ(SessionGoneException(42).what(), "Session 42 no longer exists on the server.");
  EXPECT_STREQ(RegisterOccupiedException("Register Front is taken").what(), "Register Front is taken");
}

TEST(RegisterRecord, ReadingRules) {
  const auto read = [](json object) { return Register::fromJson(object); };
  // A missing or empty name takes the default, but one made of blanks is kept, because the name is
  // not trimmed.
  EXPECT_EQ(read(json::object()).name, "Register");
  EXPECT_EQ(read({{"name", ""}}).name, "Register");
  EXPECT_EQ(read({{"name", " "}}).name, " ");

  // The active flag defaults to on and is turned off only by recognised values, so an unknown text
  // such as "no" leaves the register active.
  const std::pair<json, bool> active[] = {{nullptr, true}, {"no", true}, {"0", false}, {"false", false}, {0, false}};
  for (const auto& [value, expected] : active) EXPECT_EQ(read({{"is_active", value}}).isActive, expected) << value;
  EXPECT_TRUE(read(json::object()).isActive);
  // This flag works the other way round: it is off unless the value is recognised as on, and "yes"
  // is not among those values.
  EXPECT_FALSE(read({{"mra_eis_enabled", "yes"}}).mraEisEnabled);
  EXPECT_TRUE(read({{"mra_eis_enabled", "1"}}).mraEisEnabled);
  EXPECT_TRUE(read({{"mra_eis_enabled", 1}}).mraEisEnabled);

  // A missing key leaves the open state unknown, while a null one counts as closed. Callers can
  // tell the two apart.
  EXPECT_EQ(read(json::object()).isOpen, std::nullopt);
  EXPECT_EQ(read({{"is_open", nullptr}}).isOpen, false);
  EXPECT_EQ(read({{"branch", 3}}).branch, 3);
  EXPECT_EQ(read({{"branch_id", "7"}}).branch, 7);
  // A branch given as an object is not unpacked, and since the key is present, branch_id isn't
  // consulted either.
  EXPECT_EQ(read({{"branch", {{"id", 3}}}, {"branch_id", 7}}).branch, std::nullopt);
  EXPECT_EQ(read({{"opening_float", "12.50"}}).openingFloat, 12.5);
  EXPECT_EQ(read({{"opening_float", "many"}}).openingFloat, 0);
  // A text holding JSON is not parsed; the value has to be an object already.
  EXPECT_TRUE(read({{"mra_eis_config_versions", R"({"blocked": true})"}}).mraEisConfigVersions.empty());
  EXPECT_EQ(read({{"current_session_id", "15"}, {"current_session_status", "open"}}).currentSessionId, 15);
  EXPECT_EQ(read({{"mra_eis_activated_at", "soon"}}).mraEisActivatedAt, std::nullopt);

  // The cashier is the first candidate that isn't blank: current_cashier, then the email ahead of
  // the name, and a nested opened_by, whose username stands in for an empty name.
  EXPECT_EQ(read({{"current_cashier", "  "}, {"cashier_name", "Ann"}}).currentCashier, "Ann");
  EXPECT_EQ(read({{"cashier_name", "Ann"}, {"cashier_email", "ann@x.mw"}}).currentCashier, "ann@x.mw");
  EXPECT_EQ(read({{"opened_by", {{"name", ""}, {"username", "ann"}}}}).currentCashier, "ann");
  EXPECT_EQ(read(json::object()).currentCashier, std::nullopt);
}

TEST(RegisterRecord, WritesItsKeysUnderTheirConditionsAndReadsBackEqual) {
  const json server{{"id", 7},
                    {"name", "Front"},
                    {"code", "T1"},
                    {"location", ""},
                    {"ip_address", ""},
                    {"branch", {{"id", 3}}},
                    {"branch_id", 3},
                    {"branch_code", "B1"},
                    {"opening_float", "50"},
                    {"mra_eis_terminal_id", "T-9"},
                    {"mra_eis_last_sync_at", "2024-05-01T10:00:00Z"},
                    {"mra_eis_last_transaction_count", "12"},
                    {"is_open", true},
                    {"current_session_id", 15},
                    {"current_cashier", "  Ann  "},
                    {"extra", "kept"}};
  const auto r = Register::fromJson(server);
  const json written = r.toJson();
  // Empty texts are not handled alike: an empty IP address is written, an empty location is left
  // out.
  EXPECT_EQ(written["ip_address"], "");
  EXPECT_FALSE(written.contains("location"));
  // The branch arrived as an object and was read as none, so neither branch key is written,
  // although the input had branch_id 3.
  EXPECT_FALSE(written.contains("branch"));
  EXPECT_FALSE(written.contains("branch_id"));
  EXPECT_FALSE(written.contains("mra_eis_site_id"));
  EXPECT_EQ(written["branch_code"], "B1");
  EXPECT_EQ(written["opening_float"], 50.0);
  // The count came in as text and goes out as a number.
  EXPECT_EQ(written["mra_eis_last_transaction_count"], 12);
  EXPECT_EQ(written["mra_eis_last_sync_at"], "2024-05-01T10:00:00.000Z");
  EXPECT_EQ(written["current_cashier"], "Ann");
  // A key the record doesn't know is carried through, so writing a register back doesn't lose it.
  EXPECT_EQ(written["extra"], "kept");

  const auto back = Register::fromJson(written);
  EXPECT_EQ(back.currentCashier, "Ann");  // trimmed on the way
  // The record in memory still has the padded cashier, since trimming happens on writing. The
  // expected copy is adjusted in that one field, and all others must match as they are.
  Register expected = r;
  expected.currentCashier = "Ann";
  EXPECT_EQ(back, expected);
  EXPECT_FALSE(back == Register::fromJson(json{{"id", 7}}));
}

}  // namespace

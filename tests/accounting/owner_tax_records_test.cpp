// The owner, grant and tax adjustments: the entry record, the totals by kind, the filter and subtitles, who
// may record or cancel, the record dialog's checks and the entry it sends, and the repository against the
// loopback server (every page read, the body of a new entry, cancelling, the import's answer).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/models/auth/user.hpp"
#include "data/repositories/modules/owner_tax_repository.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"
#include "screens/accounting/owner_tax_rules.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;

// Exercises the adjustment code at two levels: pure functions called with literal JSON or dialog
// inputs, and a repository whose requests travel over HTTP to a scripted local server. The pure
// tests share no state, and march15 gives them one fixed local day at a chosen hour, so a date can
// be checked near both ends of the day. The repository tests script an answer first, await the
// call on the loop, and then look at the returned value, the recorded request or both. The
// server's record of requests grows through a test, so counts are taken against an earlier size or
// from the last request.
Timestamp march15(int hour) {
  return localMidnight(Date{std::chrono::year{2026}, std::chrono::March, std::chrono::day{15}}) + std::chrono::hours(hour);
}

TEST(OwnerTaxEntry, ReadsLenientlyAndFallsBackOnTheLabelTable) {
  // The id and the entry number arrive in other JSON types than the entry holds: 7.8 is cut to 7,
  // not rounded to 8, and the number 12 becomes the text "12". There is no kind_display here, so
  // the label has to come from the table.
  const auto entry = OwnerTaxEntry::fromJson({{"id", 7.8}, {"entry_number", 12}, {"kind", "grant_received"},
                                              {"entry_date", "2026-03-15T10:00:00Z"}, {"amount", "12.5"},
                                              {"money_account", 3}, {"status", "posted"}});
  EXPECT_EQ(entry.id, 7);
  EXPECT_EQ(entry.entryNumber, "12");
  EXPECT_EQ(entry.kindText(), "Grant received");
  EXPECT_DOUBLE_EQ(entry.amount, 12.5);
  EXPECT_EQ(entry.moneyAccount, 3);
  EXPECT_TRUE(entry.entryDate.has_value());
  EXPECT_FALSE(entry.isCancelled());
  EXPECT_DOUBLE_EQ(OwnerTaxEntry::fromJson({{"amount", 12.5}}).amount, 12.5);
  // Null, unreadable text and an object all count as 0 instead of throwing, so one odd row cannot
  // make a whole list unreadable.
  for (const json& amount : {json(nullptr), json("lots"), json::object()}) {
    EXPECT_DOUBLE_EQ(OwnerTaxEntry::fromJson({{"amount", amount}}).amount, 0) << amount;
  }
  EXPECT_FALSE(OwnerTaxEntry::fromJson({{"entry_date", "someday"}}).entryDate.has_value());
  // The kind's text is looked for in three places: the server's kind_display, then the label
  // table, then the raw kind. "loan" is not in the table, so it shows as it came until the server
  // sends "Loan" with it.
  EXPECT_EQ(OwnerTaxEntry::fromJson({{"kind", "loan"}}).kindText(), "loan");
  EXPECT_EQ(OwnerTaxEntry::fromJson({{"kind", "loan"}, {"kind_display", "Loan"}}).kindText(), "Loan");
  EXPECT_EQ(ownerTaxKindLabel(""), "");
  EXPECT_TRUE(OwnerTaxEntry::fromJson({{"status", "void"}}).isCancelled());
  // An empty status reads as not cancelled, so an entry counts as live unless its status says
  // otherwise.
  EXPECT_FALSE(OwnerTaxEntry::fromJson({{"status", ""}}).isCancelled());
}

TEST(OwnerTaxPage, TotalsByKindLeaveOutCancelledEntries) {
  struct Case {
    const char* name;
    std::vector<json> entries;
    // The slots have a fixed order: drawings, contributions, grants, withholding tax. A new kind
    // in the middle would shift the expected numbers of the cases below.
    std::array<double, 4> totals;
  };
  // In the second case the void 500 is skipped and only 200 is added. In the third the two
  // withholding entries add up, 75 + 25 = 100, the text "1000.50" is summed as a number, and the
  // 9999 of the unknown kind lands in no slot.
  const std::vector<Case> cases{
      {"none", {}, {0, 0, 0, 0}},
      {"a cancelled drawing counts nowhere",
       {{{"kind", "owner_drawing"}, {"amount", 500}, {"status", "void"}}, {{"kind", "owner_drawing"}, {"amount", 200}}},
       {200, 0, 0, 0}},
      {"every kind, an unknown one left out",
       {{{"kind", "owner_contribution"}, {"amount", "1000.50"}},
        {{"kind", "grant_received"}, {"amount", 300}},
        {{"kind", "withholding_tax"}, {"amount", 75}},
        {{"kind", "withholding_tax"}, {"amount", 25}, {"status", "posted"}},
        {{"kind", "loan"}, {"amount", 9999}}},
       {0, 1000.5, 300, 100}},
  };
  for (const auto& c : cases) {
    std::vector<OwnerTaxEntry> entries;
    for (const auto& e : c.entries) entries.push_back(OwnerTaxEntry::fromJson(e));
    const auto totals = ownerTaxTotals(entries);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(totals[i], c.totals[i]) << c.name << " kind " << i;
  }
  // The filter looks at the kind alone. A cancelled entry still passes "all" and its own kind, so
  // it stays listed although the totals ignore it.
  const auto cancelled = OwnerTaxEntry::fromJson({{"kind", "owner_drawing"}, {"status", "void"}});
  EXPECT_TRUE(ownerTaxPasses(cancelled, "all"));
  EXPECT_TRUE(ownerTaxPasses(cancelled, "owner_drawing"));
  EXPECT_FALSE(ownerTaxPasses(cancelled, "grant_received"));
}

TEST(OwnerTaxPage, SubtitlesAndLooks) {
  // Absent parts leave no separator behind: without a date, party, account or cancelled status
  // only the number and the label are joined.
  EXPECT_EQ(ownerTaxSubtitle(OwnerTaxEntry::fromJson({{"entry_number", "OT-1"}, {"kind", "owner_drawing"}})),
            "OT-1 - Owner drawing");
  // With every part present this pins their order, and shows that the server's "WHT" wins over the
  // table's label for the kind.
  EXPECT_EQ(ownerTaxSubtitle(OwnerTaxEntry::fromJson({{"entry_number", "OT-2"},
                                                      {"kind", "withholding_tax"},
                                                      {"kind_display", "WHT"},
                                                      {"entry_date", "2026-03-05"},
                                                      {"party", "Banda Stores"},
                                                      {"money_account_name", "NBM current"},
                                                      {"status", "void"}})),
            "OT-2 - WHT - 5 Mar 2026 - Banda Stores - NBM current - cancelled");
  EXPECT_EQ(ownerTaxKindLook("owner_drawing").color, ui::Color::argb(0xFFF59E0B));
  // An unknown kind still gets a look to draw: it shares the icon of withholding tax and has a
  // fixed colour.
  EXPECT_EQ(ownerTaxKindLook("loan").icon, ownerTaxKindLook("withholding_tax").icon);
  EXPECT_EQ(ownerTaxKindLook("loan").color, ui::Color::argb(0xFF7C3AED));
}

TEST(OwnerTaxPage, RightsDecideWhatIsOffered) {
  struct Case {
    std::vector<std::string> rights;
    OwnerTaxRights offered;
  };
  // The first flag follows the right to add and the second the right to change, each independent
  // of the other. Viewing rights alone give neither, while the add and change rights on journal
  // entries count as much as those on the adjustments themselves.
  const std::vector<Case> cases{
      {{"view_accounting"}, {false, false}},
      {{"view_account", "view_ownertaxentry"}, {false, false}},
      {{"view_accounting", "add_ownertaxentry"}, {true, false}},
      {{"view_accounting", "change_ownertaxentry"}, {false, true}},
      {{"view_account", "add_journalentry", "change_journalentry"}, {true, true}},
  };
  for (const auto& c : cases) {
    // The user is built from a login answer, so the rights are read out of the nested
    // tenant_permissions. is_staff is true in every case and the first two still get nothing, so
    // being staff does not grant either flag.
    const User user = User::fromLoginJson(
        {{"id", 7}, {"email", "ann@example.com"},
         {"tenant_permissions", {{"is_staff", true}, {"is_superuser", false}, {"permissions", c.rights}}}});
    EXPECT_EQ(ownerTaxRights(&user), c.offered) << ::testing::PrintToString(c.rights);
  }
  // A null user is a valid argument and gets the default rights.
  EXPECT_EQ(ownerTaxRights(nullptr), (OwnerTaxRights{}));
}

TEST(RecordAdjustment, InputsGiveTheMissingMessageOrTheDraft) {
  struct Case {
    const char* name;
    AdjustmentInputs inputs;
    // Holds the expected message, or nothing when the inputs are complete. The two fields after it
    // are compared only in that second situation.
    std::optional<std::string> missing;
    std::optional<std::int64_t> sentAccount = {};
    double sentAmount = 0;
  };
  const auto with = [](AdjustmentInputs inputs) {
    inputs.date = march15(23);
    return inputs;
  };
  // The checks run in the order amount, description, account, and the first gap is the one
  // reported: the case with only spaces for a description lacks an account too, yet is told to
  // describe it. "12abc" is refused whole rather than read as 12, while the comma in "1,250.50" is
  // accepted and gives 1250.5. Tax withheld by the customer needs no account, and the chosen
  // account 4 is dropped from the draft; with the outcome "payment" an account is required again.
  const std::vector<Case> cases{
      {"nothing typed", with({}), "Enter the amount."},
      {"zero", with({.amountText = "0", .description = "x"}), "Enter the amount."},
      {"negative", with({.amountText = "-5", .description = "x"}), "Enter the amount."},
      {"not a number", with({.amountText = "12abc", .description = "x"}), "Enter the amount."},
      {"spaces for a description", with({.amountText = "10", .description = "   "}), "Describe it."},
      {"a drawing without account", with({.amountText = "10", .description = "Fees"}), "Choose the account it was paid from."},
      {"a contribution without account", with({.kind = "owner_contribution", .amountText = "10", .description = "Top-up"}),
       "Choose the account it was received into."},
      {"withholding kept back by the customer",
       with({.kind = "withholding_tax", .account = 4, .amountText = "1,250.50", .description = " WHT "}), std::nullopt,
       std::nullopt, 1250.5},
      {"withholding paid from our account",
       with({.kind = "withholding_tax", .outcome = "payment", .amountText = "10", .description = "WHT"}),
       "Choose the account it was paid from."},
      {"a grant into the bank", with({.kind = "grant_received", .account = 9, .amountText = "300", .description = "Grant"}),
       std::nullopt, 9, 300},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(adjustmentMissing(c.inputs), c.missing) << c.name;
    // A draft is built only from inputs that passed the check, the order in which the two
    // functions are meant to be used here.
    if (c.missing) continue;
    const OwnerTaxDraft draft = adjustmentDraft(c.inputs);
    EXPECT_EQ(draft.moneyAccount, c.sentAccount) << c.name;
    EXPECT_DOUBLE_EQ(draft.amount, c.sentAmount) << c.name;
    // The draft carries the trimmed text, so " WHT " is sent as "WHT".
    EXPECT_EQ(draft.description, trimText(c.inputs.description)) << c.name;
  }
  EXPECT_EQ(adjustmentPartyLabel("withholding_tax"), "Customer who withheld it");
  EXPECT_EQ(adjustmentPartyLabel("grant_received"), "Funder");
  EXPECT_EQ(adjustmentPartyLabel("owner_contribution"), "Owner / director");
}

TEST(RecordAdjustment, TheBodyOfANewEntry) {
  // The amount goes out as text with two decimals, 1234.5 as "1234.50". The hour is 23:00 local
  // time on purpose of the check: in a zone five hours behind UTC that is already 04:00 on the
  // 16th in UTC, so a body built from the UTC day would fail. The draft sets no payment method,
  // offset, reference or notes, and the body still holds all four with their defaults.
  const json drawing = OwnerTaxRepository::createBody({.date = march15(23), .description = "School fees",
                                                       .kind = "owner_drawing", .moneyAccount = 12, .amount = 1234.5,
                                                       .party = "Director"});
  EXPECT_EQ(drawing, (json{{"kind", "owner_drawing"}, {"entry_date", "2026-03-15"}, {"description", "School fees"},
                           {"amount", "1234.50"}, {"payment_method", "cash"}, {"money_account", 12},
                           {"offset", "receivable"}, {"party", "Director"}, {"reference", ""}, {"notes", ""}}));
  const json withheld = OwnerTaxRepository::createBody(
      {.date = march15(0), .description = "WHT", .kind = "withholding_tax", .amount = 10});
  // Without an account the key is left out altogether, not sent as null.
  EXPECT_FALSE(withheld.contains("money_account"));
  // This is the other end of the day: local midnight two hours ahead of UTC is still 22:00 on the
  // 14th in UTC, and the body must say the 15th.
  EXPECT_EQ(withheld["entry_date"], "2026-03-15");
}

// The base class supplies the server, the loop and the scripting calls. Base classes are
// constructed before members, so its set-up is done by the time the repository is constructed.
class OwnerTaxRepositoryTest : public contract::ContractTest {
 protected:
  OwnerTaxRepository repository;
};

TEST_F(OwnerTaxRepositoryTest, ListsReadEveryPageAndTolerateOddAnswers) {
  struct Case {
    const char* name;
    // Answers every request of the case, so one function can serve different pages depending on
    // the query.
    std::function<std::optional<Answer>(const httplib::Request&)> pages;
    std::vector<std::int64_t> ids;
    std::size_t requests;
  };
  const auto row = [](int id) { return json{{"id", id}, {"kind", "owner_drawing"}, {"amount", 1}}; };
  // Items that are not objects are skipped without failing the page: of row 1, the number 5 and
  // row 2, ids 1 and 2 remain. A body that is neither a list nor a page object gives an empty
  // list. In the last case the first answer's next link leads to page 2, whose null next ends the
  // reading after two requests.
  const std::vector<Case> cases{
      {"a page object", [&](const httplib::Request&) { return Answer{200, {{"results", {row(1), 5, row(2)}}}}; }, {1, 2}, 1},
      {"a bare list", [&](const httplib::Request&) { return Answer{200, json::array({row(1), "x", row(2)})}; }, {1, 2}, 1},
      {"a number", [](const httplib::Request&) { return Answer{200, 42}; }, {}, 1},
      {"two pages by next",
       [&](const httplib::Request& request) {
         const bool second = request.has_param("page") && request.get_param_value("page") == "2";
         return second ? Answer{200, {{"results", {row(3)}}, {"next", nullptr}}}
                       : Answer{200, {{"results", {row(1), row(2)}}, {"next", "/api/accounting/owner-tax-entries/?page=2"}}};
       },
       {1, 2, 3}, 2},
  };
  for (const auto& c : cases) {
    // The server keeps the requests of the earlier cases, so the size before the call marks where
    // this case begins; requests[before] is its first request.
    const std::size_t before = server.requestsTo("/api/accounting/owner-tax-entries/").size();
    script(c.pages);
    const auto entries = loop.await(repository.getEntries());
    std::vector<std::int64_t> ids;
    for (const auto& entry : entries) ids.push_back(entry.id);
    EXPECT_EQ(ids, c.ids) << c.name;
    const auto requests = server.requestsTo("/api/accounting/owner-tax-entries/");
    // This has to stop the test on a mismatch, since with no new request requests[before] would be
    // past the end.
    ASSERT_EQ(requests.size() - before, c.requests) << c.name;
    EXPECT_EQ(requests[before].param("page_size"), "500") << c.name;
    // The first request names no page; a page number comes in only through the next link.
    EXPECT_FALSE(requests[before].param("page").has_value()) << c.name;
  }
}

TEST_F(OwnerTaxRepositoryTest, WritesAndTheirFailures) {
  // The caller chooses the idempotency key and it must reach the header unchanged. The answer is
  // read back as an entry, so the caller sees the new status without loading the list again.
  answer("POST", "/api/accounting/owner-tax-entries/5/cancel/", 200, {{"id", 5}, {"status", "void"}});
  EXPECT_TRUE(loop.await(repository.cancel(5, "cancel-5")).isCancelled());
  const auto cancels = server.requestsTo("/api/accounting/owner-tax-entries/5/cancel/");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].header("X-Idempotency-Key"), "cancel-5");
  // Cancelling carries no data, and both an empty body and a JSON null count as that.
  EXPECT_TRUE(cancels[0].body.empty() || cancels[0].body == "null") << cancels[0].body;

  // A success status is not enough: a list where one entry is expected throws, so the caller never
  // takes a blank entry for a recorded one.
  answer("POST", "/api/accounting/owner-tax-entries/", 201, json::array());
  EXPECT_THROW(loop.await(repository.create({.kind = "owner_drawing", .amount = 1}, "k")), ApiException);
  // The refusal is keyed by field and holds a list of messages. The text inside it must reach the
  // exception, since that is what tells the user which value to change.
  answer("POST", "/api/accounting/owner-tax-entries/", 400, {{"amount", {"Ensure this value is greater than 0."}}});
  try {
    loop.await(repository.create({.kind = "owner_drawing", .amount = 1}, "k"));
    // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
    FAIL() << "a refusal must fail";
  } catch (const ApiException& error) {
    EXPECT_NE(std::string(error.what()).find("greater than 0"), std::string::npos) << error.what();
  }

  // The text between the two objects is dropped, so row 3 moves from the third place to the
  // second. The row with the status "error" is kept, as the caller needs it to report what went
  // wrong.
  answer("POST", "/api/accounting/owner-tax-entries/import-historical/", 200,
         {{"results", {{{"row", 2}, {"status", "ready"}}, "odd", {{"row", 3}, {"status", "error"}}}}});
  const auto results = loop.await(repository.importHistorical(json::array({{{"row", 2}}, {{"row", 3}}}), true));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1]["row"], 3);
  const auto imports = server.requestsTo("/api/accounting/owner-tax-entries/import-historical/");
  EXPECT_EQ(json::parse(imports.back().body), (json{{"rows", {{{"row", 2}}, {{"row", 3}}}}, {"dry_run", true}}));
  // Unlike the entry list, the import accepts only an object with results: a bare list gives no
  // results, even though it holds a row.
  answer("POST", "/api/accounting/owner-tax-entries/import-historical/", 200, json::array({{{"row", 2}}}));
  EXPECT_TRUE(loop.await(repository.importHistorical(json::array(), false)).empty());
}

}  // namespace

// The business payments page's readings of the server's rows (the buttons of a merchant account and of a
// payout by status, the pay choice by the summary's flag and the payout's number, the refusal of a fee
// outside 0-100 and of days that are not whole, the card lines and figures), and the notifications feed's
// paging (rows, repeats, the next offset, `as_of` and what counts as unread).

#include <gtest/gtest.h>

#include "screens/platform/platform_merchant_payments_screen.hpp"
#include "screens/platform/platform_notifications_screen.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
using Labels = std::vector<std::string>;

// A null status falls on opposite sides in the two tables: an account without a readable status is
// still offered Approve, as a requested one is, while a payout without one gets no buttons at all.
// Suspend belongs to an active account alone.
TEST(MerchantPaymentRules, ButtonsFollowTheStatusOfAnAccountAndOfAPayout) {
  // The key is a json value so that one table can hold both text and null. The null row sends the
  // status key with a null value; it does not leave the key out.
  const std::vector<std::pair<json, Labels>> accounts{
      {"requested", {"Approve", "Fee and hold"}},
      {"suspended", {"Approve", "Fee and hold"}},
      {"active", {"Suspend", "Fee and hold"}},
      {nullptr, {"Approve", "Fee and hold"}},
  };
  for (const auto& [status, labels] : accounts) {
    EXPECT_EQ(merchantAccountButtons(json{{"id", 1}, {"status", status}}), labels) << status;
  }
  // A payout in processing offers neither Pay nor Reject, only the check, so a transfer already
  // under way cannot be started again or refused from its card. Paid and rejected are end states
  // and offer nothing.
  const std::vector<std::pair<json, Labels>> payouts{
      {"requested", {"Pay", "Reject"}},
      {"processing", {"Check with Airtel"}},
      {"paid", {}},
      {"rejected", {}},
      {nullptr, {}},
  };
  for (const auto& [status, labels] : payouts) {
    EXPECT_EQ(merchantPayoutButtons(json{{"id", 1}, {"status", status}}), labels) << status;
  }
  // Only requested rows count as new: one active row gives the bare word, while two requested rows
  // out of three give "(2 new)".
  EXPECT_EQ(merchantAccountsLabel({json{{"status", "active"}}}), "Businesses");
  EXPECT_EQ(merchantAccountsLabel({json{{"status", "requested"}}, json{{"status", "active"}}, json{{"status", "requested"}}}),
            "Businesses (2 new)");
}

// Two decisions are kept apart here: canSend follows the flag alone, while the starting method
// also needs a number. With the flag true and an empty number, the wallet can still be chosen but
// the form starts on manual.
TEST(MerchantPaymentRules, TheWalletChoiceNeedsTheServersFlagAndStartsOnlyWithANumberToSendTo) {
  const std::string noPin = "Add the disbursement PIN and Airtel encryption key to the Airtel Money payment method first";
  struct Case {
    json canDisburse;
    json msisdn;
    bool canSend;
    std::string method;
    std::string line;
  };
  // The flag must be the JSON boolean true. The text "true" is refused just as false and a missing
  // flag are, and the line then gives the reason instead of the receiver, even though the payout
  // has a number.
  const std::vector<Case> cases{
      {true, "0991000111", true, "airtel_money", "To 0991000111 Acme"},
      {true, "", true, "manual", "To - Acme"},
      {true, nullptr, true, "manual", "To - Acme"},
      {false, "0991000111", false, "manual", noPin},
      {"true", "0991000111", false, "manual", noPin},
      {nullptr, "0991000111", false, "manual", noPin},
  };
  for (const Case& c : cases) {
    json summary = json::object();
    // A null in the table means the summary lacks the key altogether. The payout below always
    // carries destination_msisdn, so there a null is sent as a null.
    if (!c.canDisburse.is_null()) summary["can_disburse"] = c.canDisburse;
    const json payout{{"id", 4}, {"destination_msisdn", c.msisdn}, {"destination_name", "Acme"}};
    const MerchantPayChoice choice = merchantPayChoice(summary, payout);
    EXPECT_EQ(choice.canSend, c.canSend) << c.canDisburse << " " << c.msisdn;
    EXPECT_EQ(choice.method, c.method) << c.canDisburse << " " << c.msisdn;
    EXPECT_EQ(choice.sendLine, c.line) << c.canDisburse << " " << c.msisdn;
  }
  // An empty currency is read as MWK, and the amount arrives as text and is grouped without being
  // padded: "2500.5" becomes 2,500.5, not 2,500.50.
  EXPECT_EQ(merchantPayTitle(json{{"amount", "2500.5"}, {"currency", ""}, {"tenant_name", "Acme Ltd"}}),
            "Pay MWK 2,500.5 to Acme Ltd");
}

TEST(MerchantPaymentRules, FeeAndHoldRefuseAFeeOutsideTheRangeAndDaysThatAreNotWhole) {
  struct Case {
    std::string fee;
    std::string days;
    json sent;  // null: refused
    bool feeRefused;
    bool daysRefused;
  };
  // Both ends of the fee range are allowed: 0 and 100 pass, -0.5 and 100.01 do not. An accepted
  // fee stays text with its blanks trimmed, while the days become a JSON number. An empty field is
  // refused, not taken as 0.
  const std::vector<Case> cases{
      {" 2.5 ", " 3 ", {{"fee_percent", "2.5"}, {"hold_days", 3}}, false, false},
      {"0", "0", {{"fee_percent", "0"}, {"hold_days", 0}}, false, false},
      {"100", "14", {{"fee_percent", "100"}, {"hold_days", 14}}, false, false},
      {"2.5", "abc", nullptr, false, true},
      {"2.5", "1.5", nullptr, false, true},
      {"2.5", "-1", nullptr, false, true},
      {"2.5", "", nullptr, false, true},
      {"100.01", "3", nullptr, true, false},
      {"-0.5", "3", nullptr, true, false},
      {"2,5", "3", nullptr, true, false},
      {"", "3", nullptr, true, false},
      {"abc", "x", nullptr, true, true},
  };
  for (const Case& c : cases) {
    const MerchantAccountChanges read = merchantAccountChanges(c.fee, c.days);
    // One bad field withholds the whole change, so a good fee is never sent alone when the days
    // are refused, nor the other way round.
    if (c.sent.is_null()) {
      EXPECT_FALSE(read.changes) << c.fee << " / " << c.days;
    } else {
      // This has to be an ASSERT, because the next line dereferences the optional and that is
      // undefined when it is empty.
      ASSERT_TRUE(read.changes) << c.fee << " / " << c.days;
      EXPECT_EQ(*read.changes, c.sent);
    }
    // Both messages are checked on every row, so a fault in one field must leave the other's
    // message empty. The "abc" and "x" row shows that both are set at once and the first fault
    // does not hide the second.
    EXPECT_EQ(read.feeError, c.feeRefused ? kMerchantFeeRange : "") << c.fee;
    EXPECT_EQ(read.daysError, c.daysRefused ? kMerchantWholeDays : "") << c.days;
  }
}

// The fee is typed under the separators in force and sent as the decimal text the server reads.
TEST(MerchantPaymentRules, TypedFeesAndDaysUnderEitherConvention) {
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    // This must be a named variable inside the loop body: it lives until the end of the pass,
    // whereas an unnamed temporary would be destroyed before the readings below.
    const ScopedConvention scoped(convention);
    for (const Case& c : decimalCases()) {
      const MerchantAccountChanges read = merchantAccountChanges(c.text, "3");
      const std::optional<double> expected = c.under(convention);
      const std::string where = c.text + " under " + nameOf(convention);
      // The shared decimal cases know nothing of the fee's upper bound, so a text that reads well
      // but exceeds 100 is expected to be refused too. There is no matching test for values below
      // 0; a case accepted as negative would fail the assertion below.
      if (!expected || *expected > 100) {
        EXPECT_FALSE(read.changes) << where;
        continue;
      }
      ASSERT_TRUE(read.changes) << where;
      // The sent text is compared by value, so "2.50" and 2.5 agree. The exact text is checked
      // once, at the end of this test.
      EXPECT_DOUBLE_EQ(std::stod(read.changes->at("fee_percent").get<std::string>()), *expected) << where;
    }
    // The fee stays at "2", which has no separator and reads alike under both conventions, so only
    // the days can cause an error.
    for (const Case& c : wholeCases()) {
      EXPECT_EQ(merchantAccountChanges("2", c.text).daysError, c.under(convention) ? "" : kMerchantWholeDays)
          << c.text << " under " << nameOf(convention);
    }
  }
  const ScopedConvention comma(Convention::commaDecimal);
  // The comma becomes a point but the trailing zero stays, so the typed digits are kept rather
  // than printed again from a parsed number.
  EXPECT_EQ(merchantAccountChanges("2,50", "3").changes->at("fee_percent"), "2.50");
}

TEST(MerchantPaymentRules, CardLinesAndFigures) {
  // Zero days and missing days differ: 0 drops the hold part, while an absent value shows as "Hold
  // - day(s)" in the next check.
  EXPECT_EQ(merchantAccountDetail(json{{"fee_percent", "2.5"}, {"hold_days", 0}}), "Fee 2.5%");
  EXPECT_EQ(merchantAccountDetail(json{{"fee_percent", ""}}), "Fee -%  ·  Hold - day(s)");
  EXPECT_EQ(merchantAccountDetail(json{{"fee_percent", 3}, {"hold_days", 2}, {"payout_msisdn", "0991"}, {"payout_name", "Acme"},
                                       {"balances", {{"available", "1500"}}}, {"status_reason", "Asked again"}}),
            "Fee 3%  ·  Hold 2 day(s)  ·  Payouts to 0991 Acme  ·  Available MWK 1,500  ·  Asked again");

  // The two rows differ only in status, which shows that the fee of 25 appears once the collection
  // has succeeded and not while it is pending.
  const json pending{{"order_number", "SO-9"}, {"msisdn", "0881"}, {"status", "pending"}, {"fee", 25}, {"transaction_id", "T1"}};
  json success = pending;
  success["status"] = "success";
  EXPECT_EQ(merchantCollectionDetail(pending), "SO-9  ·  -  ·  0881  ·  T1");
  EXPECT_EQ(merchantCollectionDetail(success), "SO-9  ·  -  ·  0881  ·  Fee MWK 25  ·  T1");
  EXPECT_EQ(merchantPayoutDetail(json{{"payout_number", "PO-1"}, {"scheduled", true}, {"destination_msisdn", "0991"},
                                      {"reference", "BANK-7"}, {"failure_reason", ""}}),
            "PO-1  ·  -  ·  Scheduled  ·  To 0991  ·  Ref BANK-7");
  EXPECT_EQ(merchantAmountTitle(json{{"tenant_name", ""}, {"amount", 1234.5}, {"currency", "ZMW"}}), "-  ·  ZMW 1,234.5");

  const std::vector<PlatformMetric> live = merchantPaymentFigures(
      json{{"wallet", {{"balance", 90000}, {"currency", ""}}}, {"owed_to_businesses", "1200.5"}, {"fees_total", 30},
           {"collected_total", 1500}, {"payouts_waiting", 2}, {"payouts_waiting_total", 700}});
  // The indexes below rely on this count, so the test stops here if it is wrong.
  ASSERT_EQ(live.size(), 4u);
  EXPECT_EQ(live[0].value, "MWK 90,000");
  EXPECT_EQ(live[0].caption, "Live from Airtel");
  EXPECT_EQ(live[1].value, "MWK 1,200.5");
  EXPECT_EQ(live[2].caption, "On MWK 1,500 collected");
  EXPECT_EQ(live[3].value, "2");
  EXPECT_EQ(live[3].caption, "MWK 700");
  // Without a wallet the balance shows "-" rather than a zero that could be taken for a real
  // balance, and the server's error becomes the caption. The count of waiting payouts, in
  // contrast, falls back to 0.
  const std::vector<PlatformMetric> down = merchantPaymentFigures(json{{"wallet_error", "Airtel did not answer"}});
  EXPECT_EQ(down[0].value, "-");
  EXPECT_EQ(down[0].caption, "Airtel did not answer");
  EXPECT_EQ(down[3].value, "0");
  EXPECT_EQ(merchantPaymentFigures(json::object())[0].caption, "Unavailable");
}

// ---- the notifications feed ----

json note(json id, json unread) { return {{"id", id}, {"title", "n" + id.dump()}, {"unread", unread}}; }

// Every row must have an id: the rows are const here, and reading a missing key from a const json
// is undefined. That is why the rows without ids at the end of the paging test are only counted.
std::vector<json> idsOf(const PlatformNotificationFeed& feed) {
  std::vector<json> ids;
  for (const json& row : feed.rows) ids.push_back(row["id"]);
  return ids;
}

TEST(PlatformNotificationRules, PagesAddOnlyWhatIsNewAndTheFirstPageStartsOver) {
  struct Step {
    json page;
    std::int64_t offset;
    std::vector<json> ids;
    std::optional<std::string> asOf;
    std::optional<std::int64_t> next;
    bool unread;
  };
  // The steps build on each other and cannot be reordered. The next offset is read from 2, "4" and
  // 2.0 alike, and a null or missing one clears it. The second step stays unread only because row
  // 1 of the first step is still held.
  const std::vector<Step> steps{
      // A repeat within the page and an element that is no object are dropped.
      {{{"results", {note(1, true), note(2, false), note(1, true), "x"}}, {"as_of", "T1"}, {"next_offset", 2}},
       0, {1, 2}, "T1", 2, true},
      // An older page: what was shown already adds nothing; its as_of is not taken.
      {{{"results", {note(2, false), note(3, false)}}, {"as_of", "T9"}, {"next_offset", "4"}}, 2, {1, 2, 3}, "T1", 4, true},
      // A page with nothing new still moves the offset on.
      {{{"results", {note(3, false)}}, {"next_offset", nullptr}}, 4, {1, 2, 3}, "T1", std::nullopt, true},
      // The first page again replaces the rows; "true" as text and 1 are not unread.
      {{{"results", {note(5, "true"), note(6, 1)}}, {"as_of", "T2"}, {"next_offset", 2.0}}, 0, {5, 6}, "T2", 2, false},
      // A first page without results or as_of empties the list.
      {json::object(), 0, {}, std::nullopt, std::nullopt, false},
  };
  PlatformNotificationFeed feed;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    feed.take(step.page, step.offset);
    EXPECT_EQ(idsOf(feed), step.ids) << i;
    EXPECT_EQ(feed.asOf, step.asOf) << i;
    EXPECT_EQ(feed.nextOffset, step.next) << i;
    // This follows the last page taken: it turns true with an older page and false again when
    // offset 0 starts the list over.
    EXPECT_EQ(feed.olderShown, step.offset > 0) << i;
    EXPECT_EQ(feed.anyUnread(), step.unread) << i;
  }
  // Rows without an id are never taken for repeats of each other.
  feed.take(json{{"results", {{{"title", "a"}}, {{"title", "b"}}}}}, 0);
  // If two missing ids were compared as equal, the second row would be dropped and this would be
  // 1.
  EXPECT_EQ(feed.rows.size(), 2u);
}

TEST(PlatformNotificationRules, TheSecondLineJoinsBusinessDetailAndTime) {
  // Unlike the payment cards, this line keeps its separators around empty parts, so a missing time
  // leaves a trailing one and a missing business a leading one.
  EXPECT_EQ(platformNotificationLine(json{{"business", "Acme"}, {"detail", ""}}), "Acme · ");
  EXPECT_EQ(platformNotificationLine(json{{"business", "Acme"}, {"detail", "Signed up"}, {"occurred_at", "garbage"}}),
            "Acme · Signed up · ");
  // A text without a zone is shown with the same clock time, so the expected value does not depend
  // on the zone of the machine running the test.
  const std::string time = platformNotificationTime(json("2026-03-05T14:07:00"));  // local time, no zone
  EXPECT_EQ(time, "5 Mar 2026, 14:07");
  EXPECT_EQ(platformNotificationLine(json{{"detail", "x"}, {"occurred_at", "2026-03-05T14:07:00"}}), " · x · 5 Mar 2026, 14:07");
}

}  // namespace

// The supplier's request-for-quotation rules without a screen: the invitation's state, the overdue mark
// and the row subtitle, the date text, the process steps and the next-step card.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "screens/portals/supplier_rfqs.hpp"

namespace supplier_rfq_rules {

using json = nlohmann::json;
namespace sp = supplier_portal;
using sp::_StepState;
using sp::NextStepCase;

// Builds an invitation to a sent request, with `fields` laid over the defaults. A bare
// `invite({})` passes null, not an empty object, and update would throw on null; the check makes
// that call mean the plain invitation.
SupplierRfqInvite invite(json fields) {
  json object{{"id", 70}, {"rfq", 7}, {"rfq_number", "RFQ-7"}, {"rfq_title", "Gloves"}, {"rfq_status", "sent"}};
  if (fields.is_object()) object.update(fields);
  return SupplierRfqInvite::fromJson(object);
}

// Expected colours used by more than one state: green for a quote sent or accepted, red for
// declined or not selected, amber for a revision, slate for a request that takes no more quotes.
// Colours used once are written in their row.
constexpr ui::Color kGreen = ui::Color::rgb(0x10B981);
constexpr ui::Color kRed = ui::Color::rgb(0xEF4444);
constexpr ui::Color kAmber = ui::Color::rgb(0xF59E0B);
constexpr ui::Color kSlate = ui::Color::rgb(0x64748B);

// The first rule that fits decides both text and colour. The supplier's own quotation is looked at
// first, then whether the request is still open, then the invitation itself.
TEST(SupplierRfqRules, InviteStateFollowsTheTenRulesInOrder) {
  struct Case {
    const char* what;
    json fields;
    sp::InviteState expected;
  };
  // Rows that meet two conditions fix the order. A received quote beats a declined invitation,
  // declined beats a passed deadline, a passed deadline beats "acknowledged", and a closed request
  // beats a passed deadline. Where the request no longer takes quotes, the server's display text
  // is used if there is one; "Closed" stands in when it is absent.
  const Case cases[] = {
      {"selected", {{"my_quotation_status", "selected"}, {"my_quotation_id", 3}}, {"Accepted", kGreen}},
      {"ordered", {{"my_quotation_status", "converted_to_po"}, {"my_quotation_id", 3}}, {"Ordered", ui::Color::rgb(0x3F51B5)}},
      {"rejected", {{"my_quotation_status", "rejected"}, {"my_quotation_id", 3}}, {"Not selected", kRed}},
      {"revision", {{"my_quotation_status", "revision_requested"}, {"my_quotation_id", 3}}, {"Revision requested", kAmber}},
      {"quoted beats declined", {{"my_quotation_status", "received"}, {"my_quotation_id", 3}, {"status", "declined"}}, {"Quoted", kGreen}},
      {"under review", {{"my_quotation_status", "under_review"}, {"my_quotation_id", 3}, {"deadline_passed", true}}, {"Quoted", kGreen}},
      {"declined", {{"status", "declined"}, {"deadline_passed", true}}, {"Declined", kRed}},
      {"deadline passed", {{"deadline_passed", true}, {"status", "acknowledged"}}, {"Deadline passed", kSlate}},
      {"preparing", {{"status", "acknowledged"}}, {"Preparing quote", ui::Color::rgb(0x3B82F6)}},
      {"needed", {{"status", "invited"}}, {"Quote needed", ui::Color::rgb(0x2564EB)}},
      {"closed with text", {{"rfq_status", "closed"}, {"deadline_passed", true}, {"rfq_status_display", "Closed early"}}, {"Closed early", kSlate}},
      {"closed without text", {{"rfq_status", "closed"}, {"deadline_passed", true}}, {"Closed", kSlate}},
      {"server says no", {{"can_quote", false}, {"rfq_status_display", "Awarded"}}, {"Awarded", kSlate}},
  };
  for (const Case& c : cases) EXPECT_EQ(sp::_inviteState(invite(c.fields)), c.expected) << c.what;
}

TEST(SupplierRfqRules, DatesAndTheOverdueMarkUseTheLocalCalendarDay) {
  // The day is taken once and used both to build the due dates and as the argument to
  // inviteOverdue, so the two sides compare against the same day.
  const Date today = localDateOf(currentTimestamp());
  // Going through sys_days makes the offset carry over month and year ends: -1 from 1 March gives
  // the last day of February.
  const auto day = [&](int offset) { return formatIsoDate(Date{std::chrono::sys_days(today) + std::chrono::days(offset)}); };
  EXPECT_EQ(sp::_date(std::nullopt), "-");
  // The day keeps two digits, so the 5th is written "05".
  EXPECT_EQ(sp::_date(parseIsoTimestamp("2024-03-05")), "Mar 05, 2024");
  EXPECT_EQ(sp::_date(parseIsoTimestamp("2024-12-31")), "Dec 31, 2024");

  struct Case {
    const char* what;
    json fields;
    bool overdue;
  };
  // Overdue takes three things: a due date before today, no quotation yet, and an invitation that
  // can still be quoted. Today itself is not late, and a missing due date never is.
  const Case cases[] = {
      {"due today", {{"due_date", day(0)}}, false},
      {"due yesterday", {{"due_date", day(-1)}}, true},
      {"yesterday but quoted", {{"due_date", day(-1)}, {"my_quotation_id", 3}, {"my_quotation_status", "received"}}, false},
      {"yesterday, cannot quote", {{"due_date", day(-1)}, {"can_quote", false}}, false},
      {"no due date", json::object(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(sp::inviteOverdue(invite(c.fields), today), c.overdue) << c.what;
}

TEST(SupplierRfqRules, RowTitleSubtitleAndWaitingCount) {
  const Date today = localDateOf(currentTimestamp());
  // json::array states that this is a list of one object. Nested braces alone leave the library to
  // guess between a list and an object.
  const json oneItem = json::array({{{"id", 1}, {"product_name", "Gloves"}, {"quantity", 2}}});
  const json twoItems = json::array({{{"id", 1}, {"quantity", 2}}, {{"id", 2}, {"quantity", 1}}});
  const auto quoted = invite({{"rfq_title", ""}, {"items", oneItem}, {"due_date", "2020-01-02"}, {"my_quotation_id", 3},
                              {"my_quotation_status", "received"}, {"my_quotation_total", 80}});
  // The title is blank here, so the request's number is shown in its place.
  EXPECT_EQ(sp::inviteTitle(quoted), "RFQ-7");
  // The due date is long past, but a quote exists, so there is no "(overdue)" and the total
  // follows on a second line. The expected price comes from the same formatter, which keeps the
  // test free of any currency format.
  EXPECT_EQ(sp::inviteSubtitle(quoted, today), "RFQ-7 · 1 item · Reply by Jan 02, 2020\nYour quote: " + PriceFormatter::format(80));
  EXPECT_EQ(sp::inviteSubtitle(invite({{"items", twoItems}, {"due_date", "2020-01-02"}}), today),
            "RFQ-7 · 2 items · Reply by Jan 02, 2020 (overdue)");
  // An invitation without items or due date still gives a full line, with "0 items" and a dash for
  // the date.
  EXPECT_EQ(sp::inviteSubtitle(invite({}), today), "RFQ-7 · 0 items · Reply by -");
  // The plain and the acknowledged invitation wait for an answer. The quoted one is done and the
  // one that cannot be quoted expects none, which leaves 2.
  EXPECT_EQ(sp::waitingCount({invite({}), quoted, invite({{"can_quote", false}}), invite({{"status", "acknowledged"}})}), 2u);
}

// stepStates and nextStep read the same invitation, so each row checks that the progress line and
// the card tell one story. An existing quote outranks what the invitation says.
TEST(SupplierRfqRules, StepsAndNextStepFollowTheOwnQuoteBeforeTheInvitation) {
  using S = _StepState;
  struct Case {
    const char* what;
    json fields;
    std::vector<S> steps;
    NextStepCase next;
    std::vector<std::string> buttons;
  };
  const json quote{{"my_quotation_id", 3}, {"my_quotation_total", 80}};
  // Copies the base quote before merging, so no row's extra fields leak into the next.
  const auto with = [&](json extra) {
    json merged = quote;
    merged.update(extra);
    return merged;
  };
  // A new invitation has its second step current, acknowledging it moves to the third, a sent
  // quote to the fourth and an outcome to the fifth. Declining leaves no current step. A passed
  // deadline, a closed or a cancelled request leave the steps as for a new invitation and change
  // only the card. A sent quote that can no longer be changed keeps its card but loses "Revise"
  // and "Withdraw".
  const Case cases[] = {
      {"invited", json::object(), {S::done, S::current, S::todo, S::todo, S::todo}, NextStepCase::invited,
       {"Yes, I'll quote", "Decline", "Ask a question"}},
      {"acknowledged", {{"status", "acknowledged"}}, {S::done, S::done, S::current, S::todo, S::todo}, NextStepCase::acknowledged,
       {"Prepare my quote", "Ask a question", "Decline"}},
      {"declined", {{"status", "declined"}}, {S::done, S::todo, S::todo, S::todo, S::todo}, NextStepCase::declined,
       {"Send a quote", "Ask a question"}},
      {"declined but quoted", with({{"status", "declined"}, {"my_quotation_status", "received"}}),
       {S::done, S::done, S::done, S::current, S::todo}, NextStepCase::quoteSent, {"Revise", "Withdraw", "Ask a question", "View my quote"}},
      {"quoted after the deadline", with({{"my_quotation_status", "received"}, {"can_quote", false}, {"deadline_passed", true}}),
       {S::done, S::done, S::done, S::current, S::todo}, NextStepCase::quoteSent, {"Ask a question", "View my quote"}},
      {"deadline passed", {{"deadline_passed", true}}, {S::done, S::current, S::todo, S::todo, S::todo}, NextStepCase::deadlinePassed,
       {"Message the business"}},
      {"closed", {{"rfq_status", "closed"}, {"deadline_passed", true}}, {S::done, S::current, S::todo, S::todo, S::todo},
       NextStepCase::closed, {}},
      {"cancelled", {{"rfq_status", "cancelled"}}, {S::done, S::current, S::todo, S::todo, S::todo}, NextStepCase::cancelled, {}},
      {"revision", with({{"my_quotation_status", "revision_requested"}}), {S::done, S::done, S::done, S::current, S::todo},
       NextStepCase::revision, {"Revise my quote", "Ask a question"}},
      {"selected", with({{"my_quotation_status", "selected"}}), {S::done, S::done, S::done, S::done, S::current}, NextStepCase::accepted,
       {"View my quote"}},
      {"ordered", with({{"my_quotation_status", "converted_to_po"}}), {S::done, S::done, S::done, S::done, S::current},
       NextStepCase::ordered, {"View my quote"}},
      {"rejected", with({{"my_quotation_status", "rejected"}}), {S::done, S::done, S::done, S::done, S::current},
       NextStepCase::notSelected, {"View my quote"}},
  };
  for (const Case& c : cases) {
    const SupplierRfqInvite shown = invite(c.fields);
    EXPECT_EQ(sp::stepStates(shown), c.steps) << c.what;
    const sp::NextStep next = sp::nextStep(shown);
    EXPECT_EQ(next.which, c.next) << c.what;
    // The labels are compared as a whole list, so a missing, extra or reordered button fails the
    // row. Closed and cancelled requests expect an empty one.
    std::vector<std::string> labels;
    for (const auto& button : next.buttons) labels.push_back(button.label);
    EXPECT_EQ(labels, c.buttons) << c.what;
  }
}

TEST(SupplierRfqRules, NextStepTextsCarryTheTotalTheNoteAndTheDueDate) {
  const std::string total = PriceFormatter::format(80);
  EXPECT_EQ(sp::nextStep(invite({{"my_quotation_id", 3}, {"my_quotation_total", 80}, {"my_quotation_status", "received"}})).heading,
            "Quote sent: " + total);
  EXPECT_EQ(sp::nextStep(invite({{"my_quotation_id", 3}, {"my_quotation_total", 80}, {"my_quotation_status", "selected"}})).text,
            "The business will send a purchase order for " + total + ".");
  // With neither a note nor a total the text shrinks to the bare request. The next check has both:
  // the note is quoted on a line of its own and the total is named as the quote that stays in
  // force.
  EXPECT_EQ(sp::nextStep(invite({{"my_quotation_id", 3}, {"my_quotation_status", "revision_requested"}})).text, "Send your revised prices.");
  EXPECT_EQ(sp::nextStep(invite({{"my_quotation_id", 3}, {"my_quotation_total", 80}, {"my_quotation_status", "revision_requested"},
                                 {"revision_note", "Lower please"}}))
                .text,
            "\"Lower please\"\nSend your revised prices - your current quote (" + total + ") stays until you do.");
  // The due date goes into the sentence in the same form as in the list, "Mar 05, 2024".
  EXPECT_EQ(sp::nextStep(invite({{"deadline_passed", true}, {"due_date", "2024-03-05"}})).text,
            "Quotes were due Mar 05, 2024. If you still want to quote, ask the business to extend the deadline.");
  EXPECT_FALSE(sp::nextStep(invite({})).color.has_value());  // the theme's primary

  RequestForQuotationItem item;
  item.quantity = 2.5;
  item.targetUnitCost = 4;
  item.notes = "Blue";
  // A fractional quantity shows two decimals, so 2.5 becomes "2.50", while the whole 3 below stays
  // "3".
  EXPECT_EQ(sp::itemSubtitle(item, true), "Qty: 2.50 · Target: " + PriceFormatter::format(4) + " · Blue");
  item.notes.clear();
  item.quantity = 3;
  // The target cost is still 4 but is held back by the second argument. The emptied note leaves no
  // trailing separator.
  EXPECT_EQ(sp::itemSubtitle(item, false), "Qty: 3");
}

}  // namespace supplier_rfq_rules

// Following a request for quotation, the rules under its screens: the comparison's shown quotations,
// badges and item-by-item matrix; the request page's next step and menu by status and quotes; the invite
// rows' menus and detail lines; and the conversation's addressing and bubbles.
#include <gtest/gtest.h>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "screens/purchases/request_for_quotation_detail_screen.hpp"
#include "screens/purchases/rfq_conversation_screen.hpp"
#include "screens/purchases/rfq_detail_cards.hpp"
#include "screens/purchases/rfq_quote_matrix.hpp"

namespace {

using json = nlohmann::json;

// Keys in extra replace the defaults. The supplier id is ten times the quotation id, so quote 1
// belongs to supplier 10, the one used by the invite tests below.
SupplierQuotation quote(std::int64_t id, const std::string& status, double total, json extra = json::object()) {
  json value{{"id", id}, {"status", status}, {"total_amount", total}, {"supplier_name", "S" + std::to_string(id)}, {"supplier", id * 10}};
  value.update(extra);
  return SupplierQuotation::fromJson(value);
}

// The line total is worked out before extra is merged, so overriding the quantity does not change
// it. The default quantity of 10 equals what the comparison asks for on item 1, but not the 2.5 on
// item 2.
json line(std::int64_t item, double unitCost, json extra = json::object()) {
  json value{{"rfq_item", item}, {"unit_cost", unitCost}, {"quantity", 10}, {"line_total", unitCost * 10}};
  value.update(extra);
  return value;
}

RfqComparison comparison(std::vector<json> quotations) {
  json rfq{{"id", 5}, {"rfq_number", "RFQ-5"}, {"title", "Gloves"},
           {"items", {{{"id", 1}, {"product_name", "Gloves"}, {"quantity", 10}}, {{"id", 2}, {"product_name", "Masks"}, {"quantity", 2.5}}}}};
  return RfqComparison::fromJson({{"rfq", rfq}, {"quotations", quotations}});
}

// Keeps the list's order, so the comparisons below check sorting as well as membership.
std::vector<std::int64_t> ids(const std::vector<SupplierQuotation>& list) {
  std::vector<std::int64_t> out;
  for (const auto& q : list) out.push_back(q.id);
  return out;
}

TEST(RfqComparisonRules, BadgesTiesAndTheMatrix) {
  PriceFormatter::configure();
  const RfqComparison c = comparison({
      {{"id", 1}, {"status", "received"}, {"total_amount", 100}, {"lead_time_days", 5},
       {"lines", {line(1, 8), line(2, 4, {{"availability", "unavailable"}})}}},
      // The same total and lead time as 1, but later in the server's order: never the winner.
      {{"id", 2}, {"status", "under_review"}, {"total_amount", 100}, {"lead_time_days", 5},
       {"lines", {line(1, 8, {{"quantity", 12}, {"availability", "partial"}}), line(2, 5, {{"quantity", 2.5}})}}},
      {{"id", 3}, {"status", "rejected"}, {"total_amount", 60}, {"lead_time_days", 1}, {"lines", {line(1, 6), line(2, 3)}}},
      {{"id", 4}, {"status", "expired"}, {"total_amount", 90}, {"lines", json::array()}},
  });
  // Rejected and expired quotations cannot be compared, so 3 and 4 drop out although their totals
  // of 60 and 90 are lower.
  ASSERT_EQ(ids(c.comparable()), (std::vector<std::int64_t>{1, 2}));
  const RfqHighlights winners = rfqHighlights(c.comparable());
  // The winners are positions in the list passed in, not quotation ids: 0 is quotation 1. A tie
  // goes to the earlier quotation.
  EXPECT_EQ(winners.lowestTotal, 0u);
  EXPECT_EQ(winners.fastestDelivery, 0u);
  // A partly available line still counts as available. Quotation 2 therefore has two such lines,
  // while quotation 1 has one because its masks are unavailable.
  EXPECT_EQ(winners.mostItemsAvailable, 1u);  // 2 available lines beat 1

  const RfqQuoteMatrix matrix = buildRfqQuoteMatrix(c, false);
  ASSERT_EQ(ids(matrix.shown), (std::vector<std::int64_t>{1, 2}));
  ASSERT_EQ(matrix.rows.size(), 2u);
  // Cells stand in the same order as matrix.shown, so cells[0] belongs to quotation 1 and cells[1]
  // to quotation 2.
  const auto& gloves = matrix.rows[0].cells;
  // Equal lowest prices are both marked; the quoted 12 differs from the 10 asked for, 10 does not.
  EXPECT_TRUE(gloves[0].best && gloves[1].best);
  EXPECT_EQ(gloves[0].quotedQuantity, std::nullopt);
  EXPECT_EQ(gloves[1].quotedQuantity, 12.0);
  EXPECT_EQ(gloves[1].availability, "Partial");
  const auto& masks = matrix.rows[1].cells;
  // An unavailable line cannot be the best price even though it is cheaper: 4 is passed over and
  // the 5 from quotation 2 wins.
  EXPECT_EQ(masks[0].kind, RfqMatrixCell::Kind::unavailable);
  EXPECT_FALSE(masks[0].best);
  EXPECT_TRUE(masks[1].best);
  EXPECT_EQ(masks[1].quotedQuantity, std::nullopt);  // 2.5 asked, 2.5 quoted
  EXPECT_TRUE(matrix.totalIsBest(0) && matrix.totalIsBest(1));

  // Declined shown: the rejected quotation's unit prices can win, its total never turns green.
  const RfqQuoteMatrix all = buildRfqQuoteMatrix(c, true);
  // With the declined ones included, the columns run by total: 60, 90, then the two at 100 in the
  // server's order. Positions shift, so quotation 1 is now cell 2.
  ASSERT_EQ(ids(all.shown), (std::vector<std::int64_t>{3, 4, 1, 2}));
  // The rejected quotation's 6 beats the 8 that was best before, so the mark moves away from
  // quotation 1.
  EXPECT_TRUE(all.rows[0].cells[0].best);
  EXPECT_FALSE(all.rows[0].cells[2].best);
  // A quotation with no line for an item is notQuoted, which is different from a supplier who
  // answered that the item is unavailable.
  EXPECT_EQ(all.rows[0].cells[1].kind, RfqMatrixCell::Kind::notQuoted);
  EXPECT_FALSE(all.totalIsBest(0));
  EXPECT_TRUE(all.totalIsBest(1));  // the expired 90 is the lowest total that is not rejected
}

TEST(RfqComparisonRules, NothingComparableAndTheWording) {
  const RfqComparison c = comparison({{{"id", 3}, {"status", "rejected"}, {"total_amount", 60}}});
  const RfqHighlights winners = rfqHighlights(c.comparable());
  // Each winner is an optional position and 0 is a valid one, so the test is whether it holds a
  // value, not whether that value is zero.
  EXPECT_FALSE(winners.lowestTotal || winners.fastestDelivery || winners.mostItemsAvailable);
  EXPECT_TRUE(buildRfqQuoteMatrix(c, false).shown.empty());

  EXPECT_EQ(rfqDaysText(1), "1 day");
  EXPECT_EQ(rfqDaysText(0), "0 days");
  // A whole quantity shows no decimals, and a fraction shows two.
  EXPECT_EQ(rfqQuantityText(2), "2");
  EXPECT_EQ(rfqQuantityText(2.5), "2.50");
  {
    // The convention lasts until the closing brace and is then put back, which is why 1234.5 reads
    // with a comma group and a decimal point again after the block. The groups inside it are split
    // by a no-break space, so a number cannot wrap over two lines.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(rfqQuantityText(2.5), "2,50");
    EXPECT_EQ(rfqQuantityText(1500), "1\u00a0500") << "a quantity groups as the business writes numbers";
    EXPECT_EQ(rfqQuantityText(1234.5), "1\u00a0234,50");
  }
  EXPECT_EQ(rfqQuantityText(1234.5), "1,234.50");
  struct Case {
    const char* status;
    const char* business;
    const char* portal;
  };
  // The third column is the supplier's view. It gives received and under_review the same words, so
  // the supplier cannot tell whether the business has begun its review.
  for (const auto& [status, business, portal] : std::vector<Case>{{"received", "Received", "Waiting for decision"},
                                                                  {"under_review", "Under review", "Waiting for decision"},
                                                                  {"selected", "Accepted", "Accepted"},
                                                                  {"rejected", "Declined", "Not selected"},
                                                                  {"converted_to_po", "Ordered", "Ordered"},
                                                                  {"revision_requested", "Revision requested", "Revision requested"},
                                                                  {"expired", "expired", "expired"}}) {
    // For expired the server's display text is left empty, so the label has to fall back to the
    // raw status instead of showing nothing.
    const std::string display = std::string(status) == "expired" ? "" : business;
    const SupplierQuotation q = quote(1, status, 0, {{"status_display", display}});
    EXPECT_EQ(quotationStatusLabel(q), business) << status;
    EXPECT_EQ(quotationStatusLabel(q, true), portal) << status;
  }
  EXPECT_EQ(quotationStatusColor("selected"), ui::Color::rgb(0x10B981));
  // A status the colours do not know gets grey instead of failing.
  EXPECT_EQ(quotationStatusColor("paused"), ui::Color::rgb(0x9E9E9E));
}

RequestForQuotation request(const std::string& status, json extra = json::object()) {
  json value{{"id", 5}, {"rfq_number", "RFQ-5"}, {"title", "Gloves"}, {"status", status}};
  value.update(extra);
  return RequestForQuotation::fromJson(value);
}

// Collects the action values rather than the labels, in menu order, so a changed order fails the
// test too.
std::vector<std::string> menuValues(const RequestForQuotation& rfq) {
  std::vector<std::string> values;
  for (const auto& item : rfqMenuItems(rfq)) values.push_back(item.value);
  return values;
}

TEST(RfqDetailRules, NextStepByStatusAndQuotes) {
  // One invite for each stage, so the waiting text must count 1 will quote, 1 viewed and 1 not
  // opened yet.
  const json invites = json::array({{{"supplier", 1}, {"status", "acknowledged"}},
                                    {{"supplier", 2}, {"status", "invited"}},
                                    {{"supplier", 3}, {"status", "viewed"}}});
  const auto ordered = quote(7, "converted_to_po", 90, {{"purchase_order_id", 40}, {"purchase_order_number", "PO-40"}});
  const auto accepted = quote(8, "selected", 80);
  struct Case {
    const char* what;
    RequestForQuotation rfq;
    std::vector<SupplierQuotation> quotes;
    RfqNextStepKind kind;
    std::string title;
    std::string text;  // checked when not empty
  };
  // The cases fix which rule wins when several apply. A draft is sent first whatever quotes it
  // has; an ordered quote beats an accepted one, even when the accepted one comes first in the
  // list; and an accepted quote beats the closed status, so the purchase order can still be
  // created.
  const std::vector<Case> cases{
      {"draft", request("draft"), {}, RfqNextStepKind::send, "Send to suppliers", ""},
      {"a draft sends even with quotes", request("draft"), {accepted}, RfqNextStepKind::send, "Send to suppliers", ""},
      {"waiting", request("sent", {{"supplier_invites", invites}}), {}, RfqNextStepKind::waiting, "Waiting for suppliers to quote",
       "Suppliers set their prices and send them before the deadline. 1 will quote · 1 viewed · 1 not opened yet. Suppliers without the "
       "portal reply by email - record their prices or import their Excel sheet."},
      {"one quote", request("quotes_received"), {quote(1, "received", 50)}, RfqNextStepKind::quotes, "1 quote received",
       "Compare them side by side, then accept one and create the purchase order."},
      {"none open", request("sent"), {quote(1, "rejected", 50), quote(2, "expired", 50)}, RfqNextStepKind::quotes, "2 quotes received",
       "Record more quotes, or close the RFQ."},
      {"accepted on a closed request", request("closed"), {quote(1, "rejected", 50), accepted}, RfqNextStepKind::accepted, "Quote accepted",
       "S8's quote was accepted. Create the purchase order to place the order."},
      {"ordered wins over accepted", request("quotes_received"), {accepted, ordered}, RfqNextStepKind::ordered, "Ordered",
       "Purchase order PO-40 was created from S7's quote."},
      {"cancelled without quotes", request("cancelled"), {}, RfqNextStepKind::closed, "Cancelled", "This RFQ no longer takes quotes."},
      {"closed with quotes", request("closed"), {quote(1, "rejected", 50)}, RfqNextStepKind::closed, "Closed",
       "This RFQ no longer takes quotes. The quotes received stay on record."},
  };
  for (const auto& c : cases) {
    const RfqNextStep step = rfqNextStep(c.rfq, c.quotes);
    EXPECT_EQ(step.kind, c.kind) << c.what;
    EXPECT_EQ(step.title, c.title) << c.what;
    // Only the two draft cases leave the text empty, and for them just the kind and title are
    // checked.
    if (!c.text.empty()) {
      EXPECT_EQ(step.text, c.text) << c.what;
    }
  }
  // "Remind" only while someone has not answered.
  EXPECT_EQ(rfqNextStep(request("sent", {{"supplier_invites", invites}}), {}).notAnswered, 1);
  EXPECT_EQ(rfqNextStep(request("sent", {{"supplier_invites", {{{"supplier", 1}, {"status", "responded"}}}}}), {}).notAnswered, 0);
  EXPECT_EQ(rfqRemindText(request("sent", {{"supplier_invites", invites}}), false),
            "The RFQ PDF and the Excel price sheet are emailed again to the 1 supplier who have not answered yet.");

  using V = std::vector<std::string>;
  // A draft offers neither resend nor close. The comparison appears once there is a quote, shown
  // either by the quote count or by the quotes_received status. A closed request keeps only the
  // price sheet.
  EXPECT_EQ(menuValues(request("draft")), (V{"sheet", "invite", "deadline", "cancel"}));
  EXPECT_EQ(menuValues(request("sent")), (V{"sheet", "invite", "resend", "close", "deadline", "cancel"}));
  EXPECT_EQ(menuValues(request("sent", {{"quote_count", 1}})), (V{"sheet", "comparison", "invite", "resend", "close", "deadline", "cancel"}));
  EXPECT_EQ(menuValues(request("quotes_received")), (V{"sheet", "comparison", "invite", "resend", "close", "deadline", "cancel"}));
  EXPECT_EQ(menuValues(request("closed")), (V{"sheet"}));
}

TEST(RfqDetailRules, DeadlinesSheetsAndCandidates) {
  // Built from local midnight, so the calendar day is 10 March whatever time zone the test runs
  // in.
  const Timestamp now = localMidnight(Date{std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{10}}) + std::chrono::hours(9);
  const auto day = [](int month, int d) { return Date{std::chrono::year{2026}, std::chrono::month{unsigned(month)}, std::chrono::day{unsigned(d)}}; };
  // The proposal is three days after the later of the old deadline and today. A deadline of 20
  // March gives the 23rd; one that passed on 9 March counts from today and gives the 13th, as does
  // having no deadline.
  EXPECT_EQ(proposedRfqDeadline(now + std::chrono::days(10), now), day(3, 23));
  EXPECT_EQ(proposedRfqDeadline(now - std::chrono::days(1), now), day(3, 13));
  EXPECT_EQ(proposedRfqDeadline(std::nullopt, now), day(3, 13));

  const RequestForQuotation rfq = request("sent", {{"supplier_invites", {{{"supplier", 4}, {"supplier_code", "BP-1"}}, {{"supplier", 9}}}}});
  // Without an invite the name is for the general sheet. With one, the supplier's code is added,
  // or the supplier's id when there is no code, so sheets for different suppliers do not share a
  // name.
  EXPECT_EQ(rfqSheetFileName(rfq, nullptr), "quote_RFQ-5.xlsx");
  EXPECT_EQ(rfqSheetFileName(rfq, &rfq.supplierInvites[0]), "quote_RFQ-5_BP-1.xlsx");
  EXPECT_EQ(rfqSheetFileName(rfq, &rfq.supplierInvites[1]), "quote_RFQ-5_9.xlsx");

  const auto supplier = [](std::int64_t id, const char* status) { return SupplierListItem::fromJson({{"id", id}, {"name", "N"}, {"status", status}}); };
  // Supplier 4 is already invited and 5 is inactive, which leaves 6.
  const auto candidates = rfqInviteCandidates({supplier(4, "active"), supplier(5, "inactive"), supplier(6, "active")}, rfq);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].id, 6);
}

TEST(RfqDetailRules, InviteRowsMenusAndDetailLines) {
  PriceFormatter::configure();
  const auto invite = [](json extra) {
    json value{{"supplier", 10}, {"supplier_name", "Acme"}, {"status", "invited"}};
    value.update(extra);
    return RequestForQuotationInvite::fromJson(value);
  };
  // The source decides who may change a quote: this one was sent by the supplier, the next was
  // typed in by the business.
  const auto portal = quote(1, "received", 50, {{"source", "supplier"}, {"lead_time_days", 3}});
  const auto recorded = quote(1, "received", 50, {{"source", "business"}});
  const auto selected = quote(1, "selected", 50);
  using V = std::vector<std::string>;
  // A null quote means the supplier has not quoted yet. The two flags allow recording and
  // resending, but the quote can still take those entries away.
  const auto labels = [](const SupplierQuotation* q, bool record, bool resend) {
    V out;
    for (const auto& entry : rfqInviteMenu(q, record, resend)) out.push_back(entry.label);
    return out;
  };
  EXPECT_EQ(labels(nullptr, true, true),
            (V{"Messages", "Record their quote", "Import their filled sheet", "Download their price sheet", "Email the RFQ again"}));
  // A recorded quote can be edited or replaced by an import, but the email entry goes even though
  // resending is allowed, since there is already an answer.
  EXPECT_EQ(labels(&recorded, true, true), (V{"Messages", "Edit their quote", "Import their filled sheet", "Download their price sheet"}));
  // The supplier's own quote cannot be edited or imported over, even with recording allowed. The
  // same holds for a quote already selected.
  EXPECT_EQ(labels(&portal, true, true), (V{"Messages", "Download their price sheet"}));
  EXPECT_EQ(labels(&selected, true, true), (V{"Messages", "Download their price sheet"}));
  EXPECT_EQ(labels(nullptr, false, false), (V{"Messages", "Download their price sheet"}));

  const Timestamp sent = localMidnight(Date{std::chrono::year{2026}, std::chrono::month{2}, std::chrono::day{4}}) + std::chrono::hours(10);
  // The time is written as a timestamp and read back, so the line must turn it into the local day
  // again.
  EXPECT_EQ(rfqInviteDetailLine(invite({{"status", "declined"}, {"notes", "No stock"}, {"sent_at", formatIsoTimestamp(sent)}}), nullptr),
            "Declined: No stock · Sent 04 Feb");
  // Parts without data are left out together with their separators, so an invite with nothing to
  // tell gives an empty line.
  EXPECT_EQ(rfqInviteDetailLine(invite(json::object()), nullptr), "");
  EXPECT_EQ(rfqInviteDetailLine(invite(json::object()), &portal), "MK 50.00 · 3d");
  EXPECT_EQ(rfqInviteStatusLabel("acknowledged"), "Will quote");
  EXPECT_EQ(rfqInviteStatusColor("declined"), ui::Color::rgb(0xEF4444));
  EXPECT_EQ(rfqInviteStatusColor("paused"), ui::Color::rgb(0x9E9E9E));
}

TEST(RfqConversationRules, AddressingHintsAndHeaders) {
  const auto message = [](json value) { return RfqMessage::fromJson(value); };
  const std::vector<RfqMessage> thread{
      message({{"id", 1}, {"sender", "supplier"}, {"supplier", 10}, {"supplier_name", "Acme"}, {"body", "Brand?"}}),
      message({{"id", 2}, {"sender", "business"}, {"supplier", 11}, {"supplier_name", "Blantyre"}, {"body", "Private"}}),
      message({{"id", 3}, {"sender", "business"}, {"shared_with_all", true}, {"body", "Any brand"}}),
      message({{"id", 4}, {"sender", "system"}, {"body", "Deadline extended"}}),
  };
  const auto visible = [&](bool portal, std::optional<std::int64_t> to) {
    std::vector<std::int64_t> out;
    for (const auto& m : rfqVisibleMessages(thread, portal, to)) out.push_back(m.id);
    return out;
  };
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(visible(false, std::nullopt), (V{1, 2, 3, 4}));
  // Choosing supplier 10 keeps that supplier's own messages and the ones shared with all. The
  // private message to supplier 11 and the system message, which has no supplier, are left out.
  EXPECT_EQ(visible(false, 10), (V{1, 3}));
  // In the portal view the list comes back as given, even with a supplier chosen: all four ids
  // remain, including the message to supplier 11.
  EXPECT_EQ(visible(true, 10), (V{1, 2, 3, 4}));

  const std::vector<RequestForQuotationInvite> invites{RequestForQuotationInvite::fromJson({{"supplier", 10}, {"supplier_name", "Acme"}})};
  EXPECT_EQ(rfqComposerHint(true, std::nullopt, invites), "Ask the business a question");
  EXPECT_EQ(rfqComposerHint(false, std::nullopt, invites), "Clarification for every invited supplier");
  EXPECT_EQ(rfqComposerHint(false, 10, invites), "Message to Acme");
  // Supplier 12 is not among the invites, so there is no name to show and general words are used.
  EXPECT_EQ(rfqComposerHint(false, 12, invites), "Message to this supplier");

  // The flag adds the addressee to a message from the business. A message shared with all has no
  // supplier name, so it stays plain "Business" even with the flag on.
  EXPECT_EQ(rfqBubbleHeader(thread[1], true), "Business to Blantyre");
  EXPECT_EQ(rfqBubbleHeader(thread[1], false), "Business");
  EXPECT_EQ(rfqBubbleHeader(thread[2], true), "Business");
  // A known author's name takes the place of "Business"; the addressee is added as before.
  EXPECT_EQ(rfqBubbleHeader(message({{"sender", "business"}, {"author_name", "Ann"}, {"supplier_name", "Acme"}}), true), "Ann to Acme");
  EXPECT_EQ(rfqBubbleHeader(thread[0], true), "Acme");
  EXPECT_EQ(rfqMessageTime(std::nullopt), "");
  // 14 * 60 + 7 is 847 minutes after local midnight, which must read 14:07 on a 24-hour clock.
  const Timestamp at = localMidnight(Date{std::chrono::year{2026}, std::chrono::month{1}, std::chrono::day{5}}) + std::chrono::minutes(14 * 60 + 7);
  EXPECT_EQ(rfqMessageTime(at), "05 Jan, 14:07");
}

}  // namespace

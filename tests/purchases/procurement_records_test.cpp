// The request-for-quotation records as the server's answers read, and what they compute.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/models/purchases/procurement.hpp"
#include "state/hashing.hpp"

namespace {

using json = nlohmann::json;

// Feeds JSON literals to each record's fromJson and checks the fields and answers that come out,
// with no server or screen involved. The first test covers how loosely typed, missing or unusable
// values are read. The second takes statuses through to the decisions built on them: what a
// quotation or invite allows, and how a comparison ranks its offers. The last covers requisitions
// and which fields take part in equality and hashing.
TEST(ProcurementRecords, ReadTheServersFormsAndTheirDefaults) {
  // Comes before the first quotation is read, because the default currency is checked against the
  // formatter's own code and not against a literal.
  PriceFormatter::configure();
  const SupplierQuotation bare = SupplierQuotation::fromJson(json::object());
  EXPECT_EQ(bare.revision, 1);
  EXPECT_EQ(bare.source, "business");
  EXPECT_FALSE(bare.fromSupplier());
  EXPECT_EQ(bare.currency, PriceFormatter::currencyCode());
  // Zero is below the first revision, so it reads as 1, just as a missing revision does.
  EXPECT_EQ(SupplierQuotation::fromJson({{"revision", 0}}).revision, 1);
  EXPECT_EQ(SupplierQuotation::fromJson({{"revision", "3"}, {"source", "supplier"}, {"currency", "USD"}}).revision, 3);

  // Numbers arrive in mixed forms: 4.9 is cut to 4, not rounded to 5, and the text "12" is read as
  // 12. Text that is no number leaves the plain product field at 0.
  const RequestForQuotationItem item = RequestForQuotationItem::fromJson(
      {{"id", 4.9}, {"product", "x"}, {"variant", "12"}, {"variant_name", ""}, {"quantity", "2.5"}});
  EXPECT_EQ(item.id, 4);
  EXPECT_EQ(item.product, 0);
  EXPECT_EQ(item.variant, 12);
  EXPECT_DOUBLE_EQ(item.quantity, 2.5);
  EXPECT_EQ(item.label(), "Product #0") << "an empty variant name adds no brackets";
  // An optional id that cannot be read becomes empty instead of 0, so it is not mistaken for a
  // reference to a record.
  EXPECT_EQ(RequestForQuotationItem::fromJson({{"variant", "big"}}).variant, std::nullopt);
  EXPECT_EQ(RequestForQuotationItem::fromJson({{"product_name", "Flour"}, {"variant_name", "10kg"}}).label(), "Flour (10kg)");
  EXPECT_EQ(RequestForQuotationInvite::fromJson({{"supplier", 12}, {"supplier_name", ""}}).displayName(), "Supplier #12");
  EXPECT_EQ(RequestForQuotationInvite::fromJson({{"status", "acknowledged"}}).progressLabel(), "Will quote");
  EXPECT_EQ(rfqInviteStatusLabel("lost"), "lost");

  // A sent request is still open but cannot be sent again. An empty date and an unreadable one
  // both give no date. The preview drops the number 3 and keeps two names, while the count stays
  // at the server's 5 and is not derived from that list.
  const RequestForQuotation rfq = RequestForQuotation::fromJson(
      {{"status", "sent"}, {"issue_date", ""}, {"due_date", "soon"}, {"item_preview", json::array({"Flour", 3, "Salt"})},
       {"item_preview_count", 5.0}, {"share_target_prices", "true"}, {"items", json::array({1, {{"id", 2}}})}});
  EXPECT_TRUE(rfq.isOpen());
  EXPECT_TRUE(rfq.isOut());
  EXPECT_FALSE(rfq.canSend());
  EXPECT_FALSE(rfq.issueDate);
  EXPECT_FALSE(rfq.dueDate);
  EXPECT_EQ(rfq.itemPreview, (std::vector<std::string>{"Flour", "Salt"}));
  EXPECT_EQ(rfq.itemPreviewCount, 5);
  EXPECT_FALSE(rfq.shareTargetPrices) << "only the boolean true";
  EXPECT_EQ(rfq.items.size(), 1u) << "elements that are not objects are left out";

  // Flags and the server's word on quoting take booleans only.
  for (const json& flag : {json("true"), json(1)}) {
    // The closed request makes canQuote a real check: had "true" or 1 been taken as the server's
    // permission, it would override the status, as the cancelled case in the next test shows.
    const SupplierRfqInvite invite = SupplierRfqInvite::fromJson(
        {{"deadline_passed", flag}, {"can_quote", flag}, {"rfq_status", "closed"}});
    EXPECT_FALSE(invite.deadlinePassed);
    EXPECT_FALSE(invite.serverCanQuote);
    EXPECT_FALSE(invite.canQuote()) << "a closed request, and no word from the server";
    EXPECT_FALSE(RfqMessage::fromJson({{"shared_with_all", flag}}).sharedWithAll);
  }
  EXPECT_EQ(SupplierRfqInvite::fromJson(json::object()).status, "invited");
}

TEST(ProcurementRecords, WhatTheScreensAskOfThem) {
  struct QuoteCase {
    json quotation;
    bool canSelect, canConvert, canEdit, canRequestRevision;
  };
  // A selected quotation can be converted until it carries a purchase order, here 7, which rules
  // out a second conversion. The source separates the last two answers: the supplier's own
  // quotation can be sent back for revision but not edited, while the row naming no source counts
  // as the business's and can be edited.
  const QuoteCase quotes[] = {
      {{{"status", "selected"}, {"purchase_order_id", 7}}, false, false, false, false},
      {{{"status", "selected"}}, false, true, false, false},
      {{{"status", "under_review"}, {"source", "supplier"}}, true, true, false, true},
      {{{"status", "revision_requested"}}, true, true, true, false},
      {{{"status", "rejected"}}, false, false, false, false},
  };
  for (const auto& c : quotes) {
    const SupplierQuotation q = SupplierQuotation::fromJson(c.quotation);
    EXPECT_EQ(q.canSelect(), c.canSelect) << c.quotation;
    EXPECT_EQ(q.canConvertToPo(), c.canConvert) << c.quotation;
    EXPECT_EQ(q.businessCanEdit(), c.canEdit) << c.quotation;
    EXPECT_EQ(q.canRequestRevision(), c.canRequestRevision) << c.quotation;
  }

  struct InviteCase {
    json invite;
    bool canQuote;
  };
  // A boolean can_quote outranks the statuses in both directions: true opens a cancelled request
  // and false shuts a sent one. Without it the statuses decide, and a quotation already selected
  // ends quoting even while the request awaits quotes.
  const InviteCase invites[] = {
      {{{"rfq_status", ""}}, true},
      {{{"rfq_status", "awaiting_quotes"}, {"my_quotation_status", "under_review"}}, true},
      {{{"rfq_status", "awaiting_quotes"}, {"my_quotation_status", "selected"}}, false},
      {{{"rfq_status", "cancelled"}}, false},
      {{{"rfq_status", "cancelled"}, {"can_quote", true}}, true},
      {{{"rfq_status", "sent"}, {"can_quote", false}}, false},
  };
  for (const auto& c : invites) EXPECT_EQ(SupplierRfqInvite::fromJson(c.invite).canQuote(), c.canQuote) << c.invite;
  EXPECT_TRUE(SupplierRfqInvite::fromJson({{"my_quotation_status", "revision_requested"}}).revisionRequested());

  const RfqComparison comparison = RfqComparison::fromJson(
      {{"rfq", "not an object"},
       {"quotations",
        json::array({{{"id", 1}, {"status", "received"}, {"total_amount", 300},
                      {"lines", json::array({{{"rfq_item", 9}, {"unit_cost", 4}, {"availability", "unavailable"}},
                                             {{"rfq_item", 9}, {"unit_cost", 1}}})}},
                     {{"id", 2}, {"status", "rejected"}, {"total_amount", 100}},
                     {{"id", 3}, {"status", "selected"}, {"total_amount", 200},
                      {"lines", json::array({{{"rfq_item", 9}, {"unit_cost", 5}, {"availability", "in_stock"}}})}},
                     {{"id", 4}, {"status", "received"}, {"total_amount", 200},
                      {"lines", json::array({{{"rfq_item", 9}, {"unit_cost", 5}, {"availability", "backorder"}}})}}})}});
  // Text in place of the request gives a default record with id 0, and the quotations beside it
  // are still read.
  EXPECT_EQ(comparison.rfq.id, 0);
  std::vector<std::int64_t> order;
  // Quotation 2 is left out as rejected although its 100 is the lowest total. The others, at 300,
  // 200 and 200, come out as 3, 4, 1, so the sort must be stable to keep 3 ahead of 4.
  for (const auto& q : comparison.comparable()) order.push_back(q.id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{3, 4, 1})) << "cheapest first, equal totals in the server's order";
  // Quotation 1 offers nothing: its first line is unavailable and the cheaper second line, at 1,
  // is not consulted. Quotation 2 has no lines, which leaves the 5 of quotations 3 and 4.
  EXPECT_EQ(RfqComparison::bestUnitPrice(comparison.quotations, 9), 5.0)
      << "only a quotation's first line counts, and an unavailable one not at all";
  // With no usable offer the result is empty, not 0, which would read as a free item.
  EXPECT_EQ(RfqComparison::bestUnitPrice({comparison.quotations[0]}, 9), std::nullopt);
  EXPECT_EQ(RfqComparison::bestUnitPrice(comparison.quotations, 8), std::nullopt);
  EXPECT_TRUE(RfqComparison::fromJson(json::object()).comparable().empty());
  // The second line names no availability and still counts as available.
  EXPECT_EQ(comparison.quotations[0].availableLineCount(), 1u);

  // Lists differ in what they tolerate: a line that is not an object is dropped, a numeric warning
  // is kept as the text "5", and a bare string for missing_items gives an empty list, not a list
  // of one.
  const ParsedQuoteSheet sheet = ParsedQuoteSheet::fromJson(
      {{"header", {{"supplier_reference", "Q-1"}}}, {"lines", json::array({{{"rfq_item", 9}}, "x"})},
       {"warnings", json::array({"Row 4: no price", 5})}, {"missing_items", "Salt"}});
  EXPECT_EQ(sheet.header["supplier_reference"], "Q-1");
  EXPECT_EQ(sheet.lines.size(), 1u);
  EXPECT_EQ(sheet.warnings, (std::vector<std::string>{"Row 4: no price", "5"}));
  EXPECT_TRUE(sheet.missingItems.empty());

  // The sender is not part of equality, so a system message equals a business one with the same id
  // and body, though isSystem tells them apart.
  EXPECT_EQ(RfqMessage::fromJson({{"id", 1}, {"body", "Hi"}, {"sender", "system"}}),
            RfqMessage::fromJson({{"id", 1}, {"body", "Hi"}, {"sender", "business"}}));
  EXPECT_TRUE(RfqMessage::fromJson({{"sender", "system"}}).isSystem());
}

TEST(ProcurementRecords, RequisitionsAndWhichFieldsMakeTwoRecordsEqual) {
  EXPECT_EQ(PurchaseRequisition::fromJson({{"id", "12"}}).id, 12);
  EXPECT_EQ(PurchaseRequisition::fromJson({{"id", "twelve"}}).id, 0);
  EXPECT_EQ(PurchaseRequisition::fromJson({{"requisition_number", "PR-4"}, {"priority", "high"}}).priority, "high");
  const PurchaseRequisitionItem line = PurchaseRequisitionItem::fromJson(
      {{"variant", 7.0}, {"preferred_supplier", "x"}, {"quantity", "2.5"}, {"estimated_unit_cost", ""}});
  EXPECT_EQ(line.variant, 7);
  EXPECT_FALSE(line.preferredSupplier);
  EXPECT_DOUBLE_EQ(line.quantity, 2.5);
  EXPECT_DOUBLE_EQ(line.estimatedUnitCost, 0);
  EXPECT_FALSE(PurchaseRequisitionItem::fromJson({{"variant", nullptr}}).variant);

  // Records equal on their fields hash alike; the other fields never matter.
  auto sameRecord = [](auto a, auto b) {
    EXPECT_EQ(a, b);
    // Hashed containers rely on this: equal records with different hashes could both be stored, or
    // fail to be found.
    EXPECT_EQ(hashValue(a), hashValue(b));
  };
  sameRecord(RfqMessage::fromJson({{"id", 1}, {"body", "Hi"}, {"sender", "supplier"}, {"created_at", "2025-01-01"}}),
             RfqMessage::fromJson({{"id", 1}, {"body", "Hi"}, {"sender", "business"}}));
  sameRecord(RequestForQuotation::fromJson({{"id", 3}, {"title", "Flour"}, {"item_preview", json::array({"A"})}}),
             RequestForQuotation::fromJson({{"id", 3}, {"title", "Salt"}, {"item_preview", json::array({"A"})}}));
  // The totals 10 and "10" are equal once read, so the form the server sends does not make a
  // record look changed.
  sameRecord(SupplierQuotation::fromJson({{"id", 2}, {"total_amount", 10}, {"notes", "x"}}),
             SupplierQuotation::fromJson({{"id", 2}, {"total_amount", "10"}}));
  // Both previews have two names and share the first, so comparing only the length or the first
  // name would miss the difference.
  EXPECT_NE(RequestForQuotation::fromJson({{"id", 3}, {"item_preview", json::array({"A", "B"})}}),
            RequestForQuotation::fromJson({{"id", 3}, {"item_preview", json::array({"A", "C"})}}));
  EXPECT_NE(SupplierRfqInvite::fromJson({{"id", 1}, {"my_quotation_total", 5}}),
            SupplierRfqInvite::fromJson({{"id", 1}}));
  EXPECT_NE(PurchaseRequisitionItem::fromJson({{"preferred_supplier", 4}}), PurchaseRequisitionItem::fromJson(json::object()));
  EXPECT_FALSE(SupplierRfqInvite::fromJson(json::object()).revisionRequested());
}

}  // namespace

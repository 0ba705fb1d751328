// The customer's answers without a screen: what a quotation's card offers (buttons, product link or
// outcome), its line texts, the lines a return can take, the stepper's bounds and the items a return sends.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/portals/customer_quotations.hpp"
#include "screens/portals/return_request_sheet.hpp"

namespace {

using json = nlohmann::json;
using namespace customer_portal;

// Checks the rules behind the quotation cards and the return sheet by calling them directly with
// JSON rows. For quotations, quotationTileView turns a row into a view, and the status it cleans
// up is what quotationOutcome then takes to build a banner. For returns, returnLines picks the
// lines on offer, the raise and lower functions move a line's chosen quantity, and returnItems
// turns the ticked lines into what is sent. Most tests walk a table of cases and print the case's
// name or JSON on failure.
TEST(CustomerQuotationRules, TheCardOffersAnAnswerOnlyToASentQuotationWithAnIntegerId) {
  const json lines = json::array({{{"product_name", "Desk"}, {"quantity", 1}, {"unit_price", 5}}});
  struct Case {
    const char* name;
    json quotation;
    QuotationAnswer answer;
    // Whether the view has a total, not whether the quotation names one: "id as text" has no total
    // and still expects true. The next field works the same way for the lines.
    bool total;
    bool lines;
  };
  // The checks after the loop pick rows 0 and 5 by position, so new rows belong at the end. The
  // status is trimmed but keeps its case: " sent " can be answered, "Sent" cannot. An id may be
  // text if it is a whole number, so "7" passes and "7.5" does not. A product offer needs no id,
  // only a web link with a host, and its flag must be a real boolean: the text "true" leaves an
  // ordinary quotation.
  const Case cases[] = {
      {"sent", {{"id", 7}, {"status", "sent"}, {"total", "40"}, {"items_data", lines}}, QuotationAnswer::acceptOrReject, true, true},
      {"id as text", {{"id", "7"}, {"status", " sent "}}, QuotationAnswer::acceptOrReject, true, true},
      {"capital S", {{"id", 7}, {"status", "Sent"}}, QuotationAnswer::none, true, true},
      {"no id", {{"status", "sent"}}, QuotationAnswer::none, true, true},
      {"fractional id", {{"id", "7.5"}, {"status", "sent"}}, QuotationAnswer::none, true, true},
      {"offer", {{"id", 7}, {"status", "sent"}, {"is_product_offer", true}, {"share_url", " https://shop.example/o/7 "}},
       QuotationAnswer::chooseProducts, false, false},
      {"offer over http", {{"status", "sent"}, {"is_product_offer", true}, {"share_url", "http://shop.example"}},
       QuotationAnswer::chooseProducts, false, false},
      {"offer mail link", {{"status", "sent"}, {"is_product_offer", true}, {"share_url", "mailto:a@b.c"}},
       QuotationAnswer::offerUnavailable, false, false},
      {"offer without host", {{"status", "sent"}, {"is_product_offer", true}, {"share_url", "https:///path"}},
       QuotationAnswer::offerUnavailable, false, false},
      {"offer without link", {{"status", "sent"}, {"is_product_offer", true}}, QuotationAnswer::offerUnavailable, false, false},
      {"offer flag as text", {{"id", 7}, {"status", "sent"}, {"is_product_offer", "true"}}, QuotationAnswer::acceptOrReject, true, true},
      {"answered offer", {{"id", 7}, {"status", "accepted"}, {"is_product_offer", true}, {"share_url", "https://shop.example"}},
       QuotationAnswer::none, true, true},
  };
  for (const Case& c : cases) {
    const QuotationTileView view = quotationTileView(c.quotation);
    EXPECT_EQ(view.answer, c.answer) << c.name;
    EXPECT_EQ(view.total.has_value(), c.total) << c.name;
    EXPECT_EQ(view.showsLines, c.lines) << c.name;
  }
  // The text "40" is read as a number. An empty total would compare unequal and fail the check
  // without throwing.
  EXPECT_EQ(quotationTileView(cases[0].quotation).total, 40.0);
  EXPECT_EQ(quotationTileView(cases[5].quotation).offerLink, "https://shop.example/o/7");
}

TEST(CustomerQuotationRules, HeaderTextsAndFallbacks) {
  struct Case {
    json quotation;
    const char* title;
    const char* subtitle;
    const char* status;
  };
  // A missing or null expiry gives "No expiry set", but an empty text counts as a value and leaves
  // "Valid until " with its trailing space. A status of blanks only falls back to "draft", like a
  // missing one.
  const Case cases[] = {
      {{{"quotation_number", "QT-9"}, {"valid_until", " 2024-05-01 "}, {"status", "sent"}}, "QT-9", "Valid until 2024-05-01", "sent"},
      {json::object(), "Quotation", "No expiry set", "draft"},
      {{{"valid_until", nullptr}, {"status", "  "}}, "Quotation", "No expiry set", "draft"},
      {{{"valid_until", ""}}, "Quotation", "Valid until ", "draft"},
  };
  for (const Case& c : cases) {
    const QuotationTileView view = quotationTileView(c.quotation);
    EXPECT_EQ(view.title, c.title) << c.quotation.dump();
    EXPECT_EQ(view.subtitle, c.subtitle) << c.quotation.dump();
    EXPECT_EQ(view.status, c.status) << c.quotation.dump();
  }
}

TEST(CustomerQuotationRules, OutcomeByExactStatus) {
  struct Case {
    json quotation;
    std::vector<std::string> lines;  // empty: no banner
    std::string icon;
  };
  // An absent date shortens the sentence to "Accepted.", while one that cannot be read, such as
  // "soon", shows a dash. Reason and reference each add a line only when given, reason first.
  // "Accepted" with a capital gets no banner.
  const std::vector<Case> cases = {
      {{{"status", "accepted"}, {"accepted_at", "2024-03-07T10:00:00Z"}, {"response_reference", " PO-1 "}},
       {"Accepted on 2024-03-07.", "Reference: PO-1"}, "check_circle"},
      {{{"status", "accepted"}}, {"Accepted."}, "check_circle"},
      {{{"status", "accepted"}, {"accepted_at", "soon"}}, {"Accepted on —."}, "check_circle"},
      {{{"status", "rejected"}, {"rejected_at", "2024-03-08T09:00:00Z"}, {"rejection_reason", "Too dear"}, {"response_reference", "R-2"}},
       {"Rejected on 2024-03-08.", "Reason: Too dear", "Reference: R-2"}, "cancel"},
      {{{"status", "converted"}}, {"This quotation has already been converted to an order."}, "check_circle"},
      {{{"status", "expired"}}, {"This quotation has expired."}, "schedule"},
      {{{"status", "cancelled"}}, {"This quotation was cancelled."}, "block"},
      {{{"status", "Accepted"}}, {}, ""},
      {{{"status", "sent"}}, {}, ""},
  };
  for (const Case& c : cases) {
    const std::string status = quotationTileView(c.quotation).status;
    const auto banner = quotationOutcome(c.quotation, status);
    if (c.lines.empty()) {
      EXPECT_FALSE(banner) << c.quotation.dump();
      // Skips the checks below, which dereference a banner that does not exist for these rows.
      continue;
    }
    ASSERT_TRUE(banner) << c.quotation.dump();
    EXPECT_EQ(banner->lines, c.lines) << c.quotation.dump();
    EXPECT_EQ(banner->icon, c.icon) << c.quotation.dump();
  }
  // A rejection with no date, reason or reference still has a banner, and it is red.
  EXPECT_EQ(quotationOutcome({{"status", "rejected"}}, "rejected")->color, ui::Color::rgb(0xEF4444));
}

TEST(CustomerQuotationRules, LineTexts) {
  struct Case {
    json line;
    std::string name;
    std::string detail;
    double total;
  };
  // Whole quantities show no decimals and others show two, so 2.5 becomes "2.50". Without a usable
  // total_price the total is quantity times unit price: 2 × 1500 = 3000, and with a null
  // total_price 3 × 2 = 6. A blank name becomes "Item".
  const std::vector<Case> cases = {
      {{{"product_name", "Paint"}, {"quantity", "2.5"}, {"unit_price", 80}, {"total_price", "200"}}, "Paint",
       "2.50 × " + PriceFormatter::format(80), 200},
      {{{"quantity", 2}, {"unit_price", "1500"}}, "Item", "2 × " + PriceFormatter::format(1500), 3000},
      {{{"product_name", " "}, {"quantity", 3}, {"unit_price", 2}, {"total_price", nullptr}}, "Item", "3 × " + PriceFormatter::format(2), 6},
  };
  for (const Case& c : cases) {
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(quotationLineView(c.line), (QuotationLineView{c.name, c.detail, c.total})) << c.line.dump();
  }
}

TEST(ReturnRequestRules, OnlyLinesWithAnIntegerIdAndAPurchaseAboveZeroAreOffered) {
  const std::vector<json> lines = {
      {{"id", 11}, {"quantity", 3}, {"product_name", " Chair "}},
      {{"id", 12}, {"quantity", 0}},
      {{"id", 13}, {"quantity", -1}},
      {{"id", 14}, {"quantity", "lots"}},
      {{"quantity", 2}},
      {{"id", "15.5"}, {"quantity", 2}},
      {{"id", "16"}, {"quantity", "0.5"}},
      {{"id", 17}, {"quantity", "nan"}},
  };
  const std::vector<ReturnLine> offered = returnLines(lines);
  ASSERT_EQ(offered.size(), 2u);
  // The chosen quantity starts at 1, or at the purchased quantity where that is smaller: 1 of 3
  // here, 0.5 of 0.5 for the next line. No line starts ticked.
  EXPECT_EQ(offered[0], (ReturnLine{11, 3, 1, false, "Chair"}));
  EXPECT_EQ(offered[1], (ReturnLine{16, 0.5, 0.5, false, "Item"}));
}

TEST(ReturnRequestRules, StepperStaysBetweenItsFloorAndThePurchasedQuantity) {
  struct Case {
    double purchased;
    std::vector<double> upward;  // the chosen quantity, then after each press of plus until it stops
  };
  // Each press adds 1 but stops at the purchased quantity, so 2.5 goes 1, 2, 2.5. With 0.5 or 1
  // purchased the start is already the top.
  const Case cases[] = {{0.5, {0.5}}, {1, {1}}, {3, {1, 2, 3}}, {2.5, {1, 2, 2.5}}};
  for (const Case& c : cases) {
    ReturnLine line = returnLines({{{"id", 1}, {"quantity", c.purchased}}}).at(0);
    // An unticked line cannot be raised whatever its quantity, so the line has to be ticked before
    // the loop below can move it.
    EXPECT_FALSE(canRaiseReturn(line)) << "unticked " << c.purchased;
    line.selected = true;
    std::vector<double> seen{line.chosen};
    while (canRaiseReturn(line)) seen.push_back(line.chosen = raisedReturn(line));
    EXPECT_EQ(seen, c.upward) << c.purchased;
    // At the top another raise returns the same quantity, never more than was purchased.
    EXPECT_EQ(raisedReturn(line), line.chosen);
    std::vector<double> down{line.chosen};
    while (canLowerReturn(line)) down.push_back(line.chosen = loweredReturn(line));
    // Only the end of the way down is compared, because stepping down from 2.5 need not pass
    // through the values seen on the way up.
    EXPECT_EQ(down.back(), c.upward.front()) << c.purchased;
    EXPECT_FALSE(canLowerReturn(line));
  }
}

TEST(ReturnRequestRules, ItemsAreTheTickedLinesInOrderWithThreeDecimals) {
  std::vector<ReturnLine> lines = returnLines({{{"id", 21}, {"quantity", 3}}, {{"id", 22}, {"quantity", 5}},
                                               {{"id", 23}, {"quantity", 0.5}}, {{"id", 24}, {"quantity", 4}}});
  // With nothing ticked the result is an empty array, which differs from a JSON null.
  EXPECT_EQ(returnItems(lines), json::array());
  lines[3].selected = true;
  lines[0].selected = true;
  lines[0].chosen = 2;
  lines[1].chosen = 4;  // raised, then unticked: not sent
  lines[2].selected = true;
  // The id is sent as a number and the quantity as text, so 0.5 becomes "0.500".
  EXPECT_EQ(returnItems(lines), json::parse(R"([{"order_item_id":21,"quantity":"2.000"},{"order_item_id":23,"quantity":"0.500"},
                                                {"order_item_id":24,"quantity":"1.000"}])"));
}

}  // namespace

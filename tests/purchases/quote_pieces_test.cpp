// The quote editor's lines, checks and body, the conversion's delivery day and product linking, and the
// supplier quotation page's buttons, menu and validity warning, as plain functions.
#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "screens/purchases/quotation_body.hpp"
#include "screens/purchases/quote_editor_lines.hpp"
#include "screens/purchases/rfq_actions.hpp"
#include "screens/purchases/supplier_quotation_detail_screen.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// The product id is ten times the item id, so a body that sent one in place of the other would
// show: item 2 has product 20. The default quantity of 10 is what the expected totals and bodies
// below count with.
RequestForQuotationItem item(std::int64_t id, std::string name, double quantity = 10) {
  RequestForQuotationItem requested;
  requested.id = id;
  requested.product = id * 10;
  requested.productName = std::move(name);
  requested.quantity = quantity;
  return requested;
}

// A default-made spec is a ticked, in-stock line without a price; the price is the text as typed,
// not a number.
struct LineSpec {
  bool included = true;
  std::string availability = "in_stock";
  std::string price;
};

// Item ids are the position plus one, which is what the expected rfq_item_id values refer to. The
// names repeat after four lines, so a fifth would be Gauze again with id 5. Each line sits behind
// its own pointer and keeps its address while the vector grows.
std::vector<std::unique_ptr<QuoteLineInput>> linesOf(const std::vector<LineSpec>& specs) {
  std::vector<std::unique_ptr<QuoteLineInput>> lines;
  const char* names[] = {"Gauze", "Saline", "Gloves", "Masks"};
  for (std::size_t i = 0; i < specs.size(); ++i) {
    auto line = std::make_unique<QuoteLineInput>(item(static_cast<std::int64_t>(i + 1), names[i % 4]));
    line->included = specs[i].included;
    line->availability = specs[i].availability;
    line->unitPrice.setText(specs[i].price);
    lines.push_back(std::move(line));
  }
  return lines;
}

// The pointers own nothing and keep the order of the lines, so the vector passed in has to outlive
// the result.
std::vector<const QuoteLineInput*> views(const std::vector<std::unique_ptr<QuoteLineInput>>& lines) {
  std::vector<const QuoteLineInput*> out;
  for (const auto& line : lines) out.push_back(line.get());
  return out;
}

class QuotePiecesTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so each one starts from the default price
  // format. Expected texts such as "MK 1,500.00", and typed ones such as "1,200.5", depend on it.
  QuotePiecesTest() { PriceFormatter::configure(); }
};

TEST_F(QuotePiecesTest, EditorLinesGiveTheBodyOrTheFirstProblem) {
  struct Case {
    const char* name;
    std::vector<LineSpec> lines;
    std::optional<std::string> problem;
    std::vector<std::int64_t> sentItems;
  };
  const std::vector<Case> cases{
      {"an unticked line is left out even with a price", {{true, "in_stock", "5"}, {false, "in_stock", "9"}}, std::nullopt, {1}},
      {"an unavailable line needs no price", {{true, "in_stock", "5"}, {true, "unavailable", ""}}, std::nullopt, {1, 2}},
      {"every ticked line unavailable", {{true, "unavailable", "3"}, {false, "in_stock", "4"}}, "Enter a price for at least one item.", {}},
      {"empty and zero prices are named in item order",
       {{true, "in_stock", ""}, {true, "in_stock", "4"}, {true, "partial", "0"}},
       "Enter a price (or mark as unavailable, or untick) for: Gauze, Gloves.",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = linesOf(c.lines);
    // With true as the first argument no supplier is asked for, and the body built below carries
    // neither supplier_id nor internal_notes; with false both take part.
    EXPECT_EQ(quoteSaveProblem(true, std::nullopt, views(lines)), c.problem);
    if (c.problem) continue;
    // The lead time "x" does not read as a number and is sent as 7, while the shipping cost "12.5"
    // goes out as text with two decimals.
    QuoteHeaderDraft header{.rfqId = 9, .leadTime = "x", .currency = "MWK", .shipping = "12.5"};
    json body = buildQuoteBody(header, true, views(lines));
    std::vector<std::int64_t> sent;
    for (const auto& line : body["lines"]) sent.push_back(line["rfq_item_id"]);
    EXPECT_EQ(sent, c.sentItems);
    EXPECT_EQ(body["lead_time_days"], 7);
    EXPECT_EQ(body["shipping_cost"], "12.50");
    EXPECT_TRUE(body["valid_until"].is_null());
    EXPECT_FALSE(body.contains("supplier_id"));
    EXPECT_FALSE(body.contains("internal_notes"));
  }
  // The business names the supplier before anything else.
  auto lines = linesOf({{true, "in_stock", "5"}});
  // The one line is ticked and priced, so the missing supplier is all that is left to report.
  EXPECT_EQ(quoteSaveProblem(false, std::nullopt, views(lines)), "Choose which supplier this quote is from.");
}

TEST_F(QuotePiecesTest, TheBodyOfAnEditedBusinessQuote) {
  // The unavailable line still goes into the body, with a unit cost of 0. In "1,200.5" the comma
  // groups thousands under the default format, so the cost sent is 1200.5.
  auto lines = linesOf({{true, "unavailable", "0"}, {true, "backorder", "1,200.5"}});
  lines[1]->discount.setText("100");
  lines[1]->taxRate.setText("16.5");
  lines[1]->supplierSku.setText("  SKU-9 ");
  QuoteHeaderDraft header{.rfqId = 9, .supplierId = 3, .supplierReference = " Q-77 ",
                          .quoteDate = year{2026} / 12 / 1, .validUntil = year{2026} / 12 / 31, .leadTime = " 10 ",
                          .currency = "USD", .internalNotes = " call first "};
  json body = buildQuoteBody(header, false, views(lines));
  EXPECT_EQ(body["supplier_id"], 3);
  EXPECT_EQ(body["supplier_reference"], "Q-77");
  EXPECT_EQ(body["quote_date"], "2026-12-01");
  EXPECT_EQ(body["valid_until"], "2026-12-31");
  EXPECT_EQ(body["lead_time_days"], 10);
  EXPECT_EQ(body["internal_notes"], "call first");
  EXPECT_EQ(body["discount_amount"], "0.00");
  // The whole object is compared, so a missing or an additional key fails too. Quantity and unit
  // cost are sent as numbers, discount and tax rate as text with two decimals, "0.00" when nothing
  // was typed.
  EXPECT_EQ(body["lines"][0], json::parse(R"({"rfq_item_id": 1, "quantity": 10.0, "unit_cost": 0.0, "discount_amount": "0.00",
      "tax_rate": "0.00", "availability": "unavailable", "supplier_sku": "", "notes": ""})"));
  EXPECT_EQ(body["lines"][1]["unit_cost"], 1200.5);
  EXPECT_EQ(body["lines"][1]["discount_amount"], "100.00");
  EXPECT_EQ(body["lines"][1]["tax_rate"], "16.50");
  EXPECT_EQ(body["lines"][1]["supplier_sku"], "SKU-9");
}

TEST_F(QuotePiecesTest, LineInputsGiveTheirMessages) {
  struct Case {
    const char* field;
    std::string text;
    std::string error;
  };
  // Quantity 10 at 5 a unit: the line is worth 50.
  const std::vector<Case> cases{
      {"qty", "0", "Required"},           {"qty", "-1", "Required"},
      {"qty", "", "Required"},            {"qty", "1,000", ""},
      {"price", "-3", "Cannot be negative"}, {"price", "", ""},
      {"price", "abc", "Enter a number"}, {"discount", "50", ""},
      {"discount", "50.01", "More than the line's value"}, {"discount", "-1", "Cannot be negative"},
      {"tax", "100", ""},                 {"tax", "100.5", "From 0 to 100"},
      {"tax", "-2", "From 0 to 100"},     {"lead", "7", ""},
      {"lead", "7.5", "Enter a number of days"}, {"lead", "", "Enter a number of days"},
      {"money", "-0.5", "Cannot be negative"}, {"money", " ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
    const std::string field = c.field;
    std::string error;
    if (field == "qty") error = quoteQuantityError(c.text);
    if (field == "price") error = quoteUnitPriceError(c.text);
    // The discount is the one check that needs other fields: its ceiling is quantity times unit
    // price, 10 × 5.
    if (field == "discount") error = quoteDiscountError(c.text, 10, 5);
    if (field == "tax") error = quoteTaxRateError(c.text);
    if (field == "lead") error = quoteLeadTimeError(c.text);
    if (field == "money") error = quoteMoneyError(c.text);
    EXPECT_EQ(error, c.error);
  }
}

// The lead time is whole days typed under the business's separators and sent as a plain integer; a text that
// does not read is the field's error.
TEST_F(QuotePiecesTest, TheLeadTimeReadsUnderTheBusinessSeparators) {
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    // The convention holds for one pass of the loop, so the texts are both checked and sent under
    // the same separators.
    const ScopedConvention scoped(convention);
    for (const Case& c : wholeCases()) {
      const std::string where = c.text + " under " + nameOf(convention);
      // c.under(convention) holds the number the text stands for under that convention, or
      // nothing. The field's error and the body are held against the same entry, so the two cannot
      // drift apart in how they read a text.
      EXPECT_EQ(quoteLeadTimeError(c.text), c.under(convention) ? "" : "Enter a number of days") << where;
      if (c.under(convention)) {
        // Only texts that read get this far, because an unreadable lead time would be sent as 7
        // and not match. The empty list of lines is enough, as only the header is looked at.
        const json body = buildQuoteBody({.rfqId = 9, .leadTime = c.text, .currency = "MWK"}, true, {});
        EXPECT_EQ(body.at("lead_time_days"), json(static_cast<std::int64_t>(*c.under(convention)))) << where;
      }
    }
  }
  // A negative number is whole but is no lead time.
  EXPECT_EQ(quoteLeadTimeError("-3"), "Enter a number of days");
}

TEST_F(QuotePiecesTest, ALineTotalCountsItsDiscountButNotItsTaxRateAndNeverGoesBelowZeroOnceChecked) {
  auto lines = linesOf({{true, "in_stock", "5"}});
  QuoteLineInput& line = *lines[0];
  line.discount.setText("10");
  line.taxRate.setText("10");
  // 10 × 5 = 50 less the discount of 10 gives 40; the tax rate of 10 leaves the total alone.
  EXPECT_DOUBLE_EQ(line.total(), 50 - 10);
  line.availability = "unavailable";
  EXPECT_EQ(line.total(), 0);
  line.availability = "in_stock";
  // A discount above the line's value would make the total negative: the line does not pass its checks.
  line.discount.setText("60");
  // total() does not stop at zero: 50 − 60 = −10. It is quoteLineHasError that keeps such a line
  // from passing.
  EXPECT_LT(line.total(), 0);
  EXPECT_TRUE(quoteLineHasError(line));
  // An unticked line is not sent, so its fields are not checked either.
  line.included = false;
  EXPECT_FALSE(quoteLineHasError(line));
}

TEST_F(QuotePiecesTest, FillingALineAndApplyingASheet) {
  auto lines = linesOf({{}, {}, {}});
  // After the three texts come the discount and the quantity, and the unit price is last. They are
  // all numbers, so two swapped arguments would still compile. A price or discount of 0 leaves its
  // field empty instead of showing 0.
  lines[0]->fill("unavailable", "n", "s", 0, 2.5, 0, 0);
  EXPECT_EQ(lines[0]->quantity.text(), "2.5");
  EXPECT_EQ(lines[0]->unitPrice.text(), "");
  EXPECT_EQ(lines[0]->discount.text(), "");
  // An availability the editor does not know falls back to "in_stock", and a whole quantity is
  // shown without decimals.
  lines[0]->fill("sold out", "", "", 1.5, 10.0, 16, 4);
  EXPECT_EQ(lines[0]->availability, "in_stock");
  EXPECT_EQ(lines[0]->quantity.text(), "10");
  EXPECT_EQ(lines[0]->unitPrice.text(), "4");
  EXPECT_EQ(lines[0]->discount.text(), "1.5");

  // Item ids as a whole number, a cut number and a text; item 3 is not priced and is left out.
  ParsedQuoteSheet sheet;
  sheet.lines = {json{{"rfq_item_id", 1}, {"unit_cost", "7.25"}}, json{{"rfq_item_id", 2.9}, {"unit_cost", 3}, {"quantity", "4"}},
                 json{{"rfq_item_id", "99"}, {"unit_cost", 1}}};
  std::vector<QuoteLineInput*> inputs{lines[0].get(), lines[1].get(), lines[2].get()};
  lines[2]->unitPrice.setText("8");
  applySheetLines(sheet, inputs);
  EXPECT_TRUE(lines[0]->included);
  EXPECT_EQ(lines[0]->unitPrice.text(), "7.25");
  // The sheet gives no quantity for item 1, so the 10 from the second fill stays; item 2's own "4"
  // replaces what was there.
  EXPECT_EQ(lines[0]->quantity.text(), "10");
  EXPECT_EQ(lines[1]->quantity.text(), "4");
  // A line the sheet does not price is unticked but keeps the 8 typed earlier, so ticking it again
  // brings the price back. The entry for item 99 matches no line and changes nothing.
  EXPECT_FALSE(lines[2]->included);
  EXPECT_EQ(lines[2]->unitPrice.text(), "8");
  EXPECT_EQ(sheetWholeNumber(json("12")), 12);
  // A value that is neither number nor text gives 0, which matches none of the lines here because
  // their ids start at 1.
  EXPECT_EQ(sheetWholeNumber(json(true)), 0);
}

TEST_F(QuotePiecesTest, LeadTimeProposesTheDeliveryDay) {
  // Noon UTC is still 10 March in zones up to eleven hours away, so the expected days do not hang
  // on the machine's zone.
  const Timestamp now = sys_days{year{2026} / 3 / 10} + hours{12};
  struct Case {
    std::int64_t leadTime;
    Date expected;
  };
  // A lead time of zero or less counts as seven days: 10 + 7 = 17 March. Any positive one is added
  // as it is, so 1 gives 11 March.
  const std::vector<Case> cases{{0, year{2026} / 3 / 17}, {-2, year{2026} / 3 / 17}, {10, year{2026} / 3 / 20}, {1, year{2026} / 3 / 11}};
  for (const auto& c : cases) {
    SupplierQuotation quotation;
    quotation.leadTimeDays = c.leadTime;
    EXPECT_EQ(proposedDeliveryDate(quotation, now), c.expected) << c.leadTime;
  }
  SupplierQuotation quotation;
  quotation.supplierName = "Acme";
  quotation.totalAmount = 1500;
  quotation.status = "selected";
  EXPECT_EQ(deliveryDialogText(quotation), "Order from Acme at the quoted prices (MK 1,500.00). Items marked unavailable are left off.");
  quotation.status = "received";
  // Converting a quote that was not selected yet also accepts it, and the dialog says so first;
  // for the selected quote above that sentence is absent.
  EXPECT_NE(deliveryDialogText(quotation).find("This also accepts the quote and declines the others. "), std::string::npos);
}

TEST_F(QuotePiecesTest, TheLinkingPageAnswersOrNamesTheFirstOpenLine) {
  QuoteLineChoice existing(UnmatchedQuoteLine{.lineId = 11, .productName = "Gauze", .quantity = 5, .unitCost = 2});
  QuoteLineChoice created(UnmatchedQuoteLine{.lineId = 12, .productName = "Gloves", .quantity = 1, .unitCost = 3});
  created.createNew = true;
  // The first line has neither a product nor the create choice, so it is the open one. The second
  // would pass with its own product name and no price.
  EXPECT_EQ(resolveQuoteChoices({&existing, &created}).problem, "Choose a product for Gauze, or create it.");

  Product gauze;
  gauze.id = 7;
  gauze.name = "Gauze roll";
  existing.product = gauze;
  // Switching to create and back keeps the chosen product.
  existing.createNew = true;
  existing.createNew = false;
  created.sellingPrice.setText(" 1,250.50 ");
  QuoteResolutionCheck check = resolveQuoteChoices({&existing, &created});
  ASSERT_TRUE(check.resolution);
  // Linked lines map line id to product id, here 11 to 7. Lines to be created are kept apart,
  // under their line id 12.
  EXPECT_EQ(check.resolution->lineProducts, (std::map<std::int64_t, std::int64_t>{{11, 7}}));
  EXPECT_EQ(check.resolution->newProducts.at(12).name, "Gloves");
  EXPECT_EQ(check.resolution->newProducts.at(12).sellingPrice, "1250.50");

  // A comma is no thousands mark where the business writes decimals with it; where it groups thousands,
  // "12,5" is no price at all.
  created.sellingPrice.setText("12,5");
  EXPECT_EQ(resolveQuoteChoices({&created}).problem, "Enter the selling price of Gloves as a number.");
  {
    // The text is set and resolved while the comma convention holds, but the result is checked
    // after it has ended: the price is already plain text with a point, so "1 250,50" and "
    // 1,250.50 " both become "1250.50".
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    created.sellingPrice.setText("1 250,50");
    check = resolveQuoteChoices({&created});
  }
  ASSERT_TRUE(check.resolution) << check.problem;
  EXPECT_EQ(check.resolution->newProducts.at(12).sellingPrice, "1250.50");

  created.sellingPrice.setText("  ");
  // The selling price is optional: a blank one gives no value rather than a price of 0.
  EXPECT_FALSE(resolveQuoteChoices({&created}).resolution->newProducts.at(12).sellingPrice.has_value());
  created.name.setText("   ");
  EXPECT_EQ(resolveQuoteChoices({&existing, &created}).problem, "Give the new product a name.");
}

TEST_F(QuotePiecesTest, SuggestionsPickOnlyConfidentMatches) {
  std::vector<Product> catalog(3);
  catalog[0].id = 1;
  catalog[0].name = "Paracetamol 500mg tablets";
  catalog[1].id = 2;
  catalog[1].name = "Nitrile gloves large";
  catalog[1].sku = "GLV-L";
  // This product has no id, so it cannot be linked even though the last line below carries its
  // exact name.
  catalog[2].name = "Unsaved product";
  struct Case {
    const char* line;
    std::optional<std::int64_t> product;
  };
  // Case and the gap in "500 mg" do not prevent a match, and "glv-l" is found through the SKU
  // rather than the name.
  const std::vector<Case> cases{{"paracetamol 500 mg tablets", 1}, {"glv-l", 2}, {"Surgical tape", std::nullopt}, {"Unsaved product", std::nullopt}};
  std::vector<std::unique_ptr<QuoteLineChoice>> choices;
  std::vector<QuoteLineChoice*> open;
  for (const auto& c : cases) {
    // The choices live behind pointers, so the addresses gathered in open stay good while the
    // vector grows.
    choices.push_back(std::make_unique<QuoteLineChoice>(UnmatchedQuoteLine{.lineId = 1, .productName = c.line}));
    open.push_back(choices.back().get());
  }
  suggestQuoteProducts(open, catalog);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    const auto& choice = *choices[i];
    EXPECT_EQ(choice.product ? choice.product->id : std::nullopt, cases[i].product);
    // A line without a confident match is switched to creating a product instead of being left
    // open.
    EXPECT_EQ(choice.createNew, !cases[i].product.has_value());
  }
}

TEST_F(QuotePiecesTest, StatusAndOriginGiveTheBarAndTheMenu) {
  struct Case {
    std::string status;
    std::string source;
    bool ordered;
    std::vector<std::string> bar;
    std::vector<std::string> menu;
  };
  const std::vector<std::string> all{"excel", "revision", "messages", "edit", "delete"};
  // Edit and delete need a quote recorded by the business that is still received or under
  // revision. Asking for a revision is offered only while the quote is received. A selected quote
  // can only be converted, and once an order exists the bar only opens it.
  const std::vector<Case> cases{
      {"received", "business", false, {"decline", "accept", "convert"}, all},
      {"received", "supplier", false, {"decline", "accept", "convert"}, {"excel", "revision", "messages"}},
      {"revision_requested", "business", false, {"decline", "accept", "convert"}, {"excel", "messages", "edit", "delete"}},
      {"selected", "business", false, {"convert"}, {"excel", "messages"}},
      {"converted_to_po", "business", true, {"open"}, {"excel", "messages"}},
      {"rejected", "business", false, {}, {"excel", "messages"}},
      {"expired", "supplier", false, {}, {"excel", "messages"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status + " from " + c.source);
    SupplierQuotation quotation;
    quotation.status = c.status;
    quotation.source = c.source;
    if (c.ordered) quotation.purchaseOrderId = 40;
    EXPECT_EQ(quotationBarActions(quotation), c.bar);
    EXPECT_EQ(quotationMenuValues(quotation), c.menu);
  }
}

TEST_F(QuotePiecesTest, TheValidityWarningStartsAfterTheValidDay) {
  const Date today = year{2026} / 6 / 15;
  // Noon UTC keeps the stored moment on the intended day in zones up to eleven hours away.
  const auto at = [](Date day) { return Timestamp(sys_days{day} + hours{12}); };
  struct Case {
    std::string status;
    std::optional<Date> validUntil;
    bool warned;
  };
  // The valid day itself still counts: with today on 15 June, 14 June is warned about and 15 June
  // is not. Selected and rejected quotes get no warning however old the date, nor does a quote
  // without one.
  const std::vector<Case> cases{{"received", year{2026} / 6 / 14, true},   {"under_review", year{2026} / 6 / 14, true},
                                {"received", year{2026} / 6 / 15, false},  {"received", std::nullopt, false},
                                {"selected", year{2026} / 6 / 1, false},   {"rejected", year{2026} / 6 / 1, false}};
  for (const auto& c : cases) {
    SupplierQuotation quotation;
    quotation.status = c.status;
    if (c.validUntil) quotation.validUntil = at(*c.validUntil);
    EXPECT_EQ(quotationPastValidity(quotation, today), c.warned) << c.status;
  }
}

TEST_F(QuotePiecesTest, OriginLineDetailAndForeignCurrency) {
  SupplierQuotation quotation;
  // A default-made quotation counts as the business's own, and a first revision is not mentioned.
  EXPECT_EQ(quotationOriginText(quotation), "Recorded by the business");
  quotation.revision = 3;
  EXPECT_EQ(quotationOriginText(quotation), "Recorded by the business · revision 3");
  quotation.source = "supplier";
  quotation.revision = 1;
  EXPECT_EQ(quotationOriginText(quotation), "Sent by the supplier in the portal");

  SupplierQuotationLine line;
  line.quantity = 12;
  line.unitCost = 3;
  EXPECT_EQ(quotationLineDetail(line, "MWK"), "12 × MK 3.00");
  line.quantity = 2.5;
  line.discountAmount = 1;
  line.supplierSku = "X1";
  // A whole quantity shows no decimals and a broken one shows two, so 12 stays "12" and 2.5
  // becomes "2.50". An empty currency code is shown as the business's own.
  EXPECT_EQ(quotationLineDetail(line, ""), "2.50 × MK 3.00 · − MK 1.00 · Code X1");
  {
    // The convention ends with this block, which is why the amount after it is written with a
    // point again.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(quotationLineDetail(line, ""), "2,50 × MK 3,00 · − MK 1,00 · Code X1");
  }
  // Another currency than the business's carries its code with the amount.
  EXPECT_EQ(quotationMoney(10, "USD"), "USD 10.00");
}

}  // namespace

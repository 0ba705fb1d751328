// The price lists page: the rules of its drafts, forms, filters and price adjustments; and the page itself
// over the real session, providers and local database against the loopback server — prices typed on three
// pages saved in one bulk request, a draft that is no number blocking the save, a retried save keeping its
// key, a cleared wholesale price sent as null, a list applied and prices pulled, an adjustment by a pricing
// rule (one whose answer was lost is not sent again; one made offline shows at once and is sent once),
// every row shown still paging past 1,000, and offline the entries and a save served by the device's copy.

#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "support/typed_amounts.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_service.hpp"
#include "screens/products/price_list_rules.hpp"
#include "screens/products/product_price_lists_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"
#include "ui/animation.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Checks the page's rules with literal inputs, then drives the page by taps and typing against
// routes that a fixture serves. The fixture builds rows from the page number and size asked for
// and lays stored PATCH fields over them, so a reload shows what was saved that way. Handlers
// record the request bodies under the fixture's mutex, and tests take the same mutex before
// reading them. A page test makes its settings, such as the number of entries or the separators,
// before it calls open(), and compares the recorded bodies and keys with what was typed.
ProductPriceListItem entry(json fields) {
  json base{{"id", 7}, {"price_list", 1}, {"product", 3}, {"product_name", "Tea"}, {"product_current_cost_price", 80},
            {"product_current_selling_price", 120}};
  // Fields given by a case replace those of the base, so entry({{"id", 1}}) differs from the
  // default in its id alone. The base has the catalogue's cost and selling price but none of the
  // entry's own.
  for (auto& [key, value] : fields.items()) base[key] = value;
  return ProductPriceListItem::fromJson(base);
}

// Sets the three fields that the form checks vary. The others keep the defaults of
// PriceListFormInput, which show up in the expected payload as is_active true and is_default
// false.
PriceListFormInput listForm(std::string name, std::string purpose, std::string currency) {
  PriceListFormInput input;
  input.name = std::move(name);
  input.purpose = std::move(purpose);
  input.currency = std::move(currency);
  return input;
}

TEST(PriceListRules, EditorTextsAndNumbers) {
  // Whole amounts are written without decimals and others with two. 0.125 lies exactly halfway in
  // binary, so "0.13" shows that a half goes up; 99.999 is not whole, so it keeps its decimals
  // after rounding to "100.00". No price gives an empty text while a price of 0 gives "0", which
  // keeps the two apart.
  const std::pair<std::optional<double>, const char*> texts[] = {{std::nullopt, ""}, {1200.0, "1200"}, {12.5, "12.50"},
                                                                 {0.125, "0.13"},     {0.0, "0"},       {99.999, "100.00"}};
  for (const auto& [amount, text] : texts) EXPECT_EQ(priceInputText(amount), text);
  // Outer spaces are dropped and a leading point is accepted. An unfinished "12.", a sign and an
  // exponent give no number, although strtod would take all three, so replacing the parser by a
  // library call would change what can be saved.
  const std::pair<const char*, std::optional<double>> parsed[] = {{"12.5", 12.5}, {" 7 ", 7.0}, {"12.", std::nullopt}, {".5", 0.5},
                                                                  {".", std::nullopt}, {"1.2.3", std::nullopt},
                                                                  {"", std::nullopt}, {"-3", std::nullopt}, {"1e3", std::nullopt}};
  for (const auto& [text, value] : parsed) EXPECT_EQ(parsePriceText(text), value) << text;
  // A negative amount has its own message, apart from text that cannot be read. Zero is a valid
  // price, and an empty message means that nothing is wrong.
  EXPECT_EQ(priceFieldError("-3"), "Cannot be negative");
  EXPECT_EQ(priceFieldError("1..2"), "Invalid amount");
  EXPECT_EQ(priceFieldError("0"), "");
  // The margin is measured against the selling price: (200 - 150) / 200 = 25%. A selling price of
  // 0 would mean dividing by zero, so there is no margin and a dash stands in its place.
  EXPECT_EQ(priceMarginText(priceMarginPercent(200, 150)), "25.0%");
  EXPECT_EQ(priceMarginText(priceMarginPercent(0, 150)), "\u2014");
  {
    // The convention holds until this block ends; the same notice is expected with plain commas
    // right after it. The grouping character here is a no-break space, so a text with an ordinary
    // space would not match.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(priceMarginText(priceMarginPercent(200, 150)), "25,0%") << "as the business writes decimals";
    EXPECT_EQ(allRowsNotice(true, 1000, 1200), "Showing 1\u00a0000 of 1\u00a0200") << "as the business groups digits";
  }
  EXPECT_EQ(allRowsNotice(true, 1000, 1200), "Showing 1,000 of 1,200");
  // The notice is for a view that was asked to show all rows and falls short. 40 of 40 leaves
  // nothing to say, and an ordinary page of 20 is expected to be partial.
  EXPECT_EQ(allRowsNotice(true, 40, 40), "");
  EXPECT_EQ(allRowsNotice(false, 20, 1200), "");
  // The source and the history switch count one each; fields left at their defaults add nothing.
  EXPECT_EQ(activePriceFilterCount({.source = "manual", .showHistory = true}), 2);
}

TEST(PriceListRules, DraftsSendOnlyWhatChangedAndMarkWhatIsNoNumber) {
  // No cost of its own: the catalogue's cost starts the field and is not sent unless changed.
  PriceEditDraft draft(entry({{"selling_price", 150.5}, {"wholesale_price", 1200}}));
  EXPECT_EQ(draft.cost.text(), "80");
  EXPECT_EQ(draft.selling.text(), "150.50");
  EXPECT_EQ(draft.wholesale.text(), "1200");
  EXPECT_FALSE(draft.isDirty());
  draft.selling.setText("160");
  draft.selling.setText("150.50");
  EXPECT_FALSE(draft.isDirty()) << "typed back to where it started";
  draft.selling.setText(" 175 ");
  draft.wholesale.setText("");
  // Changed prices go out as trimmed text, " 175 " as "175", and an emptied one as null. The cost
  // is left out because its field still holds the 80 it started with. The 7 passed in is the
  // entry's id.
  EXPECT_EQ(draft.toPayload(7), (json{{"id", 7}, {"selling_price", "175"}, {"wholesale_price", nullptr}}));
  EXPECT_TRUE(draft.changesAreNumbers());
  // changesAreNumbers answers for the whole draft and marksBadText for one field: the bad cost
  // makes the first false, while the wholesale field beside it stays unmarked.
  draft.cost.setText("8..0");
  EXPECT_FALSE(draft.changesAreNumbers());
  EXPECT_TRUE(draft.marksBadText(draft.cost));
  EXPECT_FALSE(draft.marksBadText(draft.wholesale)) << "an emptied price clears it";

  // Margin and gross profit follow the typing; a text that is no number counts as the stored price.
  PriceEditDraft typed(entry({{"cost_price", 150}, {"selling_price", 100}}));
  // The typed 200 less the cost of 150 gives a profit of 50, and 50 / 200 is the 25% below. Had
  // the stored selling price of 100 been used, the result would have been a loss.
  typed.selling.setText("200");
  EXPECT_EQ(draftGrossProfit(&typed, entry({{"cost_price", 150}})), 50.0);
  EXPECT_EQ(priceMarginText(draftMarginPercent(&typed, entry({{"cost_price", 150}}))), "25.0%");
  // A typed 0 is a number, so the stored 100 does not step in for it, and at a selling price of 0
  // no profit is given.
  typed.selling.setText("0");
  EXPECT_EQ(draftGrossProfit(&typed, entry({{"cost_price", 150}})), std::nullopt);

  PriceDrafts drafts;
  drafts.ensure({entry({{"id", 1}}), entry({{"id", 2}}), entry({{"id", 3}})});
  drafts.find(3)->selling.setText("9");
  drafts.find(1)->cost.setText("1.2.3");
  // Dirty drafts are counted whether or not their text is a number: entries 3 and 1 make 2, and
  // the untouched entry 2 is left out. badIds then names only entry 1.
  EXPECT_EQ(drafts.dirtyCount(), 2);
  EXPECT_EQ(drafts.badIds(), std::vector<std::int64_t>{1});
  // The set limits the payloads to the entries wanted, so the unreadable cost of entry 1 does not
  // get into them.
  EXPECT_EQ(drafts.payloads(std::set<std::int64_t>{3}), json::array({{{"id", 3}, {"selling_price", "9"}}}));
  // Loading a page again keeps what was typed, and an untouched draft takes the entry's new prices.
  drafts.ensure({entry({{"id", 3}, {"selling_price", 500}}), entry({{"id", 2}, {"wholesale_price", 70}})});
  // Entry 3 was dirty, so its "9" outlives the newly loaded 500. Entry 2 was clean and is filled
  // again with 70. Without that difference a reload would either lose typing or go on showing old
  // prices.
  EXPECT_EQ(drafts.find(3)->selling.text(), "9");
  EXPECT_EQ(drafts.find(2)->wholesale.text(), "70");
}

TEST(PriceListRules, TheFormsCheckAndBuildTheirPayloads) {
  PriceEntryFormInput input;
  input.priceListId = 4;
  // The product is asked for before the prices, so one message shows at a time: with a product
  // chosen the same form goes on to ask for a price.
  EXPECT_EQ(checkPriceEntryForm(input).message, "Select a product first.");
  input.productId = 9;
  EXPECT_EQ(checkPriceEntryForm(input).message, "Enter at least one price.");
  // Index 2 is the wholesale price, as the payload below shows. The position in this array decides
  // which key a text is sent under.
  input.prices[2] = "450";
  input.effectiveFrom = Date{std::chrono::year{2026}, std::chrono::March, std::chrono::day{5}};
  input.notes = " promo ";
  // A new entry names only the prices that were entered. They go out as numbers here, 450.0,
  // whereas a draft sends its text. The date is padded to "2026-03-05" and the notes are trimmed.
  EXPECT_EQ(checkPriceEntryForm(input).payload,
            (json{{"price_list", 4}, {"product", 9}, {"wholesale_price", 450.0}, {"effective_from", "2026-03-05"},
                  {"is_active", true}, {"notes", "promo"}}));
  // One unreadable price withholds the whole payload, although the wholesale price is still good;
  // the error sits at the index of the field it belongs to.
  input.prices[0] = ".";
  EXPECT_EQ(checkPriceEntryForm(input).fieldErrors[0], "Invalid amount");
  EXPECT_FALSE(checkPriceEntryForm(input).payload);
  // An existing entry clears what was emptied, the supplier included.
  input.prices[0] = "";
  // Editing turns a field left empty from an absent key into null. An entry is saved by PATCH,
  // where a key that is left out keeps its old value, so a cleared price would otherwise stay on
  // the server.
  input.editing = true;
  const json edited = *checkPriceEntryForm(input).payload;
  EXPECT_EQ(edited["supplier"], nullptr);
  EXPECT_EQ(edited["cost_price"], nullptr);
  EXPECT_EQ(edited["maximum_selling_price"], nullptr);
  EXPECT_EQ(edited["wholesale_price"], 450.0);

  // The same input yields both errors, so a form can mark the name and the currency together
  // rather than one after the other.
  EXPECT_EQ(checkPriceListForm(listForm("  ", "selling", "")).nameError, "Enter a price list name.");
  EXPECT_EQ(checkPriceListForm(listForm("  ", "selling", "")).currencyError, "Enter a currency.");
  // The name and the currency are trimmed, and the currency is put in capitals: " mwk " becomes
  // "MWK".
  EXPECT_EQ(checkPriceListForm(listForm(" Retail ", "mixed", " mwk ")).payload,
            (json{{"name", "Retail"}, {"purpose", "mixed"}, {"currency", "MWK"}, {"description", ""}, {"notes", ""},
                  {"is_default", false}, {"is_active", true}}));
}

TEST(PriceListRules, TheAdjustmentChecksItsInputAndPutsThePercentageInItsRulesField) {
  using S = PriceAdjustmentStrategy;
  // The scope defaults to the whole list, which is accepted with a count of 0; only the scope
  // cases pass their own.
  auto input = [](S strategy, std::string percent, PriceScope scope = PriceScope::all, std::size_t selected = 0) {
    return PriceAdjustmentInput{.scope = scope, .selectedCount = selected, .strategy = strategy, .percentText = std::move(percent)};
  };
  const char* const noScope = "Choose a scope with at least one price entry.";
  const char* const noNumber = "Enter a valid percentage.";
  const char* const margin = "Target margin must be from 0 to below 100%.";
  const char* const reduce = "Percentage cannot reduce prices by 100% or more.";
  // Each input is paired with the problem expected, or nullopt where it is accepted. The limits
  // are tried from both sides. A target margin may be 0 or 99.9999 but not 100, because the price
  // is cost / (1 - margin) and 100% would divide by zero. An increase may be -99.5 but not -100,
  // which would leave no price, and a markup may not go below 0.
  const std::vector<std::pair<PriceAdjustmentInput, std::optional<std::string>>> checks{
      {input(S::targetMargin, "25", PriceScope::selected, 0), noScope},
      {input(S::targetMargin, "25", PriceScope::visible, 0), noScope},
      {input(S::targetMargin, "25", PriceScope::selected, 3), std::nullopt},
      {input(S::targetMargin, ""), noNumber},
      {input(S::increaseSelling, "-"), noNumber},
      {input(S::targetMargin, "100"), margin},
      {input(S::targetMargin, "-1"), margin},
      {input(S::targetMargin, "99.9999"), std::nullopt},
      {input(S::targetMargin, "0"), std::nullopt},
      {input(S::increaseSelling, "-100"), reduce},
      {input(S::increaseSelling, "-99.5"), std::nullopt},
      {input(S::increaseCostOnly, "-100"), reduce},
      {input(S::increaseCostPreserveMargin, "-100"), reduce},
      {input(S::markupFromCost, "-5"), reduce},
      {input(S::markupFromCost, "0"), std::nullopt},
  };
  for (const auto& [given, message] : checks) {
    EXPECT_EQ(priceAdjustmentProblem(given), message) << given.percentText;
    // The two functions have to agree: options exist exactly when there is no problem, so refused
    // input yields nothing that could be sent.
    EXPECT_EQ(priceAdjustmentOptions(given).has_value(), !message) << given.percentText;
  }

  // What the field keeps of a keystroke, and the defaults each rule brings.
  const std::pair<const char*, const char*> kept[] = {{"12.34567", "12.3456"}, {"-", "-"}, {"--5", "-"}, {"1-2", "1"},
                                                      {"a5", ""}, {".5", ".5"}, {"3.1.4", "3.1"}};
  // The text is cut at the first character that does not fit instead of skipping it: "a5" keeps
  // nothing, not "5", and "1-2" keeps "1". A fifth decimal is cut without rounding, so 12.34567
  // gives 12.3456 and not 12.3457.
  for (const auto& [typed, text] : kept) EXPECT_EQ(keptPercentText(typed, {}), text) << typed;
  // Where the business writes decimals with a comma, the comma is the point kept.
  const NumberConvention comma{.decimal = ",", .grouping = "."};
  EXPECT_EQ(keptPercentText("12,5", comma), "12,5");
  // The point is the grouping mark under this convention, so the text ends before it. Skipping it
  // instead would turn 12.5 into 125.
  EXPECT_EQ(keptPercentText("12.5", comma), "12");
  // 25 is the default of the target margin, so moving to another rule replaces it by 10, even with
  // spaces around it. A figure of one's own, such as 7.5, is carried along, but moving to a target
  // margin replaces even that by 25.
  EXPECT_EQ(percentTextForStrategy(S::markupFromCost, "25"), "10");
  EXPECT_EQ(percentTextForStrategy(S::increaseSelling, " 25 "), "10");
  EXPECT_EQ(percentTextForStrategy(S::increaseSelling, "7.5"), "7.5");
  EXPECT_EQ(percentTextForStrategy(S::targetMargin, "7.5"), "25");

  // Each rule fills its own percentage; only keeping the margin sets that flag; a blank reason is none.
  const PriceAdjustmentOptions base{.scope = PriceScope::all, .taxableOnly = true, .applyImmediately = false};
  // Copies the shared settings into an expected value, so that each row below names only what its
  // rule sets.
  auto options = [&](PriceAdjustmentOptions expected) {
    expected.scope = base.scope;
    expected.taxableOnly = base.taxableOnly;
    expected.applyImmediately = base.applyImmediately;
    return expected;
  };
  const std::vector<std::pair<S, PriceAdjustmentOptions>> rules{
      {S::targetMargin, options({.targetMarginPercent = 12.5})},
      {S::markupFromCost, options({.markupPercent = 12.5})},
      {S::increaseSelling, options({.sellingAdjustmentPercent = 12.5})},
      {S::increaseCostPreserveMargin, options({.preserveMarginWhenCostChanges = true, .costAdjustmentPercent = 12.5})},
      {S::increaseCostOnly, options({.costAdjustmentPercent = 12.5})},
  };
  for (const auto& [strategy, expected] : rules) {
    PriceAdjustmentInput given = input(strategy, "12.5");
    // Both switches are set opposite to what the dialog sends when they are left alone, so one
    // that is not carried into the options makes the comparison fail.
    given.taxableOnly = true;
    given.applyImmediately = false;
    given.reason = "   ";
    // Whole structures are compared, so a percentage put in a second field as well would fail, not
    // only one in the wrong field. The blank reason has to equal the unset one of the expected
    // value.
    EXPECT_EQ(priceAdjustmentOptions(given), expected) << priceAdjustmentLabels(strategy).value;
  }
  PriceAdjustmentInput reasoned = input(S::increaseSelling, "5");
  reasoned.reason = "  New VAT  ";
  EXPECT_EQ(priceAdjustmentOptions(reasoned)->reason, "New VAT");
}

class PriceListsScreenTest : public LoopbackScreenTest {
 protected:
  PriceListsScreenTest() : LoopbackScreenTest({"products.change_product", "products.view_product"}) {
    // List 1 is the default list. The tests do not choose a list, yet their bulk saves go to
    // price-lists/1, so the page has to open on this one.
    server.get("/api/products/price-lists/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200,
             {{"count", 2}, {"next", nullptr},
              {"results", json::array({{{"id", 1}, {"name", "Retail"}, {"purpose", "selling"}, {"is_default", true},
                                        {"currency", "MWK"}, {"active_items_count", 3}},
                                       {{"id", 2}, {"name", "Supplier costs"}, {"purpose", "purchasing"}, {"currency", "MWK"}}})}});
    });
    server.get("/api/products/price-list-items/", [this](const httplib::Request& req, httplib::Response& res) {
      // Held for the whole handler, which reads entryCount and changed and adds to queries.
      std::lock_guard lock(mutex);
      const int page = std::stoi(req.get_param_value("page"));
      const int size = std::stoi(req.get_param_value("page_size"));
      queries.push_back(std::to_string(page) + "/" + std::to_string(size));
      json results = json::array();
      // Page n holds the ids from (n - 1) * size + 1 to n * size, cut at entryCount: with 120
      // entries and 50 to a page, page 3 gives 101 to 120. A page past the end gives an empty
      // list.
      for (int id = (page - 1) * size + 1; id <= std::min(entryCount, page * size); ++id) {
        // The product's id is 500 more than the entry's, so a request that mixes up the two shows
        // in its body.
        json row{{"id", id}, {"price_list", 1}, {"product", 500 + id}, {"product_name", "Product " + std::to_string(id)},
                 {"product_sku", "P-" + std::to_string(id)}, {"product_current_cost_price", 80},
                 {"product_current_selling_price", 120}, {"cost_price", 90}, {"selling_price", 150},
                 {"wholesale_price", 130}, {"source", "manual"}, {"is_active", true}, {"effective_from", "2026-01-02"}};
        // Stored fields replace those of the row, null included, so a cleared price comes back
        // cleared.
        if (const auto found = changed.find(id); found != changed.end()) {
          for (auto& [key, value] : found->second.items()) row[key] = value;
        }
        results.push_back(row);
      }
      // The next link is null on every page, so the page has to work out from count whether more
      // entries follow.
      answer(res, 200, {{"count", entryCount}, {"next", nullptr}, {"results", results}});
    });
    server.post("/api/products/price-lists/1/bulk-update-items/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // The request is recorded before its answer is chosen, so a refused attempt counts too and
      // its key can be compared with that of the retry.
      bulk.push_back({json::parse(req.body), req.get_header_value("X-Idempotency-Key")});
      // The flag clears itself, so one request is refused and the following one goes through
      // without the test stepping in between.
      if (refuseNextBulk) {
        refuseNextBulk = false;
        answer(res, 400, {{"detail", "Price list is locked."}});
        return;
      }
      if (busyNextBulk) {
        busyNextBulk = false;
        answer(res, 503, {{"detail", "Prices are being recalculated."}});
        return;
      }
      // The lock is still held, so bulk.back() is this very request. The saved prices are not put
      // into changed: after a bulk save a reload shows the rows as they were before it.
      answer(res, 200, {{"updated_count", bulk.back().first["updates"].size()}});
    });
    server.patch(R"(/api/products/price-list-items/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const json body = json::parse(req.body);
      patches.push_back(body);
      const int id = std::stoi(req.matches[1]);
      // The fields are kept for later reads of the same entry; indexing the map makes its record
      // at the first PATCH. The answer itself holds just the fields sent and the id, not the whole
      // row.
      for (auto& [key, value] : body.items()) changed[id][key] = value;
      json row = body;
      row["id"] = id;
      answer(res, 200, row);
    });
    // Requests pass through as they are until a test asks for an answer to be lost.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    // The wrapped transport has to be in place before open() starts the page. The test keeps a
    // pointer to it so that it can set losesNext later, in the middle of a case.
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
  }
  // The screen ends here, while the mutex and the lists that the handlers use still exist; by the
  // time the base destructor runs they have been destroyed.
  ~PriceListsScreenTest() override { endScreen(); }

  // The page is made here, not with the fixture: what a case sets first (the business's separators, which a
  // price field's filter takes when it is built; the number of entries) is in place before the page reads.
  void open() {
    startRouter({Route{.path = "/products/price-lists",
                       .builder = [](const router::RouteState&) { return ui::view<ProductPriceListsScreen>(); }}},
                "/products/price-lists");
    // The name comes from the served rows, so seeing it means that the first page of entries has
    // arrived, not just that the screen is up.
    ASSERT_TRUE(waitFor(find::text("Product 1"))) << shownTexts();
  }
  // firstName is the first row of the page to come. Waiting for it shows that the entries have
  // changed; typing straight after the tap could meet the rows of the old page.
  void nextPage(const std::string& firstName) {
    tester.tap(find::tooltip("Next page"));
    ASSERT_TRUE(waitFor(find::text(firstName))) << shownTexts();
  }
  // Returns a copy made under the lock, so a test can go through it without holding the mutex that
  // the handlers need.
  std::vector<std::pair<json, std::string>> bulkRequests() {
    std::lock_guard lock(mutex);
    return bulk;
  }

  std::shared_ptr<testsupport::LosingTransport> losing;
  std::mutex mutex;
  // Makes three pages at the 50 rows that the page asks for at first. Set it before open(), as the
  // first read already uses it.
  int entryCount = 120;
  bool refuseNextBulk = false;
  bool busyNextBulk = false;  // answered 503 once: whether the prices were saved is not known
  // Each read of the entries as page/size, for example "2/1000".
  std::vector<std::string> queries;
  // Each bulk save as its body and its X-Idempotency-Key, refused ones included.
  std::vector<std::pair<json, std::string>> bulk;
  std::vector<json> patches;
  // Bodies recorded by the routes that a test adds itself: new lists and entries, and the apply,
  // pull and adjust requests as well.
  std::vector<json> created;
  // Fields laid over a served row, by entry id. A PATCH fills it, and a test may do so before
  // open() to make one entry differ.
  std::map<int, json> changed;
};

TEST_F(PriceListsScreenTest, DraftsOnThreePagesSaveInOneRequestAndARetryKeepsItsKey) {
  open();
  EXPECT_TRUE(tester.exists(find::text("120 entries \u2022 Global selling prices")));
  tester.enterText(find::key("price-selling-1"), "175");
  // Entry 1 is served with a cost of 90, so emptying the field is an edit of its own and has to
  // reach the server as null.
  tester.enterText(find::key("price-cost-1"), "");
  nextPage("Product 51");
  tester.enterText(find::key("price-wholesale-51"), "140.5");
  nextPage("Product 101");
  tester.enterText(find::key("price-selling-101"), "99");
  tester.pump();
  // Entries are counted, not fields: two prices changed on entry 1, which counts once beside 51
  // and 101.
  EXPECT_TRUE(tester.exists(find::text("3 unsaved edits")));
  EXPECT_FALSE(tester.exists(find::key("price-add"))) << "the add button gives way to the bar";

  // The first attempt is refused: the drafts stay, and the second attempt is the same write.
  refuseNextBulk = true;
  tester.tap(find::key("price-save"));
  ASSERT_TRUE(waitFor(find::text("Could not save edited prices: Price list is locked.")));
  EXPECT_TRUE(tester.exists(find::text("3 unsaved edits")));
  tester.tap(find::key("price-save"));
  ASSERT_TRUE(waitFor(find::text("Saved 3 edited prices."))) << shownTexts();
  const auto requests = bulkRequests();
  ASSERT_EQ(requests.size(), 2u);
  // One request carries the drafts of all three pages, though only the last of them is on screen.
  // Prices that were not touched are absent, so saving cannot write back a value that has changed
  // on the server meanwhile.
  EXPECT_EQ(requests[1].first, (json{{"updates", json::array({{{"id", 1}, {"selling_price", "175"}, {"cost_price", nullptr}},
                                                              {{"id", 51}, {"wholesale_price", "140.5"}},
                                                              {{"id", 101}, {"selling_price", "99"}}})}}));
  EXPECT_FALSE(requests[1].second.empty());
  // The equal key marks the second attempt as the same write, so a server that remembers keys can
  // tell it from a new one and need not apply it twice.
  EXPECT_EQ(requests[0].second, requests[1].second);
  EXPECT_FALSE(tester.exists(find::key("price-bottom-bar")));
  EXPECT_TRUE(waitFor(find::text("Product 1"))) << "the save reloads page 1";
}

// After a save whose outcome is unknown, more edits are not sent under a new key while it is not known.
TEST_F(PriceListsScreenTest, EditsAddedAfterAnUnknownOutcomeAreNotSent) {
  open();
  tester.enterText(find::key("price-selling-1"), "175");
  tester.pump();
  {
    std::lock_guard lock(mutex);
    busyNextBulk = true;
  }
  tester.tap(find::key("price-save"));
  // A 503 leaves open whether the prices were written, unlike the 400 of the test before, which is
  // a plain refusal. The message therefore asks for a look at the list instead of inviting a
  // retry.
  ASSERT_TRUE(waitFor(find::textContaining("It may have been recorded - check the list before trying again"))) << shownTexts();
  // With a second entry the body is no longer the write that the first key stood for. Sent under a
  // new key, it could record the edit of entry 1 a second time, so the count of requests has to
  // stay at 1.
  tester.enterText(find::key("price-selling-2"), "80");
  tester.pump();
  tester.tap(find::key("price-save"));
  ASSERT_TRUE(waitFor(find::textContaining("It is not known yet whether the earlier save went through"))) << shownTexts();
  EXPECT_EQ(bulkRequests().size(), 1u);
  EXPECT_TRUE(tester.exists(find::text("2 unsaved edits")));  // the edits stay
}

TEST_F(PriceListsScreenTest, ADraftThatIsNoNumberBlocksTheSaveAndIsMarked) {
  open();
  // A good edit stands beside the bad one, to show that a single unreadable field holds back the
  // whole save and not just its own entry.
  tester.enterText(find::key("price-selling-2"), "12.5");
  // "1,5" may still become a number as typed ("1,500") but is none where "," groups thousands.
  tester.enterText(find::key("price-cost-3"), "1,5");
  tester.tap(find::key("price-save"));
  ASSERT_TRUE(waitFor(find::text("An edited price is not a number. Correct the marked field and save again.")));
  // The search is limited to the cost field of entry 3, so a mark on some other field would not
  // pass.
  EXPECT_TRUE(tester.exists(find::text("Not a number").inside(find::key("price-cost-3"))));
  EXPECT_TRUE(bulkRequests().empty());
  // Correcting the text removes the mark at once, without another attempt to save.
  tester.enterText(find::key("price-cost-3"), "1.5");
  tester.pump();
  EXPECT_FALSE(tester.exists(find::text("Not a number")));
  tester.tap(find::key("price-save"));
  ASSERT_TRUE(waitFor(find::text("Saved 2 edited prices."))) << shownTexts();
  // Entry 3 comes second in the request, after entry 2, and its cost goes out as the text typed.
  EXPECT_EQ(bulkRequests().at(0).first["updates"][1], (json{{"id", 3}, {"cost_price", "1.5"}}));
}

// Where the business writes decimals with a comma and groups with a point, a price is typed so: the comma
// is kept as typed, a letter is refused, and the server gets the number with a point ("1250.5").
TEST_F(PriceListsScreenTest, APriceIsTypedWithTheBusinesssSeparatorsAndSentAsTheNumber) {
  PriceFormatter::configure({.thousandsSeparator = ".", .decimalSeparator = ","});
  // The formatter's settings are shared by the whole program and outlive the test. A destructor
  // puts the defaults back even when a failed ASSERT returns early, so later cases do not read
  // prices with the wrong separators.
  struct Restore {
    ~Restore() { PriceFormatter::configure(); }
  } restore;
  open();
  tester.enterText(find::key("price-selling-2"), "1.250,5");
  tester.pump();
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("price-selling-2"))).textContent(), "1.250,5");
  tester.enterText(find::key("price-selling-2"), "1.250,5x");
  tester.pump();
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("price-selling-2"))).textContent(), "1.250,5")
      << "a letter was let into the price";
  tester.tap(find::key("price-save"));
  ASSERT_TRUE(waitFor(find::text("Saved 1 edited price."))) << shownTexts();
  // The grouping point is dropped and the decimal comma becomes a point: "1.250,5" goes out as
  // "1250.5", still as text.
  EXPECT_EQ(bulkRequests().at(0).first, (json{{"updates", json::array({{{"id", 2}, {"selling_price", "1250.5"}}})}}));

  // The entry's dialog shows its prices so, and takes them typed so.
  tester.tap(find::key("price-edit-4"));
  ASSERT_TRUE(waitFor(find::text("Edit product price")));
  // The dialog writes a whole amount with two decimals, whereas a draft's text for 80 is just
  // "80".
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("price-item-cost"))).textContent(), "90,00");
  tester.enterText(find::key("price-item-cost"), "95,5");
  tester.tap(find::key("price-item-save"));
  ASSERT_TRUE(waitFor(find::text("Product price saved."))) << shownTexts();
  std::lock_guard lock(mutex);
  ASSERT_EQ(patches.size(), 1u);
  // The dialog sends a JSON number, 95.5, where the bulk save above sent text.
  EXPECT_EQ(patches[0]["cost_price"], 95.5);
}

TEST_F(PriceListsScreenTest, ClearingTheWholesalePriceOfAnEntrySendsNull) {
  open();
  tester.tap(find::key("price-edit-4"));
  ASSERT_TRUE(waitFor(find::text("Edit product price")));
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("price-item-cost"))).textContent(), "90.00");
  tester.enterText(find::key("price-item-wholesale"), "");
  tester.tap(find::key("price-item-save"));
  ASSERT_TRUE(waitFor(find::text("Product price saved."))) << shownTexts();
  // Checks the row behind the dialog, which has to take the saved entry without the page being
  // opened again.
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("price-wholesale-4"))).textContent(), "")
      << "the row shows the entry as saved";
  std::lock_guard lock(mutex);
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0]["wholesale_price"], nullptr);
  EXPECT_EQ(patches[0]["supplier"], nullptr);
  // The form sends the prices that nobody touched as well: 90.0 is the cost the dialog was filled
  // with.
  EXPECT_EQ(patches[0]["cost_price"], 90.0);
  // 504 is the product's id, 500 + 4, and not the entry's id of 4.
  EXPECT_EQ(patches[0]["product"], 504);
  EXPECT_EQ(changed[4]["wholesale_price"], nullptr) << "the server holds no wholesale price afterwards";
}

TEST_F(PriceListsScreenTest, TheFormsCreateAListAndAnEntryForAPickedProduct) {
  server.post("/api/products/price-lists/", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    created.push_back(json::parse(req.body));
    json list = created.back();
    list["id"] = 9;
    answer(res, 201, list);
  });
  bool refuseFirstEntry = true;
  server.post("/api/products/price-list-items/", [this, &refuseFirstEntry](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    // The refused attempt returns before it is recorded. Of the three requests that this test
    // makes to the two POST routes, created therefore holds two.
    if (refuseFirstEntry) {
      refuseFirstEntry = false;
      answer(res, 400, {{"detail", "This product already has a current price."}});
      return;
    }
    created.push_back(json::parse(req.body));
    json row = created.back();
    row["id"] = 900;
    answer(res, 201, row);
  });
  server.get("/api/products/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"count", 1}, {"next", nullptr},
                      {"results", json::array({{{"id", 77}, {"name", "Sugar"}, {"sku", "S-1"}, {"selling_price", 900},
                                                {"is_active", true}}})}});
  });
  open();
  tester.tap(find::key("price-more"));
  ASSERT_TRUE(waitFor(find::text("New price list")));
  tester.tap(find::text("New price list"));
  ASSERT_TRUE(waitFor(find::key("price-list-name")));
  // A name of nothing but spaces is stopped in the form. The first body recorded is that of the
  // second try, with the name trimmed.
  tester.enterText(find::key("price-list-name"), "   ");
  tester.tap(find::key("price-list-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a price list name.")));
  tester.enterText(find::key("price-list-name"), " Wholesale ");
  tester.enterText(find::key("price-list-currency"), " usd ");
  tester.tap(find::key("price-list-save"));
  ASSERT_TRUE(waitFor(find::text("Price list saved."))) << shownTexts();

  tester.tap(find::key("price-add"));
  ASSERT_TRUE(waitFor(find::text("Add product price")));
  // Saving with nothing filled in asks for a product first, and the dialog stays open for one to
  // be picked.
  tester.tap(find::key("price-item-save"));
  ASSERT_TRUE(waitFor(find::text("Select a product first."))) << shownTexts();
  tester.tap(find::key("price-item-product"));
  ASSERT_TRUE(waitFor(find::text("Sugar"))) << shownTexts();
  tester.tap(find::text("Sugar"));
  ASSERT_TRUE(waitFor(find::text("Sugar \u2022 S-1")));
  tester.enterText(find::key("price-item-wholesale"), "450");
  // A refused save leaves the form open to be sent again.
  tester.tap(find::key("price-item-save"));
  ASSERT_TRUE(waitFor(find::text("Could not save price: This product already has a current price."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Add product price")));
  // Sent again without typing anything: the product and the price must have stayed in the form.
  tester.tap(find::key("price-item-save"));
  ASSERT_TRUE(waitFor(find::text("Product price saved."))) << shownTexts();
  std::lock_guard lock(mutex);
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0], (json{{"name", "Wholesale"}, {"purpose", "selling"}, {"currency", "USD"}, {"description", ""},
                              {"notes", ""}, {"is_default", false}, {"is_active", true}}));
  EXPECT_EQ(created[1]["product"], 77);
  // Making list 9 does not move the page to it; the entry still goes into list 1.
  EXPECT_EQ(created[1]["price_list"], 1);
  EXPECT_EQ(created[1]["wholesale_price"], 450.0);
  // For a new entry the empty fields are left out altogether. The edit of an existing one sends
  // them as null.
  EXPECT_FALSE(created[1].contains("supplier"));
  EXPECT_FALSE(created[1].contains("cost_price"));
}

TEST_F(PriceListsScreenTest, ApplyingTheListSendsTheIdsOfEachScope) {
  server.post("/api/products/price-lists/1/apply-to-products/", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    created.push_back(json::parse(req.body));
    answer(res, 200, {{"applied_count", 12}, {"skipped_count", 0}});
  });
  server.get("/api/products/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  });
  // Three entries fit on one page, so the ids in view are 1, 2 and 3.
  entryCount = 3;
  open();
  // Two ticked: the selected scope is chosen.
  tester.tap(find::key("price-check-3"));
  tester.tap(find::key("price-check-1"));
  tester.pump();
  ASSERT_TRUE(waitFor(find::text("2 selected")));
  tester.tap(find::key("price-apply-selection"));
  ASSERT_TRUE(waitFor(find::text("2 selected price entries")));
  tester.tap(find::key("apply-submit"));
  ASSERT_TRUE(waitFor(find::text("Applied 12 product prices. 0 skipped."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("2 selected"))) << "the selection is emptied";

  // Waits until no placeholder rows are left, because the reload that follows an apply replaces
  // the rows and a tick made too early could be lost with them.
  auto openDialog = [&] {
    ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("price-check-2")) && !tester.exists(find::type<ui::Skeleton>()); }));
    tester.tap(find::key("price-check-2"));
    ASSERT_TRUE(waitFor(find::key("price-apply-selection")));
    tester.tap(find::key("price-apply-selection"));
    ASSERT_TRUE(waitFor(find::key("apply-submit")));
  };
  // The page's entries, only the cost price; the warning while no price type is ticked.
  ASSERT_NO_FATAL_FAILURE(openDialog());
  tester.tap(find::key("apply-scope-visible"));
  // Selling and wholesale start ticked and cost does not, so these two taps leave no price type at
  // all.
  tester.tap(find::key("apply-selling"));
  tester.tap(find::key("apply-wholesale"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Select at least one price type to apply.")));
  tester.tap(find::key("apply-cost"));
  tester.tap(find::key("apply-only-current"));
  // The first apply's report goes first, so the one awaited below is this apply's: it comes once the
  // screen has emptied the selection and reloaded, and only then is the next row ticked.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Applied 12 product prices. 0 skipped.")); }));
  tester.tap(find::key("apply-submit"));
  // The recorded body is waited for as well as the message, whose text is the same for each apply
  // and does not tell which one it belongs to.
  ASSERT_TRUE(pumpUntil([&] { std::lock_guard lock(mutex); return created.size() == 2; }));
  ASSERT_TRUE(waitFor(find::text("Applied 12 product prices. 0 skipped."))) << shownTexts();

  // The whole list: no ids at all.
  ASSERT_NO_FATAL_FAILURE(openDialog());
  // Nothing but the scope is changed this time. The expected body has the usual price types and
  // only_current true again, so the choices of the second apply must not carry over.
  tester.tap(find::key("apply-scope-all"));
  tester.tap(find::key("apply-submit"));
  ASSERT_TRUE(pumpUntil([&] { std::lock_guard lock(mutex); return created.size() == 3; }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(created[0], (json{{"item_ids", {3, 1}}, {"apply_cost", false}, {"apply_selling", true}, {"apply_wholesale", true},
                              {"only_current", true}}));
  EXPECT_EQ(created[1], (json{{"item_ids", {1, 2, 3}}, {"apply_cost", true}, {"apply_selling", false}, {"apply_wholesale", false},
                              {"only_current", false}}));
  EXPECT_EQ(created[2], (json{{"apply_cost", false}, {"apply_selling", true}, {"apply_wholesale", true}, {"only_current", true}}));
}

TEST_F(PriceListsScreenTest, PullingPricesAsksAndDropsTheDrafts) {
  server.post("/api/products/price-lists/1/seed-from-catalogue/", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    created.push_back(json::parse(req.body));
    answer(res, 200, {{"created", 4}, {"updated", 0}, {"skipped", 2}});
  });
  open();
  tester.enterText(find::key("price-selling-1"), "175");
  tester.tap(find::key("price-more"));
  ASSERT_TRUE(waitFor(find::text("Pull current prices")));
  tester.tap(find::text("Pull current prices"));
  // The question names the number of drafts that would be lost, here in the singular.
  ASSERT_TRUE(waitFor(find::textContaining("Your 1 unsaved edit will be discarded.")));
  tester.tap(find::key("question-cancel"));
  // Gives the dialog time to close, so that the next check looks at the page and not at a question
  // still fading out.
  tester.pump(std::chrono::milliseconds(400));
  EXPECT_TRUE(tester.exists(find::text("1 unsaved edit"))) << "Cancel changes nothing";
  tester.tap(find::key("price-more"));
  ASSERT_TRUE(waitFor(find::text("Pull current prices")));
  tester.tap(find::text("Pull current prices"));
  ASSERT_TRUE(waitFor(find::key("question-missing")));
  // This answer is the one that sends overwrite_existing as false; it is also the one that goes
  // ahead, after which the draft is gone and the bar with it.
  tester.tap(find::key("question-missing"));
  ASSERT_TRUE(waitFor(find::text("Current prices pulled: 4 added, 0 updated, 2 skipped."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("price-bottom-bar")));
  std::lock_guard lock(mutex);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0], (json{{"overwrite_existing", false}}));
}

TEST_F(PriceListsScreenTest, AdjustingByARuleSendsItsPercentageAndATimeOutIsNotSentAgain) {
  server.post("/api/products/price-lists/1/adjust-prices/", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    created.push_back(json::parse(req.body));
    answer(res, 200, {{"adjusted_count", 2}, {"skipped_count", 1}});
  });
  entryCount = 3;
  tester.setWindowSize({1280, 1100});  // the whole dialog in view
  open();
  // The menu is opened only once the rows have finished loading, so that the dialog counts the
  // entries in view and not a page still on its way.
  auto openDialog = [&] {
    ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("price-more")) && !tester.exists(find::type<ui::Skeleton>()); }));
    tester.tap(find::key("price-more"));
    ASSERT_TRUE(waitFor(find::text("Adjust by percentage")));
    tester.tap(find::text("Adjust by percentage"));
    ASSERT_TRUE(waitFor(find::key("adjust-submit"))) << shownTexts();
  };
  auto percentShown = [&] { return tester.one(find::type<ui::EditableText>().inside(find::key("adjust-percent"))).textContent(); };
  tester.tap(find::key("price-check-3"));
  tester.tap(find::key("price-check-1"));
  ASSERT_NO_FATAL_FAILURE(openDialog());
  // The two ticks made before opening the dialog decide its scope, as the first recorded body
  // shows.
  EXPECT_TRUE(tester.exists(find::text("2 selected price entries")));
  EXPECT_TRUE(tester.exists(find::text("Target margin %")));
  EXPECT_EQ(percentShown(), "25");

  // A markup brings 10 in place of the margin's 25; a minus sign alone is no percentage.
  tester.tap(find::key("adjust-rule").first());
  ASSERT_TRUE(waitFor(find::text("Set markup on cost")));
  tester.tap(find::text("Set markup on cost"));
  ASSERT_TRUE(waitFor(find::text("Markup on cost %")));
  EXPECT_EQ(percentShown(), "10");
  tester.enterText(find::key("adjust-percent"), "-");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Enter a valid percentage.")));
  tester.tap(find::key("adjust-submit"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::key("adjust-submit"))) << "a disabled button does not close the dialog";
  tester.enterText(find::key("adjust-percent"), "20");
  tester.enterText(find::key("adjust-reason"), " VAT review ");
  // These taps turn both switches over: the first body has taxable_only true and apply_immediately
  // false, while the second, where they are left alone, has false and true.
  tester.tap(find::key("adjust-taxable-only"));
  tester.tap(find::key("adjust-apply-now"));
  tester.pump();
  EXPECT_FALSE(tester.exists(find::key("adjust-problem")));
  tester.tap(find::key("adjust-submit"));
  ASSERT_TRUE(waitFor(find::text("Adjusted 2 prices. 1 skipped. Review the entries, then apply when ready."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("2 selected"))) << "the selection is emptied";

  // The answer to the whole list's change is lost: the change is not queued nor sent again, the outcome
  // is reported as unknown and the entries are read again from the server.
  std::size_t readsBefore = 0;
  {
    std::lock_guard lock(mutex);
    // The number of reads is noted before the change, since only a rise after it can show that the
    // entries were fetched again.
    readsBefore = queries.size();
  }
  ASSERT_NO_FATAL_FAILURE(openDialog());
  // With the selection emptied by the first adjustment, the dialog falls back to the entries on
  // this page.
  EXPECT_TRUE(tester.exists(find::text("3 entries on this page")));
  tester.tap(find::key("adjust-scope-all"));
  // The request still reaches the server and only its answer is dropped, which is why the handler
  // records it.
  losing->losesNext = 1;
  tester.tap(find::key("adjust-submit"));
  ASSERT_TRUE(waitFor(find::text("The server did not answer in time, so the price adjustment may or may not have been applied. "
                                 "Check the prices before adjusting them again.")))
      << shownTexts();
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard lock(mutex);
    return queries.size() > readsBefore;
  })) << "the entries were not read again from the server";
  // Nothing may wait in the outbox. A percentage is not harmless to repeat: a rise of 20% sent
  // twice would take 100 to 144 instead of 120.
  EXPECT_TRUE(tester.loop().await(OfflineStoreService::instance().getPendingOutbox()).empty());
  std::lock_guard lock(mutex);
  ASSERT_EQ(created.size(), 2u) << "the lost change reached the server once";
  // Only the percentage of the chosen rule is in the body, here the markup, and the reason is
  // trimmed.
  EXPECT_EQ(created[0], (json{{"scope", "selected"}, {"item_ids", {3, 1}}, {"product_ids", json::array()}, {"taxable_only", true},
                              {"preserve_margin_when_cost_changes", false}, {"apply_immediately", false},
                              {"markup_percent", 20.0}, {"reason", "VAT review"}}));
  // The dialog started afresh: the rule is the target margin at 25 again, not the markup of 20,
  // and no reason is sent. The whole list goes out with an empty item_ids, whereas applying a list
  // leaves that key out.
  EXPECT_EQ(created[1], (json{{"scope", "all"}, {"item_ids", json::array()}, {"product_ids", json::array()},
                              {"taxable_only", false}, {"preserve_margin_when_cost_changes", false},
                              {"apply_immediately", true}, {"target_margin_percent", 25.0}}));
}

TEST_F(PriceListsScreenTest, OfflineAnAdjustmentShowsTheNewPricesAtOnceAndIsSentOnceBackOnline) {
  std::vector<std::string> keys;
  server.post("/api/products/price-lists/1/adjust-prices/", [this, &keys](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    created.push_back(json::parse(req.body));
    keys.push_back(req.get_header_value("X-Idempotency-Key"));
    answer(res, 200, {{"adjusted_count", 2}, {"skipped_count", 1}});
  });
  entryCount = 3;
  changed[2] = {{"cost_price", 0}};  // a free product: a markup would price it at nothing
  tester.setWindowSize({1280, 1100});
  open();
  tester.tap(find::key("price-more"));
  ASSERT_TRUE(waitFor(find::text("Refresh")));
  tester.tap(find::text("Refresh"));
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::text("Product 1")) && !tester.exists(find::type<ui::Skeleton>()); }));
  ASSERT_TRUE(goOfflineOnceSettled());

  tester.tap(find::key("price-more"));
  ASSERT_TRUE(waitFor(find::text("Adjust by percentage")));
  tester.tap(find::text("Adjust by percentage"));
  ASSERT_TRUE(waitFor(find::key("adjust-submit")));
  tester.tap(find::key("adjust-rule").first());
  ASSERT_TRUE(waitFor(find::text("Set markup on cost")));
  tester.tap(find::text("Set markup on cost"));
  tester.enterText(find::key("adjust-percent"), "20");
  tester.tap(find::key("adjust-submit"));
  ASSERT_TRUE(waitFor(find::text("Price adjustment saved offline for visible entries and queued for full sync.")))
      << shownTexts();
  // Reads the text in the price field of a row, which is what the user sees, and not a value held
  // by the page.
  auto selling = [&](const char* key) { return tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent(); };
  // A markup of 20% on the cost of 90 gives 90 * 1.2 = 108 in place of the 150 served. The device
  // has to work it out, as the server cannot have answered.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("price-selling-1")) && selling("price-selling-1") == "108"; }))
      << shownTexts();
  EXPECT_EQ(selling("price-selling-3"), "108");
  // Its cost is 0, and 0 * 1.2 would be a price of 0, so the 150 stays.
  EXPECT_EQ(selling("price-selling-2"), "150") << "the free product keeps its price";
  {
    std::lock_guard lock(mutex);
    // The prices on screen have changed while no request has arrived, so the change is only queued
    // so far.
    EXPECT_TRUE(created.empty());
  }

  // Back online the queued change is sent once, however often the queue is pushed.
  goOnline();
  for (int push = 0; push < 2; ++push) {
    // Coming online may already have started a push, so the loop waits for it to finish before
    // asking for its own. The second pass would bring to light a change that stayed in the queue
    // after it was sent.
    ASSERT_TRUE(pumpUntil([&] { return !SyncService::instance().pushRunning(); }));
    auto pushed = SyncService::instance().syncPendingActions();
    ASSERT_TRUE(pumpUntil([&] { return pushed.ready(); }));
    std::move(pushed).take();
  }
  EXPECT_TRUE(tester.loop().await(OfflineStoreService::instance().getPendingOutbox()).empty());
  std::lock_guard lock(mutex);
  ASSERT_EQ(created.size(), 1u);
  // The queued request holds the rule and the ids that were in view, not the prices worked out on
  // the device. Entry 2 is among them although its price did not change here.
  EXPECT_EQ(created[0], (json{{"scope", "visible"}, {"item_ids", {1, 2, 3}}, {"product_ids", json::array()},
                              {"taxable_only", false}, {"preserve_margin_when_cost_changes", false},
                              {"apply_immediately", true}, {"markup_percent", 20.0}}));
  EXPECT_FALSE(keys[0].empty());
}

TEST_F(PriceListsScreenTest, EveryRowShownStillPagesPastAThousand) {
  entryCount = 1200;
  open();
  tester.tap(find::key("price-filters"));
  ASSERT_TRUE(waitFor(find::text("Filters & view")));
  tester.tap(find::key("price-filter-all-rows"));
  tester.tap(find::key("price-filters-apply"));
  // Showing all rows raises the page size to 1,000, so 1,200 entries still need two pages, and the
  // notice says that not everything is in view.
  ASSERT_TRUE(waitFor(find::text("Showing 1,000 of 1,200"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Page 1 of 2")));
  // Showing all rows counts as one active filter on the badge.
  EXPECT_TRUE(tester.exists(find::text("1").inside(find::key("price-filters-badge"))));
  nextPage("Product 1001");
  std::lock_guard lock(mutex);
  // The second page must be asked for with the same size. At another size page 2 would start at a
  // different entry, and rows would be skipped or shown twice.
  EXPECT_NE(std::find(queries.begin(), queries.end(), "2/1000"), queries.end());
}

TEST_F(PriceListsScreenTest, OfflineTheEntriesAndASaveComeFromTheDevice) {
  open();
  // Read once more online so that the page is kept on the device with its file open.
  tester.tap(find::key("price-more"));
  ASSERT_TRUE(waitFor(find::text("Refresh")));
  tester.tap(find::text("Refresh"));
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::text("Product 1")) && !tester.exists(find::type<ui::Skeleton>()); }));
  // The server is really stopped besides the app being told that it is offline, so whatever
  // appears from here on cannot have come from it.
  server.stop();
  networkAvailable = false;
  ConnectivityService::instance().markOffline();
  tester.tap(find::key("price-more"));
  ASSERT_TRUE(waitFor(find::text("Refresh")));
  tester.tap(find::text("Refresh"));
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::text("Product 1")) && !tester.exists(find::type<ui::Skeleton>()); }))
      << shownTexts();
  // Entries kept on the device are shown in place of an error, although the refresh could not
  // reach the server.
  EXPECT_FALSE(tester.exists(find::key("price-lists-error"))) << shownTexts();

  tester.enterText(find::key("price-selling-1"), "210");
  tester.tap(find::key("price-save"));
  ASSERT_TRUE(waitFor(find::text("Edited prices saved offline and queued for sync."))) << shownTexts();
  // The row is looked for again after the save, in case the page is reading its entries anew. The
  // 210 must then come from the copy on the device, into which the save has to be written as well
  // as into the queue.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("price-selling-1")); }));
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("price-selling-1"))).textContent(), "210");
  EXPECT_TRUE(bulkRequests().empty());
}

}  // namespace

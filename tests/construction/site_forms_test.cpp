// The site forms of a construction project: the rules of the bill item dialog, the budget line, the cost
// body, the materials figures, the variation items, the wage sheet week and period label; then each form and
// action on the headless tester against the loopback server, with a line that can lose a write's answer.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <variant>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "core/config/api_endpoints.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/construction_providers.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/verticals/construction/projects_screen.hpp"
#include "screens/verticals/construction/site_forms.hpp"
#include "screens/verticals/construction/wage_sheet_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"
#include "support/typed_amounts.hpp"
#include "ui/navigation_chrome.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;
using namespace std::chrono;

// Runs billItemMap over a table of typed fields. A case with a map pins the exact JSON that is
// sent, and a case without one pins that the input is refused. The small helpers around the dialog
// follow: its amount line, its starting values and its section lists.
TEST(SiteFormRules, BillItemInputsToSaveAndMap) {
  struct Case {
    BillItemFields fields;
    bool allowNegative;
    std::optional<json> map;  // none: Save stays off
  };
  // Text is trimmed and a blank unit becomes "item". The comma in "1,250.5" is grouping, so the
  // quantity goes out as "1250.5", while "1,5" is refused rather than read as 15 or 1.5.
  // Quantities keep at least one decimal ("3" gives "3.0") and rates are rounded to two ("12.3456"
  // gives "12.35"). Zero is accepted for both. A negative quantity needs allowNegative, which does
  // not extend to the rate.
  const std::vector<Case> cases{
      {{" Sub ", " A1 ", " Excavation ", "", "1,250.5", "1500"}, false,
       json{{"section", "Sub"}, {"code", "A1"}, {"description", "Excavation"}, {"unit", "item"}, {"quantity", "1250.5"}, {"rate", "1500.00"}}},
      {{"", "", "Blockwork", " m2 ", "3", "12.3456"}, false,
       json{{"section", ""}, {"code", ""}, {"description", "Blockwork"}, {"unit", "m2"}, {"quantity", "3.0"}, {"rate", "12.35"}}},
      {{"", "", "Free", "m", "0", "0"}, false,
       json{{"section", ""}, {"code", ""}, {"description", "Free"}, {"unit", "m"}, {"quantity", "0.0"}, {"rate", "0.00"}}},
      {{"", "", "Omit", "m", "-2", "100"}, true,
       json{{"section", ""}, {"code", ""}, {"description", "Omit"}, {"unit", "m"}, {"quantity", "-2.0"}, {"rate", "100.00"}}},
      {{"", "", "Omit", "m", "-2", "100"}, false, std::nullopt},
      {{"", "", "Refund", "m", "2", "-1"}, true, std::nullopt},
      {{"", "", "   ", "m", "2", "1"}, false, std::nullopt},
      {{"", "", "Bad", "m", "1,5", "1"}, false, std::nullopt},
      {{"", "", "Bad", "m", "2", ""}, false, std::nullopt},
  };
  // The whole optional is compared, so an extra key such as an id fails a case just as a wrong
  // value does.
  for (const Case& c : cases) {
    EXPECT_EQ(billItemMap(c.fields, c.allowNegative, std::nullopt), c.map) << c.fields.description << " " << c.fields.quantity;
  }
  // With an id passed in, the map carries it, which is how an edit differs from a new item.
  EXPECT_EQ(billItemMap({.description = "Edited", .quantity = "1", .rate = "1"}, false, 42)->at("id"), 42);
  // -2 times 12.345 is -24.69. Rounding the rate to two decimals first, as the saved map does,
  // would give a different amount.
  EXPECT_EQ(billItemAmount({.quantity = "-2", .rate = "12.345"}), -24.69) << "the amount line is not rounded";
  EXPECT_EQ(billItemAmount({.quantity = "2", .rate = "x"}), std::nullopt);

  // A new item starts in the last section of the list, on the idea that a bill is entered in
  // order, and with the unit m2. With no sections the field starts blank.
  const BillItemFields fresh = billItemStart(std::nullopt, {"Substructure", "Roofing"});
  EXPECT_EQ(fresh.section, "Roofing");
  EXPECT_EQ(fresh.unit, "m2");
  EXPECT_EQ(billItemStart(std::nullopt, {}).section, "");
  // For an edit the item's own section wins over the suggested ones. The quantity is filled in as
  // short as it can be ("12.5") and the rate with two decimals ("1500.00").
  const BillItemFields edited = billItemStart(BoqItem{.id = 3, .section = "Roof", .code = "B2", .description = "Tiles", .unit = "m2",
                                                      .quantity = 12.5, .rate = 1500},
                                              {"Other"});
  EXPECT_EQ(edited.section, "Roof");
  EXPECT_EQ(edited.quantity, "12.5");
  EXPECT_EQ(edited.rate, "1500.00");
  // The match ignores case and may fall anywhere in the name: "STRU" is found inside both
  // "Substructure" and "Superstructure". The list's order is kept.
  EXPECT_EQ(sectionSuggestions({"Substructure", "Superstructure", "Roofing"}, "STRU"),
            (std::vector<std::string>{"Substructure", "Superstructure"}));
  // An empty search returns the whole list in its given order, B before A, so nothing is sorted on
  // the way.
  EXPECT_EQ(sectionSuggestions({"B", "A"}, ""), (std::vector<std::string>{"B", "A"}));

  // The items hold one that belongs to a variation, one with a blank section and a second "Sub",
  // to tell the two section lists apart.
  const std::vector<BoqItem> items{{.id = 1, .section = "Sub"}, {.id = 2, .variation = 4, .section = "Extra"}, {.id = 3, .section = ""},
                                   {.id = 4, .section = "Roof"}, {.id = 5, .section = "Sub"}};
  // Items with a variation are left out here, so "Extra" is missing, while everySection keeps it.
  // Both drop blanks and repeats and list sections in order of first appearance.
  EXPECT_EQ(contractSections(items), (std::vector<std::string>{"Sub", "Roof"}));
  EXPECT_EQ(everySection(items), (std::vector<std::string>{"Sub", "Extra", "Roof"}));
}

// The construction forms read what is typed under the business's separators, write the numbers they
// fill in the same way, and send the server its own form ("." point, no grouping) whichever the business uses.
TEST(SiteFormRules, NumbersAreTypedAndFilledInUnderTheBusinesssSeparators) {
  using namespace typed_amounts;
  // The scoped object lives for one pass of the loop, so the calls below it in the body run under
  // that convention, the form helpers as well as the bare number parsing.
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    for (const Case& c : decimalCases()) EXPECT_EQ(parseNumber(c.text), c.under(convention)) << nameOf(convention) << " '" << c.text << "'";
    // A term that is not a number gets a message, but a blank one is no error: the field may be
    // left empty.
    EXPECT_EQ(projectTermError("abc"), std::optional<std::string>("Not a number")) << nameOf(convention);
    EXPECT_EQ(projectTermError(" "), std::nullopt) << nameOf(convention);

    // The cases here expect a decimal point under any convention other than commaDecimal.
    const bool comma = convention == Convention::commaDecimal;
    // Follows one item on a round trip: 12.5 is filled in as "12,5" under the comma convention,
    // read back by billItemMap, and sent as "12.5". The filled-in rate has no grouping, "1500,00"
    // and not "1.500,00".
    const BillItemFields edited = billItemStart(BoqItem{.id = 3, .description = "Tiles", .unit = "m2", .quantity = 12.5, .rate = 1500}, {});
    EXPECT_EQ(edited.quantity, comma ? "12,5" : "12.5");
    EXPECT_EQ(edited.rate, comma ? "1500,00" : "1500.00");
    const std::optional<json> map = billItemMap(edited, false, std::nullopt);
    ASSERT_TRUE(map) << nameOf(convention);
    EXPECT_EQ(map->at("quantity"), "12.5");
    EXPECT_EQ(map->at("rate"), "1500.00");
    // The map holds server text, so it has to be read with a point even while the business types
    // commas. 12.5 times 1500 is 18750; reading "12.5" by the comma rules would lose that.
    EXPECT_EQ(variationItemAmount(*map), 18750) << nameOf(convention) << ": the item's own texts read back";
    EXPECT_EQ(variationItemToEdit(*map).quantity, 12.5);

    // Wage rows make the same trip from number to text and back. The expected amount is written as
    // the product itself, so the doubles can be compared exactly.
    const WageRowTexts row = wageRowTexts(WageLine{.workerName = "Joe", .days = 5.5, .dayRate = 2500.25});
    EXPECT_EQ(row.days, comma ? "5,5" : "5.5");
    EXPECT_EQ(row.dayRate, comma ? "2500,25" : "2500.25");
    EXPECT_EQ(wageRowAmount(row), 5.5 * 2500.25) << nameOf(convention);
  }
}

// Covers the category table and the two budget functions built on it: the text shown for a line
// and the body sent to add one.
TEST(SiteFormRules, CategoriesAndBudgetLines) {
  // Collecting the keys in a vector checks their order as well as their presence.
  std::vector<std::string> keys;
  for (const SiteCostCategory& category : siteCostCategories()) keys.push_back(category.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"materials", "labour", "plant", "subcontract", "other"}));
  EXPECT_EQ(categoryLabel("plant"), "Plant & equipment");
  EXPECT_EQ(categoryColor("labour"), ui::Color::rgb(0xEB6834));
  // A key that is not in the table still displays: the label falls back to the key itself, the
  // icon to that of "other", and the colour to a set grey.
  EXPECT_EQ(categoryLabel("scaffold"), "scaffold");
  EXPECT_EQ(categoryIcon("scaffold"), categoryIcon("other"));
  EXPECT_EQ(categoryColor("scaffold"), ui::Color::rgb(0x64748B));

  // The parts are joined by a middle dot and empty ones are skipped, so no separator is left
  // hanging when the section or the description is blank.
  EXPECT_EQ(budgetEntryText({.category = "labour", .section = "", .description = "Casuals"}), "Labour · Casuals");
  EXPECT_EQ(budgetEntryText({.category = "scaffold", .section = "Roof", .description = ""}), "scaffold · Roof");
  // Section and description are trimmed, and "1,500" is sent without grouping and with two
  // decimals.
  EXPECT_EQ(budgetLineBody("plant", " Roof ", " Crane ", "1,500"),
            (json{{"category", "plant"}, {"section", "Roof"}, {"description", "Crane"}, {"amount", "1500.00"}}));
  // A budget amount must be above zero, which is stricter than a bill item's rate, where 0 is
  // accepted.
  for (const char* amount : {"0", "-5", "abc", ""}) EXPECT_EQ(budgetLineBody("plant", "", "", amount), std::nullopt) << amount;
}

// Shows how the source of a cost shapes the body, then which fields must be filled before it can
// be recorded.
TEST(SiteFormRules, CostSourceToBody) {
  // The base has spaces around its texts and a payment method set. Both are carried into each
  // source below, so the table also shows what gets trimmed and what gets cleared.
  const CostFormFields base{.category = "materials", .description = " Mixer hire ", .quantity = "1", .unit = " day ", .rate = "250",
                            .section = " Sub ", .reference = " R-9 ", .paymentMethod = "mobile_money"};
  struct Case {
    std::string source;
    std::optional<std::int64_t> supplier, asset;
    json expected;  // over the common keys
  };
  // These keys come out the same whatever the source. The rate here is written as "250.0", not
  // with the two decimals that a bill item's rate has.
  const json common{{"description", "Mixer hire"}, {"quantity", "1.0"}, {"unit", "day"}, {"rate", "250.0"}, {"section", "Sub"},
                    {"reference", "R-9"}};
  // Only a paid cost keeps its payment method; the other sources send it blank. Own plant forces
  // the category to "plant" although "materials" was chosen. A supplier is required on account but
  // may also go with a paid cost, as the last case shows.
  const std::vector<Case> cases{
      {"paid", std::nullopt, std::nullopt, {{"category", "materials"}, {"source", "paid"}, {"payment_method", "mobile_money"}}},
      {"on_account", 7, std::nullopt, {{"category", "materials"}, {"source", "on_account"}, {"payment_method", ""}, {"supplier", 7}}},
      {"own_plant", std::nullopt, 3, {{"category", "plant"}, {"source", "own_plant"}, {"payment_method", ""}, {"asset", 3}}},
      {"paid", 7, std::nullopt, {{"category", "materials"}, {"source", "paid"}, {"payment_method", "mobile_money"}, {"supplier", 7}}},
  };
  for (const Case& c : cases) {
    CostFormFields f = base;
    f.source = c.source;
    f.supplier = c.supplier;
    f.asset = c.asset;
    // The case's keys are laid over the common ones and the full objects compared, so a supplier
    // or asset that was not set must be absent from the body, not sent as null.
    json expected = common;
    expected.update(c.expected);
    EXPECT_EQ(costBody(f), expected) << c.source;
  }
  EXPECT_EQ(costTotal(base), 250);
  EXPECT_TRUE(costCanRecord(base));
  // The same fields that can be recorded as paid cannot be recorded on account until a supplier is
  // named.
  CostFormFields owed = base;
  owed.source = "on_account";
  EXPECT_FALSE(costCanRecord(owed)) << "owed without a supplier";
  owed.supplier = 7;
  EXPECT_TRUE(costCanRecord(owed));
  // Each case breaks one field of a cost that is otherwise complete: a blank description, a zero
  // quantity, an empty rate and a quantity that is not a number.
  for (const auto& [description, quantity, rate] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {" ", "1", "250"}, {"Hire", "0", "250"}, {"Hire", "1", ""}, {"Hire", "x", "250"}}) {
    CostFormFields f = base;
    f.description = description;
    f.quantity = quantity;
    f.rate = rate;
    EXPECT_FALSE(costCanRecord(f)) << description << "/" << quantity << "/" << rate;
  }
}

// Covers the figures under the materials form in both directions. Sending takes its cost and limit
// from the store's product, and returning takes its cost from what is already on site.
TEST(SiteFormRules, MaterialsOverStockAndAmount) {
  const IngredientOption cement{.id = 4, .name = "Cement", .tracksStock = true, .unitLabel = "bag", .cost = 9, .onHand = 10};
  // Water is a copy of cement with stock keeping turned off, so a different result can come only
  // from that flag.
  IngredientOption water = cement;
  water.tracksStock = false;
  struct Case {
    std::string quantity;
    IngredientOption product;
    bool over;
  };
  // The store holds 10. Sending 12 or 10.5 is over, while exactly 10 is allowed. For a product
  // whose stock is not kept, even 500 raises no warning.
  for (const Case& c : std::vector<Case>{{"12", cement, true}, {"10", cement, false}, {"10.5", cement, true}, {"500", water, false}}) {
    const MaterialsFigures figures = materialsFigures(false, c.quantity, c.product, std::nullopt);
    EXPECT_EQ(figures.overStock, c.over) << c.quantity << " of " << c.product.name << (c.product.tracksStock ? "" : " (no stock kept)");
    EXPECT_EQ(figures.unit, "bag");
    EXPECT_EQ(figures.unitCost, 9);
  }
  EXPECT_FALSE(materialsFigures(false, "12", std::nullopt, std::nullopt).overStock) << "nothing picked";

  // Four bags on site cost 100, which is 25 a bag. Returning two takes 2 times 25 = 50 off the
  // project; the store's present cost of 9 plays no part.
  const SiteMaterial onSite{.product = 4, .productName = "Cement", .unit = "bag", .quantity = 4, .cost = 100};
  const MaterialsFigures back = materialsFigures(true, "2", cement, onSite);
  EXPECT_EQ(back.unitCost * back.quantity, 50);
  EXPECT_FALSE(back.overStock) << "a return is never over stock";
  // With nothing on site the unit cost is 0. Dividing 100 by a quantity of 0 would otherwise give
  // infinity and reach the screen as a price.
  EXPECT_EQ(materialsFigures(true, "2", std::nullopt, SiteMaterial{.quantity = 0, .cost = 100}).unitCost, 0);
}

// Variation items are held as the JSON maps that billItemMap makes, so these helpers work from
// text: they total an item, turn it back into a BoqItem for editing, and build the body to send.
TEST(SiteFormRules, VariationItems) {
  const json omitted{{"section", "Roof"}, {"code", "V1"}, {"description", "Omit tiles"}, {"unit", "m2"}, {"quantity", "-2.0"},
                     {"rate", "100.00"}};
  EXPECT_EQ(variationItemAmount(omitted), -200);
  // A quantity that cannot be read counts as 0, so one bad item does not upset the total of the
  // others.
  EXPECT_EQ(variationItemAmount(json{{"quantity", "x"}, {"rate", "5"}}), 0);
  // The item is rebuilt with its sign kept, -2, for the dialog. Its id and amount stay 0: it has
  // no id in the map, and the amount is not filled in from quantity and rate.
  const BoqItem editing = variationItemToEdit(omitted);
  EXPECT_EQ(editing, (BoqItem{.id = 0, .section = "Roof", .code = "V1", .description = "Omit tiles", .unit = "m2", .quantity = -2,
                              .rate = 100, .amount = 0}));
  // The three texts are trimmed, and the items go into the body unchanged.
  EXPECT_EQ(variationBody(" Veranda ", " Client asked ", " Eng. Banda ", {omitted}),
            (json{{"title", "Veranda"}, {"reason", "Client asked"}, {"instructed_by", "Eng. Banda"}, {"items", json::array({omitted})}}));
}

TEST(SiteFormRules, WageSheetWeekAndPeriod) {
  // Weeks start on Monday. A Sunday belongs to the Monday six days before it, not to the one that
  // follows, and a week may begin in the previous year.
  EXPECT_EQ(weekMonday(2026y / March / 11), 2026y / March / 9) << "a Wednesday";
  EXPECT_EQ(weekMonday(2026y / March / 9), 2026y / March / 9) << "a Monday";
  EXPECT_EQ(weekMonday(2026y / March / 15), 2026y / March / 9) << "a Sunday";
  EXPECT_EQ(weekMonday(2026y / January / 1), 2025y / December / 29) << "across the year";

  // The range offered runs from Monday to Saturday, six days. The picker reaches from 1 January
  // two years back to 1 January of the next year.
  const ui::DatePickerOptions wednesday = wageSheetRangeOptions(2026y / March / 11);
  EXPECT_EQ(wednesday.initialRange, (ui::DateRange{2026y / March / 9, 2026y / March / 14}));
  EXPECT_EQ(wednesday.first, 2024y / January / 1);
  EXPECT_EQ(wednesday.last, 2027y / January / 1);
  EXPECT_EQ(wednesday.title, "The days this sheet covers");
  // On Sunday 15 March the offer is the week just ended, 9 to 14 March, so its last day lies
  // before the day it is opened.
  EXPECT_EQ(wageSheetRangeOptions(2026y / March / 15).initialRange, (ui::DateRange{2026y / March / 9, 2026y / March / 14}));
  // The week of 30 December 2026 ends on Saturday 2 January 2027, one day beyond the last day the
  // picker allows, so the end becomes 1 January.
  EXPECT_EQ(wageSheetRangeOptions(2026y / December / 30).initialRange, (ui::DateRange{2026y / December / 28, 2027y / January / 1}))
      << "the Saturday past the last day is held at it";

  // The month is written once when both dates share it. The last case has March in two different
  // years and keeps both names: comparing the month alone would give "3-8 Mar" for a period a year
  // long.
  const std::vector<std::tuple<Date, Date, std::string>> periods{{2026y / March / 3, 2026y / March / 8, "3-8 Mar"},
                                                                 {2026y / February / 28, 2026y / March / 5, "28 Feb - 5 Mar"},
                                                                 {2025y / December / 29, 2026y / January / 3, "29 Dec - 3 Jan"},
                                                                 {2025y / March / 3, 2026y / March / 8, "3 Mar - 8 Mar"}};
  for (const auto& [start, end, text] : periods) EXPECT_EQ(periodText(start, end), text);

  // Without a paid date, the end of the period stands in for it.
  WageSheet sheet{.periodEnd = 2026y / March / 8, .status = "paid", .workers = 1};
  EXPECT_EQ(wageSheetSubtitle(sheet), "1 worker · paid 8 Mar") << "a paid sheet without a paid date";
  sheet.paidOn = 2026y / March / 10;
  EXPECT_EQ(wageSheetSubtitle(sheet), "1 worker · paid 10 Mar");
  // The paid date set above is still there, so the status decides the wording and a draft ignores
  // the date.
  sheet.status = "draft";
  EXPECT_EQ(wageSheetSubtitle(sheet), "1 worker · not paid yet");
}

// ---- on screen ----

json siteProject() {
  return {{"id", 5}, {"number", "PRJ-5"}, {"name", "Clinic"}, {"status", "active"}};
}

// The buttons of the project tabs that open the forms and run the actions.
class SiteFormsHost final : public ui::ConsumerStatefulViewOf<std::monostate> {
 public:
  ui::Node build(ui::BuildContext&) override {
    // The bill and the wage sheets are used further down. Costs and variations are watched without
    // using their values, so that they have a listener while the host is up; the cost test counts
    // a new read of the costs after a lost answer.
    const auto& boq = watch(boqProvider(5));
    watch(projectCostsProvider(5));
    watch(variationsProvider(5));
    const auto& sheets = watch(wageSheetsProvider(5));
    const Project project = Project::fromJson(siteProject());
    const std::vector<std::string> sections{"Substructure", "Roofing"};
    // The key doubles as the label. Each press starts the action afresh with a page made from this
    // view's context and lifetime, and nothing here stops a second press. When a test presses
    // twice and sees one request, the action itself held the other back.
    auto button = [this](std::string key, std::function<async::Task<void>(DeskPage)> run) {
      return ui::Button{.key = ui::Key(key), .label = key, .onPressed = [this, run] {
                          ui::spawnFor(*this, run(deskPage(context(), lifetime())), "site host");
                        }};
    };
    ui::Nodes children{
        button("add-item", [project, sections](DeskPage page) { return addBillItem(page, project, sections); }),
        button("remove-item", [](DeskPage page) -> async::Task<void> { co_await removeBillItem(page, 5, 11); }),
        button("budget", [project](DeskPage page) { return openBudgetEditor(*page.context, project); }),
        button("cost", [project](DeskPage page) { return openCostForm(*page.context, project); }),
        button("send", [project](DeskPage page) { return openMaterialsForm(*page.context, project); }),
        button("return", [project](DeskPage page) { return openMaterialsForm(*page.context, project, true); }),
        button("variation", [project, sections](DeskPage page) { return openVariationForm(*page.context, project, sections); }),
        button("approve", [](DeskPage page) -> async::Task<void> {
          Variation variation{.id = 8, .number = "VAR-003"};
          co_await decideSiteVariation(page, 5, std::move(variation), true);
        }),
        button("reject", [](DeskPage page) -> async::Task<void> {
          Variation variation{.id = 8, .number = "VAR-003"};
          co_await decideSiteVariation(page, 5, std::move(variation), false);
        }),
        button("wages", [project](DeskPage page) { return startWageSheet(page, project); })};
    // This button exists only once the bill has been read and holds an item, which makes it the
    // sign that the host is ready. The item is captured by value, so the press edits the one seen
    // in that build.
    if (boq.hasValue() && !boq.value().empty()) {
      const BoqItem item = boq.value().front();
      children.push_back(button("edit-item", [project, sections, item](DeskPage page) { return editBillItem(page, project, sections, item); }));
    }
    // The sheets are shown with the real row widget, so a test can follow a new sheet from the
    // server's answer to its line and back to its page.
    if (sheets.hasValue()) children.push_back(WageSheetRows{.key = "host-sheets", .sheets = sheets.value()});
    return ui::Scroll{.child = ui::Column{.gap = 4, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(children)}};
  }
};

// Puts the host in front of a small server that remembers what is written to it. Server handlers
// and the test touch the same members from different threads, so one mutex guards the stored lists
// and the flag. The flag and its condition variable can hold chosen writes unanswered, which gives
// a test time to press again while the first is still running.
class SiteFormsTest : public LoopbackScreenTest {
 protected:
  SiteFormsTest() : LoopbackScreenTest({}) {
    PriceFormatter::configure();
    const std::string base = "/api/verticals/construction";
    // One handler serves GET, POST, PATCH and DELETE. The order of its branches matters: the held
    // actions come first and take the lock in their own way, then the reads, then the writes that
    // change the stored lists.
    const auto reply = [this, base](const httplib::Request& req, httplib::Response& res) {
      if (req.method == "DELETE" || req.path.find("/approve/") != std::string::npos || req.path.find("/reject/") != std::string::npos) {
        std::unique_lock lock(mutex);
        // Waiting lets go of the mutex, so openActions can set the flag and other requests can be
        // answered meanwhile. The limit of ten seconds lets a handler finish even if the gate is
        // not opened.
        gate.wait_for(lock, seconds(10), [this] { return actionsOpen; });
        return answer(res, 204, nullptr);
      }
      // From here on a single lock covers the rest of the handler, including the lists while they
      // are copied into an answer.
      std::lock_guard lock(mutex);
      if (req.method == "GET") {
        // The one bill item has id 11, the id that the host's remove button uses and that the edit
        // and removal paths contain.
        if (req.path == base + "/projects/5/boq/") return answer(res, 200, json::array({{{"id", 11}, {"section", "Roofing"}, {"code", "B1"},
                                                                                          {"description", "Tiles"}, {"unit", "m2"},
                                                                                          {"quantity", "12.5"}, {"rate", "1500.00"}}}));
        if (req.path == base + "/projects/5/budget/") return answer(res, 200, budget);
        if (req.path == base + "/projects/5/costs/") return answer(res, 200, costs);
        if (req.path == base + "/projects/5/materials/") return answer(res, 200, materials);
        if (req.path == base + "/projects/5/wage-sheets/") return answer(res, 200, sheets);
        if (req.path == "/api/production/ingredients/") {
          return answer(res, 200, json::array({{{"id", 4}, {"name", "Cement"}, {"unit_label", "bag"}, {"cost", "9.00"}, {"on_hand", "10"},
                                                {"tracks_stock", true}}}));
        }
        // Other reads under the construction path get an empty list, so providers without data of
        // their own here, such as the variations, load as empty instead of failing.
        if (req.path.rfind(base, 0) == 0) return answer(res, 200, json::array());
        return answer(res, 404, {{"detail", "Not found."}});
      }
      // With exceptions turned off, text that is not JSON yields a discarded value instead of
      // throwing at this point.
      const json body = json::parse(req.body, nullptr, false);
      if (req.path == base + "/projects/5/costs/") {
        // The server takes one cost per key.
        const std::string key = req.get_header_value("X-Idempotency-Key");
        // The insert succeeds only for a key not seen before, so a repeat adds no cost. It still
        // gets a 201 with the newest cost, and the client cannot tell it from a first answer.
        if (costKeys.insert(key).second) costs.push_back({{"id", 100 + static_cast<int>(costs.size())}, {"description", body.value("description", "")}});
        return answer(res, 201, costs.back());
      }
      if (req.path == base + "/projects/5/budget/") {
        // The guard above already holds the mutex, but a condition variable needs a unique_lock to
        // release it while waiting. Adopting takes over the held lock without locking again.
        std::unique_lock wait(mutex, std::adopt_lock);
        gate.wait_for(wait, seconds(10), [this] { return actionsOpen; });
        // The wait ends with the mutex held again. Releasing the unique_lock leaves the unlocking
        // to the guard alone; otherwise both would unlock the same mutex.
        wait.release();
        // Ids start at 60 plus the number of lines, clear of the 50 that the tests give to the
        // line they put in beforehand.
        budget.push_back({{"id", 60 + static_cast<int>(budget.size())}, {"category", body.value("category", "")},
                          {"section", body.value("section", "")}, {"description", body.value("description", "")},
                          {"amount", body.value("amount", "0")}});
        return answer(res, 201, budget.back());
      }
      if (req.path == base + "/projects/5/wage-sheets/") {
        // The id is fixed at 31, which the wage sheet test looks for in the page address and in
        // the row. The dates are those sent, and the sheet starts as a draft with no workers.
        sheets.push_back({{"id", 31}, {"project", 5}, {"number", "WS-031"}, {"period_start", body.value("period_start", "")},
                          {"period_end", body.value("period_end", "")}, {"status", "draft"}, {"workers", 0}, {"total", "0"}});
        return answer(res, 201, sheets.back());
      }
      if (req.path == base + "/projects/5/boq/") return answer(res, 201, json::array());
      // The remaining writes, such as an edited item, a new variation or a movement of materials,
      // need only a success; the tests check them through the recorded requests.
      return answer(res, 201, {{"id", 1}});
    };
    server.get(".*", reply);
    server.post(".*", reply);
    server.patch(".*", reply);
    server.del(".*", reply);
    // The losing transport wraps the ordinary one and is what the API service uses. The fixture
    // keeps a pointer to it so that a test can choose when an answer goes missing.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
    tester.setWindowSize({1280, 1600});
  }
  ~SiteFormsTest() override {
    // Opened before the screen ends, because a test that stopped early may leave a handler
    // waiting, which would otherwise hold on until its time limit.
    openActions(true);
    endScreen();
  }

  void show() {
    // The wage sheet page is replaced by a line of text with the id from the path, enough to prove
    // where the form navigated without loading the real page.
    startRouter({Route{.path = "/host", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<SiteFormsHost>(std::monostate{}); }},
                 Route{.path = "/verticals/construction/wage-sheets/:id", .builder = [](const router::RouteState& s) -> ui::Node {
                         return ui::Text{.text = "wage sheet page " + s.pathParameters.at("id")};
                       }}},
                "/host");
    // The edit button appears after the bill has loaded, so waiting for it means the tests start
    // on a host with data.
    ASSERT_TRUE(waitFor(find::key("edit-item"))) << shownTexts();
  }
  void openActions(bool open) {
    {
      // The flag changes under the mutex, so a handler cannot check it and then miss the wake-up
      // before it starts waiting. All waiters are woken, since more than one request may be held.
      std::lock_guard lock(mutex);
      actionsOpen = open;
    }
    gate.notify_all();
  }
  void tap(const std::string& key) {
    // Waits for the target first, since it may appear only after a request. A failed ASSERT leaves
    // this helper but not the test that called it.
    ASSERT_TRUE(waitFor(find::key(key))) << key << "\n" << shownTexts();
    tester.tap(find::key(key));
  }
  // The writes of a method to a path, in order.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    // The server records requests by path whatever their method, and a list and its writes share a
    // path here, so the method has to be filtered.
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == method) found.push_back(request);
    }
    return found;
  }
  // Tests take this count before a press and wait for it to grow, which proves that the list was
  // read again because of that press.
  std::size_t reads(const std::string& path) { return sent("GET", path).size(); }
  json bodyOf(const testsupport::RecordedRequest& request) { return json::parse(request.body, nullptr, false); }
  // The key sits on the field as a whole; the typed text belongs to the editable part inside it.
  std::string fieldText(const std::string& key) { return tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent(); }
  // Reads the flag from the button as last built, so after typing a test has to let the screen
  // rebuild before asking.
  bool enabled(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Button>().enabled; }

  const std::string costsPath = "/api/verticals/construction/projects/5/costs/";
  const std::string boqPath = "/api/verticals/construction/projects/5/boq/";
  std::shared_ptr<testsupport::LosingTransport> losing;
  std::mutex mutex;
  // Signals a change of actionsOpen to the handlers waiting with the mutex.
  std::condition_variable gate;
  // Open by default, so writes are answered at once unless a test closes the gate.
  bool actionsOpen = true;
  // The lists are what the server currently holds. A test fills them before show(), or under the
  // mutex once requests may be running.
  json budget = json::array();
  json costs = json::array();
  json sheets = json::array();
  json materials = json::array();
  // Holds the distinct idempotency keys seen on costs, so its size is the number of costs really
  // recorded.
  std::set<std::string> costKeys;
};

// Loses the answer to a write that did reach the server, then presses again. The form must reuse
// its key, so that the server can recognise the second request as the same cost.
TEST_F(SiteFormsTest, ACostTimedOutOnceThenPressedAgainIsRecordedOnce) {
  show();
  tap("cost");
  ASSERT_TRUE(waitFor(find::key("site-cost-description"))) << shownTexts();
  // A new cost starts with a quantity of 1, but the button stays off while description and rate
  // are missing.
  EXPECT_EQ(fieldText("site-cost-quantity"), "1");
  EXPECT_FALSE(enabled("site-cost-record"));
  tester.enterText(find::key("site-cost-description"), " Mixer hire ");
  tester.enterText(find::key("site-cost-rate"), "250");
  // The total, 1 times 250, on screen shows that the typed values have reached the form.
  ASSERT_TRUE(waitFor(find::text(PriceFormatter::format(250))));
  tester.tap(find::key("site-cost-category-materials"));
  // Goes to own plant and back to paid. The body checked at the end still says "materials", so the
  // visit did not overwrite the category chosen before.
  tester.tap(find::text("Own plant"));
  ASSERT_TRUE(waitFor(find::text("Not on the asset register"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("site-cost-categories"))) << "own plant shows no categories";
  tester.tap(find::text("Paid"));
  ASSERT_TRUE(waitFor(find::key("site-cost-reference")));

  // Counted before the press, so that the read after the lost answer can be told from the one made
  // on loading.
  const std::size_t costReads = reads(costsPath);
  // The next answer is dropped after the server has handled the request: the cost is stored, but
  // the client sees a failure and cannot know which of the two happened.
  losing->losesNext = 1;
  tap("site-cost-record");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return reads(costsPath) > costReads; })) << "the costs are read again after the lost answer";
  EXPECT_TRUE(tester.exists(find::key("site-cost-form"))) << "the form stays open with what was typed";

  // Nothing is typed again, so the retry goes out from the form as it was left open.
  tap("site-cost-record");
  ASSERT_TRUE(waitFor(find::text("Cost recorded"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("site-cost-form")));
  const auto posts = sent("POST", costsPath);
  ASSERT_EQ(posts.size(), 2u);
  // Two missing headers would also be equal, so the next check makes sure that there is a key at
  // all.
  EXPECT_EQ(posts[0].header("X-Idempotency-Key"), posts[1].header("X-Idempotency-Key"));
  EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(costKeys.size(), 1u) << "recorded once";
  // The body has no supplier or asset key because none was chosen, and the payment method is the
  // form's default, cash.
  EXPECT_EQ(bodyOf(posts[1]), json::parse(R"({"category":"materials","source":"paid","description":"Mixer hire","quantity":"1.0",
      "unit":"","rate":"250.0","section":"","payment_method":"cash","reference":""})"));
}

// Takes the dialog through a new item, an edit and a removal against the server, checking the
// exact body of both saves and that a repeated press does not remove twice.
TEST_F(SiteFormsTest, BillItemsAreAddedEditedAndRemovedOnceEach) {
  show();
  tap("add-item");
  ASSERT_TRUE(waitFor(find::text("Bill item"))) << shownTexts();
  // The host passes "Substructure" and "Roofing", and a new item starts in the last of them.
  EXPECT_EQ(fieldText("site-item-section"), "Roofing");
  EXPECT_EQ(fieldText("site-item-unit"), "m2");
  tester.enterText(find::key("site-item-description"), "Ridge tiles");
  tester.enterText(find::key("site-item-quantity"), "1,250.5");
  // The sign is refused by the field itself, which leaves it empty, so Save is off for want of a
  // rate.
  tester.enterText(find::key("site-item-rate"), "-2");
  pumpFor(milliseconds(50));
  EXPECT_EQ(fieldText("site-item-rate"), "") << "a rate takes no sign";
  EXPECT_FALSE(enabled("site-item-save"));
  tester.enterText(find::key("site-item-rate"), "2");
  ASSERT_TRUE(pumpUntil([&] { return enabled("site-item-save"); }));
  // 1250.5 at 2 each comes to 2501, the amount line for what was typed.
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(2501))));
  const std::size_t boqReads = reads(boqPath);
  tester.tap(find::key("site-item-save"));
  // Waits for the write and for a later read of the bill, since the host shows the new item only
  // from what the server returns.
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", boqPath).size() == 1 && reads(boqPath) > boqReads; })) << shownTexts();
  EXPECT_EQ(bodyOf(sent("POST", boqPath)[0]), json::parse(R"({"items":[{"section":"Roofing","code":"","description":"Ridge tiles",
      "unit":"m2","quantity":"1250.5","rate":"2.00"}]})"));

  tap("edit-item");
  ASSERT_TRUE(waitFor(find::text("Edit the item"))) << shownTexts();
  EXPECT_EQ(fieldText("site-item-quantity"), "12.5");
  // Two spaces count as a blank unit and are saved as "item". The other fields were not touched,
  // so the expected body also shows that loading and saving leaves them as they were.
  tester.enterText(find::key("site-item-unit"), "  ");
  tester.tap(find::key("site-item-save"));
  const std::string itemPath = "/api/verticals/construction/boq-items/11/";
  ASSERT_TRUE(pumpUntil([&] { return sent("PATCH", itemPath).size() == 1; })) << shownTexts();
  // The server records the request before the dialog has its answer, so the closing needs a wait
  // of its own.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Edit the item")); })) << "the dialog closes once the change went through";
  EXPECT_EQ(bodyOf(sent("PATCH", itemPath)[0]), json::parse(R"({"id":11,"section":"Roofing","code":"B1","description":"Tiles",
      "unit":"item","quantity":"12.5","rate":"1500.00"})"));

  // With the gate closed the first DELETE stays unanswered, so the second press falls while the
  // removal is still running. The pause gives a second request time to arrive before the gate
  // opens.
  openActions(false);
  tap("remove-item");
  ASSERT_TRUE(pumpUntil([&] { return sent("DELETE", itemPath).size() == 1; }));
  tester.tap(find::key("remove-item"));
  pumpFor(milliseconds(200));
  openActions(true);
  ASSERT_TRUE(waitFor(find::text("Item removed"))) << shownTexts();
  EXPECT_EQ(sent("DELETE", itemPath).size(), 1u) << "a second press while the removal runs sends nothing";
}

// Adds a line to a budget that already has one, with a second press during the write, then checks
// which fields are emptied for the next line and removes the first one.
TEST_F(SiteFormsTest, TheBudgetAddsOneLineAPressKeepsCategoryAndSection) {
  budget = json::array({{{"id", 50}, {"category", "labour"}, {"section", ""}, {"description", "Casuals"}, {"amount", "1200.00"}}});
  show();
  tap("budget");
  ASSERT_TRUE(waitFor(find::text("Labour · Casuals"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("What Clinic should cost, kind by kind.")));
  EXPECT_FALSE(enabled("site-budget-add"));
  tester.tap(find::key("site-budget-category-plant"));
  tester.enterText(find::key("site-budget-section"), " Roof ");
  tester.enterText(find::key("site-budget-note"), "Crane");
  tester.enterText(find::key("site-budget-amount"), "0");
  pumpFor(milliseconds(50));
  EXPECT_FALSE(enabled("site-budget-add")) << "an amount of zero";
  tester.enterText(find::key("site-budget-amount"), "1,500");
  ASSERT_TRUE(pumpUntil([&] { return enabled("site-budget-add"); }));

  // The gate also holds the budget's POST, so the second press below comes before the first is
  // answered.
  openActions(false);
  const std::string path = "/api/verticals/construction/projects/5/budget/";
  tester.tap(find::key("site-budget-add"));
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", path).size() == 1; }));
  tester.tap(find::key("site-budget-add"));
  pumpFor(milliseconds(200));
  openActions(true);
  ASSERT_TRUE(waitFor(find::text("Plant & equipment · Roof · Crane"))) << shownTexts();
  EXPECT_EQ(sent("POST", path).size(), 1u) << "a second press while adding sends nothing";
  EXPECT_EQ(bodyOf(sent("POST", path)[0]), json::parse(R"({"category":"plant","section":"Roof","description":"Crane","amount":"1500.00"})"));
  // Note and amount are cleared, while the category and section stay for entering several lines in
  // a row. The section field keeps its spaces, " Roof ", although the body was sent trimmed.
  EXPECT_EQ(fieldText("site-budget-note"), "");
  EXPECT_EQ(fieldText("site-budget-amount"), "");
  EXPECT_EQ(fieldText("site-budget-section"), " Roof ");
  EXPECT_TRUE(tester.one(find::key("site-budget-category-plant")).node().as<ui::Chip>().selected);

  tester.tap(find::key("site-budget-remove-50"));
  ASSERT_TRUE(pumpUntil([&] { return sent("DELETE", "/api/verticals/construction/budget-lines/50/").size() == 1; }));
}

TEST_F(SiteFormsTest, ABudgetThatCouldNotBeReadSaysSoAndIsReadAgainNotShownAsNothingBudgeted) {
  // The answer is an object with status 200 where a list is expected, so the failure comes from
  // the shape of the data and not from the status.
  budget = json{{"detail", "Service is starting"}};
  show();
  tap("budget");
  ASSERT_TRUE(waitFor(find::text("Could not load the budget"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Nothing budgeted yet."))) << "a budget that could not be read shows as none";
  {
    // Requests may be running by now, so the list is replaced under the handler's mutex.
    std::lock_guard lock(mutex);
    budget = json::array({{{"id", 50}, {"category", "labour"}, {"section", ""}, {"description", "Casuals"}, {"amount", "1200.00"}}});
  }
  tester.tap(find::text("Try again"));
  ASSERT_TRUE(waitFor(find::text("Labour · Casuals"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Could not load the budget")));
}

// Sends materials to site and brings some back, following the unit cost each way: 9 a bag from the
// store, 25 a bag from the site.
TEST_F(SiteFormsTest, MaterialsGoToSiteWithinWhatTheStoreHoldsAndComeBack) {
  // Four bags for 100 make 25 a bag, the figure behind the return further down.
  materials = json::array({{{"product", 4}, {"product_name", "Cement"}, {"unit", "bag"}, {"quantity", "4"}, {"cost", "100.00"}}});
  show();
  tap("send");
  ASSERT_TRUE(waitFor(find::text("Send materials to site"))) << shownTexts();
  tester.enterText(find::key("site-materials-quantity"), "12");
  // Pressing Save without a material must send nothing even though a quantity is typed; the pause
  // leaves time for a request to show up.
  tester.tap(find::key("site-materials-save"));
  pumpFor(milliseconds(100));
  EXPECT_TRUE(sent("POST", "/api/verticals/construction/projects/5/materials/").empty()) << "no material chosen";
  tap("site-materials-pick");
  ASSERT_TRUE(waitFor(find::key("product-option-4"))) << shownTexts();
  EXPECT_EQ(server.requestsTo("/api/production/ingredients/").back().param("all"), "1");
  tester.tap(find::key("product-option-4"));
  // The quantity of 12 typed earlier is judged as soon as a product is known, against its 10 in
  // stock.
  ASSERT_TRUE(waitFor(find::text("More than the store holds."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Cement · 10 bag in stock")));
  EXPECT_FALSE(enabled("site-materials-save"));
  // Exactly what the store holds is allowed, and 10 times 9 gives the 90 shown.
  tester.enterText(find::key("site-materials-quantity"), "10");
  ASSERT_TRUE(waitFor(find::text("Costs the project about " + PriceFormatter::format(90))));
  tester.enterText(find::key("site-materials-section"), " Slab ");
  tester.tap(find::key("site-materials-save"));
  ASSERT_TRUE(waitFor(find::text("Sent to site"))) << shownTexts();
  const auto posts = sent("POST", "/api/verticals/construction/projects/5/materials/");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(bodyOf(posts[0]), json::parse(R"({"product":4,"quantity":"10.0","direction":"to_site","section":"Slab","note":""})"));

  tap("return");
  ASSERT_TRUE(waitFor(find::text("Back to the store"))) << shownTexts();
  // A return has no section field, and its body carries the section as an empty string.
  EXPECT_FALSE(tester.exists(find::key("site-materials-section")));
  // The choices come from a request, so the list may be on screen before it has any. The existence
  // check comes first because the second half reads the widget.
  ASSERT_TRUE(pumpUntil([&] {
    return tester.exists(find::key("site-materials-material")) &&
           !tester.one(find::key("site-materials-material").first()).node().as<ui::Dropdown>().options.empty();
  })) << "the materials on site arrive";
  tester.tap(find::key("site-materials-material").first());
  ASSERT_TRUE(waitFor(find::text("Cement · 4 bag on site"))) << shownTexts();
  tester.tap(find::text("Cement · 4 bag on site"));
  tester.enterText(find::key("site-materials-quantity"), "2");
  // Two of the four bags that cost 100 take 50 off the project.
  ASSERT_TRUE(waitFor(find::text(PriceFormatter::format(50) + " comes off the project"))) << shownTexts();
  tester.tap(find::key("site-materials-save"));
  ASSERT_TRUE(waitFor(find::text("Back in the store"))) << shownTexts();
  const auto both = sent("POST", "/api/verticals/construction/projects/5/materials/");
  ASSERT_EQ(both.size(), 2u);
  // Each movement has its own key. With a shared one, the return could be taken for a repeat of
  // the first.
  EXPECT_NE(both[1].header("X-Idempotency-Key"), both[0].header("X-Idempotency-Key"));
  EXPECT_EQ(bodyOf(both[1]), json::parse(R"({"product":4,"quantity":"2.0","direction":"back","section":"","note":""})"));
}

// Raises a variation with one added and one omitted item through the shared item dialog, then
// holds an approval open while both decisions are pressed again.
TEST_F(SiteFormsTest, AVariationWithAnOmittedItemIsRaisedThenApprovedOnce) {
  show();
  tap("variation");
  ASSERT_TRUE(waitFor(find::text("No items yet."))) << shownTexts();
  tester.enterText(find::key("site-variation-title"), " Veranda ");
  EXPECT_FALSE(enabled("site-variation-save")) << "a title but no items";
  // One item adds 3 at 100 and the other omits 2 at 100. The dialog allows the negative quantity
  // here, and says so in the hint waited for below.
  for (const auto& [description, quantity] : std::vector<std::pair<std::string, std::string>>{{"Veranda slab", "3"}, {"Omit tiles", "-2"}}) {
    tap("site-variation-add");
    ASSERT_TRUE(waitFor(find::text("Negative to omit"))) << shownTexts();
    tester.enterText(find::key("site-item-description"), description);
    tester.enterText(find::key("site-item-quantity"), quantity);
    tester.enterText(find::key("site-item-rate"), "100");
    ASSERT_TRUE(pumpUntil([&] { return enabled("site-item-save"); }));
    tester.tap(find::key("site-item-save"));
    ASSERT_TRUE(waitFor(find::text(description))) << shownTexts();
  }
  // Rows are numbered from 0, so 1 is the omitted item. Its quantity appears as the map's text,
  // "-2.0", and its amount in red.
  EXPECT_EQ(tester.one(find::key("site-variation-item-line-1")).textContent(), "-2.0 m2 at " + PriceFormatter::format(100));
  EXPECT_EQ(tester.one(find::key("site-variation-item-amount-1")).node().as<ui::Text>().style.color, ui::Color::rgb(0xEF4444));
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(100)))) << "300 less 200";

  // Opens the second item and cancels; the body below shows that it stayed in the variation
  // unchanged.
  tester.tap(find::key("site-variation-item-1"));
  ASSERT_TRUE(waitFor(find::text("Edit the item"))) << shownTexts();
  tester.tap(find::key("site-item-cancel"));
  tester.tap(find::key("site-variation-save"));
  ASSERT_TRUE(waitFor(find::text("Variation raised"))) << shownTexts();
  const auto posts = sent("POST", "/api/verticals/construction/projects/5/variations/");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(bodyOf(posts[0]), json::parse(R"({"title":"Veranda","reason":"","instructed_by":"","items":[
      {"section":"Roofing","code":"","description":"Veranda slab","unit":"m2","quantity":"3.0","rate":"100.00"},
      {"section":"Roofing","code":"","description":"Omit tiles","unit":"m2","quantity":"-2.0","rate":"100.00"}]})"))
      << "the items carry no id";

  // While the approval is held, a second approve and a reject are pressed. Neither may be sent, so
  // one decision in progress has to block both kinds and not just its own.
  openActions(false);
  const std::string approve = "/api/verticals/construction/variations/8/approve/";
  tap("approve");
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", approve).size() == 1; }));
  tester.tap(find::key("approve"));
  tester.tap(find::key("reject"));
  pumpFor(milliseconds(200));
  openActions(true);
  ASSERT_TRUE(waitFor(find::text("VAR-003 approved: the contract sum changed"))) << shownTexts();
  EXPECT_EQ(sent("POST", approve).size(), 1u);
  EXPECT_TRUE(sent("POST", "/api/verticals/construction/variations/8/reject/").empty()) << "the decision was running";
}

// Accepts the offered dates as they are and follows the new sheet to its page, then back to the
// host, where it must be listed.
TEST_F(SiteFormsTest, AWageSheetStartsOnThisWeekAndOpensItsPage) {
  show();
  tap("wages");
  ASSERT_TRUE(waitFor(find::text("The days this sheet covers"))) << shownTexts();
  tester.tap(find::text("Save"));
  ASSERT_TRUE(waitFor(find::text("wage sheet page 31"))) << shownTexts();
  const auto posts = sent("POST", "/api/verticals/construction/projects/5/wage-sheets/");
  ASSERT_EQ(posts.size(), 1u);
  // The form takes today from the clock, so the expected dates are worked out from the same clock
  // with the same functions and not written as constants.
  const Date monday = weekMonday(localDateOf(wallClockNow()));
  const ui::DateRange range = *wageSheetRangeOptions(localDateOf(wallClockNow())).initialRange;
  EXPECT_EQ(range.start, monday);
  EXPECT_EQ(bodyOf(posts[0]), (json{{"period_start", formatIsoDate(monday)}, {"period_end", formatIsoDate(range.end)}, {"section", ""}}));
  // Returns to the host and waits for the old page to go, so that the row looked for next comes
  // from the list with the new sheet in it.
  appRouter->go("/host");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("wage sheet page 31")); })) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("site-wage-31"))) << shownTexts();
  // The line is built from the server's answer: no workers yet and status draft, which reads as
  // not paid.
  EXPECT_EQ(tester.one(find::key("site-wage-line-31")).textContent(), "0 workers · not paid yet");
  tester.tap(find::key("site-wage-31"));
  EXPECT_TRUE(waitFor(find::text("wage sheet page 31")));
}

}  // namespace

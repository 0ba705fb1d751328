// Raising a stock transfer: the unit rules that turn a quantity in one unit into stock units and into the
// destination's unit, and the create sheet on the headless tester over the real session, local database
// and providers, against the loopback server, online and offline.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "screens/warehouse/create_transfer_sheet.hpp"
#include "screens/warehouse/stock_transfers_screen.hpp"
#include "screens/warehouse/transfer_units.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;

// The code doubles as the symbol, so checks on labels here cannot tell which of the two was shown.
UnitOfMeasurement unit(std::int64_t id, std::string name, std::string code, UnitCategory category, double factor, bool base = false) {
  UnitOfMeasurement made;
  made.id = id;
  made.name = std::move(name);
  made.code = code;
  made.symbol = code;
  made.category = category;
  made.conversionFactor = factor;
  made.isBaseUnit = base;
  return made;
}

// The tests pick units by position, and each identifier is its position plus one, so new units
// belong at the end. Box has a factor of 1 on purpose: 12 pieces to a box can then come only from
// a product's pack size or a counting unit.
const std::vector<UnitOfMeasurement> kUnits{
    unit(1, "Piece", "pcs", UnitCategory::quantity, 1, true), unit(2, "Box", "box", UnitCategory::packaging, 1),
    unit(3, "Kilogram", "kg", UnitCategory::weight, 1, true), unit(4, "gram", "g", UnitCategory::weight, 0.001),
    unit(5, "Litre", "l", UnitCategory::volume, 1, true)};

// The identifier 7 matches the product of `lineIn`, so a product and a line made by these helpers
// belong together.
Product productIn(const UnitOfMeasurement& own, std::vector<ProductPackSize> packs = {}) {
  Product product;
  product.id = 7;
  product.name = "Tea";
  product.unit = own;
  product.packSizes = std::move(packs);
  return product;
}

// Unit 2 is the Box of `kUnits`; a pack is tied to its unit by this identifier.
ProductPackSize boxOf(double quantity) {
  ProductPackSize pack;
  pack.unitId = 2;
  pack.unitName = "Box";
  pack.quantity = quantity;
  return pack;
}

// Records the unit in every way a line can: identifier, name, code, category and factor. No
// counting unit is set, so a test that needs one adds it to a copy.
StockItem lineIn(const UnitOfMeasurement& own) {
  StockItem line;
  line.id = 70;
  line.productId = 7;
  line.productName = "Tea";
  line.unitId = own.id;
  line.unitName = own.name;
  line.unitCode = own.code;
  line.unitCategory = std::string(unitCategoryValue(own.category));
  line.unitConversionFactor = own.conversionFactor;
  line.quantityAvailable = 100;
  return line;
}

// Gives an empty result for an empty identifier as well as for one that is not in the list.
std::optional<UnitOfMeasurement> listed(std::optional<std::int64_t> id) {
  for (const auto& u : kUnits) {
    if (id && u.id == id) return u;
  }
  return std::nullopt;
}

}  // namespace

// Stock quantity, destination quantity and factor for the cases that decide a transfer's figures.
TEST(TransferUnits, QuantitiesAndFactorsBetweenUnits) {
  const Product pieces = productIn(kUnits[0], {boxOf(12)});
  const Product kilos = productIn(kUnits[2]);
  const StockItem pieceLine = lineIn(kUnits[0]);
  const StockItem kiloLine = lineIn(kUnits[2]);
  StockItem boxedLine = pieceLine;  // counted in boxes of 24 by the warehouse
  boxedLine.countingUnitId = 2;
  boxedLine.countingUnitName = "Box";
  boxedLine.countingUnitFactor = 24;
  // A factor of 0 would wipe out any quantity multiplied by it. The case using this unit expects 3
  // to stay 3.
  UnitOfMeasurement zero = unit(9, "Odd", "odd", UnitCategory::quantity, 0);
  struct Case {
    const char* name;
    const StockItem* line;
    const Product* product;
    std::optional<UnitOfMeasurement> source;
    std::optional<UnitOfMeasurement> destination;
    // `entered` is in the source unit, `stock` in the stock unit and `received` in the destination
    // unit. `factor` is how many destination units one source unit makes, or 1 where the two
    // cannot convert.
    double entered, stock, received, factor;
  };
  // Two boxes of 12 make 24 pieces, and 24 pieces make 24 / 12 = 2 boxes. 500 g at 0.001 is 0.5
  // kg. Kilograms into litres receive 0 but keep a factor of 1. With the counting unit's 24, two
  // boxes take 2 x 24 = 48 from stock and still arrive as 2.
  const std::vector<Case> cases{
      {"box of 12 into pieces", &pieceLine, &pieces, kUnits[1], kUnits[0], 2, 24, 24, 12},
      {"single pieces into boxes", &pieceLine, &pieces, std::nullopt, kUnits[1], 24, 24, 2, 1.0 / 12},
      {"grams of a product in kilograms", &kiloLine, &kilos, kUnits[3], kUnits[2], 500, 0.5, 0.5, 0.001},
      {"no product: conversion factors alone", &kiloLine, nullptr, kUnits[3], std::nullopt, 1000, 1, 1, 0.001},
      {"no product: a factor of 0 counts as 1", &pieceLine, nullptr, zero, kUnits[0], 3, 3, 3, 1},
      {"a destination that cannot convert", &kiloLine, &kilos, std::nullopt, kUnits[4], 2, 2, 0, 1},
      {"before the product loads the counting unit's size holds", &boxedLine, nullptr, kUnits[1], kUnits[1], 2, 48, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TransferUnitRules rules{.units = kUnits, .line = c.line, .product = c.product};
    const auto stock = rules.stockUnit();
    // Both conversions go through the stock unit: the entered quantity becomes stock first, and
    // the destination quantity is worked out from that result, not from what was entered.
    const double stockQuantity = rules.toStockQuantity(c.source, stock, c.entered);
    EXPECT_DOUBLE_EQ(stockQuantity, c.stock);
    EXPECT_DOUBLE_EQ(rules.fromStockQuantity(c.destination, stock, stockQuantity), c.received);
    EXPECT_DOUBLE_EQ(rules.conversionFactor(c.source, c.destination, stock), c.factor);
  }
  // A Box with no pack size against a base Piece: 12 from the factors; both of factor 1 fall back to 1.
  UnitOfMeasurement box12 = unit(2, "Box", "box", UnitCategory::packaging, 12);
  // The product has no pack sizes, so only the units' own factors are left to decide.
  const Product bare = productIn(kUnits[0]);
  const TransferUnitRules rules{.units = kUnits, .line = &pieceLine, .product = &bare};
  EXPECT_EQ(rules.packFactor(box12, kUnits[0]), 12.0);
  EXPECT_EQ(rules.packFactor(kUnits[1], kUnits[0]), 1.0);
}

// The stock unit found by identifier, by code ignoring case and blanks, by category and factor, or as the
// product's own unit; the labels that follow.
TEST(TransferUnits, TheStockUnitIsResolvedFromWhatTheLineRecords) {
  StockItem byCode;
  // No unit in the list has the identifier 99, so the lookup has to move on to the code, where "
  // KG " meets "kg".
  byCode.unitId = 99;
  byCode.unitCode = "  KG ";
  EXPECT_EQ(TransferUnitRules({.units = kUnits, .line = &byCode}).stockUnit()->id, 3);
  StockItem byFactor;
  // Without an identifier or a code, the category alone would fit both Kilogram and gram; the
  // factor 0.001 settles on gram.
  byFactor.unitCategory = "weight";
  byFactor.unitConversionFactor = 0.001;
  EXPECT_EQ(TransferUnitRules({.units = kUnits, .line = &byFactor}).stockUnit()->id, 4);
  const std::vector<UnitOfMeasurement> none;
  UnitOfMeasurement own = unit(40, "Sack", "sk", UnitCategory::custom, 1);
  const Product product = productIn(own);
  // The line records no unit and the list is empty, so the product's own unit is the last source
  // left. Its label is the short "sk", not the name "Sack".
  StockItem blank;
  const TransferUnitRules fromProduct{.units = none, .line = &blank, .product = &product};
  EXPECT_EQ(TransferUnitRules::stockUnitLabel(fromProduct.stockUnit()), "sk");
  EXPECT_EQ(TransferUnitRules::stockUnitLabel(std::nullopt), "stock units");
  EXPECT_EQ(TransferUnitRules::unitLabel(std::nullopt), "base units");
}

// The two option lists: before a line, after one with a pack, their order and subtitles.
TEST(TransferUnits, OptionListsOrderAndSubtitles) {
  const TransferUnitRules empty{.units = kUnits};
  const auto before = empty.sourceUnitOptions(std::nullopt);
  std::vector<std::string> labels;
  for (const auto& option : before) labels.push_back(option.label);
  // This is not the order of `kUnits`: the choice without a unit comes first, then the three base
  // units, then Box and gram.
  EXPECT_EQ(labels, (std::vector<std::string>{"Single items", "Piece", "Litre", "Kilogram", "Box", "gram"}));
  const auto gram = std::find_if(before.begin(), before.end(), [](const auto& o) { return o.label == "gram"; });
  EXPECT_EQ(gram->subtitle, "g - Weight - 1 g = 0.001 base units");
  const auto destinations = empty.destinationUnitOptions(std::nullopt, std::nullopt);
  // Before a line is chosen the list holds one disabled entry that says what to do, rather than
  // being empty.
  ASSERT_EQ(destinations.size(), 1u);
  EXPECT_EQ(destinations[0].label, "Select stock first");
  EXPECT_FALSE(destinations[0].enabled);

  const Product pieces = productIn(kUnits[0], {boxOf(12)});
  const StockItem line = lineIn(kUnits[0]);
  const TransferUnitRules rules{.units = kUnits, .line = &line, .product = &pieces};
  // Once the product is known the other units drop out: Kilogram, gram and Litre are not offered
  // for a product kept in pieces.
  const auto source = rules.sourceUnitOptions(rules.stockUnit());
  ASSERT_EQ(source.size(), 2u) << "the product's own unit and its one pack";
  EXPECT_EQ(source[0].subtitle, "Single items - what stock is counted in");
  EXPECT_EQ(source[1].label, "Box");
  EXPECT_EQ(source[1].subtitle, "12 pieces each");
  const auto toward = rules.destinationUnitOptions(listed(2), rules.stockUnit());
  // An option carries its unit's identifier as text, so Piece is "1".
  EXPECT_EQ(toward[0].value, std::optional<std::string>("1"));
  EXPECT_EQ(toward[0].subtitle, "Unpacked into the product unit");
}

// The unit has a weight's code, "kg", but is filed under Quantity. The hint names the weight units
// that are in the list and the category to move it to.
TEST(TransferUnits, AMisfiledMeasureIsExplained) {
  const UnitOfMeasurement kilo = unit(8, "Kilo", "kg", UnitCategory::quantity, 1);
  EXPECT_EQ(TransferUnitRules({.units = kUnits}).misfiledMeasureHint(kilo),
            "Kilo is set up under Quantity, but Kilogram, gram are under Weight, so they can't convert. In Products > Units, move Kilo "
            "to Weight (and set its size against that kind's base unit) to transfer in kilograms.");
  // Only Piece and Litre remain. With no weight unit to convert with, there is nothing to advise
  // and the hint is empty.
  const std::vector<UnitOfMeasurement> noWeight{kUnits[0], kUnits[4]};
  EXPECT_EQ(TransferUnitRules({.units = noWeight}).misfiledMeasureHint(kilo), std::nullopt);
  // A litre filed under Weight gives no hint, while the same litre under Length does, so a
  // category that differs from the expected one is not enough by itself.
  EXPECT_EQ(TransferUnitRules({.units = kUnits}).misfiledMeasureHint(unit(6, "litre", "lt", UnitCategory::weight, 1)), std::nullopt);
  EXPECT_NE(TransferUnitRules({.units = kUnits}).misfiledMeasureHint(unit(6, "litre", "lt", UnitCategory::length, 1)), std::nullopt);
}

// Lines merge when stock line and units match, keep the first notes, and never exceed what is available.
TEST(TransferLines, MergingSummariesAndTheAvailableCap) {
  // Two boxes of 12: `quantity` counts source units, `baseQuantity` the 24 pieces taken from
  // stock, and `destinationQuantity` what arrives.
  TransferLineRecord first{.stockItemId = 70, .productId = 7, .productName = "Tea", .locationCode = "A1", .quantity = 2,
                           .baseQuantity = 24, .destinationQuantity = 24, .conversionFactor = 12, .stockUnitLabel = "pcs",
                           .sourceUnitId = 2, .sourceUnitCode = "box", .destinationUnitId = 1, .destinationUnitCode = "pcs",
                           .notes = "first"};
  EXPECT_EQ(transferLineSummary(first), "Transfer 2 box -> 24 pcs (24 pcs deducted) | Location A1");
  // Turns a merged stock total into the destination unit. Here both are pieces, so the total
  // passes through unchanged.
  auto inPieces = [](double total) -> std::optional<double> { return total; };
  TransferLineRecord again = first;
  // `destinationQuantity` keeps the 24 copied from the first record although this is a single box.
  // Adding the two figures would give 48, so the 36 expected below proves that the merge works it
  // out again from the stock total.
  again.quantity = 1;
  again.baseQuantity = 12;
  again.notes = "second";
  // The limit is compared with the merged total, 24 + 12 = 36 pieces, and 36.0000005 just covers
  // it.
  auto merged = addTransferLine({first}, again, 36.0000005, inPieces);
  ASSERT_FALSE(merged.refusal);
  ASSERT_EQ(merged.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(merged.lines[0].quantity, 3);
  EXPECT_DOUBLE_EQ(merged.lines[0].baseQuantity, 36);
  EXPECT_EQ(merged.lines[0].destinationQuantity, 36.0);
  EXPECT_EQ(merged.lines[0].notes, "first");
  TransferLineRecord loose = again;
  // The stock line is the same, but a line without a source unit is not the same transfer as one
  // in boxes, so it stays separate.
  loose.sourceUnitId.reset();
  EXPECT_EQ(addTransferLine({first}, loose, 100, inPieces).lines.size(), 2u);
  // The 12 new pieces alone would fit into 35.99; the 24 already on the transfer push the need to
  // 36.
  const auto refused = addTransferLine({first}, again, 35.99, inPieces);
  EXPECT_EQ(refused.refusal, "Only 35.99 pcs are available. This transfer needs 36.");
  // A refusal hands back the lines as they were, without the new one and without a partial merge.
  EXPECT_EQ(refused.lines.size(), 1u);
}

TEST(TransferPayload, ChecksInOrderAndTheBodySent) {
  // Each step mends just the fault reported before it, so the next message shows which check comes
  // next. Changing the order of the checks breaks this test.
  CreateTransferDraft draft;
  EXPECT_EQ(createTransferRefusal(draft), "Please select source warehouse");
  draft.fromWarehouseId = 1;
  EXPECT_EQ(createTransferRefusal(draft), "Please select destination warehouse");
  draft.toWarehouseId = 1;
  EXPECT_EQ(createTransferRefusal(draft), "Source and destination warehouses must be different");
  draft.toWarehouseId = 2;
  EXPECT_EQ(createTransferRefusal(draft), "Please add at least one item");
  // No source unit and no destination quantity are given, so the body below shows how missing
  // values are sent.
  draft.lines.push_back({.stockItemId = 70, .productId = 7, .productName = "Tea", .productSku = "T-1", .quantity = 24, .baseQuantity = 24,
                         .conversionFactor = 1, .stockUnitLabel = "pcs", .destinationUnitId = 2, .destinationUnitName = "Box"});
  EXPECT_EQ(createTransferRefusal(draft), std::nullopt);
  WarehouseListItem central;
  central.id = 1;
  central.name = "Central Store";
  // Only warehouse 1 is in the list passed in. The name of warehouse 2 cannot be found and is sent
  // as an empty string, not left out.
  json body = stockTransferCreationPayload(draft, {central});
  EXPECT_FALSE(body.contains("expected_date"));
  EXPECT_EQ(body["source_warehouse_name"], "Central Store");
  EXPECT_EQ(body["destination_warehouse_name"], "") << "no longer among the active warehouses";
  draft.expectedOn = Date{std::chrono::year{2026}, std::chrono::month{1}, std::chrono::day{5}};
  body = stockTransferCreationPayload(draft, {central});
  EXPECT_EQ(body["expected_date"], "2026-01-05");
  const json item = body["items"][0];
  // The whole object is compared, so an extra key fails too. The missing source unit has its name
  // sent as null and its identifier left out, while the missing destination quantity is sent as 0.
  EXPECT_EQ(item, (json{{"product_id", 7}, {"product_name", "Tea"}, {"product_sku", "T-1"}, {"source_unit_name", nullptr},
                        {"destination_unit_name", "Box"}, {"quantity_requested", 24.0}, {"source_stock_item_id", 70},
                        {"destination_unit_id", 2}, {"destination_unit_quantity", 0}, {"conversion_factor", 1.0}, {"notes", ""}}));
}

// ---- the sheet against the loopback server ----

namespace {

// Plays the warehouse server for the sheet. What the sheet posts is kept in `created` and returned
// by the list route, so a transfer appears on the screen only after it was really posted and the
// list loaded again.
class CreateTransferTest : public LoopbackScreenTest {
 protected:
  CreateTransferTest() : LoopbackScreenTest({"warehouse.add_stocktransfer"}) {
    server.get(R"(/api/warehouse/transfers/)", [this](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", created.size()}, {"next", nullptr}, {"results", created}});
    });
    server.post(R"(/api/warehouse/transfers/)", [this](const httplib::Request& req, httplib::Response& res) {
      json transfer = json::parse(req.body);
      // Taken before the transfer is stored, so the first one gets 500.
      transfer["id"] = 500 + static_cast<int>(created.size());
      transfer["transfer_number"] = "TR-0500";
      transfer["status"] = "draft";
      // The request names the warehouses with an `_id` suffix, while the stored transfer also
      // carries them without it; the items' product below is treated the same way.
      transfer["source_warehouse"] = transfer["source_warehouse_id"];
      transfer["destination_warehouse"] = transfer["destination_warehouse_id"];
      transfer["created_at"] = "2026-12-05T09:30:00";
      for (auto& item : transfer["items"]) {
        item["transfer"] = transfer["id"];
        item["product"] = item["product_id"];
      }
      created.push_back(transfer);
      answer(res, 201, transfer);
    });
    server.get(R"(/api/warehouse/warehouses/)", [](const httplib::Request&, httplib::Response& res) {
      const json central{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}};
      const json shop{{"id", 2}, {"name", "Shop 2"}, {"code", "SH2"}, {"is_active", true}};
      answer(res, 200, {{"count", 2}, {"next", nullptr}, {"results", json::array({central, shop})}});
    });
    server.get(R"(/api/warehouse/stock-items/)", [](const httplib::Request& req, httplib::Response& res) {
      json results = json::array();
      // Stock exists in Central Store alone; a request for any other warehouse gets an empty list.
      if (req.get_param_value("warehouse") == "1") {
        // Stock is kept in pieces, but the warehouse counts in boxes of 12. That is why the item
        // dialog starts with Box and not with Piece.
        results.push_back({{"id", 70}, {"warehouse", 1}, {"product", 7}, {"product_name", "Tea"}, {"product_sku", "T-1"},
                           {"quantity_on_hand", 100}, {"quantity_available", 100},
                           {"unit", {{"id", 1}, {"name", "Piece"}, {"code", "pcs"}, {"symbol", "pcs"}, {"category", "quantity"},
                                     {"conversion_factor", 1}}},
                           {"counting_unit", {{"id", 2}, {"name", "Box"}, {"symbol", "box"}, {"category", "packaging"}, {"factor", 12}}}});
      }
      answer(res, 200, {{"count", results.size()}, {"next", nullptr}, {"results", results}});
    });
    // Serves the same `kUnits` as the rule tests, so 1 is Piece and 2 is Box in the requests as
    // well.
    server.get(R"(/api/products/units/)", [](const httplib::Request&, httplib::Response& res) {
      json results = json::array();
      for (const auto& u : kUnits) {
        json entry = u.toJson();
        entry["is_active"] = true;
        results.push_back(entry);
      }
      answer(res, 200, {{"count", results.size()}, {"next", nullptr}, {"results", results}});
    });
    server.get(R"(/api/products/categories/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    server.get(R"(/api/products/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    // The product list above is empty, so the pack of 12 reaches the dialog through this single
    // lookup. Its size agrees with the counting unit's factor, and the figures stay the same
    // before and after it loads.
    server.get(R"(/api/products/7/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 7}, {"name", "Tea"}, {"sku", "T-1"}, {"unit", 1},
                        {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "pcs"}, {"symbol", "pcs"}, {"category", "quantity"},
                                          {"conversion_factor", 1}, {"is_base_unit", true}}},
                        {"pack_sizes", json::array({{{"id", 1}, {"unit_id", 2}, {"unit_name", "Box"}, {"quantity", 12}, {"is_active", true}}})}});
    });
  }
  // Runs before `created` is destroyed, so the screen ends while the list that the handlers reach
  // through `this` still exists.
  ~CreateTransferTest() override { endScreen(); }

  // Starts on another route and then moves to the transfers, so the screen is entered by
  // navigation. A failed ASSERT leaves only this helper and not the calling test; the same holds
  // for the helpers below.
  void openSheet() {
    startRouter({router::Route<ui::Node>{.path = "/warehouse/transfers",
                                         .builder = [](const router::RouteState&) { return ui::view<StockTransfersScreen>(); }},
                 router::Route<ui::Node>{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}},
                "/home");
    appRouter->go("/warehouse/transfers");
    ASSERT_TRUE(waitFor(find::key("transfers-new"))) << shownTexts();
    tester.tap(find::key("transfers-new"));
    ASSERT_TRUE(waitFor(find::key("create-transfer-from"))) << shownTexts();
  }
  void choose(const std::string& field, const std::string& option) {
    ASSERT_TRUE(waitFor(find::key(field))) << field << "\n" << shownTexts();
    tester.tap(find::key(field).first());
    ASSERT_TRUE(waitFor(find::text(option))) << option << "\n" << shownTexts();
    // The last match is tapped because the same text can already stand elsewhere on the screen,
    // for instance as the value of another field.
    tester.tap(find::text(option).last());
    pumpFor(std::chrono::milliseconds(50));
  }
  // Add is held while the product is looked up: presses it every ten frames until `done`.
  bool pressAddUntil(const std::function<bool()>& done) {
    int frames = 0;
    return pumpUntil([&] {
      // The first press comes on frame 0, then on 10, 20 and so on. The button is looked for each
      // time because a successful press closes the dialog and takes it away.
      if (frames++ % 10 == 0 && tester.exists(find::key("transfer-item-add"))) tester.tap(find::key("transfer-item-add"));
      return done();
    });
  }
  // Two boxes of Tea from Central Store to Shop 2, counted there in boxes.
  void fillTwoBoxes() {
    choose("create-transfer-from", "Central Store");
    choose("create-transfer-to", "Shop 2");
    tester.tap(find::key("create-transfer-add-item"));
    choose("transfer-item-stock", "Tea");
    // One box is 12 pieces. Waiting for this figure also makes sure the chosen line has taken
    // effect before a quantity is typed.
    ASSERT_TRUE(waitFor(find::text("Stock deducted: 12 pcs"))) << "the counting unit is the first choice\n" << shownTexts();
    tester.enterText(find::key("transfer-item-quantity"), "2");
    // Two boxes take 24 pieces from stock, and 24 / 12 = 2 boxes arrive.
    ASSERT_TRUE(waitFor(find::text("Destination receives: 2 box"))) << shownTexts();
    ASSERT_TRUE(pressAddUntil([&] { return !tester.exists(find::key("transfer-item-dialog")); })) << shownTexts();
    ASSERT_TRUE(waitFor(find::textContaining("Transfer 2 box -> 2 box (24 pcs deducted)"))) << shownTexts();
  }

  // The list is read from the same path as transfers are posted to, so the method has to be
  // checked to count the sent ones.
  std::vector<testsupport::RecordedRequest> postsTo(const std::string& path) {
    std::vector<testsupport::RecordedRequest> posts;
    for (auto& request : server.requestsTo(path)) {
      if (request.method == "POST") posts.push_back(std::move(request));
    }
    return posts;
  }

  // Filled by the POST handler and read by the GET handler; the tests themselves check the
  // recorded requests and the screen.
  std::vector<json> created;
};

}  // namespace

TEST_F(CreateTransferTest, TwoBoxesAreSentAsTwentyFourPiecesCountedInBoxes) {
  openSheet();
  tester.tap(find::key("create-transfer-create"));
  EXPECT_TRUE(waitFor(find::text("Please select source warehouse")));
  // Waits until the message has gone, so that it is off the screen before the next steps tap and
  // look for other texts.
  pumpUntil([&] { return !tester.exists(find::text("Please select source warehouse")); });
  tester.tap(find::key("create-transfer-add-item"));
  // A check that something did not open proves nothing before frames have run, so some time passes
  // first.
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(tester.exists(find::key("transfer-item-dialog"))) << "no source warehouse yet";
  fillTwoBoxes();
  tester.tap(find::key("create-transfer-create"));
  ASSERT_TRUE(waitFor(find::text("Transfer created successfully"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("create-transfer-sheet")));
  const auto sent = postsTo("/api/warehouse/transfers/");
  ASSERT_EQ(sent.size(), 1u);
  const json body = json::parse(sent[0].body);
  EXPECT_EQ(body["source_warehouse_id"], 1);
  EXPECT_EQ(body["destination_warehouse_id"], 2);
  const json item = body["items"][0];
  // The quantity is in pieces, 2 x 12 = 24, while the two unit quantities below it stay at 2
  // boxes. The conversion factor is 1 because it goes from box to box, not from box to piece.
  EXPECT_EQ(item["quantity_requested"], 24.0);
  EXPECT_EQ(item["source_unit_id"], 2);
  EXPECT_EQ(item["source_unit_quantity"], 2.0);
  EXPECT_EQ(item["destination_unit_id"], 2);
  EXPECT_EQ(item["destination_unit_quantity"], 2.0);
  EXPECT_EQ(item["conversion_factor"], 1.0);
  EXPECT_TRUE(waitFor(find::text("TR-0500"))) << "the list reloads after the sheet closes\n" << shownTexts();
}

// The dialog's checks refuse with their messages and keep it open; Cancel adds nothing.
TEST_F(CreateTransferTest, TheAddChecksRefuseAndKeepTheDialogOpen) {
  openSheet();
  // Only the source is chosen: the item dialog needs a warehouse to take stock from, but no
  // destination.
  choose("create-transfer-from", "Central Store");
  tester.tap(find::key("create-transfer-add-item"));
  choose("transfer-item-stock", "Tea");
  ASSERT_TRUE(waitFor(find::text("Stock deducted: 12 pcs"))) << shownTexts();
  // Changes from Box to Piece so that the typed number is also the stock quantity; 120 boxes would
  // need 1440 pieces.
  choose("transfer-item-source-unit", "Piece");
  tester.enterText(find::key("transfer-item-quantity"), "  abc ");
  EXPECT_TRUE(pressAddUntil([&] { return tester.exists(find::text("Enter a valid quantity")); })) << shownTexts();
  // The blanks around the number are accepted, so this attempt fails for the stock limit and not
  // as an invalid quantity.
  tester.enterText(find::key("transfer-item-quantity"), " 120 ");
  EXPECT_TRUE(pressAddUntil([&] {
    return tester.exists(find::textContaining("Only 100 pcs are available. This transfer needs 120."));
  })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("transfer-item-dialog")));
  // A second text, apart from the refusal that Add gives: the dialog also states the shortage in
  // its own words.
  EXPECT_TRUE(tester.exists(find::textContaining("Needs 120 pcs, but only 100 are available.")));
  tester.tap(find::key("transfer-item-cancel"));
  ASSERT_TRUE(waitFor(find::text("No items added")));
}

// Offline the transfer is kept on the device as an "OFFLINE-" draft and queued once; Cancel still reloads.
TEST_F(CreateTransferTest, OfflineTheTransferIsKeptOnTheDeviceAndQueuedOnce) {
  openSheet();
  fillTwoBoxes();
  // Switched only after the form is filled, because the stock lines and the product are fetched
  // from the server while it is being filled.
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  tester.tap(find::key("create-transfer-create"));
  ASSERT_TRUE(waitFor(find::text("Transfer saved on this device - it syncs when you are back online"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("create-transfer-sheet")));
  ASSERT_TRUE(waitFor(find::textContaining("OFFLINE-"))) << shownTexts();
  // Reads the queue in the local database itself: one entry with the path of the usual request,
  // ready to be sent later.
  const auto writes = tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].value("path", ""), "/api/warehouse/transfers/");
  // Nothing was posted to the server, so the entry in the queue is the only pending copy of the
  // request.
  EXPECT_TRUE(postsTo("/api/warehouse/transfers/").empty());
}

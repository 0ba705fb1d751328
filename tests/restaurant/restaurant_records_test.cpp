// The restaurant's records from their JSON forms: a server answer and a local check document, the tolerant
// readers, the derived values, and the bodies a modifier group save sends.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json_fields.hpp"
#include "data/models/restaurant/named_place.hpp"
#include "data/models/restaurant/restaurant_floor.hpp"
#include "data/models/restaurant/service_check.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// The parsed value is dereferenced without a check, so pass only text that reads as an ISO time.
Timestamp at(const char* text) { return *parseIsoTimestamp(text); }

// One fromJson reads both forms. The input mixes numbers with numeric texts, nulls and entries of
// the wrong kind, and the expectations pin what each one becomes.
TEST(ServiceCheckRecord, ServerAnswerAndLocalDocument) {
  const auto server = ServiceCheck::fromJson(json::parse(R"({
      "id": 41, "number": "C-0041", "check_type": "table", "table": 7, "table_name": "Terrace 2", "label": "",
      "guests": 4, "server": 3, "server_name": "Ana", "customer_id": 12, "customer_name": null,
      "status": "billed", "status_display": "Bill printed",
      "totals": {"subtotal": "52.50", "free_with": 2, "service_charge": 5.25, "service_charge_percent": 10, "total": 57.75},
      "counts": {"items": 3, "pending": 1, "held": 0, "in_kitchen": 2, "ready": 1},
      "kitchen_progress": {"estimated_ready_at": "2026-03-05T14:20:00Z", "prep_update": "Grill busy",
                           "ready_alerts": ["r-1", 7], "prep_reminders": []},
      "order_id": null, "created_at": "2026-03-05T13:55:00Z",
      "items": [
        {"id": 100, "product": 5, "name": "Chambo", "quantity": 2, "line_total": 30, "unit_price": 15,
         "modifiers": [{"id": 9, "name": "Large", "group": "Size", "price": "2.00"}, "junk"],
         "notes": "no chilli", "course": 2, "seat": 1, "status": "sent", "status_display": "In the kitchen"},
        {"id": 101, "name": "Chips", "quantity": 1, "status": "voided", "void_reason": "Guest changed mind"},
        42
      ]})"));
  EXPECT_EQ(server.id, 41);
  EXPECT_EQ(server.table, 7);
  EXPECT_EQ(server.tableName, "Terrace 2");
  // For a table check the title is the table's name, even though the number is filled in too.
  EXPECT_EQ(server.title(), "Terrace 2");
  EXPECT_EQ(server.customerName, std::nullopt);
  // A billed check still counts as open: both predicates hold for "billed", so they must not be
  // treated as opposites.
  EXPECT_TRUE(server.isBilled());
  EXPECT_TRUE(server.isOpen());
  EXPECT_FALSE(server.offline);
  // subtotal arrives as the text "52.50" and service_charge as the number 5.25, and both read as
  // numbers. The exact comparison works because 52.5, 5.25 and 57.75 have exact binary forms.
  EXPECT_EQ(server.totals, (CheckTotals{.subtotal = 52.5, .freeWith = 2, .serviceCharge = 5.25, .serviceChargePercent = 10, .total = 57.75}));
  // These figures are taken from the answer's "counts" block and not worked out from the lines: it
  // says 3 items while only two readable lines follow.
  EXPECT_EQ(server.counts, (CheckCounts{.items = 3, .pending = 1, .held = 0, .inKitchen = 2, .ready = 1}));
  EXPECT_EQ(server.kitchenProgress.estimatedReadyAt, at("2026-03-05T14:20:00Z"));
  // A number among the alerts is turned into text (7 becomes "7"), whereas a number among the
  // items is dropped.
  EXPECT_EQ(server.kitchenProgress.readyAlerts, (std::vector<std::string>{"r-1", "7"}));
  EXPECT_EQ(server.orderId, std::nullopt);
  // This has to be an ASSERT, as the code below indexes items[0] and items[1] and would read past
  // the end of a shorter list.
  ASSERT_EQ(server.items.size(), 2u);  // the entry that is no object is skipped
  const CheckItem& fish = server.items[0];
  // The text "junk" adds no modifier, and of the remaining one the expected value names just name
  // and id, not the group or price in the JSON.
  EXPECT_EQ(fish.modifiers, (std::vector<CheckModifier>{{.name = "Large", .id = 9}}));
  // details() joins the modifier names and the notes with "; ". A line with neither gives an empty
  // text, without a stray separator, as items[1] shows below.
  EXPECT_EQ(fish.details(), "Large; no chilli");
  EXPECT_EQ(fish.course, 2);
  EXPECT_EQ(fish.seat, 1);
  EXPECT_TRUE(fish.inKitchen());
  EXPECT_TRUE(server.items[1].isVoided());
  // The second line has no "course", and an absent course reads as 1.
  EXPECT_EQ(server.items[1].course, 1);
  EXPECT_EQ(server.items[1].details(), "");
  ASSERT_EQ(server.liveItems().size(), 1u);
  EXPECT_EQ(server.liveItems()[0].id, 100);

  // A check opened offline: temporary ids, "_offline", and counts kept as stored (not recomputed).
  const auto local = ServiceCheck::fromJson(json::parse(R"({
      "id": -1767000000001, "number": "Waiting to sync", "check_type": "tab", "label": "Jo", "status": "open",
      "counts": {"items": 5}, "_offline": true,
      "items": [{"id": -1767000000002, "name": "Lager", "quantity": "2", "base_price": 4, "unit_price": 4,
                 "status": "voided"}]})"));
  // Temporary ids are far below the 32-bit minimum of about -2.1 billion, so they have to pass
  // through the reader as 64-bit integers to come back unchanged.
  EXPECT_EQ(local.id, -1767000000001);
  EXPECT_EQ(local.items[0].id, -1767000000002);
  EXPECT_EQ(local.items[0].quantity, 2);
  EXPECT_TRUE(local.offline);
  EXPECT_EQ(local.counts.items, 5);
  // The single line is voided, so no live line is left although the stored count still says 5.
  EXPECT_TRUE(local.liveItems().empty());
  EXPECT_EQ(local.title(), "Tab: Jo");
  // The flag takes the JSON true; the text "true" leaves the check not offline.
  EXPECT_FALSE(ServiceCheck::fromJson(json{{"_offline", "true"}}).offline);
}

TEST(ServiceCheckRecord, IntegerReaderAndTitles) {
  // guests: absent 1; text 3; a whole real reads as that integer; a fraction or a decimal text is absent.
  const std::pair<json, int> guests[] = {{nullptr, 1}, {"3", 3}, {2.0, 2}, {2.5, 1}, {"2.0", 1}, {"x", 1}, {true, 1}};
  for (const auto& [value, expected] : guests) {
    json check = json::object();
    // A null in the table stands for "leave the key out", so that row tests an absent key and not
    // a JSON null.
    if (!value.is_null()) check["guests"] = value;
    EXPECT_EQ(ServiceCheck::fromJson(check).guests, expected) << value.dump();
  }
  EXPECT_EQ(CheckItem::fromJson(json{{"course", "2"}}).course, 2);
  EXPECT_EQ(ServiceCheck::fromJson(json{{"id", "17"}}).id, 17);
  // A fractional id is not cut to 17, which could be the id of another check; it falls back to 0.
  EXPECT_EQ(ServiceCheck::fromJson(json{{"id", 17.5}}).id, 0);

  struct Case {
    json check;
    std::string title;
  };
  // title() takes the table name whenever there is one, then the label, with "Tab: " in front for
  // a tab, then the number if the label is empty. A null table_name counts as absent, so the third
  // row goes on to its label and gives "Tab: Jo".
  const Case titles[] = {
      {{{"check_type", "table"}, {"table_name", "Table 4"}, {"label", "Jo"}, {"number", "C-1"}}, "Table 4"},
      {{{"check_type", "table"}, {"table_name", ""}, {"label", "Jo"}, {"number", "C-1"}}, ""},  // even an empty one
      {{{"check_type", "tab"}, {"table_name", nullptr}, {"label", "Jo"}, {"number", "C-2"}}, "Tab: Jo"},
      {{{"check_type", "takeaway"}, {"label", "Mia"}, {"number", "C-3"}}, "Mia"},
      {{{"check_type", "takeaway"}, {"label", ""}, {"number", "C-4"}}, "C-4"},
  };
  for (const auto& c : titles) EXPECT_EQ(ServiceCheck::fromJson(c.check).title(), c.title) << c.check.dump();
}

// Reading is lenient and writing is strict. The save body is compared as dumped text, so key order
// counts as well as content; a plain nlohmann::json object would sort its keys by name and fail
// the comparison.
TEST(ModifierRecords, ReadTolerantlyAndWriteTheSaveBody) {
  const auto group = ModifierGroupInfo::fromJson(json::parse(R"({
      "id": 3, "name": "Sides", "min_select": "1", "products": [12, "7", 8.0, "x", 9.5, null],
      "categories": ["4"], "product_names": {"12": "Chambo", "x": "Lost", "7": null},
      "is_active": "false", "display_order": 2,
      "modifiers": [{"id": 5, "name": "Rice", "price": "2.5", "is_default": "true", "is_active": false},
                    {"name": "Nsima", "price": 0, "is_default": true}, "junk"]})"));
  EXPECT_EQ(group.minSelect, 1);
  EXPECT_EQ(group.maxSelect, 1);  // absent
  EXPECT_EQ(group.upperLimit(), 1);
  // "7" and 8.0 stand for whole numbers and are kept; "x", 9.5 and null are dropped. The order of
  // the rest is preserved, which the save body relies on.
  EXPECT_EQ(group.products, (std::vector<std::int64_t>{12, 7, 8}));
  EXPECT_EQ(group.categories, (std::vector<std::int64_t>{4}));
  // JSON object keys are text, so "12" is converted to 12 and "x", which is no number, loses its
  // entry. A null name keeps its entry with an empty text.
  EXPECT_EQ(group.productNames, (std::map<std::int64_t, std::string>{{7, ""}, {12, "Chambo"}}));
  EXPECT_TRUE(group.isActive);  // only the JSON false switches a group off
  ASSERT_EQ(group.modifiers.size(), 2u);
  // Each flag leaves its default only for a real JSON boolean: the text "true" does not make Rice
  // a default, while the JSON false does make it inactive.
  EXPECT_EQ(group.modifiers[0], (ModifierOption{.id = 5, .name = "Rice", .price = 2.5, .isDefault = false, .isActive = false}));
  // An option without an id keeps it unset rather than 0, and toJson() then writes no "id" key for
  // it.
  EXPECT_EQ(group.modifiers[1], (ModifierOption{.id = std::nullopt, .name = "Nsima", .price = 0, .isDefault = true, .isActive = true}));
  // A max_select of 0 means no upper limit, so the result is nullopt. Callers must not take it as
  // "none may be chosen".
  EXPECT_EQ(ModifierGroupInfo::fromJson(json{{"max_select", 0}}).upperLimit(), std::nullopt);

  // The id goes into the path and the product names stay out; keys in this order; prices as text.
  EXPECT_EQ(group.toJson().dump(),
            R"({"name":"Sides","min_select":1,"max_select":1,"products":[12,7,8],"categories":[4],"is_active":true,)"
            R"("display_order":2,"modifiers":[{"id":5,"name":"Rice","price":"2.50","is_default":false,"is_active":false},)"
            R"({"name":"Nsima","price":"0.00","is_default":true,"is_active":true}]})");
  // 0.125 is exact in binary and so a true tie between 0.12 and 0.13. Prices round such a tie up;
  // formatting that rounds ties to even would give "0.12".
  EXPECT_EQ(ModifierOption{.price = 0.125}.toJson()["price"], "0.13");
}

TEST(ServiceSettingsRecord, DefaultsAndCourses) {
  // An empty list and an empty label count as not set and give way to the defaults. The text "no"
  // is not the JSON false, so a reason for voiding stays required.
  const auto empty = ServiceSettings::fromJson(json::parse(R"({"course_names": [], "service_charge_label": "",
                                                              "require_void_reason": "no"})"));
  EXPECT_EQ(empty.courseNames, (std::vector<std::string>{"Starters", "Mains", "Desserts"}));
  EXPECT_EQ(empty.serviceChargeLabel, "Service charge");
  EXPECT_TRUE(empty.requireVoidReason);
  EXPECT_FALSE(ServiceSettings::fromJson(json{{"require_void_reason", false}}).requireVoidReason);

  const auto single = ServiceSettings::fromJson(json::parse(R"({"course_names": ["Food"], "service_charge_percent": "12.5",
                                                               "service_charge_label": "Tip"})"));
  EXPECT_EQ(single.serviceChargePercent, 12.5);
  EXPECT_EQ(single.serviceChargeLabel, "Tip");
  // Courses are numbered from 1, so course(1) is the first name in the list. A number outside the
  // list, 0 and negatives included, gives "Course n" instead of indexing the list.
  const std::pair<int, const char*> courses[] = {{1, "Food"}, {2, "Course 2"}, {0, "Course 0"}, {-1, "Course -1"}};
  for (const auto& [n, name] : courses) EXPECT_EQ(single.course(n), name) << n;
  // withoutCourses() leaves the record it is called on alone and returns one whose course list is
  // the single name "Order"; the service charge label is carried over.
  const auto tabs = single.withoutCourses();
  EXPECT_EQ(tabs.courseNames, (std::vector<std::string>{"Order"}));
  EXPECT_EQ(tabs.serviceChargeLabel, "Tip");
}

TEST(BarSummaryRecord, RowsSkipWhatIsNoObjectAndDateUnreadableDaysNow) {
  async::ManualLoop loop;
  // A row whose date cannot be read is dated now, so the wall clock is fixed before the reading;
  // otherwise the expected row could not be stated.
  loop.setWallTime(sys_days{2026y / March / 5} + 14h);
  const auto summary = BarSummary::fromJson(json::parse(R"({
      "open_tabs": 3, "open_tabs_value": "120.5", "oldest_tab_opened_at": "bad", "drinks_waiting": 2.0,
      "daily": [{"date": "2026-03-04T00:00:00Z", "revenue": "80"}, {"revenue": 5}, "junk"],
      "top_drinks": [{"name": null, "quantity": "4"}, {"name": 7, "quantity": 1.5}, 3]})"));
  EXPECT_EQ(summary.openTabs, 3);
  EXPECT_EQ(summary.openTabsValue, 120.5);
  // This unreadable time becomes nullopt, unlike the date of a daily row, which falls back to the
  // clock.
  EXPECT_EQ(summary.oldestTabOpenedAt, std::nullopt);
  EXPECT_EQ(summary.drinksWaiting, 2);
  EXPECT_EQ(summary.tabsClosedToday, 0);
  // The second row has no date and takes the clock's, cast to microseconds to match the type of
  // the field. "junk" adds no row.
  EXPECT_EQ(summary.daily, (std::vector<BarDailyRevenue>{{at("2026-03-04T00:00:00Z"), 80},
                                                         {time_point_cast<microseconds>(loop.wallNow()), 5}}));
  // A null name becomes an empty text and the number 7 becomes "7". Quantities keep their fraction
  // here: 1.5 stays 1.5.
  EXPECT_EQ(summary.topDrinks, (std::vector<BarTopDrink>{{"", 4}, {"7", 1.5}}));
}

TEST(DiningTableRecord, ReadsWithItsFallbacks) {
  struct Case {
    const char* json;
    DiningTable table;
  };
  // Null and unreadable differ for the order id: null leaves it unset, "abc" gives 0. Likewise an
  // open_check of 12 is no object and is ignored, while {} is one and gives the id 0 without a
  // number. Capacity 4.9 is cut to 4, and "many" falls back to 2.
  const Case cases[] = {
      {R"({"id": 3, "number": 7, "capacity": "many", "current_order_id": null, "open_check": 12})",
       {.id = 3, .number = "7", .capacity = 2}},
      {R"({"id": "4", "name": "Terrace", "section": "Out", "capacity": 4.9, "status": "cleaning",
           "current_order_id": "abc", "current_order_number": "S-9", "order_url": "https://t.example/4",
           "layout_col": 2, "layout_row": "1", "open_check": {}})",
       {.id = 4, .number = "", .name = "Terrace", .section = "Out", .capacity = 4, .status = "cleaning",
        .currentOrderId = 0, .currentOrderNumber = "S-9", .orderUrl = "https://t.example/4", .layoutCol = 2,
        .layoutRow = 1, .openCheckId = 0, .openCheckNumber = std::nullopt}},
      {R"({"open_check": {"id": 88, "number": "C-88"}, "capacity": "6", "status": "waiting"})",
       {.capacity = 6, .status = "waiting", .openCheckId = 88, .openCheckNumber = "C-88"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DiningTable::fromJson(json::parse(c.json)), c.table) << c.json;

  // Without a name the table is shown as "Table " and its number; a name replaces both.
  EXPECT_EQ((DiningTable{.number = "7"}).displayName(), "Table 7");
  EXPECT_EQ((DiningTable{.number = "7", .name = "Terrace"}).displayName(), "Terrace");

  const DiningTable seated{.id = 1, .status = "available", .currentOrderId = 3, .currentOrderNumber = "S-3"};
  // clearCurrentOrder wins over a currentOrderId given in the same call, and it empties the order
  // number along with the id.
  const auto cleared = seated.copyWith({.status = "occupied", .currentOrderId = 5, .clearCurrentOrder = true});
  EXPECT_EQ(cleared.status, "occupied");
  EXPECT_EQ(cleared.currentOrderId, std::nullopt);
  EXPECT_EQ(cleared.currentOrderNumber, std::nullopt);
  // Fields not given keep their value. The order id becomes 9 while the number stays "S-3", so a
  // caller that changes the order has to pass both.
  const auto moved = seated.copyWith({.section = "Bar", .currentOrderId = 9, .layoutCol = 4});
  EXPECT_EQ(moved, (DiningTable{.id = 1, .section = "Bar", .status = "available", .currentOrderId = 9,
                                .currentOrderNumber = "S-3", .layoutCol = 4}));
}

TEST(KitchenAndDashboardRecords, ReadTheirKeysAndFailOnWrongShapes) {
  const auto order = KitchenOrder::fromJson(json::parse(R"({"id": 5, "order": 77, "order_number": "S-77",
      "status": "preparing", "items": [{"product": "9", "product_name": "Chambo", "quantity": 2.7,
      "modifiers": [{"name": "Large"}]}, {"product_id": 3, "product": 4, "quantity": "lots"}]})"));
  EXPECT_EQ(order.orderId, 77);
  EXPECT_EQ(order.elapsedSeconds, std::nullopt);
  ASSERT_EQ(order.items.size(), 2u);
  // "product" supplies the product id when "product_id" is missing, also as text. The quantity 2.7
  // is cut to 2, and the modifiers are kept as the raw JSON.
  EXPECT_EQ(order.items[0], (KitchenItem{.productId = 9, .productName = "Chambo", .quantity = 2,
                                         .modifiers = json::parse(R"([{"name": "Large"}])")}));
  // With both keys present, "product_id" wins over "product".
  EXPECT_EQ(order.items[1].productId, 3);
  EXPECT_EQ(order.items[1].quantity, 1);
  // Seconds are cut, not rounded: 65.9 gives 65.
  EXPECT_EQ(KitchenOrder::fromJson(json{{"order_id", 1}, {"order", 2}, {"elapsed_seconds", 65.9}}).elapsedSeconds, 65);

  async::ManualLoop loop;
  loop.setWallTime(sys_days{2026y / March / 5} + 9h);
  const auto dashboard = RestaurantDashboard::fromJson(json::parse(R"({"sales_scope": "cashier",
      "tables_available": "5", "tables_occupied": 2.6, "today_dine_in_revenue": "310.5", "today_takeaway_orders": "x",
      "daily": [{"date": "someday", "dine_in": "12.5"}, 4], "hourly": [{"orders": 3}, 9, {"orders": "2"}]})"));
  EXPECT_EQ(dashboard.salesScope, "cashier");
  EXPECT_EQ(dashboard.tablesAvailable, 5);
  EXPECT_EQ(dashboard.tablesOccupied, 2);
  EXPECT_EQ(dashboard.todayDineInRevenue, 310.5);
  EXPECT_EQ(dashboard.todayTakeawayOrders, 0);
  // "someday" is unreadable, so the day takes the fixed clock; the figure the row does not give is
  // 0, and the entry 4 is skipped.
  EXPECT_EQ(dashboard.daily, (std::vector<RestaurantDashboardDay>{{time_point_cast<microseconds>(loop.wallNow()), 12.5, 0}}));
  // The entry 9 is skipped without a placeholder, so the 2 from the third entry moves up to index
  // 1.
  EXPECT_EQ(dashboard.hourly, (std::vector<std::int64_t>{3, 2}));
  const auto changed = dashboard.copyWith({.tablesOccupied = 3, .todayDineInRevenue = 320});
  EXPECT_EQ(changed.tablesOccupied, 3);
  EXPECT_EQ(changed.todayDineInRevenue, 320);
  EXPECT_EQ(changed.hourly, dashboard.hourly);
  // Every other figure stays as it was.
  auto expected = dashboard;
  // The same two changes are made by hand on a full copy, so comparing whole records catches a
  // field that copyWith loses.
  expected.tablesOccupied = 3;
  expected.todayDineInRevenue = 320;
  EXPECT_EQ(changed, expected);

  // A single unreadable figure falls back to 0, but a scope that is no text, or a daily or hourly
  // value that is no list, throws.
  for (const char* wrong : {R"({"sales_scope": 3})", R"({"daily": {}})", R"({"hourly": "3"})"}) {
    EXPECT_THROW(RestaurantDashboard::fromJson(json::parse(wrong)), JsonReadError) << wrong;
  }
  // Null counts as absent, not as a wrong shape, so this must not throw.
  EXPECT_EQ(RestaurantDashboard::fromJson(json{{"sales_scope", nullptr}, {"daily", nullptr}}).salesScope, std::nullopt);
}

TEST(NamedPlaceRecord, CountsRoomsElseTablesAndRefusesWhatIsNoWholeNumber) {
  // "rooms" is preferred, so 12 wins over 3 tables; a null there passes on to "tables". 4.0 is
  // accepted as the whole number 4.
  const std::pair<const char*, NamedPlace> places[] = {
      {R"({"id": 2, "name": "Patio", "tables": 3})", {2, "Patio", 3}},
      {R"({"id": 5, "name": "First floor", "rooms": 12, "tables": 3})", {5, "First floor", 12}},
      {R"({"name": 7, "rooms": null, "tables": 4.0})", {0, "7", 4}},
      {R"({})", {0, "", 0}},
  };
  for (const auto& [text, place] : places) EXPECT_EQ(NamedPlace::fromJson(json::parse(text)), place) << text;
  // This reader is stricter than the others in these tests: a number written as text throws, and
  // 1.5 throws instead of being cut to 1.
  for (const char* wrong : {R"({"id": "2"})", R"({"rooms": 1.5})", R"({"tables": "3"})"}) {
    EXPECT_THROW(NamedPlace::fromJson(json::parse(wrong)), JsonReadError) << wrong;
  }
}

}  // namespace

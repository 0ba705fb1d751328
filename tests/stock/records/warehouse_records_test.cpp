// Warehouse records: the forms they arrive in (server answer, local mirror row, record made offline), what
// they write, and the readers of flags, identifiers, branches, kinds and managers.
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/models/warehouse/stock_item.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "stock/inventory_test_support.hpp"

namespace {

using json = nlohmann::json;
using inventory_test::at;
using inventory_test::writtenAndRead;

// Ties one JSON map to the two records it must read into: the full Warehouse, whose kind is an
// enum, and the shorter WarehouseListItem, which keeps the kind as the text it arrived with. The
// form text just labels failures.
struct WarehouseForm {
  const char* form;
  json map;
  Warehouse warehouse;
  WarehouseListItem item;
};

// The server answer must stay first, because the key-order test takes front(). A field left out of
// an expected record stands for its default, so each omission is an expectation too: the offline
// form sends is_active "yes" and its records leave isActive unset, which passes because the
// default is also true. In the mirror row, branch_id "5" becomes 5, postal_code 265 becomes the
// text "265", and last_synced_at has no counterpart in either record.
std::vector<WarehouseForm> warehouseForms() {
  return {
      {"server answer",
       {{"id", 4}, {"name", "Main store"}, {"code", "MS"}, {"branch", 3}, {"branch_name", "City"},
        {"branch_code", "CT"}, {"warehouse_type", "retail"}, {"address_line1", "Plot 12"}, {"address_line2", ""},
        {"city", "Blantyre"}, {"state", "South"}, {"country", "MW"}, {"postal_code", "265"}, {"manager", 12},
        {"manager_details", {{"id", 12}, {"email", "ann@example.com"}, {"full_name", "Ann Banda"}}},
        {"manager_name", "Ann Banda"}, {"phone", "+265 1 000"}, {"email", "ms@example.com"}, {"is_active", true},
        {"is_default", true}, {"allows_negative_stock", false}, {"mra_eis_site_id", "S-01"}, {"notes", "Back door"},
        {"stock_value", 1520.75}, {"total_products", 42}, {"created_at", "2024-01-15T08:30:00Z"},
        {"updated_at", "2024-02-01T10:00:00.250Z"}},
       {.id = 4, .name = "Main store", .code = "MS", .branchId = 3, .branchName = "City", .branchCode = "CT",
        .warehouseType = WarehouseType::retail, .addressLine1 = "Plot 12", .addressLine2 = "", .city = "Blantyre",
        .state = "South", .country = "MW", .postalCode = "265", .managerId = 12, .managerName = "ann@example.com",
        .phone = "+265 1 000", .email = "ms@example.com", .isActive = true, .isDefault = true,
        .allowsNegativeStock = false, .mraEisSiteId = "S-01", .notes = "Back door", .stockValue = 1520.75,
        .totalProducts = 42, .createdAt = at("2024-01-15T08:30:00Z"), .updatedAt = at("2024-02-01T10:00:00.250Z")},
       {.id = 4, .name = "Main store", .code = "MS", .branchId = 3, .branchName = "City", .branchCode = "CT",
        .warehouseType = "retail", .isActive = true, .isDefault = true, .city = "Blantyre", .country = "MW"}},
      // The mirror's columns over the stored form: flags as 1/0, numbers as text, times as local text.
      {"local mirror row",
       {{"id", 7}, {"name", "Annex"}, {"code", "AX"}, {"warehouse_type", "transit"}, {"is_active", 1},
        {"is_default", 0}, {"allows_negative_stock", "1"}, {"city", "Zomba"}, {"country", "MW"},
        {"last_synced_at", "2026-03-01T09:15:00.000"}, {"branch_id", "5"}, {"manager", "9"},
        {"manager_name", "Bo Phiri"}, {"postal_code", 265}, {"stock_value", "10.5"}, {"total_products", "3"},
        {"created_at", "2026-02-01T08:00:00.000"}, {"updated_at", "2026-02-02T08:00:00.000"}},
       {.id = 7, .name = "Annex", .code = "AX", .branchId = 5, .warehouseType = WarehouseType::transit,
        .city = "Zomba", .country = "MW", .postalCode = "265", .managerId = 9, .managerName = "Bo Phiri",
        .isActive = true, .isDefault = false, .allowsNegativeStock = true, .stockValue = 10.5, .totalProducts = 3,
        .createdAt = at("2026-02-01T08:00:00.000"), .updatedAt = at("2026-02-02T08:00:00.000")},
       {.id = 7, .name = "Annex", .code = "AX", .branchId = 5, .warehouseType = "transit", .isActive = true,
        .isDefault = false, .city = "Zomba", .country = "MW"}},
      {"made offline",
       {{"id", -1735000000123456}, {"name", "Pop-up"}, {"code", "POP"}, {"warehouse_type", "virtual"},
        {"is_active", "yes"}, {"created_at", "2026-03-01T09:15:00.123456"},
        {"updated_at", "2026-03-01T09:15:00.123456"}},
       {.id = -1735000000123456, .name = "Pop-up", .code = "POP", .warehouseType = WarehouseType::virtual_,
        .createdAt = at("2026-03-01T09:15:00.123456"), .updatedAt = at("2026-03-01T09:15:00.123456")},
       {.id = -1735000000123456, .name = "Pop-up", .code = "POP", .warehouseType = "virtual"}},
  };
}

TEST(WarehouseRecords, EveryFormReadsAndWritesBack) {
  // Each form goes through both record types, first read and compared whole, then written and read
  // again.
  for (const auto& [form, map, warehouse, item] : warehouseForms()) {
    SCOPED_TRACE(form);
    const Warehouse read = Warehouse::fromJson(map);
    EXPECT_EQ(read, warehouse);

    // Branch name and code, manager name, value, product count and times are not written.
    const auto before = currentTimestamp();
    // The clock is read before this step because the written map holds no times: reading it back
    // fills createdAt with the current time, which therefore cannot be earlier than before. Taking
    // the timestamp afterwards would break the lower bound.
    const Warehouse back = writtenAndRead(read);
    EXPECT_GE(back.createdAt, before);
    EXPECT_EQ(back.updatedAt, back.createdAt);
    // Starting from the record as read and clearing just the fields that are not written means
    // that losing any other field in the round trip fails the comparison. A field newly added to
    // toJson must have its reset removed here.
    Warehouse expected = read;
    expected.branchName.reset();
    expected.branchCode.reset();
    expected.managerName.reset();
    expected.stockValue = 0;
    expected.totalProducts = 0;
    // The fill-in times cannot be known in advance, so they are copied from the result; the two
    // checks above have already bounded them.
    expected.createdAt = back.createdAt;
    expected.updatedAt = back.updatedAt;
    EXPECT_EQ(back, expected);

    const WarehouseListItem row = WarehouseListItem::fromJson(map);
    EXPECT_EQ(row, item);
    // The list row writes all it holds, branch name and code included, so it must come back equal
    // with nothing reset.
    EXPECT_EQ(writtenAndRead(row), row);
  }
}

TEST(WarehouseRecords, WriteTheServerKeysInOrder) {
  // Copied by value on purpose: front() refers into a temporary vector, so a reference kept here
  // would dangle after this statement.
  const WarehouseForm server = warehouseForms().front();
  // Comparing the dumped text makes key order count. Plain nlohmann::json sorts its keys, and id,
  // name, code is not sorted order, so toJson has to build its result in a type that keeps
  // insertion order. An empty text that was set, such as address_line2, is still written.
  EXPECT_EQ(server.warehouse.toJson().dump(),
            R"({"id":4,"name":"Main store","code":"MS","branch":3,"warehouse_type":"retail","address_line1":"Plot 12",)"
            R"("address_line2":"","city":"Blantyre","state":"South","country":"MW","postal_code":"265","manager":12,)"
            R"("phone":"+265 1 000","email":"ms@example.com","is_active":true,"is_default":true,)"
            R"("allows_negative_stock":false,"mra_eis_site_id":"S-01","notes":"Back door"})");
  EXPECT_EQ(server.item.toJson().dump(),
            R"({"id":4,"name":"Main store","code":"MS","branch":3,"branch_name":"City","branch_code":"CT",)"
            R"("warehouse_type":"retail","is_active":true,"is_default":true,"city":"Blantyre","country":"MW"})");

  // Unset identifiers and branch texts are left out.
  const json bare = Warehouse::fromJson({{"branch_name", ""}}).toJson();
  // A full warehouse without an id stays without one when written, while the list row below has a
  // plain integer id and writes 0. The empty branch_name counts as unset in both.
  EXPECT_FALSE(bare.contains("id") || bare.contains("branch") || bare.contains("manager")) << bare;
  const json row = WarehouseListItem::fromJson({{"branch_name", ""}}).toJson();
  EXPECT_FALSE(row.contains("branch_name") || row.contains("branch") || row.contains("branch_code")) << row;
  EXPECT_EQ(row["id"], 0);
}

// Warehouse flags take true/1/yes and false/0/no and keep their default otherwise; stock-line flags also
// take "y" and are false otherwise. Neither takes "on".
TEST(InventoryFlags, WarehouseAndStockLineRules) {
  // Expected results for one raw value under several keys. The active column belongs to a flag
  // whose default is true, the other two to flags whose default is false.
  struct Case {
    std::optional<json> value;  // none: the key is missing
    bool active, isDefault, lowStock;
  };
  // A value that is not understood shows up as true, false, false. That is how "y" can be told
  // apart: its true, false, true means the warehouse flags fell back to their defaults while the
  // stock line really read it. Any nonzero number such as 2 counts as true, and texts are matched
  // without regard to case or surrounding spaces, as " YES " shows.
  const Case cases[] = {
      {json(true), true, true, true},       {json(false), false, false, false},  {json(1), true, true, true},
      {json(0), false, false, false},       {json(2), true, true, true},         {json("1"), true, true, true},
      {json("0"), false, false, false},     {json(" YES "), true, true, true},   {json("no"), false, false, false},
      {json("False"), false, false, false}, {json("TRUE"), true, true, true},    {json("y"), true, false, true},
      {json("Y"), true, false, true},       {json("on"), true, false, false},    {json("ON"), true, false, false},
      {json("maybe"), true, false, false},  {json::array({1}), true, false, false}, {json(nullptr), true, false, false},
      {std::nullopt, true, false, false},
  };
  for (const auto& c : cases) {
    // Builds a map with the value under the given key, or an empty object when there is none, so
    // that a null value and a missing key are separate cases.
    const auto with = [&c](const char* key) { return c.value ? json{{key, *c.value}} : json::object(); };
    const std::string shown = c.value ? c.value->dump() : "missing";
    EXPECT_EQ(Warehouse::fromJson(with("is_active")).isActive, c.active) << shown;
    EXPECT_EQ(WarehouseListItem::fromJson(with("is_active")).isActive, c.active) << shown;
    EXPECT_EQ(Warehouse::fromJson(with("is_default")).isDefault, c.isDefault) << shown;
    // Shares the isDefault column because this flag also defaults to false.
    EXPECT_EQ(Warehouse::fromJson(with("allows_negative_stock")).allowsNegativeStock, c.isDefault) << shown;
    EXPECT_EQ(StockItem::fromJson(with("is_low_stock")).isLowStock, c.lowStock) << shown;
    EXPECT_EQ(StockItem::fromJson(with("is_out_of_stock")).isOutOfStock, c.lowStock) << shown;
  }
}

TEST(WarehouseRecords, IdentifiersBranchesAndTexts) {
  // Wrongly typed values are converted where possible: the text "7" becomes the number 7, and the
  // number 12 becomes the text "12". The missing warehouse_type falls back to main.
  const Warehouse w = Warehouse::fromJson({{"id", "7"}, {"name", 12}, {"is_active", "YES "}, {"is_default", 1}});
  EXPECT_EQ(w.id, 7);
  EXPECT_EQ(w.name, "12");
  EXPECT_TRUE(w.isActive && w.isDefault && !w.allowsNegativeStock);
  EXPECT_EQ(w.warehouseType, WarehouseType::main);

  // The warehouse column is optional because Warehouse tells an absent id from an unreadable one;
  // the list row has no such distinction and uses 0 for both.
  struct IdCase {
    std::optional<json> id;
    std::optional<std::int64_t> warehouse;
    std::int64_t item;
  };
  // For Warehouse, null or a missing key gives no id, while "x", true or an object gives 0.
  // Fractions part the two types: 5.0 is 5 in both, but 5.5 is 0 in Warehouse and truncated to 5
  // in the list row.
  const IdCase ids[] = {
      {json(7), 7, 7},     {json("7"), 7, 7}, {json(5.0), 5, 5},           {json(5.5), 0, 5},
      {json("x"), 0, 0},   {json(true), 0, 0}, {json{{"id", 3}}, 0, 0},    {json(nullptr), std::nullopt, 0},
      {std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : ids) {
    // The same value goes under id and manager because Warehouse reads both by one rule.
    const json map = c.id ? json{{"id", *c.id}, {"manager", *c.id}} : json::object();
    const std::string shown = c.id ? c.id->dump() : "missing";
    EXPECT_EQ(Warehouse::fromJson(map).id, c.warehouse) << shown;
    EXPECT_EQ(Warehouse::fromJson(map).managerId, c.warehouse) << shown;
    EXPECT_EQ(WarehouseListItem::fromJson(map).id, c.item) << shown;
  }

  // The branch key decides whenever it holds something other than null; branch_id is consulted
  // when branch is missing or null. So "north" beside branch_id 4 gives no branch rather than 4,
  // and an object gives none even with an id inside. Unlike ids, an unreadable branch is unset,
  // not 0, and 3.9 is truncated to 3.
  const std::pair<json, std::optional<std::int64_t>> branches[] = {
      {{{"branch", {{"id", 3}}}}, std::nullopt},
      {{{"branch_id", "3"}}, 3},
      {{{"branch", nullptr}, {"branch_id", 4}}, 4},
      {{{"branch", 3.9}}, 3},
      {{{"branch", "north"}, {"branch_id", 4}}, std::nullopt},
  };
  for (const auto& [map, branch] : branches) {
    EXPECT_EQ(Warehouse::fromJson(map).branchId, branch) << map;
    EXPECT_EQ(WarehouseListItem::fromJson(map).branchId, branch) << map;
  }
  EXPECT_EQ(Warehouse::fromJson({{"branch_name", ""}, {"branch_code", 12}}).branchName, std::nullopt);
  EXPECT_EQ(Warehouse::fromJson({{"branch_code", 12}}).branchCode, "12");
}

TEST(WarehouseRecords, KindsAreReadByTheirExactWireValue) {
  // Matching is case-sensitive, so "Retail" falls back to main in Warehouse, as does a number. The
  // list row keeps the text unchanged.
  EXPECT_EQ(Warehouse::fromJson({{"warehouse_type", "Retail"}}).warehouseType, WarehouseType::main);
  EXPECT_EQ(Warehouse::fromJson({{"warehouse_type", 3}}).warehouseType, WarehouseType::main);
  EXPECT_EQ(WarehouseListItem::fromJson({{"warehouse_type", "Retail"}}).warehouseType, "Retail");
  // Columns are the enum value, its wire value, its label and its toString text. The enumerator
  // virtual_ carries an underscore because virtual is a C++ keyword; neither the wire value nor
  // the text shows it.
  const std::tuple<WarehouseType, const char*, const char*, const char*> kinds[] = {
      {WarehouseType::main, "main", "Main warehouse", "WarehouseType.main"},
      {WarehouseType::retail, "retail", "Retail store", "WarehouseType.retail"},
      {WarehouseType::transit, "transit", "Transit / in-transit", "WarehouseType.transit"},
      {WarehouseType::returns, "returns", "Returns processing", "WarehouseType.returns"},
      {WarehouseType::damaged, "damaged", "Damaged goods", "WarehouseType.damaged"},
      {WarehouseType::virtual_, "virtual", "Virtual (e-commerce)", "WarehouseType.virtual"},
  };
  for (const auto& [type, value, label, text] : kinds) {
    EXPECT_EQ(Warehouse::fromJson({{"warehouse_type", value}}).warehouseType, type) << value;
    EXPECT_EQ(displayLabel(type), label);
    EXPECT_EQ(toString(type), text);
  }
}

TEST(WarehouseRecords, TheManagerIsNamedByTheDetailsEmailElseTheName) {
  // Once manager_details is an object, it settles the name: without an email the result is an
  // empty text, not "Ann" from manager_name. Null details pass the choice on to manager_name, and
  // details given as plain text are used as they are. A manager_name of 7 becomes "7", but an
  // object there gives no name.
  const std::pair<json, std::optional<std::string>> cases[] = {
      {{{"manager_details", {{"full_name", "A"}}}, {"manager_name", "Ann"}}, ""},
      {{{"manager_details", {{"email", "a@example.com"}}}, {"manager_name", "Ann"}}, "a@example.com"},
      {{{"manager_details", nullptr}, {"manager_name", "Ann"}}, "Ann"},
      {{{"manager_details", "Ann Banda"}}, "Ann Banda"},
      {{{"manager_name", 7}}, "7"},
      {{{"manager_name", {{"email", "a@example.com"}}}}, std::nullopt},
      {json::object(), std::nullopt},
  };
  for (const auto& [map, name] : cases) EXPECT_EQ(Warehouse::fromJson(map).managerName, name) << map;
}

}  // namespace

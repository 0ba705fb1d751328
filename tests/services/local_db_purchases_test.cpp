// The purchase records cache of the local data service, on real SQLite files.
#include "data/services/local_time.hpp"
#include "services/services_fixture.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/local/sales/local_sales_documents.hpp"

namespace {

using json = nlohmann::json;

// Purchase records of several types share one table. A row holds the JSON copy of a record and
// columns derived from it, and the tests compare the two by writing through the area and reading
// the raw row.
class PurchaseCacheTest : public ServicesTest {
 protected:
  PurchaseCacheTest() { loop.await(local().configureForTenant("shop")); }
  LocalDbService& local() { return LocalDbService::instance(); }
  void upsert(const std::string& type, json record) { loop.await(local().area<LocalPurchases>().upsertPurchaseCacheRecord(type, std::move(record))); }
  // Reads the raw row, past the area's own mapping. The row must exist; type and id together
  // select it.
  sql::Row columns(const std::string& type, std::int64_t id) {
    return loop.await(local().database().customSelect(
        "SELECT * FROM purchase_records_cache WHERE entity_type = '" + type + "' AND id = " + std::to_string(id)))[0];
  }
  // Keeps the order of the list, so a comparison also checks sorting and paging. An empty query
  // lists the whole type.
  std::vector<std::int64_t> ids(const std::string& type, PurchaseCacheQuery query = {}) {
    std::vector<std::int64_t> found;
    for (const auto& map : loop.await(local().area<LocalPurchases>().getPurchaseCacheRecords(type, query))) found.push_back(map.at("id"));
    return found;
  }
};

TEST_F(PurchaseCacheTest, DerivedColumnsFollowEachTypesKeys) {
  // The text "false" counts as a false flag and gives the status "inactive"; supplier 2 gives no
  // flag and is active.
  upsert("supplier", {{"id", 1}, {"name", "Acme"}, {"is_active", "false"}, {"supplier_type", "local"}});
  upsert("supplier", {{"id", 2}, {"name", "Bolt"}});
  // Each derived column has a fallback. The blank po_number gives way to the id, so the number is
  // "30"; the supplier's id is taken from the nested object; the null total gives way to the
  // estimate, and its text "150.5" is read as a number.
  upsert("purchase_order", {{"id", 30}, {"po_number", "  "}, {"supplier_name", "Acme"}, {"supplier", {{"id", 7}}},
                            {"total_amount", nullptr}, {"estimated_total", "150.5"}});
  // A total that is present but not a number does not fall back on the estimate: "n/a" is stored
  // as 0, not 99. The supplier given as the text "7" is read as 7.
  upsert("purchase_order", {{"id", 31}, {"supplier", "7"}, {"total_amount", "n/a"}, {"estimated_total", 99}});
  // "7.5" is not a whole number, so it is not cut down to 7; the separate supplier_id of 8 is
  // used.
  upsert("purchase_order", {{"id", 32}, {"supplier", "7.5"}, {"supplier_id", 8}});

  EXPECT_EQ(columns("supplier", 1)["status"].asText(), "inactive");
  EXPECT_EQ(columns("supplier", 1)["secondary_status"].asText(), "local");
  EXPECT_EQ(columns("supplier", 2)["status"].asText(), "active");
  EXPECT_EQ(columns("supplier", 2)["number"].asText(), "2");
  const auto order = columns("purchase_order", 30);
  EXPECT_EQ(order["number"].asText(), "30");
  EXPECT_EQ(order["title"].asText(), "Acme");
  EXPECT_EQ(order["supplier_id"].asInteger(), 7);
  EXPECT_DOUBLE_EQ(order["total_amount"].asReal(), 150.5);
  // The status was not sent and is stored as empty text, not as null.
  EXPECT_EQ(order["status"].asText(), "");
  EXPECT_EQ(columns("purchase_order", 31)["supplier_id"].asInteger(), 7);
  EXPECT_DOUBLE_EQ(columns("purchase_order", 31)["total_amount"].asReal(), 0);
  EXPECT_EQ(columns("purchase_order", 32)["supplier_id"].asInteger(), 8);

  EXPECT_THROW(upsert("purchase_order", {{"po_number", "PO-1"}}), std::invalid_argument);
  try {
    // An id that is not a number counts as missing, and the message names the record type.
    upsert("goods_receipt", {{"id", "x"}});
    ADD_FAILURE() << "a record without an id was stored";
  } catch (const std::invalid_argument& failure) {
    EXPECT_STREQ(failure.what(), "Purchase cache goods_receipt record requires id");
  }
}

TEST_F(PurchaseCacheTest, AListPageKeepsTheLinesOfAnEarlierDetailRead) {
  const json lines = json::array({{{"product_name", "Flour"}}, {{"product_name", "Salt"}}, {{"product_name", "Oil"}}});
  upsert("purchase_order", {{"id", 40}, {"po_number", "PO-40"}, {"items", lines}});
  // Stands for a row of a list page, which has no "items" key. The lines stored before must
  // survive, while the other keys take their new values.
  upsert("purchase_order", {{"id", 40}, {"po_number", "PO-40"}, {"status", "approved"}});
  auto stored = loop.await(local().area<LocalPurchases>().getPurchaseCacheRecord("purchase_order", 40));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->at("items"), lines);
  EXPECT_EQ(stored->at("status"), "approved");
  // The kept lines stay under the key they came with and are not repeated under a second one.
  EXPECT_FALSE(stored->contains("lines"));
  // An empty list is an answer, unlike a missing key: it replaces the three stored lines.
  upsert("purchase_order", {{"id", 40}, {"po_number", "PO-40"}, {"items", json::array()}});
  EXPECT_EQ(loop.await(local().area<LocalPurchases>().getPurchaseCacheRecord("purchase_order", 40))->at("items"), json::array());
}

TEST_F(PurchaseCacheTest, ABatchIsStoredWholeOrNotAtAll) {
  // An empty batch is accepted and writes nothing.
  loop.await(local().area<LocalPurchases>().insertPurchaseCacheRecords("supplier", {}));
  // The first supplier is complete, the second has no id. The exception must leave the table
  // empty, so the first one may not stay behind.
  EXPECT_THROW(loop.await(local().area<LocalPurchases>().insertPurchaseCacheRecords("supplier", {{{"id", 1}, {"name", "A"}}, {{"name", "B"}}})),
               std::invalid_argument);
  EXPECT_TRUE(ids("supplier").empty());
  loop.await(local().area<LocalPurchases>().insertPurchaseCacheRecords("supplier", {{{"id", 1}, {"name", "b"}}, {{"id", 2}, {"name", "A"}}}));
  // Suppliers are listed by name, so "A" with id 2 comes before "b" with id 1.
  EXPECT_EQ(ids("supplier"), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(columns("supplier", 1)["synced"].asInteger(), 1);
  EXPECT_FALSE(columns("supplier", 1)["last_synced_at"].isNull());
}

TEST_F(PurchaseCacheTest, ReadBackMapsLayTheColumnsOverTheJsonAndNormaliseFlagsAndReferences) {
  // The title sent here is not used: a supplier's title column is derived from its name, and the
  // column wins when the map is read.
  upsert("supplier", {{"id", 5}, {"name", "Acme"}, {"is_overdue", "1"}, {"title", "ignored"}});
  // Replaces the copy and sets two columns by hand, so that what is read can come from one source
  // alone.
  loop.await(local().database().customStatement(
      "UPDATE purchase_records_cache SET data_json = '{\"is_preferred\": \"yes\"}', supplier_id = 7, "
      "secondary_status = 'local' WHERE id = 5"));
  auto map = loop.await(local().area<LocalPurchases>().getPurchaseCacheRecord("supplier", 5));
  ASSERT_TRUE(map);
  // The text "yes" does not count as true, whereas "1" does for is_overdue further down.
  EXPECT_EQ(map->at("is_preferred"), false);
  EXPECT_EQ(map->at("synced"), true);
  // The column supplier_id also fills the "supplier" key, which the copy does not have.
  EXPECT_EQ(map->at("supplier"), 7);
  EXPECT_EQ(map->at("supplier_type"), "local");
  EXPECT_EQ(map->at("title"), "Acme");
  EXPECT_FALSE(map->contains("data_json"));

  upsert("purchase_order", {{"id", 6}, {"is_overdue", "1"}, {"urgency", "high"}});
  map = loop.await(local().area<LocalPurchases>().getPurchaseCacheRecord("purchase_order", 6));
  EXPECT_EQ(map->at("is_overdue"), true);
  EXPECT_EQ(map->at("urgency"), "high");
  // The copy can no longer be read, so the map is built from the columns alone.
  loop.await(local().database().customStatement("UPDATE purchase_records_cache SET data_json = 'broken' WHERE id = 6"));
  map = loop.await(local().area<LocalPurchases>().getPurchaseCacheRecord("purchase_order", 6));
  EXPECT_EQ(map->at("urgency"), "high");  // from the secondary status column
  EXPECT_FALSE(loop.await(local().area<LocalPurchases>().getPurchaseCacheRecord("purchase_order", 7)));
}

// A list lays the columns over each stored copy as a one-record read does: a column wins over the same
// key of the copy wherever that key sorts among the copy's own keys, and the copy's other keys stay.
TEST_F(PurchaseCacheTest, AListReadsBackEachRowAsItsOneRecordReadDoes) {
  upsert("supplier", {{"id", 8}, {"name", "Acme"}, {"supplier_type", "local"}});
  upsert("supplier", {{"id", 9}, {"name", "Bolt"}});
  // The copy disagrees with the row on id, amount, status and title. The keys "a" and "zz" sort
  // before and after all column names, so a merge of sorted keys that stops early at either end
  // would lose one of them.
  loop.await(local().database().customStatement(
      "UPDATE purchase_records_cache SET data_json = '{\"a\": 1, \"amount\": 5, \"id\": 99, \"name\": \"Bolt\", "
      "\"status\": \"stale\", \"title\": \"stale\", \"zz\": 2}', amount = 7, status = 'active', "
      "secondary_status = 'wholesaler' WHERE id = 9"));
  const auto maps = loop.await(local().area<LocalPurchases>().getPurchaseCacheRecords("supplier", {}));
  ASSERT_EQ(maps.size(), 2u);
  for (const auto& map : maps) {
    // The one-record read is the yardstick: the list must give an equal map, whatever way it takes
    // to build it.
    const auto one = loop.await(local().area<LocalPurchases>().getPurchaseCacheRecord("supplier", map.at("id")));
    ASSERT_TRUE(one);
    EXPECT_EQ(map, *one);
  }
  // The list is sorted by name, so Bolt comes second, after Acme.
  const json& bolt = maps[1];
  EXPECT_EQ(bolt.at("id"), 9);
  EXPECT_EQ(bolt.at("amount"), 7.0);
  EXPECT_EQ(bolt.at("status"), "active");
  EXPECT_EQ(bolt.at("title"), "Bolt");
  EXPECT_EQ(bolt.at("a"), 1);
  EXPECT_EQ(bolt.at("zz"), 2);
  EXPECT_EQ(bolt.at("supplier_type"), "wholesaler");
  EXPECT_FALSE(bolt.contains("created_at"));  // the copy carries no time: the row's is not added
  EXPECT_FALSE(bolt.contains("total_amount"));
  EXPECT_EQ(maps[0].at("supplier_type"), "local");
}

TEST_F(PurchaseCacheTest, ListsSortByInstantFilterAndPage) {
  // A local time and a UTC time: sorted as the instants they name, whatever their text.
  const std::string laterUtc = LocalSalesDocuments::salesDocumentInstantText(*parseIsoTimestamp("2024-05-20T10:00:00") + std::chrono::hours(1));
  // Order 1 is at 10:00 local time and order 2 an hour later, written as UTC text. In a zone ahead
  // of UTC the later instant can have the smaller text, so sorting by text would be wrong.
  upsert("purchase_order", {{"id", 1}, {"order_date", "2024-05-20T10:00:00"}, {"status", "Approved"}, {"supplier", 7}});
  upsert("purchase_order", {{"id", 2}, {"order_date", laterUtc}, {"status", "draft"}, {"supplier_id", 8}});
  upsert("purchase_order", {{"id", 3}, {"order_date", "2024-06-01T00:00:00"}, {"urgency", "High"}});
  upsert("purchase_order", {{"id", 4}, {"order_date", "2024-06-01T00:00:01"}});
  // Has no order date and a creation time that does not read; the list puts it first. Its one line
  // gives the search below a word to find.
  upsert("purchase_order", {{"id", 5}, {"created_at", "soon"}, {"status", "approved"},
                            {"items", json::array({{{"product_name", "Cardamom"}}})}});
  EXPECT_EQ(ids("purchase_order"), (std::vector<std::int64_t>{5, 4, 3, 2, 1}));

  const Timestamp may31 = *parseIsoTimestamp("2024-05-31T00:00:00");
  // The end date covers its whole day up to and including the next midnight: order 3 at 00:00:00
  // on 1 June is in, order 4 one second later is out. Order 5, without a readable date, is left
  // out too.
  EXPECT_EQ(ids("purchase_order", {.endDate = may31}), (std::vector<std::int64_t>{3, 2, 1}));
  // The start is compared to the minute, not by day: order 1 at 10:00 is out and order 2, an hour
  // later, is in.
  EXPECT_EQ(ids("purchase_order", {.startDate = *parseIsoTimestamp("2024-05-20T10:30:00")}), (std::vector<std::int64_t>{4, 3, 2}));
  // The status is trimmed and compared without case, on both the filter's side and the record's
  // "Approved".
  EXPECT_EQ(ids("purchase_order", {.status = "  APPROVED "}), (std::vector<std::int64_t>{5, 1}));
  EXPECT_EQ(ids("purchase_order", {.supplierId = 8}), (std::vector<std::int64_t>{2}));
  // Filters must hold together: order 1 has supplier 7 and order 2 is a draft, but no order is
  // both.
  EXPECT_EQ(ids("purchase_order", {.supplierId = 7, .status = "draft"}), (std::vector<std::int64_t>{}));
  EXPECT_EQ(ids("purchase_order", {.urgency = "high"}), (std::vector<std::int64_t>{3}));
  // The search reaches the product names in an order's lines, not just its number and title.
  EXPECT_EQ(ids("purchase_order", {.search = " cardamom"}), (std::vector<std::int64_t>{5}));
  EXPECT_EQ(ids("purchase_order", {.status = "  "}).size(), 5u);
  // Page 0 is read as the first page. Page 3 of two rows each then starts at the fifth row, which
  // is order 1.
  EXPECT_EQ(ids("purchase_order", {.page = 0, .pageSize = 2}), (std::vector<std::int64_t>{5, 4}));
  EXPECT_EQ(ids("purchase_order", {.page = 3, .pageSize = 2}), (std::vector<std::int64_t>{1}));
  // A page size without a page does not page at all: the five orders come back.
  EXPECT_EQ(ids("purchase_order", {.pageSize = 1}).size(), 5u);

  loop.await(local().area<LocalPurchases>().deletePurchaseCacheRecord("purchase_order", 5));
  // No order has id 50; deleting it is not an error and removes nothing.
  loop.await(local().area<LocalPurchases>().deletePurchaseCacheRecord("purchase_order", 50));
  EXPECT_EQ(ids("purchase_order").size(), 4u);
}

TEST_F(PurchaseCacheTest, ASupplierTypeFilterIsDecidedByEachStoredCopy) {
  // The filter ignores case and trims its own text, but the type in the stored copy is not
  // trimmed, which keeps Cord out of the results.
  upsert("supplier", {{"id", 1}, {"name", "Ajax"}, {"supplier_type", "Wholesaler"}});
  upsert("supplier", {{"id", 2}, {"name", "Bolt"}, {"supplier_type", "local"}});
  // Its column reads "wholesaler" (trimmed), its copy does not.
  upsert("supplier", {{"id", 3}, {"name", "Cord"}, {"supplier_type", " wholesaler"}});
  upsert("supplier", {{"id", 4}, {"name", "Dale"}, {"supplier_type", "wholesaler"}, {"is_preferred", true}});
  upsert("supplier", {{"id", 5}, {"name", "Echo"}});
  using Ids = std::vector<std::int64_t>;
  EXPECT_EQ(ids("supplier", {.supplierType = " WHOLESALER "}), (Ids{1, 4}));
  EXPECT_EQ(ids("supplier", {.supplierType = "wholesaler", .isPreferred = true}), (Ids{4}));
  // Pages count the rows that pass the copy's test. Cord qualifies by its column but not by its
  // copy, so it takes no place, and page 2 is Dale (4).
  EXPECT_EQ(ids("supplier", {.supplierType = "wholesaler", .page = 2, .pageSize = 1}), (Ids{4}));
  EXPECT_EQ(ids("supplier", {.supplierType = "wholesaler", .page = 5, .pageSize = 1}), Ids{});  // past every candidate row
  EXPECT_EQ(ids("supplier", {.supplierType = "local"}), (Ids{2}));
  EXPECT_EQ(ids("supplier", {.supplierType = "importer"}), Ids{});
}

// A filtered read tests each row on its stored copy and the columns laid over it, and hands the rows it keeps back whole.
TEST_F(PurchaseCacheTest, AFilteredReadHandsBackTheRowsItKeepsWhole) {
  upsert("supplier", {{"id", 1}, {"name", "Grain Mill"}, {"email", "mill@example.mw"}, {"quality_rating", 4}});
  upsert("supplier", {{"id", 2}, {"name", "Bolt"}, {"email", "bolt@example.mw"}});
  upsert("supplier", {{"id", 3}, {"name", "Mill Two"}});
  // Its copy names no type and no supplier: the columns give them.
  loop.await(local().database().customStatement(
      "UPDATE purchase_records_cache SET data_json = '{\"contact_person\": \"Ann\", \"is_preferred\": true}', "
      "secondary_status = 'wholesaler', supplier_id = 9 WHERE id = 3"));
  // Matches without case: Grain Mill and Mill Two. The checks after it read keys the search did
  // not need, which shows that the whole record comes back.
  const auto found = loop.await(local().area<LocalPurchases>().getPurchaseCacheRecords("supplier", {.search = "MILL"}));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].at("email"), "mill@example.mw");
  EXPECT_EQ(found[0].at("quality_rating"), 4);
  EXPECT_EQ(found[1].at("id"), 3);
  EXPECT_EQ(found[1].at("title"), "Mill Two");  // found by its title column
  EXPECT_EQ(found[1].at("supplier"), 9);
  EXPECT_EQ(found[1].at("contact_person"), "Ann");
  using Ids = std::vector<std::int64_t>;
  // Three filters meet on row 3 from two sources: the type comes from its column, "ann" and the
  // preferred flag from its copy.
  EXPECT_EQ(ids("supplier", {.supplierType = "wholesaler", .search = "ann", .isPreferred = true}), (Ids{3}));
  // The pages count the matches, not the table's rows: of 1 and 3, the second page of one row is
  // 3. Page 3 lies past the last match and is empty.
  EXPECT_EQ(ids("supplier", {.search = "mill", .page = 2, .pageSize = 1}), (Ids{3}));
  EXPECT_EQ(ids("supplier", {.search = "mill", .page = 3, .pageSize = 1}), Ids{});
}

TEST_F(PurchaseCacheTest, TheTemporaryIdIsReplacedInEveryRowWhichKeepsItsSyncState) {
  // An order made on the device under the temporary id -17, next to the order the server stored as
  // 55.
  upsert("purchase_order", {{"id", -17}, {"po_number", "PO-T"}});
  upsert("purchase_order", {{"id", 55}, {"po_number", "PO-55"}});
  // The receipt names the order twice, as the number -17 and as the text "-17" inside a line. It
  // is written with a queue id and as not synced, a state that the replacement must not change.
  loop.await(local().area<LocalPurchases>().upsertPurchaseCacheRecord(
      "goods_receipt", {{"id", -18}, {"purchase_order", -17}, {"lines", json::array({{{"po", "-17"}}})}}, "queue-9", false));
  upsert("goods_receipt", {{"id", 19}, {"purchase_order", 4}});
  // Replaces the references to -17 with 55 throughout the cache. Each keeps its kind: the number
  // becomes 55 and the text in the line becomes "55", while the receipt's column follows along.
  loop.await(local().area<LocalPurchases>().replacePurchaseCacheReferences(55, "-17"));

  const auto receipt = loop.await(local().area<LocalPurchases>().getPurchaseCacheRecord("goods_receipt", -18));
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->at("purchase_order"), 55);
  EXPECT_EQ(receipt->at("purchase_order_id"), 55);
  EXPECT_EQ(receipt->at("lines"), json::array({{{"po", "55"}}}));
  EXPECT_EQ(receipt->at("synced"), false);
  EXPECT_EQ(receipt->at("sync_queue_id"), "queue-9");
  // The replacement rewrites the row but does not count as a sync, so no sync time may appear.
  EXPECT_TRUE(columns("goods_receipt", -18)["last_synced_at"].isNull());
  // The temporary record is left for the reconciliation to delete; the server's row under 55 stays as it was.
  EXPECT_EQ(loop.await(local().area<LocalPurchases>().getPurchaseCacheRecord("purchase_order", -17))->at("id"), -17);
  const auto server = loop.await(local().area<LocalPurchases>().getPurchaseCacheRecord("purchase_order", 55));
  EXPECT_EQ(server->at("number"), "PO-55");
  EXPECT_EQ(server->at("synced"), true);
  // This receipt refers to order 4 and must come through unchanged.
  EXPECT_EQ(columns("goods_receipt", 19)["purchase_order_id"].asInteger(), 4);
}

}  // namespace

// The local totals and counts of a check document, as one table of documents and the figures they give,
// and the tables this device's waiting checks keep busy or free.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/services/offline_docs.hpp"
#include "sync/sync_fixture.hpp"

namespace {

using json = nlohmann::json;

constexpr std::int64_t kBurger = 1;
constexpr std::int64_t kFries = 2;
constexpr std::int64_t kDrink = 3;

// An empty list and std::nullopt are different inputs here. The default writes an empty free_with,
// so nothing makes the dish free, while nullopt leaves the key out and the recount keeps the free
// figure already in the totals.
json line(std::int64_t product, double quantity, double unitPrice, std::optional<json> freeWith = json::array(),
          const std::string& status = "pending") {
  json entry{{"product", product}, {"quantity", quantity}, {"unit_price", unitPrice},
             {"line_total", quantity * unitPrice}, {"status", status}};
  if (freeWith) entry["free_with"] = *freeWith;
  return entry;
}

TEST(RecountTest, TotalsAndCountsFromTheLiveLines) {
  struct Case {
    const char* name;
    std::vector<json> items;
    json totals;  // before
    // The charge is taken on the subtotal less the free amount: 14 - 4 leaves 10, so a 10 % rate
    // gives 1 and a total of 11. Without a rate in the totals the charge is 0.
    double subtotal, freeWith, charge, total;
    // These count lines, not portions: two portions of fries on one line add one.
    int items_, pending, inKitchen;
  };
  const json rate10{{"service_charge_percent", 10}};
  // A burger frees as many portions as its quantity, separately for each dish listing it: beside
  // two fries at 4, one burger gives 18 - 4 = 14 and two give 28 - 8 = 20. If two dishes list each
  // other, freeing both would bring the check to nothing, so only the burger at 10 comes off and
  // the fries at 4 are paid.
  const Case cases[] = {
      {"a tie of the charge rounds away from zero", {line(kBurger, 1, 12.25)}, rate10, 12.25, 0, 1.23, 13.48, 1, 1, 0},
      {"a voided line counts nowhere",
       {line(kBurger, 1, 10), line(kDrink, 2, 3, json::array(), "voided")}, json::object(), 10, 0, 0, 10, 1, 1, 0},
      {"one burger frees one portion of fries",
       {line(kBurger, 1, 10), line(kFries, 2, 4, json{kBurger})}, json::object(), 18, 4, 0, 14, 2, 2, 0},
      {"two burgers free both",
       {line(kBurger, 2, 10), line(kFries, 2, 4, json{kBurger})}, json::object(), 28, 8, 0, 20, 2, 2, 0},
      {"one burger frees a unit of every dish listing it",
       {line(kBurger, 1, 10), line(kFries, 1, 4, json{kBurger}), line(kDrink, 1, 2, json{kBurger})}, json::object(),
       16, 6, 0, 10, 3, 3, 0},
      {"lines of one dish share the burger, dearest first",
       {line(kBurger, 1, 10), line(kFries, 1, 3, json{kBurger}), line(kFries, 1, 5, json{kBurger})}, json::object(),
       18, 5, 0, 13, 3, 3, 0},
      {"a dish listing itself is not free",
       {line(kFries, 2, 4, json{kFries})}, json::object(), 8, 0, 0, 8, 1, 1, 0},
      {"of two dishes listing each other only the dearer is free",
       {line(kBurger, 1, 10, json{kFries}), line(kFries, 1, 4, json{kBurger})}, json::object(), 14, 10, 0, 4, 2, 2, 0},
      {"a line without a free-with list keeps the server's figure",
       {line(kBurger, 1, 10), line(kFries, 1, 4, std::nullopt)}, json{{"free_with", 4}, {"service_charge_percent", 10}},
       14, 4, 1, 11, 2, 2, 0},
      {"every line voided",
       {line(kBurger, 1, 10, json::array(), "voided")}, json{{"free_with", 4}, {"service_charge_percent", 10}},
       0, 0, 0, 0, 0, 0, 0},
      {"lines in the kitchen",
       {line(kBurger, 1, 10, json::array(), "sent"), line(kDrink, 1, 2, json::array(), "ready"),
        line(kFries, 1, 4, json::array(), "held")},
       json::object(), 16, 0, 0, 16, 3, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json document{{"id", 4}, {"items", c.items}, {"totals", c.totals}};
    // The recount rewrites the document in place, so each case builds its own.
    RestaurantServiceRepository::recount(document);
    const json& totals = document["totals"];
    EXPECT_DOUBLE_EQ(totals["subtotal"].get<double>(), c.subtotal);
    EXPECT_DOUBLE_EQ(totals["free_with"].get<double>(), c.freeWith);
    EXPECT_DOUBLE_EQ(totals["service_charge"].get<double>(), c.charge);
    EXPECT_DOUBLE_EQ(totals["total"].get<double>(), c.total);
    EXPECT_EQ(document["counts"]["items"], c.items_);
    EXPECT_EQ(document["counts"]["pending"], c.pending);
    EXPECT_EQ(document["counts"]["in_kitchen"], c.inKitchen);
    EXPECT_EQ(document["_offline"], true);
    // The rate stays with the totals.
    EXPECT_EQ(totals.contains("service_charge_percent"), c.totals.contains("service_charge_percent"));
  }
}

TEST(RecountTest, CountsByStatusAndUnreadableValues) {
  // The document starts without totals or counts, and the recount has to create both.
  json document{{"items", {line(kBurger, 1, 10, json::array(), "held"), line(kDrink, 1, 2, json::array(), "ready"),
                           line(kFries, 1, 4, json::array(), "served"),
                           json{{"product", "x"}, {"quantity", "two"}, {"line_total", "abc"}, {"status", "pending"}},
                           "not a line"}}};
  RestaurantServiceRepository::recount(document);
  // The whole object is compared, so an extra or missing count fails too. The bare string is
  // skipped, leaving four items; the ready line counts under both ready and in_kitchen, and the
  // served one stays in in_kitchen.
  EXPECT_EQ(document["counts"], (json{{"items", 4}, {"pending", 1}, {"held", 1}, {"in_kitchen", 2}, {"ready", 1}}));
  // The unreadable line_total adds nothing: 10 + 2 + 4 = 16.
  EXPECT_DOUBLE_EQ(document["totals"]["subtotal"].get<double>(), 16);
}

class TablesChangedHereTest : public SyncTest {
 protected:
  TablesChangedHereTest() { OfflineDocs::reset(); }
  // Queues a write under the same entity type and id before saving the document, because a saved
  // check is kept on reading only while a write waits for it.
  void keepCheck(std::int64_t id, json document) {
    enqueue("POST", "/api/verticals/restaurant/checks/" + std::to_string(id) + "/bill/", json::object(),
            "restaurant_check", std::to_string(id));
    loop.await(OfflineDocs::instance().save("restaurant_check", id, std::move(document)));
  }
  RestaurantServiceRepository repository;
};

TEST_F(TablesChangedHereTest, PaidChecksFreeTheirTablesAndOpenOnesKeepThemBusy) {
  // A negative id is a check opened on this device that the server has not numbered yet.
  keepCheck(-1, {{"id", -1}, {"table", 7}, {"status", "paid"}});
  keepCheck(-2, {{"id", -2}, {"check_type", "takeaway"}, {"status", "open"}});
  // A billed check is not paid yet, so its table stays occupied.
  keepCheck(10, {{"id", 10}, {"table", 3}, {"status", "billed"}});
  keepCheck(11, {{"id", 11}, {"table", 4}, {"status", "voided"}});
  keepCheck(12, {{"id", 12}, {"table", "5"}, {"status", "open"}});  // not an integer table
  // Nothing waits for this one: it is dropped on reading.
  loop.await(OfflineDocs::instance().save("restaurant_check", 13, {{"id", 13}, {"table", 8}, {"status", "open"}}));
  // The exact map also proves the absences: the takeaway has no table, and the voided check's
  // table 4 is reported neither busy nor free.
  EXPECT_EQ(loop.await(repository.tablesChangedHere()),
            (std::map<std::int64_t, std::string>{{3, "occupied"}, {7, "cleaning"}}));
}

}  // namespace

// The business's services and service records in the local data service, on real SQLite files.
#include "data/services/local_time.hpp"
#include "services/services_fixture.hpp"
#include "data/local/services/local_business_services.hpp"

namespace {

using json = nlohmann::json;

// Checks the local store of services and service records by writing models, reading them back and
// comparing the result, mostly as lists of ids whose order is part of the expectation. The
// constructor opens the database of tenant "shop" before a test body runs, so the bodies can start
// with inserts. Operations are tasks that loop.await runs to their end, which lets each step rely
// on the one before. Where sync flags or a damaged copy matter, the tests go past the store and
// use SQL on the same database.
class ServicesMirrorTest : public ServicesTest {
 protected:
  ServicesMirrorTest() { loop.await(local().configureForTenant("shop")); }
  LocalDbService& local() { return LocalDbService::instance(); }
  // Keeps the order and any duplicates of the input, so a comparison also checks sorting. An item
  // without an id makes at() throw, which fails the test.
  std::vector<std::int64_t> ids(const std::vector<json>& items) {
    std::vector<std::int64_t> found;
    for (const auto& item : items) found.push_back(item.at("id"));
    return found;
  }
  // An argument left as nullopt is passed on as such and leaves that filter or the paging unset.
  std::vector<std::int64_t> records(std::optional<std::string> status = std::nullopt,
                                    std::optional<std::string> search = std::nullopt, std::optional<int> page = std::nullopt,
                                    std::optional<int> pageSize = std::nullopt) {
    return ids(loop.await(local().area<LocalBusinessServices>().getServiceRecordModels(status, search, page, pageSize)));
  }
};

// Category decides first, then name, both without regard to case: "A" holds beard (3) and Trim
// (2), and "b" holds wash (1). A case-sensitive sort would put "Trim" before "beard" and give 2,
// 3, 1.
TEST_F(ServicesMirrorTest, ServicesKeepTheirWholeFormAndListByCategoryThenNameWithoutCase) {
  loop.await(local().area<LocalBusinessServices>().insertBusinessServiceModels({
      {{"id", 1}, {"name", "wash"}, {"category_name", "b"}, {"price", 5.0}},
      {{"id", 2}, {"name", "Trim"}, {"category_name", "A"}, {"income_account", 400}, {"created_at", "2024-05-01T08:00:00"}},
      {{"id", 3}, {"name", "beard"}, {"category_name", "A"}, {"is_active", false}},
  }));
  EXPECT_EQ(ids(loop.await(local().area<LocalBusinessServices>().getBusinessServiceModels())), (std::vector<std::int64_t>{3, 2, 1}));
  // The flag selects one state rather than adding to the list: false gives just the inactive
  // service, while no argument gives both states.
  EXPECT_EQ(ids(loop.await(local().area<LocalBusinessServices>().getBusinessServiceModels(false))), (std::vector<std::int64_t>{3}));
  // The filter applies before the paging. The active services are 2 then 1, so page 2 of size 1 is
  // id 1; paging the unfiltered 3, 2, 1 would have reached id 2.
  EXPECT_EQ(ids(loop.await(local().area<LocalBusinessServices>().getBusinessServiceModels(true, 2, 1))), (std::vector<std::int64_t>{1}));

  const auto trim = loop.await(local().area<LocalBusinessServices>().getBusinessServiceModel(2));
  ASSERT_TRUE(trim);
  EXPECT_EQ(trim->at("income_account"), 400);
  // The name sent as category_name is read back as category, and is_billable, which was not sent,
  // comes back true.
  EXPECT_EQ(trim->at("category"), "A");
  EXPECT_EQ(trim->at("is_billable"), true);
  EXPECT_EQ(trim->at("created_at"), "2024-05-01T08:00:00.000");
  EXPECT_TRUE(trim->at("updated_at").is_null());

  // A plain insert counts as data the server already has: the row is marked synced and gets a sync
  // time.
  const auto synced = loop.await(local().database().customSelect("SELECT synced, last_synced_at FROM business_services WHERE id = 2"));
  EXPECT_EQ(synced[0]["synced"].asInteger(), 1);
  EXPECT_FALSE(synced[0]["last_synced_at"].isNull());
  // A change made offline carries its queue id and false for synced, so the row stays without a
  // sync time. With no category given, the column gets "General".
  loop.await(local().area<LocalBusinessServices>().upsertBusinessServiceModel({{"id", -4}, {"name", "New"}}, "queue-1", false));
  const auto offline = loop.await(local().database().customSelect(
      "SELECT synced, sync_queue_id, last_synced_at, category FROM business_services WHERE id = -4"));
  EXPECT_EQ(offline[0]["synced"].asInteger(), 0);
  EXPECT_EQ(offline[0]["sync_queue_id"].asText(), "queue-1");
  EXPECT_TRUE(offline[0]["last_synced_at"].isNull());
  EXPECT_EQ(offline[0]["category"].asText(), "General");

  // '[1]' parses as JSON but is not an object, so the service has to be rebuilt from its columns.
  loop.await(local().database().customStatement("UPDATE business_services SET data_json = '[1]' WHERE id = 2"));
  EXPECT_EQ(loop.await(local().area<LocalBusinessServices>().getBusinessServiceModel(2))->at("name"), "Trim");
  loop.await(local().area<LocalBusinessServices>().deleteBusinessServiceModel(2));
  // No service has id 20; deleting it must finish without an error.
  loop.await(local().area<LocalBusinessServices>().deleteBusinessServiceModel(20));
  EXPECT_FALSE(loop.await(local().area<LocalBusinessServices>().getBusinessServiceModel(2)));
}

TEST_F(ServicesMirrorTest, RecordsListNewestFirstByTheirDateWithUndatedOnesLast) {
  const std::string yesterday = formatLocalDateTime(wallClockNow() - std::chrono::hours(24));
  const std::string today = formatLocalDateTime(wallClockNow());
  // The date may come from different fields: record 1 has only a scheduled time and record 2 only
  // a completion time. Records 3 and 4 have neither, and follow with the higher id first.
  loop.await(local().area<LocalBusinessServices>().insertServiceRecordModels({
      {{"id", 1}, {"service", 9}, {"service_name", "Wash"}, {"status", "completed"}, {"scheduled_at", yesterday}},
      {{"id", 2}, {"service_id", 9}, {"customer_name", "Ana Banda"}, {"status", "Completed"}, {"completed_at", today}},
      {{"id", 3}, {"status", "scheduled"}},
      {{"id", 4}, {"status", "scheduled"}, {"notes", "Bring towels"}},
  }));
  EXPECT_EQ(records(), (std::vector<std::int64_t>{2, 1, 4, 3}));
  // The status asked for is trimmed and compared without case, so it finds both "completed" and
  // "Completed".
  EXPECT_EQ(records(" Completed "), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(records(std::nullopt, " TOWELS"), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(records(std::nullopt, "banda"), (std::vector<std::int64_t>{2}));
  // Page 0 is read as page 1.
  EXPECT_EQ(records(std::nullopt, std::nullopt, 0, 3), records(std::nullopt, std::nullopt, 1, 3));
  // Four records at three to a page fill page 1 and leave one for page 2, so page 3 is empty
  // rather than an error.
  EXPECT_TRUE(records(std::nullopt, std::nullopt, 3, 3).empty());
  // A page size of 0 still gives all four records, not an empty page.
  EXPECT_EQ(records(std::nullopt, std::nullopt, 1, 0).size(), 4u);

  const auto wash = loop.await(local().area<LocalBusinessServices>().getServiceRecordModel(1));
  ASSERT_TRUE(wash);
  // Record 1 was sent with service only, yet the id is readable under both keys.
  EXPECT_EQ(wash->at("service"), 9);
  EXPECT_EQ(wash->at("service_id"), 9);
  EXPECT_EQ(wash->at("payment_status"), "unbilled");
  EXPECT_EQ(wash->at("quantity"), 1.0);
}

TEST_F(ServicesMirrorTest, RecordSearchesMatchWildcardsLiterallyAndPagesFollowTheOrder) {
  const std::string day = formatLocalDateTime(wallClockNow());
  loop.await(local().area<LocalBusinessServices>().insertServiceRecordModels({
      {{"id", 1}, {"notes", "50% off"}, {"status", " Completed"}, {"created_at", day}},
      {{"id", 2}, {"notes", "500 off"}, {"status", "completed"}, {"created_at", day}},
      {{"id", 3}, {"invoice_number", "INV_7"}, {"status", "scheduled"}},
      {{"id", 4}, {"order_number", "INVX7"}, {"status", "scheduled"}},
  }));
  // As an unescaped LIKE pattern, "50%" would also match "500 off", and "v_7" would also match
  // "INVX7".
  EXPECT_EQ(records(std::nullopt, "50%"), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(records(std::nullopt, "v_7"), (std::vector<std::int64_t>{3}));
  // Record 1 was stored with the status " Completed", so the stored value has to be trimmed as
  // well as the one asked for.
  EXPECT_EQ(records("completed ", "off"), (std::vector<std::int64_t>{2, 1}));
  // Same time: the higher id first, on every page.
  EXPECT_EQ(records(std::nullopt, std::nullopt, 1, 1), (std::vector<std::int64_t>{2}));
  // The whole order is 2, 1, 4, 3, so the second page of two holds the undated pair.
  EXPECT_EQ(records(std::nullopt, std::nullopt, 2, 2), (std::vector<std::int64_t>{4, 3}));
}

TEST_F(ServicesMirrorTest, RecordsOfAnAcceptedServiceMoveToTheServersId) {
  loop.await(local().area<LocalBusinessServices>().insertServiceRecordModels({
      {{"id", 1}, {"service", -7}, {"service_name", "Draft name"}},
      {{"id", 2}, {"service", -7}, {"service_name", "Draft name"}},
      {{"id", 3}, {"service", 8}, {"service_name", "Other"}},
  }));
  // The new id comes first and the old one last. A name of blanks counts as no name, so the
  // records keep "Draft name".
  loop.await(local().area<LocalBusinessServices>().replaceBusinessServiceIdInRecords(70, std::string("  "), -7));
  auto moved = loop.await(local().area<LocalBusinessServices>().getServiceRecordModel(1));
  EXPECT_EQ(moved->at("service_id"), 70);
  EXPECT_EQ(moved->at("service_name"), "Draft name");
  EXPECT_FALSE(moved->at("updated_at").is_null());
  // Moved records become unsynced, because their content now differs from what was last synced;
  // record 3, of another service, keeps its flag.
  const auto flags = loop.await(local().database().customSelect("SELECT id, synced FROM service_records ORDER BY id"));
  EXPECT_EQ(flags[0]["synced"].asInteger(), 0);
  EXPECT_EQ(flags[1]["synced"].asInteger(), 0);
  EXPECT_EQ(flags[2]["synced"].asInteger(), 1);

  loop.await(local().area<LocalBusinessServices>().upsertServiceRecordModel({{"id", 4}, {"service", -9}}));
  loop.await(local().area<LocalBusinessServices>().replaceBusinessServiceIdInRecords(90, std::string(" Deep clean "), -9));
  // A name that is not blank is stored exactly as given, outer spaces included.
  EXPECT_EQ(loop.await(local().area<LocalBusinessServices>().getServiceRecordModel(4))->at("service_name"), " Deep clean ");
  EXPECT_EQ(loop.await(local().area<LocalBusinessServices>().getServiceRecordModel(3))->at("service"), 8);
}

}  // namespace

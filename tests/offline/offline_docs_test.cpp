// The local documents of records changed offline, on the sync fixture: the real outbox in the preferences
// database decides how long a document lives.

#include <gtest/gtest.h>

#include "data/services/offline_docs.hpp"
#include "data/services/storage_service.hpp"
#include "sync/sync_fixture.hpp"

namespace {

using json = nlohmann::json;

class OfflineDocsTest : public SyncTest {
 protected:
  OfflineDocsTest() { OfflineDocs::reset(); }

  OfflineDocs& docs() { return OfflineDocs::instance(); }
  std::string queue(const std::string& id) {
    return enqueue("PATCH", "/api/verticals/hospitality/rooms/" + id + "/", {{"status", "clean"}}, "hotel_room", id);
  }
  std::vector<std::string> index() {
    return json::parse(StorageService::getString("offline.docs.acme.hotel_room").value_or("[]")).get<std::vector<std::string>>();
  }
  void failMutation(const std::string& id) {
    loop.await(offline().updateMutation(mutation(id).copyWith({.status = OfflineMutationStatus::failed, .retryCount = 5})));
  }
};

TEST_F(OfflineDocsTest, ADocumentLivesUntilItsWriteIsAccepted) {
  const auto create = queue("-5");
  loop.await(docs().save("hotel_room", -5, {{"id", -5}, {"name", "Old"}}));
  loop.await(docs().save("hotel_room", -5, {{"id", -5}, {"name", "Suite"}}));
  EXPECT_EQ(index(), (std::vector<std::string>{"-5"}));
  EXPECT_EQ(loop.await(docs().read("hotel_room", -5)), (json{{"id", -5}, {"name", "Suite"}}));

  // A failed write keeps the document until it is accepted or cleared.
  failMutation(create);
  EXPECT_TRUE(loop.await(docs().read("hotel_room", -5)));

  loop.await(offline().markSynced(create));
  EXPECT_FALSE(loop.await(docs().read("hotel_room", -5)));
  EXPECT_TRUE(index().empty());
  EXPECT_FALSE(StorageService::getString("offline.docs.acme.hotel_room.-5"));
}

TEST_F(OfflineDocsTest, AllGivesTheLiveDocumentsInIndexOrder) {
  queue("-3");
  queue("-1");
  loop.await(docs().save("hotel_room", -3, {{"id", -3}}));
  loop.await(docs().save("hotel_room", -2, {{"id", -2}}));  // nothing waits for it: dropped on reading
  loop.await(docs().save("hotel_room", -1, {{"id", -1}}));
  EXPECT_EQ(loop.await(docs().all("hotel_room")), (std::vector<json>{{{"id", -3}}, {{"id", -1}}}));
  EXPECT_EQ(index(), (std::vector<std::string>{"-3", "-1"}));
}

TEST_F(OfflineDocsTest, UnreadableStoredTextFailsAndIsLeftAsItWas) {
  loop.await(StorageService::saveString("offline.docs.acme.hotel_room", "{\"not\": \"a list\"}"));
  EXPECT_NE(failureOf(docs().save("hotel_room", -1, {{"id", -1}})), "(no failure)");
  EXPECT_EQ(StorageService::getString("offline.docs.acme.hotel_room"), "{\"not\": \"a list\"}");
  EXPECT_FALSE(StorageService::getString("offline.docs.acme.hotel_room.-1"));

  queue("-4");
  loop.await(StorageService::saveString("offline.docs.acme.hotel_room", "[\"-4\"]"));
  loop.await(StorageService::saveString("offline.docs.acme.hotel_room.-4", "[1, 2]"));
  EXPECT_NE(failureOf(docs().read("hotel_room", -4)), "(no failure)");
}

}  // namespace

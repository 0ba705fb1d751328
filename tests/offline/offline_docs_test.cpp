// The local documents of records changed offline, on the sync fixture: the documents live in the business's
// own file ("offline_documents"), the real outbox in the preferences database decides how long each lives,
// and the preference documents of earlier releases are taken over once.

#include <gtest/gtest.h>

#include "data/services/offline_docs.hpp"
#include "data/services/offline_ids.hpp"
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
  // The rows of the table, "<entity type> <id> <document>", in their order.
  std::vector<std::string> rows() {
    std::vector<std::string> lines;
    for (const auto& row : loop.await(localDb().database().customSelect(
             "SELECT entity_type, id, document_json FROM offline_documents ORDER BY rowid"))) {
      lines.push_back(row["entity_type"].asText() + " " + row["id"].asText() + " " + row["document_json"].asText());
    }
    return lines;
  }
  void failMutation(const std::string& id) {
    loop.await(offline().updateMutation(mutation(id).copyWith({.status = OfflineMutationStatus::failed, .retryCount = 5})));
  }
};

TEST_F(OfflineDocsTest, ADocumentLivesInTheBusinessFileUntilItsWriteIsAccepted) {
  const auto create = queue("-5");
  loop.await(docs().save("hotel_room", -5, {{"id", -5}, {"name", "Old"}}));
  loop.await(docs().save("hotel_room", -5, {{"id", -5}, {"name", "Suite"}}));
  EXPECT_EQ(rows(), (std::vector<std::string>{R"(hotel_room -5 {"id":-5,"name":"Suite"})"}));
  EXPECT_EQ(loop.await(docs().read("hotel_room", -5)), (json{{"id", -5}, {"name", "Suite"}}));

  // A failed write keeps the document, marked, until it is accepted or cleared.
  failMutation(create);
  EXPECT_EQ(loop.await(docs().read("hotel_room", -5)), (json{{"id", -5}, {"name", "Suite"}, {"_sync_failed", true}}));

  loop.await(offline().markSynced(create));
  EXPECT_FALSE(loop.await(docs().read("hotel_room", -5)));
  EXPECT_TRUE(rows().empty());
}

TEST_F(OfflineDocsTest, AllGivesTheLiveDocumentsInTheOrderFirstStored) {
  queue("-3");
  queue("-1");
  loop.await(docs().save("hotel_room", -3, {{"id", -3}}));
  loop.await(docs().save("hotel_room", -2, {{"id", -2}}));  // nothing waits for it: dropped on reading
  loop.await(docs().save("hotel_room", -1, {{"id", -1}}));
  loop.await(docs().save("hotel_room", -3, {{"id", -3}, {"status", "dirty"}}));  // keeps its place
  EXPECT_EQ(loop.await(docs().all("hotel_room")), (std::vector<json>{{{"id", -3}, {"status", "dirty"}}, {{"id", -1}}}));
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(OfflineDocsTest, ADocumentFollowsItsRecordToTheServerIdOnce) {
  // The create was accepted (the id map knows 41) and a later write of the record still waits.
  const auto later = queue("41");
  loop.await(docs().save("hotel_room", -7, {{"id", -7}, {"status", "clean"}, {"room", -7}}));
  loop.await(OfflineIds::remember(-7, 41));
  EXPECT_EQ(loop.await(docs().all("hotel_room")), (std::vector<json>{{{"id", 41}, {"status", "clean"}, {"room", 41}}}));
  EXPECT_EQ(loop.await(docs().read("hotel_room", 41)), (json{{"id", 41}, {"status", "clean"}, {"room", 41}}));
  EXPECT_FALSE(loop.await(docs().read("hotel_room", -7)));
  EXPECT_EQ(rows(), (std::vector<std::string>{R"(hotel_room 41 {"id":41,"room":41,"status":"clean"})"}));
  (void)later;
}

TEST_F(OfflineDocsTest, UnreadableStoredTextFailsAndIsLeftAsItWas) {
  queue("-4");
  loop.await(localDb().database().customStatement(
      "INSERT INTO offline_documents (entity_type, id, document_json) VALUES ('hotel_room', '-4', '[1, 2]')"));
  EXPECT_NE(failureOf(docs().read("hotel_room", -4)), "(no failure)");
  EXPECT_NE(failureOf(docs().all("hotel_room")), "(no failure)");
  EXPECT_EQ(rows(), (std::vector<std::string>{"hotel_room -4 [1, 2]"}));
}

TEST_F(OfflineDocsTest, ThePreferenceDocumentsOfEarlierReleasesAreTakenOverOnceAndRemoved) {
  queue("-9");
  queue("-8");
  enqueue("PATCH", "/api/verticals/agribusiness/harvests/12/", {{"crop", "Maize"}}, "farm:harvests", "12");
  // As an earlier release left them: an index per entity type and a text per record, one of them unreadable,
  // one that no index lists, and another business's.
  loop.await(StorageService::saveString("offline.docs.acme.hotel_room", R"(["-9", "-8", "-6"])"));
  loop.await(StorageService::saveString("offline.docs.acme.hotel_room.-9", R"({"id": -9, "status": "dirty"})"));
  loop.await(StorageService::saveString("offline.docs.acme.hotel_room.-8", R"({"id": -8})"));
  loop.await(StorageService::saveString("offline.docs.acme.hotel_room.-6", "not json"));
  loop.await(StorageService::saveString("offline.docs.acme.hotel_room.-2", R"({"id": -2})"));
  loop.await(StorageService::saveString("offline.docs.acme.farm:harvests", R"([12])"));
  loop.await(StorageService::saveString("offline.docs.acme.farm:harvests.12", R"({"id": 12, "_pending": true})"));
  loop.await(StorageService::saveString("offline.docs.other.hotel_room", R"(["-3"])"));
  // The table has a later copy of -8 already (an earlier take-over that did not finish removing the texts).
  loop.await(localDb().database().customStatement(
      "INSERT INTO offline_documents (entity_type, id, document_json) VALUES ('hotel_room', '-8', '{\"id\":-8,\"status\":\"clean\"}')"));

  EXPECT_EQ(loop.await(docs().all("hotel_room")),
            (std::vector<json>{{{"id", -8}, {"status", "clean"}}, {{"id", -9}, {"status", "dirty"}}}));
  EXPECT_EQ(loop.await(docs().all("farm:harvests")), (std::vector<json>{{{"id", 12}, {"_pending", true}}}));
  for (const char* key : {"offline.docs.acme.hotel_room.-9", "offline.docs.acme.hotel_room.-8", "offline.docs.acme.hotel_room.-2",
                          "offline.docs.acme.farm:harvests", "offline.docs.acme.farm:harvests.12"}) {
    EXPECT_FALSE(StorageService::getString(key)) << key;
  }
  // What does not read is left where it was; another business's texts wait for that business.
  EXPECT_EQ(StorageService::getString("offline.docs.acme.hotel_room.-6"), "not json");
  EXPECT_EQ(StorageService::getString("offline.docs.acme.hotel_room"), R"(["-9", "-8", "-6"])");
  EXPECT_EQ(StorageService::getString("offline.docs.other.hotel_room"), R"(["-3"])");

  // Once: a text written afterwards under the old key is not read again in this run.
  loop.await(StorageService::saveString("offline.docs.acme.farm:harvests", R"([12])"));
  loop.await(StorageService::saveString("offline.docs.acme.farm:harvests.12", R"({"id": 12, "old": true})"));
  EXPECT_EQ(loop.await(docs().all("farm:harvests")), (std::vector<json>{{{"id", 12}, {"_pending", true}}}));
}

}  // namespace

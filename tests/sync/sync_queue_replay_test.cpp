// The replay of sync-queue rows: the request built from the row, the device-only keys left out, the
// cash-movement and product-photo bodies, and how a row is marked after each outcome.

#include <gtest/gtest.h>

#include <fstream>

#include "sync/sync_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Each test scripts the server's answers, queues rows of chosen ages and runs push() for one or
// more passes. It then compares the recorded requests with the rows, and the rows' status, retry
// count and recorded error with the outcome. A row leaves the queue once it is done, so an empty
// result from row() means success, while a row that is still there shows how its failure was
// counted. Ages matter because older rows are sent first.
class SyncQueueReplayTest : public SyncTest {
 protected:
  // The stream is a temporary, so the file is written and closed before the statement ends and a
  // later push can read it.
  void writeFile(const std::filesystem::path& path) { std::ofstream(path) << "jpeg bytes"; }
};

TEST_F(SyncQueueReplayTest, SendsPublicDataByTheRowsMethod) {
  http->on(Method::post, "/api/purchases/suppliers/").reply(201, json::object());
  http->on(Method::delete_, "/api/purchases/suppliers/3/").reply(204, json(nullptr));
  // The actions of these rows are words rather than methods: create is sent as POST and delete as
  // DELETE.
  queue({{"id", "row-a"}, {"action", "create"}, {"path", "/api/purchases/suppliers/"},
         {"data", {{"name", "Mill"}, {"_local_note", "x"}, {"address", {{"_kept", 1}}}}}, {"entity_type", "supplier"}},
        20);
  queue({{"id", "row-b"}, {"action", "delete"}, {"path", "/api/purchases/suppliers/3/"}, {"data", {{"reason", "dup"}}},
         {"entity_type", "supplier"}},
        10);
  push();
  ASSERT_EQ(sent(), (std::vector<std::string>{"POST /api/purchases/suppliers/", "DELETE /api/purchases/suppliers/3/"}));
  // Only top-level keys with a leading underscore are dropped. _local_note is gone, while _kept
  // inside the address is sent as it was.
  EXPECT_EQ(json::parse(sentTo("/api/purchases/suppliers/")[0].body), (json{{"name", "Mill"}, {"address", {{"_kept", 1}}}}));
  EXPECT_EQ(json::parse(sentTo("/api/purchases/suppliers/3/")[0].body), (json{{"reason", "dup"}}));
}

// A queued delete the server answers 404 finds the record gone already: it is done, not a sync issue. Any
// other refusal of it stays one.
TEST_F(SyncQueueReplayTest, AQueuedDeleteOfARecordGoneAlreadyIsDone) {
  http->on(Method::delete_, "/api/warehouse/adjustment-reasons/3/").reply(404, {{"detail", "Not found."}});
  http->on(Method::delete_, "/api/warehouse/adjustment-reasons/4/").reply(409, {{"detail", "The reason is in use."}});
  queue({{"id", "del-3"}, {"action", "DELETE"}, {"path", "/api/warehouse/adjustment-reasons/3/"}, {"data", nullptr}}, 20);
  queue({{"id", "del-4"}, {"action", "DELETE"}, {"path", "/api/warehouse/adjustment-reasons/4/"}, {"data", nullptr}}, 10);
  push();
  // Neither the row nor an error is left, so the delete does not show up among the sync issues.
  EXPECT_FALSE(row("del-3"));
  EXPECT_FALSE(recordedError("del-3"));
  // The row's id travels as the idempotency key, so a repeated send carries the same key as the
  // first.
  EXPECT_EQ(sentTo("/api/warehouse/adjustment-reasons/3/")[0].request.headers.get("X-Idempotency-Key"), "del-3");
  EXPECT_EQ((*row("del-4"))["status"], "failed");
  EXPECT_EQ(recordedError("del-4")->httpStatus, 409);
}

TEST_F(SyncQueueReplayTest, CashMovementsCarryTheirSessionAndClientKey) {
  http->on(Method::post, "/api/pos/cash-movements/").reply(201, json::object());
  queue({{"id", "cash-1"}, {"action", "POST"}, {"path", "/api/pos/cash-movements/"},
         {"data", {{"session", 7}, {"session_id", 3}, {"amount", 50}, {"_session_id", 7}}}, {"entity_type", "cash_movement"}});
  push();
  // The body names its session only as session_id. The 3 stored there gives way to the 7 held by
  // session and _session_id, and client_key is filled from the row's id.
  EXPECT_EQ(json::parse(sentTo("/api/pos/cash-movements/")[0].body),
            (json{{"session_id", 7}, {"amount", 50}, {"client_key", "cash-1"}}));
}

TEST_F(SyncQueueReplayTest, ProductsWithOfflinePhotosGoAsAFormAndWithoutThemAsJson) {
  http->on(Method::post, "/api/products/").reply(201, {{"id", 12}});
  const auto main = folder / "main.jpg";
  const auto extra = folder / "extra.png";
  writeFile(main);
  writeFile(extra);
  const json data = {{"name", "Tea"},
                     {"price", 2.5},
                     {"tags", {"hot", "drink"}},
                     {"barcode", nullptr},
                     {"image", "file://" + main.string()},
                     {"gallery_images", {"file://" + extra.string(), "products/old.jpg"}},
                     {"_image_file_paths", {"file://" + main.string(), extra.string()}}};
  queue({{"id", "prod-1"}, {"action", "POST"}, {"path", "/api/products/"}, {"data", data}, {"entity_type", "product"}});
  push();
  const auto form = sentTo("/api/products/")[0];
  EXPECT_EQ(form.request.headers.get("Content-Type"), "multipart/form-data");
  ASSERT_NE(form.request.body.form(), nullptr);
  std::vector<std::string> names;
  for (const auto& part : form.request.body.form()->parts()) {
    names.push_back(part.name);
    if (part.name == "tags") {
      // A list becomes one part holding its JSON text, not one part for each entry.
      EXPECT_EQ(part.value, R"(["hot","drink"])");
    }
    if (part.name == "gallery_images") {
      // The device file has moved to a gallery_files part, and only the image known to the server
      // stays in the list.
      EXPECT_EQ(part.value, R"(["products/old.jpg"])");
    }
    if (part.isFile) {
      EXPECT_TRUE(part.fileName.starts_with("offline_")) << part.fileName;
    }
  }
  // Sorted so that the order of the parts does not matter. The names also show that the null
  // barcode is left out of a form and that _image_file_paths adds no second copy of a photo.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"gallery_files", "gallery_images", "image_file", "name", "price", "tags"}));

  // The same product after its photo files were deleted.
  std::filesystem::remove(main);
  std::filesystem::remove(extra);
  // The gallery now lists nothing but the deleted file.
  json local = data;
  local["gallery_images"] = json::array({"file://" + extra.string()});
  queue({{"id", "prod-2"}, {"action", "POST"}, {"path", "/api/products/"}, {"data", local}, {"entity_type", "product"}});
  push();
  const auto plain = sentTo("/api/products/")[1];
  // With no file left to upload the body is JSON again: image and gallery_images are dropped
  // rather than sent as device paths, and the null barcode is kept, unlike in the form.
  EXPECT_EQ(json::parse(plain.body), (json{{"name", "Tea"}, {"price", 2.5}, {"tags", {"hot", "drink"}}, {"barcode", nullptr}}));
}

TEST_F(SyncQueueReplayTest, MarksRowsAfterRefusalsAndFailures) {
  // The empty answer carries no message, so the recorded error has to be made from the status.
  http->on(Method::post, "/api/orders/orders/").reply(404, json(""));
  queue({{"id", "sale-1"}, {"action", "POST"}, {"path", "/api/orders/orders/"}, {"data", json::object()}, {"entity_type", "order"}}, 30);
  queue({{"id", "no-path"}, {"action", "POST"}, {"data", json::object()}}, 10);

  push();
  // A refusal fails the row on its first attempt. It does not hold up no-path, which is tried in
  // the same pass.
  EXPECT_EQ((*row("sale-1"))["status"], "failed");
  EXPECT_EQ((*row("sale-1"))["retry_count"], 1);
  EXPECT_EQ(recordedError("sale-1")->httpStatus, 404);
  EXPECT_EQ(recordedError("sale-1")->error, "Server returned 404");
  EXPECT_EQ(recordedError("no-path")->error, "Bad state: Queued sync item no-path has no request path");

  // no-path fails before any request is made, and each try counts. The fifth pass brings it to 5
  // and marks it failed, so the sixth leaves it alone.
  for (int pass = 2; pass <= 6; ++pass) push();
  EXPECT_EQ((*row("no-path"))["status"], "failed");
  EXPECT_EQ((*row("no-path"))["retry_count"], 5);
  EXPECT_EQ(sentTo("/api/orders/orders/").size(), 1u);
  EXPECT_EQ(sync->snapshot().failedCount, 2);
}

// A server that cannot be reached refused nothing: however many passes try it, the row waits with no
// attempt counted, and the rows queued after it wait behind it.
TEST_F(SyncQueueReplayTest, AnUnreachableServerLeavesRowsWaitingInTheirOrder) {
  http->on(Method::post, "/api/inventory/transfers/").fail(net::FailureKind::connectionError);
  queue({{"id", "transfer-1"}, {"action", "POST"}, {"path", "/api/inventory/transfers/"}, {"data", json::object()}}, 20);
  queue({{"id", "sale-2"}, {"action", "POST"}, {"path", "/api/orders/orders/"}, {"data", json::object()}, {"entity_type", "order"}}, 10);

  // Six passes are one more than the five counted attempts that fail a row in the test above.
  for (int pass = 1; pass <= 6; ++pass) push();
  EXPECT_EQ(sentTo("/api/inventory/transfers/").size(), 6u);
  EXPECT_EQ((*row("transfer-1"))["status"], "pending");
  EXPECT_EQ((*row("transfer-1"))["retry_count"], 0);
  EXPECT_FALSE(recordedError("transfer-1"));
  EXPECT_TRUE(sentTo("/api/orders/orders/").empty()) << "a later row went ahead of one still waiting";
  EXPECT_EQ((*row("sale-2"))["status"], "pending");
  EXPECT_EQ(sync->snapshot().failedCount, 0);
}

TEST_F(SyncQueueReplayTest, AnAcceptedRowWhoseFollowUpFailedStaysQueuedWithItsKey) {
  class FailingFollowUp : public ProbedSync {
   protected:
    // The co_return is never reached, but it makes the override a coroutine, so the exception is
    // raised inside the task and not by the call itself.
    async::Task<void> afterLocalSyncSuccess(json, ApiResponse) override {
      throw std::runtime_error("The local order could not be replaced");
      co_return;
    }
  };
  auto failing = std::make_shared<FailingFollowUp>();
  SyncService::reset(failing);
  // push() and the fixture's teardown work on sync, so it has to point to the replacement as well.
  sync = failing;
  http->on(Method::post, "/api/orders/orders/").reply(201, {{"id", 90}});
  queue({{"id", "sale-key"}, {"action", "POST"}, {"path", "/api/orders/orders/"}, {"data", json::object()}, {"entity_type", "order"}});
  push();
  push();
  const auto sales = sentTo("/api/orders/orders/");
  ASSERT_EQ(sales.size(), 2u);
  EXPECT_EQ(sales[1].request.headers.get("X-Idempotency-Key"), "sale-key");
  // The server accepted both sends, yet each failed follow-up counts as an attempt and keeps the
  // row queued.
  EXPECT_EQ((*row("sale-key"))["retry_count"], 2);
  EXPECT_EQ(recordedError("sale-key")->error, "The local order could not be replaced");
}

}  // namespace

// Catalogue writes over a real local database file: products created and updated online or queued in the
// sync queue (one key per write, queue row and local product in one transaction), unit writes through the
// outbox with edits folded into a waiting create, categories, and the server-only product calls. A
// loopback server proves that a product made offline reaches the server once, also when the answer of
// the first attempt is lost after the server committed it.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "data/models/pos/cart_summary.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/media_url.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"
#include "net/curl_transport.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"
#include "support/loopback_server.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// List paths with a closing slash, so an item path is made by adding the id and one more slash:
// product 9 is at "/api/products/9/", and one made on the device is at the same path with its
// negative id.
constexpr const char* kProducts = "/api/products/";
constexpr const char* kUnits = "/api/products/units/";
constexpr const char* kCategories = "/api/products/categories/";

// Tests call the repository directly and then look at three places: what the fake transport was
// asked to send, what waits on the device, and what the local catalogue holds. Products wait as
// JSON rows in the sync queue and units as mutations in the outbox, so a check that nothing waits
// has to ask the right one of the two.
class ProductWritesTest : public ServicesTest {
 protected:
  // The session and the tenant's database come first, then a fresh sync service, and only then is
  // the server marked reachable. The last step runs whatever this set going to its end, so that no
  // leftover work mixes with the requests and rows a test counts.
  ProductWritesTest() {
    signIn();
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    SyncService::reset();
    connectivity().markReachable();
    loop.runUntilIdle();
  }
  // Syncing is ended here because a derived destructor runs before the base parts are destroyed,
  // so the loop it needs is still alive.
  ~ProductWritesTest() override { endSyncing(loop); }

  void goOffline() { connectivity().markOffline(); }
  // Reads the table anew on each call. A vector a test has kept is a snapshot and has to be
  // fetched again after another write.
  std::vector<json> queue() { return loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()); }
  std::vector<OfflineMutation> outbox() { return loop.await(OfflineStoreService::instance().getPendingOutbox()); }
  std::optional<json> localProduct(std::int64_t id) { return loop.await(LocalDbService::instance().area<LocalCatalogue>().getProduct(id)); }
  // Scans the stored units for the id and gives back the first match, or nullopt when there is
  // none. Tests that dereference the result directly rely on the unit being stored.
  std::optional<UnitOfMeasurement> localUnit(std::int64_t id) {
    for (auto& unit : loop.await(LocalDbService::instance().area<LocalCatalogue>().getUnits())) {
      if (unit.id == id) return unit;
    }
    return std::nullopt;
  }
  // Writes straight to the catalogue and goes round the repository, so a product seeded this way
  // sends no request and adds no queue row.
  void storeProduct(json product) {
    std::vector<json> products{std::move(product)};
    loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(products));
  }
  // Narrows the requests for a path to one method. The filter works on its own copy, so the
  // transport's record stays whole, and the order of sending is kept: index 0 is the oldest and
  // back() the latest.
  std::vector<net::FakeTransport::SentRequest> sent(Method method, const std::string& path) const {
    auto requests = http->requestsTo(path);
    std::erase_if(requests, [method](const auto& request) { return request.request.method != method; });
    return requests;
  }

  // Constructed before the body of the fixture's constructor runs, and so also before a derived
  // fixture swaps the transport; the tests over the wire make a repository of their own for that
  // reason.
  ProductRepository repository;
};

// ---- products ----

// A product of a unit made on this device, created online with photos or without: while the unit's create
// waits, the product is not sent but waits in the queue with the device's id of the unit; once the sync has
// learnt the unit's server id, a product goes online with that id, as a form or as JSON.
TEST_F(ProductWritesTest, AProductNamingAUnitMadeOnThisDeviceWaitsBehindItOrGoesWithItsServerId) {
  // Ids given out on the device are negative, so this one can't be mistaken for a server id.
  constexpr std::int64_t made = -100000000042;
  http->on(Method::post, kProducts).reply(201, {{"id", 9}, {"name", "Tea"}});
  const TempFolder photos;
  // The online form carries the file's content, so the photo has to exist on disk here, unlike in
  // the offline test below, which only names paths.
  const auto front = photos / "front.jpg";
  std::FILE* file = std::fopen(front.c_str(), "w");
  std::fputs("jpeg", file);
  std::fclose(file);
  // The order matters further down: the round with a photo goes first, so the first request is the
  // form and the second the JSON body.
  const std::vector<std::vector<std::string>> withFiles{{front.string()}, {}};
  for (const auto& files : withFiles) {
    SCOPED_TRACE(files.empty() ? "json" : "form");
    // Each round starts from an empty database; otherwise the row left by the first round would
    // make the count of one below fail in the second.
    loop.await(LocalDbService::instance().clearAllData());
    const Product waiting = loop.await(repository.createProductWithImages(json{{"name", "Tea"}, {"unit", made}}, files));
    ASSERT_TRUE(waiting.id && *waiting.id < 0);
    // The device is reachable in this part, so it is the unit's id, not the connection, that holds
    // the product back.
    EXPECT_TRUE(sent(Method::post, kProducts).empty()) << "the product went before its unit";
    const auto rows = queue();
    ASSERT_EQ(rows.size(), 1u);
    // The row keeps the device's id of the unit, because the server's id is not known when the row
    // is written.
    EXPECT_EQ(rows[0]["data"]["unit"], made);
  }

  // Pairs the device's id with server id 5, standing in for a sync that had the unit accepted. The
  // same payload now goes out at once, with 5 in place of the negative id.
  loop.await(OfflineIds::remember(made, 5));
  for (const auto& files : withFiles) loop.await(repository.createProductWithImages(json{{"name", "Tea"}, {"unit", made}}, files));
  const auto posts = sent(Method::post, kProducts);
  ASSERT_EQ(posts.size(), 2u);
  // In a multipart form an empty line parts the header from the value. Matching the header, the 5
  // and the line end together rules out a longer number such as 50 as well as the device's
  // negative id.
  EXPECT_NE(posts[0].body.find("name=\"unit\"\r\n\r\n5\r\n"), std::string::npos) << posts[0].body;
  EXPECT_EQ(json::parse(posts[1].body)["unit"], 5);
}

TEST_F(ProductWritesTest, AnOfflineCreateWithPhotosQueuesOneRowUnderTheTemporaryId) {
  goOffline();
  // The test creates neither file, so queueing has to work from the paths alone.
  std::vector<std::string> photos{"/tmp/photos/front.jpg", "/tmp/photos/back.png"};
  const Product product = loop.await(repository.createProductWithImages(json{{"name", "Tea"}, {"selling_price", 4}}, photos));
  // A negative id is the sign of a product that so far exists only on this device.
  ASSERT_TRUE(product.id && *product.id < 0);
  EXPECT_EQ(product.name, "Tea");

  const auto rows = queue();
  ASSERT_EQ(rows.size(), 1u);
  const json& row = rows[0];
  // The row's id uses the number without its sign, while entity_id keeps it: a product with id -42
  // waits as "create_product_42" with entity_id "-42".
  EXPECT_EQ(row["id"], "create_product_" + std::to_string(-*product.id));
  EXPECT_EQ(row["action"], "POST");
  EXPECT_EQ(row["path"], kProducts);
  EXPECT_EQ(row["entity_type"], "product");
  EXPECT_EQ(row["entity_id"], std::to_string(*product.id));
  EXPECT_EQ(row["data"]["image"], "file:///tmp/photos/front.jpg");
  EXPECT_EQ(row["data"]["gallery_images"], json::array({"file:///tmp/photos/back.png"}));
  // The plain paths of all the photos, the main one first, travel in the row as well, so that a
  // later sync can find the files without anything held in memory.
  EXPECT_EQ(row["data"]["_image_file_paths"], json::array({"/tmp/photos/front.jpg", "/tmp/photos/back.png"}));
  const auto stored = localProduct(*product.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["name"], "Tea");
  EXPECT_TRUE(http->requestsTo(kProducts).empty());
}

TEST_F(ProductWritesTest, AnUnreachableServerQueuesTheCreateUnderTheKeyOfItsOnlineAttempt) {
  // With a receive timeout the request may have arrived and only the answer be missing, which is
  // why the replay must be recognisable as the same write.
  http->on(Method::post, kProducts).fail(net::FailureKind::receiveTimeout);
  const Product product = loop.await(repository.createProduct(json{{"name", "Soap"}}));
  ASSERT_TRUE(product.id && *product.id < 0);
  // No test code marks the device offline here: the failed attempt does so by itself.
  EXPECT_TRUE(connectivity().knownOffline());
  const auto attempts = sent(Method::post, kProducts);
  ASSERT_EQ(attempts.size(), 1u);
  const auto rows = queue();
  ASSERT_EQ(rows.size(), 1u);
  // The queue row's id doubles as the idempotency key. If it differed from the key of the attempt,
  // a server that had taken the first request would make a second product on the replay.
  EXPECT_EQ(attempts[0].request.headers.get("X-Idempotency-Key"), rows[0]["id"].get<std::string>());
}

// An edit whose answer never came (the server may have taken it) waits under the key its attempt went
// with: the form's key, else the one the write made. A new key would make the replay a second write.
TEST_F(ProductWritesTest, AnUnreachableServerQueuesTheUpdateUnderTheKeyOfItsOnlineAttempt) {
  storeProduct(json{{"id", 5}, {"name", "Soap"}, {"selling_price", 2}});
  http->on(Method::patch, "/api/products/5/").fail(net::FailureKind::receiveTimeout);
  // Two rounds: one where the caller brings the key, one where the write has to make its own.
  for (const std::string given : {"form-edit-1", ""}) {
    SCOPED_TRACE(given.empty() ? "no key given" : given);
    // The failed attempt of the first round leaves the device known as offline. Without this the
    // second update would be queued with no attempt, and the last request found would still be the
    // one from the round before.
    connectivity().markReachable();
    // The queue is not emptied between rounds, so the growth is checked rather than the size: from
    // 0 to 1 in the first round and from 1 to 2 in the second.
    const std::size_t before = queue().size();
    const Product product = loop.await(repository.updateProduct(5, json{{"selling_price", 3}}, given));
    EXPECT_EQ(product.id, 5);
    const auto attempts = sent(Method::patch, "/api/products/5/");
    const auto rows = queue();
    ASSERT_EQ(rows.size(), before + 1);
    ASSERT_FALSE(attempts.empty());
    const std::string key = attempts.back().request.headers.get("X-Idempotency-Key").value_or("");
    // A key made by the write can't be known beforehand; for that round the only check is that the
    // attempt and the queued row agree.
    if (!given.empty()) {
      EXPECT_EQ(key, given);
    }
    EXPECT_EQ(rows.back()["id"].get<std::string>(), key) << "the queued edit goes under a key its attempt did not use";
    EXPECT_EQ(rows.back()["path"], "/api/products/5/");
  }
}

TEST_F(ProductWritesTest, ARefusalRaisesTheServersMessageAndKeepsNothing) {
  // A 400 is a definite no, so unlike a lost answer it must leave neither a queue row to replay
  // nor a local product. The server's message sits in a list under the field's name and has to be
  // dug out for the user.
  http->on(Method::post, kProducts).reply(400, {{"sku", {"A product with this SKU exists."}}});
  const std::string message = failureOf(repository.createProduct(json{{"name", "Soap"}, {"sku", "S1"}}));
  EXPECT_NE(message.find("A product with this SKU exists."), std::string::npos) << message;
  EXPECT_TRUE(queue().empty());
  EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalCatalogue>().getProductModels(false)).empty());
}

TEST_F(ProductWritesTest, AFailedLocalWriteLeavesNoQueuedRow) {
  // The products table refuses every write, as a full disk would.
  loop.await(LocalDbService::instance().database().customStatement(
      "CREATE TRIGGER refuse_products BEFORE INSERT ON products BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  goOffline();
  // failureOf runs the task and returns the text of its failure, or "(no failure)" when it
  // succeeded; being different from that is enough here.
  EXPECT_NE(failureOf(repository.createProduct(json{{"name", "Soap"}})), "(no failure)");
  // Product 5 is not stored, so the update too has to insert a local row and runs into the same
  // trigger.
  EXPECT_NE(failureOf(repository.updateProduct(5, json{{"name", "Soap"}})), "(no failure)");
  // The row and the local product share one transaction, so when the product can't be stored the
  // row is rolled back too. A row left behind would later send a write the user was told had
  // failed.
  EXPECT_TRUE(queue().empty());
}

TEST_F(ProductWritesTest, ThePayloadIsPreparedBeforeItIsQueued) {
  // Registers the path as a file of this device. The cases below expect such a path to come
  // through unchanged, while a server URL is cut down.
  MediaUrl::rememberLocalFile("/home/me/new.jpg");
  // Holds separate expectations for create and update because a cleared image differs: a new
  // product has nothing to clear, so the null is dropped, while an update must send the null to
  // have the image removed.
  struct Case {
    const char* name;
    json payload;
    json create;  // the queued create's data
    json update;  // the queued update's data
  };
  // Built from the configured base address so that it counts as the server's own media. Preparing
  // it strips everything up to and including "/media/" and leaves "products/a.jpg".
  const std::string media = ApiEndpoints::baseUrl() + "/media/products/a.jpg";
  // The gallery case shows that entries are prepared one by one, with order and empty entries
  // kept. A gallery that is not a list turns into an empty list instead of being sent as it came.
  const std::vector<Case> cases{
      {"a server image", {{"image", media}}, {{"image", "products/a.jpg"}}, {{"image", "products/a.jpg"}}},
      {"a local file", {{"image", "/home/me/new.jpg"}}, {{"image", "/home/me/new.jpg"}}, {{"image", "/home/me/new.jpg"}}},
      {"a cleared image", {{"image", nullptr}}, json::object(), {{"image", nullptr}}},
      {"a gallery", {{"gallery_images", {media, "/home/me/new.jpg", ""}}},
       {{"gallery_images", {"products/a.jpg", "/home/me/new.jpg", ""}}},
       {{"gallery_images", {"products/a.jpg", "/home/me/new.jpg", ""}}}},
      {"no gallery list", {{"gallery_images", "x"}}, {{"gallery_images", json::array()}}, {{"gallery_images", json::array()}}},
  };
  goOffline();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loop.await(repository.createProduct(c.payload));
    // Product 9 is in no table, and the update is queued all the same. Being the second write of
    // the round, it is the second row.
    loop.await(repository.updateProduct(9, c.payload));
    const auto rows = queue();
    ASSERT_EQ(rows.size(), 2u);
    // Whole objects are compared, so a key added to the payload would fail the case just as a
    // missing one would.
    EXPECT_EQ(rows[0]["data"], c.create);
    EXPECT_EQ(rows[1]["data"], c.update);
    EXPECT_EQ(rows[1]["path"], "/api/products/9/");
    EXPECT_EQ(rows[1]["entity_id"], "9");
    // Takes the round's two rows out again so that the next case finds an empty queue. The local
    // products of earlier cases stay, which does no harm as only the queue is looked at.
    for (const auto& row : rows) loop.await(LocalDbService::instance().area<LocalSyncQueue>().removeFromSyncQueue(row["id"]));
  }
}

// A price entered before tax: the form's preview, the till's line and the sale's tax agree (100 before
// tax at 16.5 % is a customer price of 116.50 including 16.50 tax).
TEST_F(ProductWritesTest, APriceEnteredBeforeTaxIsSoldAtThePreviewsPriceWithItsTax) {
  goOffline();
  const Product made = loop.await(repository.createProduct(json{{"name", "Juice"}, {"selling_price", 100},
                                                               {"selling_price_excludes_tax", true}, {"tax_rate", 16.5},
                                                               {"is_taxable", true}}));
  // The product handed back carries the customer price: 100 * 1.165 = 116.5.
  EXPECT_EQ(made.sellingPrice, 116.5);
  EXPECT_EQ((*localProduct(made.id.value_or(0)))["selling_price"], 116.5);
  // The queue must keep the entered 100 together with its flag. With 116.5 and the flag, the tax
  // would be counted twice.
  ASSERT_EQ(queue().size(), 1u);
  EXPECT_EQ(queue()[0]["data"]["selling_price"], 100);  // the server is sent what was entered, with its flag
  EXPECT_EQ(queue()[0]["data"]["selling_price_excludes_tax"], true);

  const CartItem line = CartItem::fromProduct(made);
  const CartSummary summary = CartSummary::fromCart({line}, {}, 0);
  EXPECT_EQ(line.unitPrice, 116.5);
  // The tax is contained in the total, not added to it: 116.5 / 1.165 = 100 before tax, which
  // leaves 16.5 as the tax.
  EXPECT_EQ(summary.total, 116.5);
  EXPECT_EQ(summary.tax, 16.5);
  const OrderItem sold = OrderRepository::offlineOrderItemFromCart(line, -1, 0, {});
  EXPECT_EQ(sold.totalPrice, 116.5);
  EXPECT_EQ(sold.tax, 16.5);  // what the receipt prints as the tax included

  // A price entered with tax (no flag, or no rate) is stored as it stands.
  const Product plain = loop.await(repository.createProduct(json{{"name", "Water"}, {"selling_price", 100}, {"tax_rate", 16.5}}));
  // A tax rate alone does not change the price: without the flag, 100 already includes the tax.
  EXPECT_EQ(plain.sellingPrice, 100);
}

TEST_F(ProductWritesTest, AnOfflineUpdateOverlaysTheLocalProduct) {
  // The seeded record has more fields than the edit touches, so the test can tell an overlay from
  // a replacement.
  storeProduct({{"id", 5}, {"name", "Soap"}, {"sku", "S5"}, {"selling_price", 2}, {"created_at", "2024-01-01T10:00:00"}});
  goOffline();
  const Product updated = loop.await(repository.updateProduct(5, json{{"selling_price", 3}}));
  EXPECT_EQ(updated.name, "Soap");
  EXPECT_EQ(updated.sellingPrice, 3);
  EXPECT_EQ((*localProduct(5))["selling_price"], 3);
  // The SKU was not in the payload and has to survive; storing the payload alone would have lost
  // it.
  EXPECT_EQ((*localProduct(5))["sku"], "S5");

  // Not stored: the local product is the payload alone.
  const Product unknown = loop.await(repository.updateProduct(8, json{{"name", "Rice"}}));
  EXPECT_EQ(unknown.id, 8);
  EXPECT_EQ(unknown.name, "Rice");
  // One row for each of the two edits: a missing local product does not keep an edit from being
  // queued.
  ASSERT_EQ(queue().size(), 2u);
}

TEST_F(ProductWritesTest, AProductMadeOnTheDeviceIsUpdatedThroughTheQueueWhileOnline) {
  goOffline();
  const Product made = loop.await(repository.createProduct(json{{"name", "Tea"}}));
  // The connection is back, but no sync has run, so the create still waits and the server knows
  // nothing of this product.
  connectivity().markReachable();
  const Product updated = loop.await(repository.updateProduct(*made.id, json{{"name", "Green tea"}}));
  EXPECT_EQ(updated.name, "Green tea");
  // A request to this path would name a negative id the server never gave out.
  EXPECT_TRUE(http->requestsTo(kProducts + std::to_string(*made.id) + "/").empty());
  const auto rows = queue();
  ASSERT_EQ(rows.size(), 2u);
  // The edit is queued behind the create and still names the temporary id. Its place in the queue
  // matters, since only the accepted create yields the id it needs.
  EXPECT_EQ(rows[1]["path"], kProducts + std::to_string(*made.id) + "/");

  // Once its create has been accepted, the temporary id names the server's product.
  loop.await(OfflineIds::remember(*made.id, 77));
  http->on(Method::patch, "/api/products/77/").reply(200, {{"id", 77}, {"name", "Black tea"}});
  // The update reads the product again after the PATCH, so the GET needs an answer as well.
  http->on(Method::get, "/api/products/77/").reply(200, {{"id", 77}, {"name", "Black tea"}});
  // The caller still holds the temporary id; the repository translates it to 77 for the request
  // and returns the product under the server's id.
  EXPECT_EQ(loop.await(repository.updateProduct(*made.id, json{{"name", "Black tea"}})).id, 77);
  http->on(Method::delete_, "/api/products/77/").reply(204, json(nullptr));
  EXPECT_TRUE(loop.await(repository.deleteProduct(*made.id)));
  // The delete was called with the temporary id, yet the row to go is the one stored under 77.
  EXPECT_FALSE(localProduct(77));
}

TEST_F(ProductWritesTest, AnOnlineUpdateSendsTheKeyAndAClearedImageAndStoresTheServersProduct) {
  // The PATCH and the GET answer with different names on purpose: "Soap" from the one and "Soap
  // bar" from the other show which answer ends up returned and stored.
  http->on(Method::patch, "/api/products/5/").reply(200, {{"id", 5}, {"name", "Soap"}, {"image", nullptr}});
  http->on(Method::get, "/api/products/5/").reply(200, {{"id", 5}, {"name", "Soap bar"}});
  const Product product = loop.await(repository.updateProduct(5, json{{"name", "Soap"}, {"image", nullptr}}));
  EXPECT_EQ(product.name, "Soap bar");  // read again after the write
  const auto patches = sent(Method::patch, "/api/products/5/");
  ASSERT_EQ(patches.size(), 1u);
  // The null must be in the body, since leaving the key out would tell the server nothing about
  // the image.
  EXPECT_EQ(json::parse(patches[0].body), (json{{"name", "Soap"}, {"image", nullptr}}));
  // rfind with position 0 tests for a prefix. The rest of the key is made for each write, so only
  // its beginning can be checked.
  EXPECT_EQ(patches[0].request.headers.get("X-Idempotency-Key").value_or("").rfind("update_product_5_", 0), 0u);
  EXPECT_EQ((*localProduct(5))["name"], "Soap bar");
  EXPECT_TRUE(queue().empty());

  // A 202 with an empty object is neither the record nor a refusal, and the update is reported as
  // failed rather than as done.
  http->on(Method::patch, "/api/products/6/").reply(202, json::object());
  EXPECT_EQ(failureOf(repository.updateProduct(6, json{{"name", "X"}})), "Failed to update product");
}

TEST_F(ProductWritesTest, AnOnlineCreateWithPhotosSendsAFormAndOneWithoutSendsJson) {
  http->on(Method::post, kProducts).reply(201, {{"id", 8}, {"name", "Tea"}});
  const TempFolder photos;
  const auto front = photos / "front.jpg";
  std::FILE* file = std::fopen(front.c_str(), "w");
  std::fputs("jpeg", file);
  std::fclose(file);
  std::vector<std::string> files{front.string()};
  // One field of each awkward sort for a form: the list is written as JSON text, and the null is
  // left out because a form has no null.
  loop.await(repository.createProductWithImages(json{{"name", "Tea"}, {"tags", {"hot"}}, {"note", nullptr}}, files));
  std::vector<std::string> none;
  loop.await(repository.createProductWithImages(json{{"name", "Tea"}}, none));
  const auto posts = sent(Method::post, kProducts);
  ASSERT_EQ(posts.size(), 2u);
  const std::string& form = posts[0].body;
  EXPECT_NE(form.find("name=\"tags\"\r\n\r\n[\"hot\"]"), std::string::npos) << form;
  EXPECT_EQ(form.find("name=\"note\""), std::string::npos);
  // The upload gets a generated file name that ends in the photo's position and its own extension,
  // here "_0.jpg"; the name "front.jpg" is not used.
  EXPECT_NE(form.find("name=\"image_file\"; filename=\"image_"), std::string::npos);
  EXPECT_NE(form.find("_0.jpg\""), std::string::npos);
  // Without photos the body is exactly the payload, with no image keys added.
  EXPECT_EQ(json::parse(posts[1].body), (json{{"name", "Tea"}}));

  // Any success is the server's record: a create answered 200 went through.
  http->on(Method::post, kProducts).reply(200, {{"id", 9}, {"name", "Tea"}});
  EXPECT_EQ(loop.await(repository.createProductWithImages(json{{"name", "Tea"}}, none)).id, 9);
}

// A success that sends back no record tells nothing of what the server made or changed: the write may
// have been taken, and nothing is stored or queued under a made-up product, unit or category. A product
// update answered with no body at all went through and is read again, so the local store sells at its price.
TEST_F(ProductWritesTest, ASuccessWithoutTheRecordIsNoRecord) {
  storeProduct(json{{"id", 5}, {"name", "Tea"}, {"selling_price", 100.0}});
  // Both bodies are valid JSON but not objects, so they pass parsing and can only be rejected by a
  // look at their shape.
  for (const json& body : {json("Created"), json::array()}) {
    SCOPED_TRACE(body.dump());
    http->on(Method::post, kProducts).reply(201, body);
    http->on(Method::patch, "/api/products/5/").reply(200, body);
    for (const bool update : {false, true}) {
      // The exception itself is kept, not just its text, because the outcome is worked out from
      // it.
      std::exception_ptr failure;
      try {
        if (update) {
          loop.await(repository.updateProduct(5, json{{"selling_price", 120.0}}));
        } else {
          loop.await(repository.createProduct(json{{"name", "Rooibos"}}));
        }
      } catch (...) {
        failure = std::current_exception();
      }
      ASSERT_TRUE(failure) << (update ? "the update" : "the create") << " gave a product";
      // Unknown stands between success and refusal: the caller can't tell the user it failed,
      // since the server may have made the change.
      EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
    }
    EXPECT_TRUE(queue().empty());
    // The price is still the seeded 100; the 120 of the edit must not be stored on the strength of
    // an answer that doesn't confirm it.
    EXPECT_EQ(localProduct(5)->value("selling_price", json()), json(100.0));

    http->on(Method::post, kUnits).reply(201, body);
    http->on(Method::post, kCategories).reply(201, body);
    for (const bool unit : {true, false}) {
      std::exception_ptr failure;
      try {
        if (unit) {
          loop.await(repository.createUnit(json{{"name", "Carton"}, {"code", "CTN"}}, "unit-write-1"));
        } else {
          loop.await(repository.createCategory(json{{"name", "Teas"}}, "category-form-1"));
        }
      } catch (...) {
        failure = std::current_exception();
      }
      ASSERT_TRUE(failure) << (unit ? "the unit" : "the category") << " was made of nothing";
      EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
    }
    // The stores of both kinds are empty, so no unit or category was built out of an answer that
    // held none.
    EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalCatalogue>().getUnits()).empty());
    EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalCatalogue>().getCategoryModels()).empty());
    EXPECT_TRUE(outbox().empty());
  }
  // A create with an empty answer fails, while the update further down with the same answer
  // succeeds: the update knows its id and can read the product again, the create has no id to ask
  // for.
  http->on(Method::post, kProducts).reply(201, json());
  EXPECT_THROW(loop.await(repository.createProduct(json{{"name", "Rooibos"}})), std::exception);
  EXPECT_TRUE(queue().empty());

  // An object without the server's id is no record of a create either: nothing is stored as record 0.
  const json withoutId{{"detail", "Created."}, {"name", "Rooibos"}};
  http->on(Method::post, kProducts).reply(201, withoutId);
  http->on(Method::post, kUnits).reply(201, withoutId);
  http->on(Method::post, kCategories).reply(201, withoutId);
  for (const char* write : {"product", "unit", "category"}) {
    SCOPED_TRACE(write);
    std::exception_ptr failure;
    try {
      // Comparing with a string_view compares the characters; two plain char pointers would be
      // compared by address.
      if (write == std::string_view("product")) loop.await(repository.createProduct(json{{"name", "Rooibos"}}));
      if (write == std::string_view("unit")) loop.await(repository.createUnit(json{{"name", "Carton"}, {"code", "CTN"}}, "unit-write-2"));
      if (write == std::string_view("category")) loop.await(repository.createCategory(json{{"name", "Teas"}}, "category-form-2"));
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure) << "a record without its id was taken as made";
    EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
  }
  EXPECT_TRUE(queue().empty());
  EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalCatalogue>().getUnits()).empty());
  EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalCatalogue>().getCategoryModels()).empty());

  http->on(Method::patch, "/api/products/5/").reply(200, json());
  // The price in this answer is what is stored, so the local copy follows what the server says and
  // not what was sent.
  http->on(Method::get, "/api/products/5/").reply(200, {{"id", 5}, {"name", "Tea"}, {"selling_price", 120.0}});
  EXPECT_EQ(loop.await(repository.updateProduct(5, json{{"selling_price", 120.0}})).sellingPrice, 120.0);
  EXPECT_EQ(localProduct(5)->value("selling_price", json()), json(120.0));

  // An update answered with words and no product is read again too.
  http->on(Method::patch, "/api/products/5/").reply(200, json{{"detail", "Updated."}});
  http->on(Method::get, "/api/products/5/").reply(200, {{"id", 5}, {"name", "Tea"}, {"selling_price", 130.0}});
  EXPECT_EQ(loop.await(repository.updateProduct(5, json{{"selling_price", 130.0}})).sellingPrice, 130.0);
  EXPECT_EQ(localProduct(5)->value("selling_price", json()), json(130.0));
}

TEST_F(ProductWritesTest, DeletesRemoveTheLocalRowOnAnySuccessStatus) {
  // The expected result also decides the local row: it must be gone exactly when the call returns
  // true.
  struct Case {
    const char* path;
    int status;
    bool permanent;
    bool result;
  };
  const std::vector<Case> cases{{"/api/products/1/", 204, false, true},
                                {"/api/products/2/", 200, false, true},
                                {"/api/products/3/permanent-delete/", 200, true, true},
                                {"/api/products/4/permanent-delete/", 202, true, true}};
  // Ids 1 to 4 match the ids in the case paths, in the same order. The counter below goes up in
  // step with the cases, so a new case needs the next id in its path and a product here.
  for (std::int64_t id = 1; id <= 4; ++id) storeProduct({{"id", id}, {"name", "P" + std::to_string(id)}});
  std::int64_t id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ++id;
    http->on(Method::delete_, c.path).reply(c.status, json(nullptr));
    const bool result = loop.await(c.permanent ? repository.permanentlyDeleteProduct(id) : repository.deleteProduct(id));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(localProduct(id).has_value(), !c.result);
  }
  // Its answer lost: a product still on the server keeps the outcome unknown and the device's row; gone from
  // the server, the delete went through and the row goes.
  storeProduct({{"id", 5}, {"name", "P5"}});
  http->on(Method::delete_, "/api/products/5/permanent-delete/").fail(net::FailureKind::receiveTimeout);
  http->on(Method::get, "/api/products/5/").reply(200, {{"id", 5}, {"name", "P5"}});
  EXPECT_NE(failureOf(repository.permanentlyDeleteProduct(5)), "(no failure)");
  EXPECT_TRUE(localProduct(5));
  // The same lost answer, but the read now gives 404: the product is gone, so the delete is taken
  // as done and the local row is removed.
  http->on(Method::get, "/api/products/5/").reply(404, {{"detail", "Not found."}});
  EXPECT_TRUE(loop.await(repository.permanentlyDeleteProduct(5)));
  EXPECT_FALSE(localProduct(5));
  // A variant's delete answered 200 went through as well.
  http->on(Method::delete_, "/api/products/variants/3/").reply(200, {{"detail", "Deleted."}});
  EXPECT_TRUE(loop.await(repository.deleteVariant(3)));
}

TEST_F(ProductWritesTest, ADuplicateIsTheServersCopyAndIsNotStored) {
  http->on(Method::post, "/api/products/3/duplicate/").reply(201, {{"id", 30}, {"name", "Tea (copy)"}});
  const Product copy = loop.await(repository.duplicateProduct(3));
  EXPECT_EQ(copy.id, 30);
  // The copy is returned but not written to the catalogue, in contrast to a created product.
  EXPECT_FALSE(localProduct(30));
  http->on(Method::post, "/api/products/3/duplicate/").reply(200, {{"id", 31}});
  EXPECT_EQ(loop.await(repository.duplicateProduct(3)).id, 31);
  // Taken without the copy sent back, the copy may be there: not a refusal.
  http->on(Method::post, "/api/products/3/duplicate/").reply(204, json(nullptr));
  EXPECT_EQ(failureOf(repository.duplicateProduct(3)), "It may have been recorded - check the list before trying again");
  // A success whose body is not the copy is no refusal either.
  http->on(Method::post, "/api/products/3/duplicate/").reply(201, "Created");
  EXPECT_EQ(failureOf(repository.duplicateProduct(3)), "It may have been recorded - check the list before trying again");
}

// ---- units and categories ----

TEST_F(ProductWritesTest, AUnitMadeOfflineTakesItsEditsIntoTheWaitingCreate) {
  int notices = 0;
  // Counts the notices that tell listeners the units or categories have changed; every offline
  // write below has to raise one.
  auto subscription = ProductRepository::lookupsChanged().listen([&notices](const std::monostate&) { ++notices; });
  goOffline();
  const UnitOfMeasurement made = loop.await(repository.createUnit(json{{"name", "Crate"}, {"code", "crt"}}, "unit-write-1"));
  ASSERT_TRUE(made.id && *made.id < 0);
  // An edit of a unit still waiting is merged into the payload of its create, so this write's own
  // key never reaches the outbox.
  loop.await(repository.updateUnit(*made.id, json{{"name", "Crate of 12"}}, "unit-write-2"));
  loop.await(repository.updateUnit(*made.id, json{{"code", "c12"}}, "unit-write-3"));

  const auto waiting = outbox();
  // Three writes leave one mutation: {Crate, crt} takes the name from the first edit and the code
  // from the second, which gives {Crate of 12, c12}. The server then sees a single create with the
  // final values.
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].operation, "create_unit");
  EXPECT_EQ(waiting[0].entityId, std::to_string(*made.id));
  EXPECT_EQ(waiting[0].data, (json{{"name", "Crate of 12"}, {"code", "c12"}}));
  EXPECT_EQ(localUnit(*made.id)->name, "Crate of 12");
  EXPECT_EQ(localUnit(*made.id)->code, "c12");
  // Notices may arrive later than the writes that raise them, so the loop is drained before they
  // are counted: one create and two edits make three.
  loop.runUntilIdle();
  EXPECT_EQ(notices, 3);

  // Online now: a unit under a temporary id still changes only its waiting create.
  connectivity().markReachable();
  loop.await(repository.updateUnit(*made.id, json{{"symbol", "cr"}}, "unit-write-4"));
  EXPECT_TRUE(http->requestsTo(kUnits + std::to_string(*made.id) + "/").empty());
  // The symbol was not part of the create before, so merging adds new keys as well as replacing
  // old ones.
  EXPECT_EQ(outbox()[0].data["symbol"], "cr");

  // Once a push pass has taken the create, it cannot be called back.
  loop.await(OfflineStoreService::instance().updateMutation(outbox()[0].copyWith({.status = OfflineMutationStatus::processing})));
  // A create being sent may already have reached the server. Dropping it now could leave a unit
  // there that the device has forgotten, so the delete fails and the local unit stays.
  EXPECT_EQ(failureOf(repository.deleteUnit(*made.id, "unit-write-5")), "This unit is no longer waiting to sync.");
  EXPECT_EQ(localUnit(*made.id)->name, "Crate of 12");
}

TEST_F(ProductWritesTest, AnEditMadeWhileThePushSendsTheCreateFollowsItToTheServer) {
  goOffline();
  const UnitOfMeasurement made = loop.await(repository.createUnit(json{{"name", "Crate"}, {"code", "crt"}}, "unit-write-6"));
  ASSERT_TRUE(made.id && *made.id < 0);
  const std::string temporaryPath = "/api/products/units/" + std::to_string(*made.id) + "/";
  // A push pass has taken the create to send it.
  loop.await(OfflineStoreService::instance().updateMutation(outbox()[0].copyWith({.status = OfflineMutationStatus::processing})));
  // With the create already taken, the edit can't be merged any more and becomes a mutation of its
  // own; the local unit shows the new name at once.
  EXPECT_EQ(loop.await(repository.updateUnit(*made.id, json{{"name", "Box"}}, "unit-write-7")).name, "Box");
  EXPECT_EQ(localUnit(*made.id)->name, "Box");
  auto waiting = outbox();
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].data, (json{{"name", "Crate"}, {"code", "crt"}})) << "what is being sent stays as it was";
  EXPECT_EQ(waiting[1].method, "PATCH");
  // The path still holds the negative id, because the server's id becomes known only when the
  // create is accepted. It has to be replaced before the PATCH goes out.
  EXPECT_EQ(waiting[1].path, temporaryPath);
  EXPECT_FALSE(waiting[1].idempotencyKey.empty());

  // The create is accepted; the edit goes to the unit under the server's id.
  http->on(Method::post, kUnits).reply(201, {{"id", 40}, {"name", "Crate"}, {"code", "crt"}});
  http->on(Method::patch, "/api/products/units/40/").reply(200, {{"id", 40}, {"name", "Box"}, {"code", "crt"}});
  connectivity().markReachable();
  // Whichever of the two passes carries the edit, one POST and one PATCH is all that may have gone
  // out by the end.
  loop.await(SyncService::instance().syncPendingActions());
  loop.await(SyncService::instance().syncPendingActions());
  EXPECT_EQ(sent(Method::post, kUnits).size(), 1u);
  const auto patches = sent(Method::patch, "/api/products/units/40/");
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(json::parse(patches[0].body), (json{{"name", "Box"}}));
  // Nothing was sent to the temporary path, not even as a first try.
  EXPECT_TRUE(sent(Method::patch, temporaryPath).empty());
  EXPECT_TRUE(outbox().empty());
}

TEST_F(ProductWritesTest, AUnitDeletedBeforeItSyncsIsNeverSent) {
  goOffline();
  const UnitOfMeasurement made = loop.await(repository.createUnit(json{{"name", "Crate"}, {"code", "crt"}}, "unit-write-8"));
  // Deleting takes the waiting create out of the outbox and adds no delete in its place, since the
  // server has nothing to remove.
  EXPECT_TRUE(loop.await(repository.deleteUnit(*made.id, "unit-write-9")));
  EXPECT_FALSE(localUnit(*made.id));
  EXPECT_TRUE(outbox().empty());
  connectivity().markReachable();
  loop.await(SyncService::instance().syncPendingActions());
  // Checked after a pass with the server reachable, because an empty outbox alone would not show
  // that the create stayed unsent.
  EXPECT_TRUE(sent(Method::post, kUnits).empty());
}

TEST_F(ProductWritesTest, OnlineUnitWrites) {
  std::vector<UnitOfMeasurement> units{UnitOfMeasurement::fromJson({{"id", 4}, {"name", "Box"}, {"code", "bx"}})};
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertUnitModels(units));

  // Refused: the server's message; the local unit and the outbox stay.
  http->on(Method::patch, "/api/products/units/4/").reply(400, {{"code", {"This code is taken."}}});
  EXPECT_NE(failureOf(repository.updateUnit(4, json{{"code", "pc"}}, "unit-write-10")).find("This code is taken."), std::string::npos);
  // The local unit changes only once the server agrees, so a refused code never shows on the
  // device.
  EXPECT_EQ(localUnit(4)->code, "bx");
  EXPECT_TRUE(outbox().empty());

  // Deleted elsewhere already: gone here too.
  http->on(Method::delete_, "/api/products/units/4/").reply(404, {{"detail", "Not found."}});
  EXPECT_TRUE(loop.await(repository.deleteUnit(4, "unit-write-11")));
  EXPECT_FALSE(localUnit(4));

  http->on(Method::delete_, "/api/products/units/5/").reply(202, json::object());
  // A 202 does not confirm that the unit is gone, so it is a failure here, unlike the 404 above,
  // which does.
  EXPECT_EQ(failureOf(repository.deleteUnit(5, "unit-write-12")), "Failed to delete unit");

  // Out of reach: queued under the key of the attempt.
  http->on(Method::delete_, "/api/products/units/6/").fail(net::FailureKind::connectionError);
  // True here means that the delete has been accepted on the device and waits to be sent, not that
  // the server has done it.
  EXPECT_TRUE(loop.await(repository.deleteUnit(6, "unit-write-13")));
  const auto waiting = outbox();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].operation, "delete_unit");
  EXPECT_EQ(waiting[0].method, "DELETE");
  EXPECT_EQ(waiting[0].path, "/api/products/units/6/");
  // The attempt and the waiting mutation carry the same key, so a replay counts as the same
  // delete.
  EXPECT_EQ(sent(Method::delete_, "/api/products/units/6/")[0].request.headers.get("X-Idempotency-Key"), waiting[0].idempotencyKey);
}

// A unit or category update answered with a success without the record (a 204, no body, an empty object, words) reads it again
// rather than storing a record of nothing; a read again that holds no record leaves the outcome open and the
// local copy as it was.
TEST_F(ProductWritesTest, AUnitOrCategoryUpdateAnsweredWithoutItIsReadAgain) {
  std::vector<UnitOfMeasurement> units{UnitOfMeasurement::fromJson({{"id", 4}, {"name", "Box"}, {"code", "bx"}})};
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertUnitModels(units));
  std::vector<json> categories{{{"id", 7}, {"name", "Drinks"}}};
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertCategoryModels(categories));
  // Reads the store anew on every call, so that checks after a write never see an older list.
  const auto localCategory = [this] {
    return loop.await(LocalDbService::instance().area<LocalCatalogue>().getCategoryModels());
  };
  // Numbers the rounds so that each writes a new name; a copy left by the round before can't pass
  // for the result of this one.
  int round = 0;
  // A 204 is a success without a body, as an empty 200 is.
  const std::pair<int, json> answers[] = {{200, json()}, {200, json::object()}, {200, json{{"detail", "Saved."}}}, {204, json()}};
  for (const auto& [status, answered] : answers) {
    SCOPED_TRACE(std::to_string(status) + " " + answered.dump());
    const std::string unitName = "Box of " + std::to_string(++round);
    http->on(Method::patch, "/api/products/units/4/").reply(status, answered);
    // Only the read holds the record, so the unit returned and stored can come from nowhere else.
    http->on(Method::get, "/api/products/units/4/").reply(200, {{"id", 4}, {"name", unitName}, {"code", "bx"}});
    const UnitOfMeasurement unit = loop.await(repository.updateUnit(4, json{{"name", unitName}}, "unit-write-" + std::to_string(round)));
    EXPECT_EQ(unit.id, 4);
    EXPECT_EQ(unit.name, unitName);
    ASSERT_TRUE(localUnit(4));
    EXPECT_EQ(localUnit(4)->name, unitName);
    EXPECT_EQ(localUnit(4)->code, "bx");

    const std::string categoryName = "Cold drinks " + std::to_string(round);
    http->on(Method::patch, "/api/products/categories/7/").reply(status, answered);
    http->on(Method::get, "/api/products/categories/7/").reply(200, {{"id", 7}, {"name", categoryName}});
    const Category category = loop.await(repository.updateCategory(7, json{{"name", categoryName}}, "category-form-" + std::to_string(round)));
    EXPECT_EQ(category.id, 7);
    EXPECT_EQ(category.name, categoryName);
    ASSERT_EQ(localCategory().size(), 1u);
    EXPECT_EQ(localCategory()[0]["name"], categoryName);
  }
  // Four answers with one PATCH and one GET each give eight requests: every round read the unit
  // again exactly once.
  EXPECT_EQ(http->requestsTo("/api/products/units/4/").size(), 8u);
  EXPECT_TRUE(outbox().empty());

  http->on(Method::patch, "/api/products/units/4/").reply(200, json::object());
  // The read gives an object without an id, which is no record either. Nothing now tells whether
  // the change was made, so the outcome stays unknown.
  http->on(Method::get, "/api/products/units/4/").reply(200, {{"detail", "x"}});
  http->on(Method::patch, "/api/products/categories/7/").reply(200, json::object());
  http->on(Method::get, "/api/products/categories/7/").reply(200, {{"detail", "x"}});
  for (const bool unit : {true, false}) {
    std::exception_ptr failure;
    try {
      if (unit) {
        loop.await(repository.updateUnit(4, json{{"name", "Crate"}}, "unit-write-9"));
      } else {
        loop.await(repository.updateCategory(7, json{{"name", "Juices"}}, "category-form-9"));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure) << (unit ? "the unit" : "the category") << " was made of nothing";
    EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
  }
  // Still the name from the fourth and last round above; the failed edit to "Crate" left no trace.
  EXPECT_EQ(localUnit(4)->name, "Box of 4");
  EXPECT_EQ(localCategory()[0]["name"], "Cold drinks 4");
  EXPECT_TRUE(outbox().empty());
}

TEST_F(ProductWritesTest, DefaultUnitsAreReportedNotRaised) {
  // A server error comes back as false instead of an exception, and the list of units is not
  // fetched, as nothing new is to be expected in it.
  http->on(Method::post, "/api/products/units/initialize_defaults/").reply(500, {{"detail", "down"}});
  EXPECT_FALSE(loop.await(repository.initializeDefaultUnits()));
  EXPECT_TRUE(http->requestsTo(kUnits).empty());

  http->on(Method::post, "/api/products/units/initialize_defaults/").reply(201, json(nullptr));
  // After a success both lists are fetched again, categories as well as units, so both need an
  // answer. The new unit reaches the local store through this fetch.
  http->on(Method::get, kCategories).reply(200, json::array());
  http->on(Method::get, kUnits).reply(200, json::array({{{"id", 1}, {"name", "Piece"}, {"code", "pc"}}}));
  EXPECT_TRUE(loop.await(repository.initializeDefaultUnits()));
  EXPECT_TRUE(localUnit(1));

  goOffline();
  EXPECT_FALSE(loop.await(repository.initializeDefaultUnits()));
}

TEST_F(ProductWritesTest, CategoryWritesLandInTheLocalStore) {
  http->on(Method::post, kCategories).reply(201, {{"id", 7}, {"name", "Drinks"}});
  // Category writes take the key from the caller, here the form, so that pressing again after an
  // unclear outcome can use the same one.
  const Category made = loop.await(repository.createCategory(json{{"name", "Drinks"}}, "category-form-1"));
  EXPECT_EQ(made.id, 7);
  auto categories = loop.await(LocalDbService::instance().area<LocalCatalogue>().getCategoryModels());
  ASSERT_EQ(categories.size(), 1u);

  http->on(Method::patch, "/api/products/categories/7/").reply(200, {{"id", 7}, {"name", "Cold drinks"}});
  EXPECT_EQ(loop.await(repository.updateCategory(7, json{{"name", "Cold drinks"}}, "category-form-2")).name, "Cold drinks");
  EXPECT_EQ(loop.await(LocalDbService::instance().area<LocalCatalogue>().getCategoryModels())[0]["name"], "Cold drinks");

  // As with products, a delete answered 200 counts as done and not only a 204.
  http->on(Method::delete_, "/api/products/categories/7/").reply(200, json::object());
  EXPECT_TRUE(loop.await(repository.deleteCategory(7)));
  EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalCatalogue>().getCategoryModels()).empty());

  // For a category a 200 does not count as created, even with an id in the body, whereas a product
  // create and a variant create accept it.
  http->on(Method::post, kCategories).reply(200, {{"id", 8}});
  EXPECT_EQ(failureOf(repository.createCategory(json{{"name", "X"}}, "category-form-3")), "Failed to create category");
}

// ---- server-only calls ----

TEST_F(ProductWritesTest, AVariantNamesItsProductAsAnInteger) {
  // The product id as the caller gives it, and the integer that must be sent: the text "12"
  // becomes 12, a text that is no number becomes 0, and an integer stays as it is.
  struct Case {
    json product;
    std::int64_t sent;
  };
  http->on(Method::post, "/api/products/variants/").reply(200, {{"id", 3}, {"name", "Large"}});
  for (const auto& c : std::vector<Case>{{"12", 12}, {"abc", 0}, {12, 12}}) {
    // Forgets the request of the round before, so that index 0 is the one made in this round.
    http->clearRequests();
    EXPECT_EQ(loop.await(repository.createVariant(json{{"product", c.product}, {"name", "Large"}})).id, 3);
    EXPECT_EQ(json::parse(http->requests().at(0).body)["product"], c.sent) << c.product;
  }
  http->clearRequests();
  // A missing product is caught before anything is sent, unlike an unreadable one, which goes out
  // as 0.
  EXPECT_EQ(failureOf(repository.createVariant(json{{"name", "Large"}})), "Product ID is required");
  EXPECT_TRUE(http->requests().empty());

  // Taken for later without the variant: it may be made, so the key is kept for the press again.
  http->on(Method::post, "/api/products/variants/").reply(202, {{"queued", true}});
  EXPECT_EQ(failureOf(repository.createVariant(json{{"product", 1}})), "It may have been recorded - check the list before trying again");
  http->on(Method::post, "/api/products/variants/").reply(400, {{"sku", {"Taken."}}});
  // Only the beginning is checked; a refusal is worded differently from the unclear outcome just
  // above, so the user knows that the variant was not made.
  EXPECT_EQ(failureOf(repository.createVariant(json{{"product", 1}})).rfind("Failed to create variant: ", 0), 0u);
}

TEST_F(ProductWritesTest, ProductCallsSendOnlyTheKeysGiven) {
  // This answer wraps the product in a "product" key, while the pack sizes call below sends it
  // bare; the repository has to unwrap the first.
  http->on(Method::post, "/api/products/5/change-stock-unit/").reply(200, {{"product", {{"id", 5}, {"name", "Rice"}}}});
  http->on(Method::put, "/api/products/5/pack-sizes/").reply(200, {{"id", 5}, {"name", "Rice"}});
  http->on(Method::post, "/api/products/bulk_import/").reply(201, {{"created", 2}});
  EXPECT_EQ(loop.await(repository.changeStockUnit(5, 2, 25)).name, "Rice");
  EXPECT_TRUE(localProduct(5));
  // An empty list is sent as an empty array and not left out, which is how all pack sizes are
  // cleared.
  loop.await(repository.savePackSizes(5, {}, "packs-1"));
  const json rows = json::array({{{"name", "A"}}});
  EXPECT_EQ(loop.await(repository.bulkImportProducts(rows)), (json{{"created", 2}}));
  // Exact comparison: the two numbers of the call arrive as unit_id 2 and per_old_unit 25, and an
  // optional key that was not given must not appear, not even as null.
  EXPECT_EQ(json::parse(http->requestsTo("/api/products/5/change-stock-unit/")[0].body), (json{{"unit_id", 2}, {"per_old_unit", 25.0}}));
  EXPECT_EQ(json::parse(http->requestsTo("/api/products/5/pack-sizes/")[0].body), (json{{"pack_sizes", json::array()}}));
  EXPECT_EQ(json::parse(http->requestsTo("/api/products/bulk_import/")[0].body),
            (json{{"products", rows}, {"update_existing", true}}));
}

TEST_F(ProductWritesTest, ServerOnlyCallsSayWhyOffline) {
  goOffline();
  using Call = std::function<async::Task<void>()>;
  // The lambdas are coroutines, and a coroutine reaches its captures through the lambda object.
  // The lambdas therefore have to outlive the running tasks, which the vector below ensures by
  // holding them until the loop is done.
  ProductRepository& r = repository;
  const std::vector<std::pair<Call, std::string>> cases{
      {[&r]() -> async::Task<void> {
         std::vector<ProductPackSize> none;
         co_await r.savePackSizes(1, std::move(none), "packs-1");
       },
       "Connect to the internet to change pack sizes."},
      {[&r]() -> async::Task<void> { co_await r.changeStockUnit(1, 2, 3); },
       "Connect to the internet to change the unit stock is counted in."},
      {[&r]() -> async::Task<void> { co_await r.bulkImportProducts(json::array()); },
       "Product import requires an internet connection"},
      {[&r]() -> async::Task<void> { co_await r.uploadMraEisInitialInventory(1); },
       "MRA EIS inventory upload requires an internet connection"},
      {[&r]() -> async::Task<void> { co_await r.refreshMraEisProductStatus(1, 2); },
       "MRA EIS product checks require an internet connection"},
  };
  for (const auto& [call, message] : cases) EXPECT_EQ(failureOf(call()), message);
  // The messages come from a check made before any request, so not one of the five calls reached
  // the transport.
  EXPECT_TRUE(http->requests().empty());
}

// ---- over the wire ----

using testsupport::LosingTransport;

// Products made once per idempotency key, as the server does.
class ProductServer {
 public:
  ProductServer() {
    server.post(kProducts, [this](const httplib::Request& request, httplib::Response& response) {
      // Requests are handled on the server's side while the test thread asks for counts, so each
      // access to the maps takes the lock.
      std::lock_guard lock(mutex_);
      const std::string key = request.get_header_value("X-Idempotency-Key");
      // Looking up a new key inserts a 0, which can't be a real id as ids start at 100. The
      // reference lets the assignment below record the id under the key.
      auto& id = byKey_[key];
      const bool created = id == 0;
      if (created) {
        // Nothing is ever removed, so size plus 100 gives each product a new id: 100 for the
        // first, 101 for the second.
        id = static_cast<std::int64_t>(products_.size()) + 100;
        // Parsing without exceptions: a form body is not JSON and gives a value that is no object,
        // so the name stays empty until the form field fills it in.
        json body = json::parse(request.body, nullptr, false);
        std::string name = body.is_object() ? body.value("name", "") : "";
        if (request.has_file("name")) name = request.get_file_value("name").content;
        products_[id] = {{"id", id}, {"name", name}};
      }
      // A repeated key gets the record made the first time, with 200 instead of 201. The client
      // has to accept both, or a replay after a lost answer would look like a failure.
      response.status = created ? 201 : 200;
      response.set_content(products_[id].dump(), "application/json");
    });
    server.get(R"(/api/products/(\d+)/)", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      const auto found = products_.find(std::stoll(request.matches[1]));
      response.status = found == products_.end() ? 404 : 200;
      response.set_content(found == products_.end() ? "{}" : found->second.dump(), "application/json");
    });
  }
  std::size_t products() {
    std::lock_guard lock(mutex_);
    return products_.size();
  }

  testsupport::LoopbackServer server;

 private:
  // Guards both maps below.
  std::mutex mutex_;
  std::map<std::string, std::int64_t> byKey_;
  std::map<std::int64_t, json> products_;
};

// Runs the same writes over real HTTP to a loopback server. The base fixture first sets everything
// up on the fake transport, and this constructor then replaces the services that talk to the
// network.
class ProductSyncOverTheWireTest : public ProductWritesTest {
 protected:
  // The API and the connectivity service share one transport, so both see the same failures. The
  // new connectivity service knows nothing of the state set by the base fixture and has to be
  // marked reachable again.
  ProductSyncOverTheWireTest() {
    transport = std::make_shared<LosingTransport>();
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(backend.server.url());
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    connectivity().markReachable();
  }
  // The base address is shared by the whole process; without putting it back, later tests would
  // call a server that no longer runs.
  ~ProductSyncOverTheWireTest() override { ApiEndpoints::setBaseUrl(ApiConfig::getBaseUrl()); }

  ProductServer backend;
  // Kept by the fixture as well as by the services, so that a test can tell it which answers to
  // lose.
  std::shared_ptr<LosingTransport> transport;
};

TEST_F(ProductSyncOverTheWireTest, AProductMadeOfflineReachesTheServerOnce) {
  struct Case {
    const char* name;
    bool firstAnswerLost;  // else the device was offline from the start
  };
  ProductRepository writes;  // on the services made for the wire
  for (const auto& c : std::vector<Case>{{"answer lost", true}, {"offline", false}}) {
    SCOPED_TRACE(c.name);
    // The backend lives through both rounds, so the counts are relative: 0 before the first round
    // and 1 before the second.
    const std::size_t before = backend.products();
    if (c.firstAnswerLost) {
      // The transport delivers the next request and drops its answer, so the server has the
      // product while the device believes it may not.
      transport->losesNext = 1;  // the product create, the first write
    } else {
      goOffline();
    }
    const Product made = loop.await(writes.createProduct(json{{"name", c.name}}));
    ASSERT_TRUE(made.id && *made.id < 0);
    // Shows that the two cases really differ: with the answer lost the server already has one
    // product more, offline it has none.
    EXPECT_EQ(backend.products(), before + (c.firstAnswerLost ? 1 : 0));

    connectivity().markReachable();
    loop.await(SyncService::instance().syncPendingActions());
    // A second pass with nothing left to do must not send the create again.
    loop.await(SyncService::instance().syncPendingActions());
    // In the lost case the replay carries the key of the first attempt, and the server answers
    // with the product it already made. In the offline case the sync sends the create for the
    // first time. Both end with one product more.
    EXPECT_EQ(backend.products(), before + 1);
    EXPECT_TRUE(queue().empty());
    // The row under the temporary id has to go once the server's product is stored, or the till
    // would list the same product twice.
    EXPECT_FALSE(localProduct(*made.id));
    const auto mirrored = loop.await(LocalDbService::instance().area<LocalCatalogue>().getProductModels(false));
    const auto named = std::count_if(mirrored.begin(), mirrored.end(),
                                     [&c](const json& product) { return product.value("name", "") == c.name; });
    // Counted by name, because the ids differ: exactly one row means that the server's record took
    // the place of the temporary one.
    EXPECT_EQ(named, 1);
  }
}

TEST_F(ProductSyncOverTheWireTest, PhotosTakenOfflineGoOutAsAFormFromALaterRun) {
  const TempFolder photos;
  const auto front = photos / "front.jpg";
  std::FILE* file = std::fopen(front.c_str(), "w");
  std::fputs("jpeg-bytes", file);
  std::fclose(file);
  // Made here and not taken from the fixture, so that it uses the services set up for the loopback
  // server.
  ProductRepository writes;
  goOffline();
  std::vector<std::string> files{front.string()};
  loop.await(writes.createProductWithImages(json{{"name", "Tea"}}, files));

  MediaUrl::resetLocalFiles();  // the program started again: only the queued row knows the files
  connectivity().markReachable();
  loop.await(SyncService::instance().syncPendingActions());
  const auto posts = backend.server.requestsTo(kProducts);
  ASSERT_EQ(posts.size(), 1u);
  std::map<std::string, std::string> parts;
  // Collects the form's parts by name, which makes a part that should not be there as easy to
  // check as one that should.
  for (const auto& part : posts[0].files) parts[part.name] = part.content;
  EXPECT_EQ(parts["name"], "Tea");
  EXPECT_EQ(parts["image_file"], "jpeg-bytes");
  // The file URL and the list of paths mean something only on this device. They serve to find the
  // photo and must be taken out before the form is sent.
  EXPECT_FALSE(parts.contains("image"));
  EXPECT_FALSE(parts.contains("_image_file_paths"));
  EXPECT_TRUE(queue().empty());
}

}  // namespace

// The new request-for-quotation page's pieces: the line checks and drafts, the request body and the
// order of the save's checks, the product picker's search after the last key, the supplier choice, and
// the store's create (sent with its key, kept and queued under the same key out of reach, replayed once)
// and active suppliers.
#include <gtest/gtest.h>

#include "data/local/purchases/local_purchases.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/sync_service.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "services/services_fixture.hpp"
#include "testing/tester.hpp"
#include "ui/view.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using net::Method;
using namespace std::chrono_literals;

// Only the id, name and cost are set, so a product made here has no variants. The tests below use
// a cost of 0 for a product without a cost.
Product rfqCreateTestProduct(std::int64_t id, std::string name, double cost) {
  Product p;
  p.id = id;
  p.name = std::move(name);
  p.costPrice = cost;
  return p;
}

TEST(RfqLineChecks, QuantityAndTargetCostMessages) {
  struct Case {
    const char* text;
    std::optional<std::string> quantity;
    std::optional<std::string> cost;
  };
  const std::optional<std::string> none;
  const std::string positive = "Quantity must be greater than 0";
  // Each text goes through both checks, and an empty optional means it is accepted. "1,000" passes
  // as grouped thousands, while "2,50" fails because its comma does not split off three digits.
  // The empty text shows the difference between the fields: a quantity is required, a target cost
  // is not.
  for (const Case& c : std::vector<Case>{{"1,000", none, none},
                                         {"2.5", none, none},
                                         {"", positive, none},
                                         {"0", positive, none},
                                         {"-1", positive, std::string("Cost cannot be negative")},
                                         {"abc", positive, std::string("Enter a valid cost")},
                                         {"2,50", positive, std::string("Enter a valid cost")}}) {
    EXPECT_EQ(rfqQuantityError(c.text), c.quantity) << c.text;
    EXPECT_EQ(rfqTargetCostError(c.text), c.cost) << c.text;
  }
}

TEST(RfqLineDraftTest, ProductsFillTheTargetUnlessTyped) {
  RfqLineDraft line(1);
  EXPECT_TRUE(line.isEmpty());
  Product first = rfqCreateTestProduct(5, "Gloves", 12.5);
  ProductVariant on, off;
  // Only the second variant is switched off; the first relies on a new variant being active by
  // default. The line must then offer one variant out of the two.
  on.id = 1;
  off.id = 2;
  off.isActive = false;
  first.variants = {on, off};
  line.useProduct(first);
  EXPECT_EQ(line.targetCost.text(), "12.5");
  EXPECT_TRUE(line.targetFromProduct);
  EXPECT_EQ(line.variants.size(), 1u);
  // Another product replaces a cost that came from the first, or empties it when it has none.
  line.useProduct(rfqCreateTestProduct(6, "Masks", 12));
  EXPECT_EQ(line.targetCost.text(), "12");
  // A cost of 0 counts as no cost: the "12" from the earlier product is removed rather than left
  // beside the wrong product, and the mark that the cost came from a product is dropped.
  line.useProduct(rfqCreateTestProduct(7, "Tape", 0));
  EXPECT_EQ(line.targetCost.text(), "");
  EXPECT_FALSE(line.targetFromProduct);
  // A typed cost survives.
  line.targetCost.setText("3");
  // Product 5 has a cost of 12.5, but the field holds text while targetFromProduct is false, so it
  // is treated as typed and "3" stays.
  line.useProduct(rfqCreateTestProduct(5, "Gloves", 12.5));
  EXPECT_EQ(line.targetCost.text(), "3");

  line.notes.setText("blue");
  line.clear();
  // A cleared line goes back to quantity "1", not to an empty field, so isEmpty cannot treat that
  // default quantity as content. Notes alone, without a product, are enough to make the line count
  // as filled.
  EXPECT_EQ(line.quantity.text(), "1");
  EXPECT_FALSE(line.productId);
  EXPECT_TRUE(line.isEmpty());
  line.notes.setText("only notes");
  EXPECT_FALSE(line.isEmpty());
}

TEST(RfqRequestBody, KeysSentAndLeftOut) {
  // The line called nothing never gets a product. It is passed between the other two below, so the
  // expected body also proves that skipping it leaves the order of the rest alone.
  RfqLineDraft priced(1), free(2), nothing(3);
  priced.useProduct(rfqCreateTestProduct(5, "Gloves", 0));
  priced.quantity.setText("1,000");
  priced.targetCost.setText("2.5");
  priced.notes.setText(" blue ");
  priced.variantId = 9;
  free.useProduct(rfqCreateTestProduct(6, "Masks", 0));
  // A target of 0 means no target: the second item in the expected body has no target_unit_cost
  // key at all, rather than one holding 0.
  free.targetCost.setText("0");
  // Text is trimmed before it is sent, and terms made only of spaces lose their key. The supplier
  // ids keep the order 4, 2 in which they were chosen, not sorted order. Sharing of target prices
  // is not set here, yet its key is still sent as false.
  const RfqRequestDraft draft{.title = " Q3 packaging ",
                              .dueDate = Date{std::chrono::year(2026), std::chrono::month(1), std::chrono::day(9)},
                              .supplierIds = {4, 2},
                              .terms = "  ",
                              .notes = " inside "};
  // The lines are passed by address, so they must stay alive until the body has been built.
  const json body = buildRfqRequestBody(draft, {&priced, &nothing, &free});
  EXPECT_EQ(body, json::parse(R"({"title": "Q3 packaging", "due_date": "2026-01-09", "supplier_ids": [4, 2], "notes": "inside",
      "share_target_prices": false, "items": [
        {"product_id": 5, "variant_id": 9, "quantity": 1000.0, "target_unit_cost": 2.5, "notes": "blue"},
        {"product_id": 6, "quantity": 1.0}]})"));

  // The supplier check comes before the line check.
  EXPECT_EQ(rfqSaveProblem(0, 0), "Select at least one supplier to invite.");
  EXPECT_EQ(rfqSaveProblem(1, 0), "Add at least one item to request quotes for.");
  EXPECT_FALSE(rfqSaveProblem(1, 1));
}

TEST(RfqSuppliers, FilterByNameOrCode) {
  std::vector<SupplierListItem> suppliers(3);
  suppliers[0].name = "Acme Traders";
  suppliers[0].supplierCode = "SUP-9";
  suppliers[1].name = "Blantyre Paper";
  suppliers[2].name = "Zomba";
  suppliers[2].supplierCode = "ACM-2";
  auto names = [](const std::vector<SupplierListItem>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.name);
    return out;
  };
  // The search text is trimmed and its case ignored. " ACM " finds the first supplier by name and
  // the third by its code "ACM-2"; the second has neither, and its missing code must not match.
  EXPECT_EQ(names(filterRfqSuppliers(suppliers, " ACM ")), (std::vector<std::string>{"Acme Traders", "Zomba"}));
  EXPECT_EQ(names(filterRfqSuppliers(suppliers, "sup-9")), std::vector<std::string>{"Acme Traders"});
  EXPECT_EQ(filterRfqSuppliers(suppliers, "").size(), 3u);
}

TEST(RfqPickers, TheProductSearchRunsOnceAfterTheLastKey) {
  ui::testing::Tester tester;
  std::vector<std::string> queries;
  // The captured reference lives in the lambda object, not in the coroutine's own frame, so that
  // object has to outlive the tasks it starts.
  RfqProductFetch fetch = [&queries](std::string query, int page) -> async::Task<ProductPage> {
    EXPECT_EQ(page, 1);
    queries.push_back(query);
    ProductPage answer;
    answer.results = {rfqCreateTestProduct(1, "Paracetamol", 2)};
    co_return answer;
  };
  // The outer optional tells whether onClosed ran at all, the inner one whether it brought a
  // product. A plain optional could not tell a dialog still open from one closed without a choice.
  std::optional<std::optional<Product>> closed;
  tester.pumpView(ui::view<RfqProductPickerDialogView>(
      RfqProductPickerDialog{.fetch = fetch, .onClosed = [&closed](std::optional<Product> p) { closed = std::move(p); }}));
  tester.pump();
  // Opening the dialog fetches at once with an empty query, before a key is pressed.
  EXPECT_EQ(queries, std::vector<std::string>{""});
  // Each key comes 100 ms after the one before and must restart the wait. 100 ms after "par" there
  // is still just the opening fetch; 300 ms later the search has run once, with the last text and
  // not with "p" or "pa".
  for (const char* typed : {"p", "pa", "par"}) {
    tester.enterText(find::key("rfq-picker-search"), typed);
    tester.pump(100ms);
  }
  EXPECT_EQ(queries.size(), 1u);
  tester.pump(300ms);
  EXPECT_EQ(queries, (std::vector<std::string>{"", "par"}));
  tester.tap(find::key("rfq-pick-1"));
  ASSERT_TRUE(closed && *closed);
  EXPECT_EQ((*closed)->name, "Paracetamol");
}

TEST(RfqPickers, CancelKeepsTheSelectionAndDoneGivesTheCopy) {
  ui::testing::Tester tester;
  std::vector<SupplierListItem> suppliers(2);
  suppliers[0].id = 4;
  suppliers[0].name = "Acme";
  suppliers[1].id = 7;
  suppliers[1].name = "Blantyre Paper";
  std::vector<std::optional<OrderedIdSet>> answers;
  const OrderedIdSet start{7};
  // The empty box takes the earlier dialog off the screen first, so the second showing starts from
  // the given selection and not from ticks left in the first.
  auto show = [&] {
    tester.pumpView(ui::Box{});
    tester.pumpView(ui::view<RfqSupplierMultiSelectDialogView>(RfqSupplierMultiSelectDialog{
        .suppliers = suppliers, .selected = start, .onClosed = [&answers](std::optional<OrderedIdSet> s) { answers.push_back(std::move(s)); }}));
  };
  show();
  // Supplier 7 is already ticked, so ticking 4 makes two. Cancelling must then throw this change
  // away.
  tester.tap(find::key("rfq-supplier-4"));
  EXPECT_TRUE(tester.exists(find::text("Done (2)")));
  tester.tap(find::key("rfq-suppliers-cancel"));
  show();
  // Here the tap unticks 7. The button says 0 only because the cancelled tick on 4 did not
  // survive; had it been kept, the count would be 1.
  tester.tap(find::key("rfq-supplier-7"));
  tester.tap(find::text("Done (0)"));
  ASSERT_EQ(answers.size(), 2u);
  // Cancel answers with no set, while Done with nothing ticked answers with an empty one. Callers
  // must keep these apart, since the second really clears the selection.
  EXPECT_FALSE(answers[0]);
  ASSERT_TRUE(answers[1]);
  EXPECT_TRUE(answers[1]->empty());
  EXPECT_EQ(start.ids(), std::vector<std::int64_t>{7});
}

// Runs the store against a fake server and real local storage for one tenant. The local database
// and the sync service are shared instances, so the constructor and destructor reset them around
// each test.
class RfqStoreTest : public ServicesTest {
 protected:
  RfqStoreTest() {
    // Signing in comes first, because the schema is loaded for the signed-in tenant and the local
    // database is then opened under the same name.
    signIn("acme");
    loop.await(api().loadTenantSchema());
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    SyncService::reset();
    connectivity().markReachable();
  }
  ~RfqStoreTest() override {
    // Work still waiting in the loop is finished before the databases are drained, and the loop
    // runs once more after the reset so that nothing is left over for the next test.
    loop.runUntilIdle();
    drainDatabases(loop);
    SyncService::reset();
    loop.runUntilIdle();
  }
  LocalDbService& local() { return LocalDbService::instance(); }
  std::vector<json> queued() { return loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()); }
  std::vector<json> cached() { return loop.await(local().area<LocalPurchases>().getPurchaseCacheRecords("request_for_quotation")); }

  const json body = json::parse(R"({"title": "Gloves", "due_date": "2026-01-09", "supplier_ids": [4, 2],
      "share_target_prices": false, "items": [{"product_id": 5, "quantity": 3.0}]})");
  PurchasesRepository store;
};

TEST_F(RfqStoreTest, ACreateGoesOutWithItsKeyAndIsStored) {
  http->on(Method::post, "/api/purchases/rfqs/").reply(201, {{"id", 31}, {"rfq_number", "RFQ-0031"}, {"status", "draft"}});
  const RequestForQuotation created = loop.await(store.createRequestForQuotation(body, "purchase_request_for_quotation_1"));
  EXPECT_EQ(created.id, 31);
  const auto sent = http->requestsTo("/api/purchases/rfqs/");
  ASSERT_EQ(sent.size(), 1u);
  // The caller chooses the key and the store sends it unchanged, which is what lets the server
  // recognise a repeated create.
  EXPECT_EQ(sent[0].request.headers.get("X-Idempotency-Key"), "purchase_request_for_quotation_1");
  EXPECT_EQ(json::parse(sent[0].body), body);
  ASSERT_EQ(cached().size(), 1u);
  EXPECT_EQ(cached()[0]["rfq_number"], "RFQ-0031");
  EXPECT_TRUE(queued().empty());

  // A refusal is the server's sentence and queues nothing.
  http->on(Method::post, "/api/purchases/rfqs/").reply(400, {{"detail", "Due date is in the past."}});
  // A 400 is still an answer from the server, so repeating the request later would not help. Only
  // a failure to reach it, as in the next test, puts the create in the queue.
  EXPECT_EQ(failureOf(store.createRequestForQuotation(body, "purchase_request_for_quotation_2")), "Due date is in the past.");
  EXPECT_TRUE(queued().empty());
}

TEST_F(RfqStoreTest, OutOfReachItIsKeptAndQueuedOnceUnderTheSameKeyThenReplayedOnce) {
  http->on(Method::post, "/api/purchases/rfqs/").fail(net::FailureKind::connectionError);
  const RequestForQuotation kept = loop.await(store.createRequestForQuotation(body, "purchase_request_for_quotation_7"));
  // A negative id marks a request that exists only on this device and cannot clash with a server
  // id. Its number uses the same digits without the sign: id -3 would give "RFQ-OFF-3".
  ASSERT_LT(kept.id, 0);
  EXPECT_EQ(kept.rfqNumber, "RFQ-OFF-" + std::to_string(-kept.id));
  EXPECT_EQ(kept.supplierCount, 2);
  auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  // The queue row's id is the idempotency key itself, so the replay carries the same key as the
  // failed attempt. The entity id is the local negative id as text, which ties the row to the
  // stored record.
  EXPECT_EQ(rows[0]["id"], "purchase_request_for_quotation_7");
  EXPECT_EQ(rows[0]["path"], "/api/purchases/rfqs/");
  EXPECT_EQ(rows[0]["entity_type"], "request_for_quotation");
  EXPECT_EQ(rows[0]["entity_id"], std::to_string(kept.id));
  EXPECT_EQ(rows[0]["data"], body);
  // The list shows it while it waits.
  http->on(Method::get, "/api/purchases/rfqs/").fail(net::FailureKind::connectionError);
  connectivity().markOffline();
  const RfqRequestList offline = loop.await(store.getRequestForQuotationList());
  ASSERT_EQ(offline.requests.size(), 1u);
  EXPECT_EQ(offline.requests[0].id, kept.id);

  connectivity().markReachable();
  http->on(Method::post, "/api/purchases/rfqs/").reply(201, {{"id", 44}, {"rfq_number", "RFQ-0044"}, {"status", "draft"}});
  // The first sync sends the create and removes its row; the second must find nothing to send.
  // Without that removal there would be three posts below.
  loop.await(SyncService::instance().syncPendingActions());
  loop.await(SyncService::instance().syncPendingActions());
  const auto sent = http->requestsTo("/api/purchases/rfqs/");
  std::size_t posts = 0;
  for (const auto& request : sent) {
    // The list is read from the same path, so its GET requests must be left out of the count.
    if (request.request.method != Method::post) continue;
    ++posts;
    EXPECT_EQ(request.request.headers.get("X-Idempotency-Key"), "purchase_request_for_quotation_7");
  }
  EXPECT_EQ(posts, 2u);  // the attempt out of reach and one replay
  EXPECT_TRUE(queued().empty());
  const auto stored = cached();
  // The server's record takes the place of the local one. Two records here would show the same
  // request twice in the list.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["id"], 44);
}

TEST_F(RfqStoreTest, ActiveSuppliersComeWithoutTheListsFilters) {
  http->on(Method::get, "/api/purchases/suppliers/")
      .reply(200, {{"results", {{{"id", 2}, {"name", "zomba"}, {"status", "active"}},
                                {{"id", 3}, {"name", "Acme"}, {"status", "inactive"}},
                                {{"id", 4}, {"name", "Blantyre"}}}}});
  const auto suppliers = loop.await(store.getActiveSuppliers());
  // The fake server returns an inactive supplier despite the status filter, so the store must
  // filter again itself. A supplier without a status is kept, and the result is sorted by name:
  // the server sent zomba first.
  ASSERT_EQ(suppliers.size(), 2u);
  EXPECT_EQ(suppliers[0].name, "Blantyre");
  EXPECT_EQ(suppliers[1].name, "zomba");
  const auto sent = http->requestsTo("/api/purchases/suppliers/");
  ASSERT_EQ(sent.size(), 1u);
  auto query = [&](const std::string& key) -> std::optional<std::string> {
    for (const auto& [name, value] : sent[0].query) {
      if (name == key) return value;
    }
    return std::nullopt;
  };
  EXPECT_EQ(query("status"), "active");
  EXPECT_EQ(query("page_size"), "200");
}

}  // namespace

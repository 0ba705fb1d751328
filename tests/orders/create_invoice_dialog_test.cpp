// The direct invoice dialog on the headless tester against the loopback server, which prices an invoice
// from its lines as the server does (quantity × tax-inclusive unit price, plus the delivery fee) and keeps
// one invoice per idempotency key: a new invoice's total equals the till's total for the same lines, and
// a correction is refused offline, made online in one request, and confirmed by reading the invoice again
// when its answer was lost after the server committed it. And the line requests and field rules.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/models/pos/cart_summary.hpp"
#include "data/services/connectivity_service.hpp"
#include "screens/sales/create_invoice_dialog.hpp"
#include "screens/sales/sales_line_drafts.hpp"
#include "screens/sales/sales_operation_forms.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"
#include "support/typed_amounts.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Links the fixture to the opener view: a test fills in the options before it opens the dialog,
// and each dialog that ends adds one result.
struct OpenerLog {
  CreateInvoiceOptions options;
  // An empty optional in the list is a dialog that ended without an invoice id; an empty list is a
  // dialog that has not ended yet.
  std::vector<std::optional<std::int64_t>> results;
};

// The smallest screen that can open the dialog. It gets the log as a bare pointer, so the log must
// live longer than the screen.
class Opener final : public ui::StatefulViewOf<OpenerLog*> {
 public:
  ui::Node build(ui::BuildContext&) override {
    OpenerLog* log = props();
    return ui::Button{.label = "Open invoice", .onPressed = [this, log] {
                        // The options are read at the press, not when the view is built, so a test
                        // can still change them after the fixture has started the router.
                        ui::spawnFor(*this, showCreateInvoiceDialog(*this, log->options),
                                     [log](std::optional<std::int64_t> id) { log->results.push_back(id); });
                      }};
  }
};

// The selling price already holds its tax: 10 net plus 16% is 11.6. Adding the tax again on either
// side would part the invoice's total from the till's.
const json kWater{{"id", 4}, {"name", "Water"}, {"selling_price", 11.6}, {"tax_rate", 16}, {"is_active", true}, {"is_sellable", true}};
const json kBread{{"id", 6}, {"name", "Bread"}, {"selling_price", 2.35}, {"tax_rate", 0}, {"is_active", true}, {"is_sellable", true}};

// The route handlers run on the server's threads while the test body runs on its own, so what they
// share is kept under the mutex. Handlers and the opener also point into this object, which ties
// its teardown to the order in the destructor.
class InvoiceDialogTest : public LoopbackScreenTest {
 protected:
  InvoiceDialogTest() : LoopbackScreenTest({"orders.add_invoice"}) {
    // Whatever the query asks for, the same two products come back.
    server.get("/api/products/.*", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array({kWater, kBread})}, {"count", 2}});
    });
    // No customer is ever found here, so the customer id a correction posts can only come from its
    // draft.
    server.get("/api/customers/.*", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, {{"results", json::array()}}); });
    // Reads as a plain issued invoice until a create that replaces it has been made, then carries
    // the void and the replacing invoice's id. This is how the dialog can learn what became of a
    // correction whose answer it did not get.
    server.get(R"(/api/orders/invoices/7/)", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // Each failing read uses one up: with 5 set, five reads get a 500 and the sixth gets the
      // invoice.
      if (invoiceReadsFailing > 0) {
        --invoiceReadsFailing;
        return answer(res, 500, {{"detail", "Try later"}});
      }
      json invoice{{"id", 7}, {"invoice_number", "INV-7"}, {"status", "issued"}};
      if (replacedBy) invoice["voided"] = {{"by_name", "Ann"}, {"reason", "Wrong price"}, {"replaced_by", *replacedBy}};
      answer(res, 200, invoice);
    });
    // The server's pricing: each line's quantity times its tax-inclusive unit price; one invoice per key.
    server.post("/api/orders/invoices/create-direct/", [this](const httplib::Request& req, httplib::Response& res) {
      // Held for the whole handler, so the key lookup, the new id and the stored invoice belong
      // together even if two creates arrive at once.
      std::lock_guard lock(mutex);
      const json body = json::parse(req.body);
      // Recorded before the refusal and the key lookup, so the post count is of requests that
      // arrived, not of invoices made. Compare it with the size of the invoice map to see a
      // repeat.
      posted.push_back(body);
      keys.push_back(req.get_header_value("X-Idempotency-Key"));
      // A refused create stores neither its key nor an invoice, so the same key can still make one
      // later.
      if (refusal != 0) return answer(res, refusal, {{"detail", "The customer was changed by someone else."}});
      const std::string key = req.get_header_value("X-Idempotency-Key");
      // Only the key is compared, not the content: a repeat gets the first invoice back and makes
      // nothing new.
      if (const auto done = byKey.find(key); done != byKey.end()) return answer(res, 201, invoices[done->second]);
      // A body without a delivery fee is priced as if the fee were 0. For 3 waters and 2 breads
      // the sum is 3 × 11.6 + 2 × 2.35 = 39.5.
      double total = body.value("delivery_fee", 0.0);
      for (const auto& item : body["items"]) total += item["quantity"].get<double>() * item["unit_price"].get<double>();
      // The first invoice made is 50, the next 51, well clear of the existing invoice 7. The tests
      // expect 50 as the dialog's result for this reason.
      const int id = 50 + static_cast<int>(invoices.size());
      invoices[id] = {{"id", id}, {"invoice_number", "INV-" + std::to_string(id)}, {"total_amount", total}};
      byKey[key] = id;
      // From here on a read of invoice 7 shows it voided and names this id.
      if (body.contains("replaces_invoice")) replacedBy = id;
      answer(res, 201, invoices[id]);
    });
    // Wraps the fixture's transport, and the pointer is kept so that a test can arm a failure for
    // one coming request after the dialog is already open.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
    tester.setWindowSize({1280, 1600});
    startRouter({{.path = "/opener", .builder = [this](const router::RouteState&) -> ui::Node { return ui::view<Opener>(&log); }}},
                "/opener");
  }
  // The screen has to end in this body, while the log, the mutex and the maps still exist. The
  // base class's destructor runs only after these members are gone, too late for a view or handler
  // that still points at them.
  ~InvoiceDialogTest() override { endScreen(); }

  // A failed ASSERT leaves only this helper and not the test that called it; a caller that must
  // stop wraps the call in ASSERT_NO_FATAL_FAILURE.
  void open() {
    tester.tap(find::text("Open invoice"));
    ASSERT_TRUE(waitFor(find::key("invoice-save"))) << shownTexts();
  }
  // Reads the field's controller, which is the text as it would be edited, rather than searching
  // the painted texts. The cast relies on the finder matching EditableText alone.
  std::string fieldText(const std::string& key) {
    return static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key(key)))).controller().text();
  }
  // Takes the lock because it is polled while a handler may be appending to the list.
  std::size_t postCount() {
    std::lock_guard lock(mutex);
    return posted.size();
  }
  // A correction of invoice 7 with one line, 2 × 11.6. The draft carries no key, so the key seen
  // by the server is one the dialog made.
  static InvoiceCorrection correction() {
    return InvoiceCorrection{.invoiceId = 7, .invoiceNumber = "INV-7", .reason = "Wrong price",
                             .draft = {{"customer_id", 3}, {"items", json::array({{{"product_id", 4}, {"quantity", 2}, {"unit_price", 11.6}}})}}};
  }

  OpenerLog log;
  std::shared_ptr<testsupport::LosingTransport> losing;
  // Guards the members declared after it. Release it before tapping or waiting, because the
  // handlers need it to answer.
  std::mutex mutex;
  std::vector<json> posted;
  // Filled together with the posted bodies, so the key at an index belongs to the body at the same
  // index.
  std::vector<std::string> keys;
  std::map<int, json> invoices;
  // Maps an idempotency key to the id of the invoice made under it.
  std::map<std::string, int> byKey;
  // Empty until a correction has been made; also set when the answer to that correction was lost
  // on its way back.
  std::optional<int> replacedBy;
  int refusal = 0;  // the status a create is refused with; none: made
  int invoiceReadsFailing = 0;  // reads of invoice 7 answered 500 from now on
};

// Both sides should come to 39.5 for 3 waters and 2 breads: the server stub from the posted lines,
// the till from the products themselves.
TEST_F(InvoiceDialogTest, ANewInvoiceTotalsAsTheTillDoesForTheSameLines) {
  PriceFormatter::configure();
  log.options.initialDraft = json{{"items", json::array({{{"product_id", 4}, {"quantity", 3}, {"unit_price", 11.6}},
                                                         {{"product_id", 6}, {"quantity", 2}, {"unit_price", 2.35}}})}};
  open();
  EXPECT_TRUE(tester.exists(find::text("Create invoice")));
  EXPECT_TRUE(tester.exists(find::text("Save draft")));
  tester.tap(find::key("invoice-save"));
  ASSERT_TRUE(waitFor(find::text("Draft invoice saved"))) << shownTexts();
  // By now the success message is showing, so the handler has answered and the posted bodies can
  // be read here without the lock.
  ASSERT_EQ(postCount(), 1u);
  const json body = posted.front();
  EXPECT_EQ(body["save_as_draft"], true);
  // A draft leaves the date out altogether; a null in its place would fail this too.
  EXPECT_FALSE(body.contains("transaction_date"));
  // A fee nobody typed is still sent, as 0, not left out.
  EXPECT_EQ(body["delivery_fee"], 0.0);
  EXPECT_EQ(body["due_days"], 30);
  // Comparing the whole object also shows that no tax, unit or discount field slips in. The JSON
  // library holds 3 and 3.0 equal, so the number's type is not what is tested.
  EXPECT_EQ(body["items"][0], (json{{"line_type", "product"}, {"product_id", 4}, {"quantity", 3.0}, {"unit_price", 11.6}}));
  // The dialog's client key is the request's key too.
  EXPECT_EQ(keys.front(), body["client_key"].get<std::string>());
  // Searching backwards from position 0 can match only at the start, so this asks whether the key
  // begins with the prefix.
  EXPECT_EQ(keys.front().rfind("invoice-", 0), 0u);

  // The till prices the same lines from the same tax-inclusive selling prices.
  std::vector<CartItem> cart{CartItem::fromProduct(Product::fromJson(kWater)).copyWith({.quantity = 3}),
                             CartItem::fromProduct(Product::fromJson(kBread)).copyWith({.quantity = 2})};
  const double till = CartSummary::fromCart(cart).total;
  // Half a cent of tolerance lets through the binary rounding of 11.6 and 2.35 but not a
  // difference of one cent.
  EXPECT_NEAR(invoices.begin()->second["total_amount"].get<double>(), till, 0.005);
  // The message can show before the opener's callback has run, so the result is waited for
  // separately.
  ASSERT_TRUE(pumpUntil([&] { return log.results.size() == 1; }));
  EXPECT_EQ(log.results.front(), std::optional<std::int64_t>(50));
}

// The offline half shows that the press leaves no trace, neither on the server nor in the local
// queue; the online half then saves from the same open dialog.
TEST_F(InvoiceDialogTest, ACorrectionIsRefusedOfflineAndMadeOnlineInOneRequest) {
  log.options.correction = correction();
  open();
  EXPECT_TRUE(tester.exists(find::text("Correct invoice INV-7")));
  // A correction offers no draft choice, which the posted body confirms below by lacking the draft
  // field.
  EXPECT_FALSE(tester.exists(find::text("Keep as draft")));
  ASSERT_TRUE(goOfflineOnceSettled());
  tester.tap(find::text("Save correction"));
  ASSERT_TRUE(waitFor(find::text("Correcting an invoice needs an internet connection. Connect and try again."))) << shownTexts();
  // The message alone does not prove that nothing was sent. The extra time lets a late request
  // arrive before the count is checked.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(postCount(), 0u);
  // A correction left in the queue would be sent at some later time, after the user had been told
  // that it was not made.
  EXPECT_TRUE(tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  EXPECT_TRUE(tester.exists(find::key("invoice-save")));  // the dialog stays

  goOnline();
  tester.tap(find::text("Save correction"));
  ASSERT_TRUE(waitFor(find::text("Invoice corrected - INV-7 voided"))) << shownTexts();
  ASSERT_EQ(postCount(), 1u);
  // The three fields taken from the correction and its draft: which invoice is replaced, why, and
  // for whom.
  EXPECT_EQ(posted.front()["replaces_invoice"], 7);
  EXPECT_EQ(posted.front()["correction_reason"], "Wrong price");
  EXPECT_EQ(posted.front()["customer_id"], 3);
  EXPECT_FALSE(posted.front().contains("save_as_draft"));
  ASSERT_TRUE(pumpUntil([&] { return log.results.size() == 1; }));
  EXPECT_EQ(log.results.front(), std::optional<std::int64_t>(50));
}

// The create reaches the server once and makes invoice 50, but the dialog gets no answer. It can
// find out only by reading invoice 7, now voided and replaced by 50.
TEST_F(InvoiceDialogTest, ACorrectionWhoseAnswerWasLostIsConfirmedFromTheInvoiceAndNeverQueued) {
  log.options.correction = correction();
  open();
  losing->losesNext = 1;  // the server makes the correction; its answer never arrives
  tester.tap(find::text("Save correction"));
  ASSERT_TRUE(waitFor(find::text("Invoice corrected - INV-7 voided"))) << shownTexts();
  // One post shows that the dialog confirmed by reading, not by sending the correction a second
  // time.
  EXPECT_EQ(postCount(), 1u);
  EXPECT_TRUE(tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  ASSERT_TRUE(pumpUntil([&] { return log.results.size() == 1; }));
  EXPECT_EQ(log.results.front(), std::optional<std::int64_t>(50));  // the invoice that replaced it
}

// The counterpart of the lost answer: here the server saw nothing, so invoice 7 still reads as
// issued and the dialog can say for certain that it was not replaced.
TEST_F(InvoiceDialogTest, ACorrectionLostBeforeTheServerSaysSoAndIsRetriedUnderItsKey) {
  log.options.correction = correction();
  open();
  losing->dropsNext = 1;  // the line breaks before the request reaches the server
  tester.tap(find::text("Save correction"));
  ASSERT_TRUE(waitFor(find::text("The connection dropped before the correction was saved. The invoice was not replaced: try again.")))
      << shownTexts();
  EXPECT_EQ(postCount(), 0u);
  EXPECT_TRUE(tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  // The dropped request may have made the app take itself for offline. The network flag and the
  // connectivity service are both put back, or the next press could be refused as an offline one.
  networkAvailable = true;
  ConnectivityService::instance().markReachable();
  tester.tap(find::text("Save correction"));
  ASSERT_TRUE(waitFor(find::text("Invoice corrected - INV-7 voided"))) << shownTexts();
  ASSERT_EQ(postCount(), 1u);
  // The dropped attempt left no record on the server, so this compares the header and the body of
  // the one request that arrived.
  EXPECT_EQ(keys.front(), posted.front()["client_key"].get<std::string>());
}

// A correction whose outcome stayed unknown (answered 503, and the invoice could not be read) is not settled
// by a press refused offline: back online, changed content is held back and nothing is posted, while the
// same content goes under the first key and the server holds one replacement.
class CorrectionAfterUnknownTest : public InvoiceDialogTest {
 protected:
  // Leaves the dialog open with a correction the server has made but the dialog could not confirm,
  // one press refused offline since then, and the connection back. The server then holds one post
  // and invoice 50.
  void lostThenRefusedOffline() {
    log.options.correction = correction();
    open();
    {
      // The lock ends with this block; held across the tap, it would keep the handlers from
      // answering.
      std::lock_guard lock(mutex);
      // More failures than one, so that a repeated confirming read does not succeed by chance.
      // What is left over is cleared below.
      invoiceReadsFailing = 5;
    }
    losing->failsNext = 1;  // the server makes the correction and answers 503
    tester.tap(find::text("Save correction"));
    ASSERT_TRUE(pumpUntil([&] { return postCount() == 1; }));
    // The post's arrival is not the end of the save. The 503 and the failing reads must be over
    // before the reads are mended, or a late read would find the replacement and the outcome would
    // no longer be unknown.
    ASSERT_TRUE(settle());
    {
      std::lock_guard lock(mutex);
      // From here on a read would show invoice 7 replaced by 50, so what the dialog does next does
      // not hang on failing reads.
      invoiceReadsFailing = 0;
    }
    ASSERT_TRUE(tester.exists(find::key("invoice-save"))) << shownTexts();
    ASSERT_TRUE(goOfflineOnceSettled());
    tester.tap(find::text("Save correction"));
    ASSERT_TRUE(waitFor(find::text("Correcting an invoice needs an internet connection. Connect and try again."))) << shownTexts();
    goOnline();
  }
};

TEST_F(CorrectionAfterUnknownTest, ChangedContentIsHeldBack) {
  // Without this wrapper a failed step in the helper would end only the helper, and the test would
  // go on from the wrong state.
  ASSERT_NO_FATAL_FAILURE(lostThenRefusedOffline());
  // A note changes neither lines nor total, yet it counts as changed content.
  tester.enterText(find::key("invoice-notes"), "Price from the list");
  tester.tap(find::text("Save correction"));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(postCount(), 1u) << "changed content was sent before the first outcome was known";
  EXPECT_EQ(invoices.size(), 1u);
}

TEST_F(CorrectionAfterUnknownTest, TheSameContentGoesUnderTheFirstKey) {
  ASSERT_NO_FATAL_FAILURE(lostThenRefusedOffline());
  tester.tap(find::text("Save correction"));
  ASSERT_TRUE(waitFor(find::text("Invoice corrected - INV-7 voided"))) << shownTexts();
  // The second post is answered with the stored invoice because its key is known, which the
  // invoice count of 1 confirms.
  ASSERT_EQ(postCount(), 2u);
  EXPECT_EQ(keys[1], keys[0]);
  EXPECT_EQ(posted[1]["client_key"], keys[0]);
  EXPECT_EQ(invoices.size(), 1u);
}

// A new invoice answered with a 503 keeps the dialog and its lines and says inside the dialog (the opener's
// messages lie under it) that it may have been recorded; saved again it goes under the same key and the
// server holds one invoice.
TEST_F(InvoiceDialogTest, ANewInvoiceAnsweredWithA5xxSaysSoInTheDialogAndIsMadeOnce) {
  log.options.initialDraft = json{{"items", json::array({{{"product_id", 4}, {"quantity", 3}, {"unit_price", 11.6}}})}};
  int told = 0;  // of the saves that made the invoice or may have made it, for the opener to read again
  // Counts up to 1 after the 503, whose outcome is unknown, and to 2 once the repeat has
  // succeeded.
  log.options.wrote = [&told] { ++told; };
  open();
  losing->failsNext = 1;  // the server makes the invoice and answers 503
  tester.tap(find::key("invoice-save"));
  // Looked for inside the dialog's own error area, so the same words shown by the opener
  // underneath would not pass.
  ASSERT_TRUE(waitFor(find::textContaining("may have been recorded").inside(find::key("invoice-error")))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("invoice-save")));
  EXPECT_EQ(fieldText("line-quantity"), "3");
  EXPECT_EQ(told, 1);
  tester.tap(find::key("invoice-save"));
  ASSERT_TRUE(waitFor(find::text("Draft invoice saved"))) << shownTexts();
  EXPECT_EQ(told, 2);
  ASSERT_EQ(postCount(), 2u);
  EXPECT_EQ(keys[1], keys[0]);
  EXPECT_EQ(invoices.size(), 1u);
}

// A new invoice refused as a conflict (a 409: what it names moved on elsewhere) is told to the opener, which
// reads again, as one that may have been made is; a plain refusal changed nothing and is not.
TEST_F(InvoiceDialogTest, ANewInvoiceRefusedAsAConflictIsToldToTheOpenerToReadAgain) {
  log.options.initialDraft = json{{"items", json::array({{{"product_id", 4}, {"quantity", 3}, {"unit_price", 11.6}}})}};
  int told = 0;
  log.options.wrote = [&told] { ++told; };
  open();
  // The order of the two matters because the count runs on through one open dialog: 0 after the
  // 400, then 1 after the 409. Swapped, the 400 would have to expect 1.
  for (const auto& [status, toldAfter] : {std::pair{400, 0}, std::pair{409, 1}}) {
    SCOPED_TRACE(status);
    {
      std::lock_guard lock(mutex);
      refusal = status;
    }
    // Posts from the earlier round stay in the list, so the wait is for one more than before, not
    // for a fixed number.
    const std::size_t before = postCount();
    tester.tap(find::key("invoice-save"));
    ASSERT_TRUE(pumpUntil([&] { return postCount() > before; }));
    // Both rounds show the same text, and the first one's may still be on screen. Settling first
    // makes sure that the second answer has been handled before anything is checked.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(tester.exists(find::textContaining("The customer was changed by someone else.").inside(find::key("invoice-error"))))
        << shownTexts();
    EXPECT_EQ(told, toldAfter);
  }
}

TEST_F(InvoiceDialogTest, AnIncompleteLineStopsTheSave) {
  open();
  // A price with no product or description leaves the line begun but not complete.
  tester.enterText(find::key("line-price"), "5");
  tester.tap(find::key("invoice-save"));
  ASSERT_TRUE(waitFor(find::text("Complete every invoice line").inside(find::key("invoice-error")))) << shownTexts();
  // Now two fields are wrong at once, a quantity of 0 and a fee with three decimals, and a single
  // press must show both messages.
  tester.enterText(find::key("line-quantity"), "0");
  tester.enterText(find::key("invoice-delivery-fee"), "1.234");
  tester.tap(find::key("invoice-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a value greater than zero")));
  EXPECT_TRUE(tester.exists(find::text("Enter an amount with up to 2 decimal places")));
  EXPECT_EQ(postCount(), 0u);
}

TEST_F(InvoiceDialogTest, ABusinessThatWritesADecimalCommaTypesAndSeesItsAmountsSo) {
  // In force before the dialog opens, because the draft's amounts are turned into field text at
  // that point.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  // The fee is given as text and the price as a number. Text with a point is shown with a comma
  // and keeps its last zero, 1,50, while the number 11.6 becomes 11,6.
  log.options.initialDraft = json{{"delivery_fee", "1.50"}, {"items", json::array({{{"product_id", 4}, {"quantity", 2}, {"unit_price", 11.6}}})}};
  open();
  EXPECT_EQ(fieldText("line-price"), "11,6");
  EXPECT_EQ(fieldText("invoice-delivery-fee"), "1,50");
  tester.enterText(find::key("line-quantity"), "1234,5");
  tester.enterText(find::key("line-price"), "2,50");
  // A blank groups the thousands here, so this reads as 1002.5.
  tester.enterText(find::key("invoice-delivery-fee"), "1 002,5");
  tester.tap(find::key("invoice-save"));
  ASSERT_TRUE(pumpUntil([&] { return postCount() == 1; })) << shownTexts();
  const json body = posted.front();
  // The request carries plain JSON numbers; the comma stays in the fields.
  EXPECT_EQ(body["items"][0]["quantity"], 1234.5);
  EXPECT_EQ(body["items"][0]["unit_price"], 2.5);
  EXPECT_EQ(body["delivery_fee"], 1002.5);
}

// The quote and invoice lines, the delivery fee and the sales desk's amounts read what is typed under the
// business's separators; a text that does not read is refused, never sent as 0.
TEST(SalesLineDrafts, TypedAmountsUnderEitherConvention) {
  using namespace sales_forms;
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    for (const Case& c : decimalCases()) {
      // Empty when the text does not read under this convention, which is then the expected
      // refusal.
      const std::optional<double> expected = c.under(convention);
      const std::string where = c.text + " under " + nameOf(convention);
      // A rule returns its message on failure and nothing on success, so the negation means
      // accepted. One expectation serves all three rules, so a readable case has to be above zero
      // and have at most two decimals, and an empty text does not fit, since the currency rule
      // accepts it.
      EXPECT_EQ(!_positiveNumber(c.text), expected.has_value()) << where;
      EXPECT_EQ(!_nonNegativeNumber(c.text), expected.has_value()) << where;
      EXPECT_EQ(!_optionalNonNegativeCurrency(c.text), expected.has_value()) << where;
      _SalesLineDraft line;
      // With a description in place, only the amounts can keep the line from giving a payload.
      line.description.setText("Labour");
      line.quantity.setText(c.text);
      line.unitPrice.setText(c.text);
      const std::optional<json> sent = line.toPayload();
      ASSERT_EQ(sent.has_value(), expected.has_value()) << where;
      if (!sent) continue;
      EXPECT_DOUBLE_EQ((*sent)["quantity"].get<double>(), *expected) << where;
      EXPECT_DOUBLE_EQ((*sent)["unit_price"].get<double>(), *expected) << where;
      ExchangeInput exchange;
      exchange.returnUnitValue = c.text;
      exchange.quantityReturned = "2";
      // Two units returned at the typed value, so 12.5 would give 25.
      EXPECT_DOUBLE_EQ(exchangeFigures(exchange).returnedValue, 2 * *expected) << where;
    }
  }
  const ScopedConvention comma(Convention::commaDecimal);
  EXPECT_EQ(_SalesLineDraft::fromDraft({{"quantity", 2.0}, {"unit_price", 2.50}})->unitPrice.text(), "2,5");
}

TEST(SalesLineDrafts, Requests) {
  using sales_forms::_SalesLineDraft;
  // A rate no longer in use, which a line may still carry from an older invoice.
  TaxConfiguration retired;
  retired.name = "Old VAT";
  retired.code = "A";
  retired.rate = 16;
  retired.isActive = false;
  struct Case {
    const char* name;
    json draft;
    std::optional<TaxConfiguration> rate;
    // Empty when the line must give no request at all.
    std::optional<json> sent;
  };
  // Unit and discount go out with product lines only, and a discount held as text becomes a
  // number. A price of 0 is accepted and -1 is not, and a missing quantity is refused instead of
  // being taken as 1.
  const std::vector<Case> cases{
      {"product line", {{"product_id", 12}, {"quantity", 2}, {"unit_price", 10}}, std::nullopt,
       json{{"line_type", "product"}, {"product_id", 12}, {"quantity", 2.0}, {"unit_price", 10.0}}},
      {"product line with unit and discount", {{"product_id", 12}, {"unit_id", 3}, {"discount", "5"}, {"quantity", 1}, {"unit_price", 4}},
       std::nullopt, json{{"line_type", "product"}, {"product_id", 12}, {"quantity", 1.0}, {"unit_price", 4.0}, {"unit_id", 3}, {"discount", 5.0}}},
      {"custom line drops its discount", {{"product_name", " Labour "}, {"discount", 5}, {"unit_id", 3}, {"quantity", 1}, {"unit_price", 7.5}},
       std::nullopt, json{{"line_type", "custom"}, {"product_name", "Labour"}, {"quantity", 1.0}, {"unit_price", 7.5}}},
      {"service line", {{"service_id", 8}, {"product_name", "Fitting"}, {"quantity", 1}, {"unit_price", 0}}, std::nullopt,
       json{{"line_type", "service"}, {"service_id", 8}, {"product_name", "Fitting"}, {"quantity", 1.0}, {"unit_price", 0.0}}},
      {"a past rate goes with its code", {{"product_id", 12}, {"quantity", 1}, {"unit_price", 10}}, retired,
       json{{"line_type", "product"}, {"product_id", 12}, {"quantity", 1.0}, {"unit_price", 10.0}, {"tax_rate", 16.0}, {"tax_rate_id", "A"}}},
      {"no description", {{"quantity", 1}, {"unit_price", 10}}, std::nullopt, std::nullopt},
      {"no quantity in the draft", {{"product_id", 12}, {"unit_price", 10}}, std::nullopt, std::nullopt},
      {"negative price", {{"product_id", 12}, {"quantity", 1}, {"unit_price", -1}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto line = _SalesLineDraft::fromDraft(c.draft);
    // Set on the line directly, so a case without a rate also clears whatever the draft may have
    // given.
    line->taxRate = c.rate;
    EXPECT_EQ(line->toPayload(), c.sent) << c.name;
  }
  // Numbers are written into the fields in their shortest form: 2.50 as 2.5 and 2.0 as 2.
  EXPECT_EQ(_SalesLineDraft::fromDraft({{"quantity", 2.0}, {"unit_price", 2.50}})->unitPrice.text(), "2.5");
  EXPECT_EQ(_SalesLineDraft::fromDraft({{"quantity", 2.0}})->quantity.text(), "2");
  EXPECT_EQ(sales_forms::taxRateLabel(retired), "Old VAT (16.0%) — retired");
}

TEST(SalesLineDrafts, FieldRules) {
  using namespace sales_forms;
  struct Case {
    std::string text;
    // The expected message of each rule; an empty one means that the text passes.
    FieldRule nonNegative, currency, positive;
  };
  const std::string zeroOrMore = "Enter zero or more", twoPlaces = "Enter an amount with up to 2 decimal places",
                    aboveZero = "Enter a value greater than zero";
  // The empty text passes the currency rule alone, since that field is optional. 1.234 fails that
  // rule alone, for its third decimal, and 123456789 fails it without any decimals, so the rule
  // limits the size as well, under the same message.
  const std::vector<Case> cases{
      {"", zeroOrMore, std::nullopt, aboveZero},
      {"0", std::nullopt, std::nullopt, aboveZero},
      {" 0.5 ", std::nullopt, std::nullopt, std::nullopt},
      {"-1", zeroOrMore, twoPlaces, aboveZero},
      {"1.234", std::nullopt, twoPlaces, std::nullopt},
      {"123456789", std::nullopt, twoPlaces, std::nullopt},
      {"tea", zeroOrMore, twoPlaces, aboveZero},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_nonNegativeNumber(c.text), c.nonNegative) << c.text;
    EXPECT_EQ(_optionalNonNegativeCurrency(c.text), c.currency) << c.text;
    EXPECT_EQ(_positiveNumber(c.text), c.positive) << c.text;
  }
  EXPECT_EQ(_required("  "), FieldRule("Required"));
  // An id held as text is trimmed and read; text that is no number gives 0 and does not throw.
  EXPECT_EQ(_int({{"id", " 42 "}}), 42);
  EXPECT_EQ(_int({{"id", "x"}}), 0);
  EXPECT_EQ(_dateLabel(std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::March, std::chrono::day{7}}), "2026-03-07");
}

}  // namespace

// Supplier bills and payments to suppliers: the bill form's rules (the match of a bill against what is
// left to bill, the amount inputs, the failure text of an answer, the draft's reading), the payment rules
// (amount against what is due, the request of a method), and against the loopback server and a database
// file the bills service and the payments of the purchasing store when an answer is lost.
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/models/purchases/supplier_bill.hpp"
#include "data/repositories/modules/supplier_bills_repository.hpp"
#include "data/services/connectivity_service.hpp"
#include "purchases/purchases_server_fixture.hpp"
#include "screens/purchases/record_payment_screen.hpp"
#include "screens/purchases/supplier_invoice_detail_screen.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
using contract::Answer;
using supplier_bill::MatchOutcome;

// The tolerance is the larger of one percent of what is left and 0.01. With 500 left it is 5.00,
// so 505 matches and 505.01 is over; with 0.5 left one percent would be 0.005, so the cent applies
// instead.
TEST(SupplierBillRules, ATotalMatchesWithinOnePercentOfWhatIsLeftToBillAndNeverLessThanOneCent) {
  struct Row {
    double remaining;
    double total;
    MatchOutcome outcome;
    // Signed, total less remaining: positive for over, negative for under. A match reports 0
    // rather than the small gap, so 504.99 against 500 gives 0 and not 4.99.
    double difference;
  };
  // Most pairs sit on either side of an edge. The last one guards the comparison itself: in
  // doubles 0.31 - 0.3 comes out a little above 0.01, so a plain "gap > 0.01" would call it over.
  const Row rows[] = {
      {500, 504.99, MatchOutcome::matched, 0}, {500, 505, MatchOutcome::matched, 0},  // the tolerance itself matches
      {500, 505.01, MatchOutcome::over, 5.01}, {500, 494, MatchOutcome::under, -6},   //
      {0, 0.01, MatchOutcome::matched, 0},     {0, 0.02, MatchOutcome::over, 0.02},     // everything billed
      {0.5, 0.51, MatchOutcome::matched, 0},   {0.5, 0.515, MatchOutcome::over, 0.015}, // 0.01, not 0.005
      {50, 50.40, MatchOutcome::matched, 0},   {50, 50.60, MatchOutcome::over, 0.60},   //
      {50, 49, MatchOutcome::under, -1},       {0.3, 0.31, MatchOutcome::matched, 0},   // a cent that a double blurs
  };
  for (const Row& row : rows) {
    const auto result = supplier_bill::checkBill(row.total, row.remaining);
    EXPECT_EQ(result.outcome, row.outcome) << row.total << " against " << row.remaining;
    // The gap comes from subtracting doubles, so 505.01 - 500 is not exactly 5.01 and an exact
    // comparison could fail. The bound is still far below a cent, which shows that 0.015 is not
    // rounded to 0.02.
    EXPECT_NEAR(result.difference, row.difference, 1e-9) << row.total << " against " << row.remaining;
  }
}

// The rows fix the precedence: lists and plain texts of several fields are joined with a space,
// "error" wins over "detail", and an answer that holds no usable words falls back to a sentence
// with the status.
TEST(SupplierBillRules, AnAnswerThatFailsIsToldInTheServersWordsElseByItsStatus) {
  struct Row {
    // JSON text, parsed before the call. The last three rows are JSON strings, not objects: a page
    // of HTML and a blank text give the status sentence, while a string that itself holds a JSON
    // object is opened and its detail used.
    const char* body;
    int status;
    const char* message;
  };
  const Row rows[] = {
      {R"({"non_field_errors": ["Bill already recorded.", "Check the number."]})", 400, "Bill already recorded. Check the number."},
      {R"({"invoice_number": ["This number is taken."]})", 400, "This number is taken."},
      {R"({"detail": "Not allowed.", "error": "Supplier is blocked."})", 400, "Supplier is blocked."},
      {R"({"amount": ["Too high."], "notes": "Too long."})", 400, "Too high. Too long."},
      {R"({})", 400, "The server could not do that (error 400)."},
      {R"("<html><body>Bad Gateway</body></html>")", 502, "The server could not do that (error 502)."},
      {R"("{\"detail\": \"Inside a text.\"}")", 409, "Inside a text."},
      {R"("   ")", 500, "The server could not do that (error 500)."},
  };
  for (const Row& row : rows) {
    // An ordered_json keeps the members as the server wrote them, so the messages of several
    // fields can be read in that order: "Too high." of amount, then "Too long." of notes.
    EXPECT_EQ(supplier_bill::answerMessage(ordered_json::parse(row.body), row.status), row.message) << row.body;
  }
}

// One document mixes the forms a value may arrive in. A bad value costs its own field or list
// entry, not the whole draft: the text "12" is taken as an id, 7.0 leaves the order empty, and the
// entry that is no object is dropped from the lines.
TEST(SupplierBillRules, TheDraftAndTheInputsReadTolerantly) {
  const InvoiceDraft draft = InvoiceDraft::fromJson(json::parse(R"({
      "supplier": "12", "purchase_order": 7.0, "goods_receipt": 40, "goods_receipt_number": "GRN-40",
      "invoice_date": "2025-03-10T00:00:00", "due_date": "2025-03-09T00:00:00", "total_amount": "500.00",
      "lines": [{"product_name": "Tea", "received": "2", "ordered": 3}, "not a line"], "fully_billed": "true"})"));
  EXPECT_EQ(draft.supplier, 12);
  EXPECT_EQ(draft.purchaseOrder, std::nullopt);  // a real number is no id
  EXPECT_EQ(draft.sourceNumber(), "GRN-40");
  EXPECT_EQ(draft.termDays(), -1);  // due before the invoice date: payable now
  // A bill dated during the day and due fifteen dates on is Net 15, whatever the hours.
  EXPECT_EQ(InvoiceDraft::fromJson({{"invoice_date", "2026-12-30T14:20:00"}, {"due_date", "2027-01-14"}}).termDays(), 15);
  // The term is counted between calendar dates. In the pair above, 14:20 on 30 December to
  // midnight on 14 January is 14 days, 9 hours and 40 minutes, which whole elapsed days would make
  // 14; here the hours lie on the due date instead, and the answer is again 15.
  EXPECT_EQ(InvoiceDraft::fromJson({{"invoice_date", "2026-12-30"}, {"due_date", "2027-01-14T09:00:00"}}).termDays(), 15);
  EXPECT_DOUBLE_EQ(draft.totalAmount, 500);
  // Stops the test here if the count is off, because the next line reads the first entry.
  ASSERT_EQ(draft.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(draft.lines[0].received, 2);
  EXPECT_FALSE(draft.fullyBilled);  // only the JSON value true
}

TEST(SupplierPaymentRules, AnAmountIsHeldToWhatIsDue) {
  // The expected messages below are built with the formatter, so it has to be set up before the
  // rows are.
  PriceFormatter::configure();
  struct Row {
    const char* typed;
    double due;
    // An empty optional means that the amount is accepted.
    std::optional<std::string> problem;
  };
  // The limit is inclusive: 50.00 against 50 passes and one cent more does not. Text that is no
  // number and a zero share one message, which comes before the comparison with what is due; with
  // 0 due, a positive amount is refused by the limit.
  const std::vector<Row> rows{
      {"50.00", 50, std::nullopt},
      {"50.01", 50, "Amount cannot exceed " + PriceFormatter::format(50)},
      {"abc", 50, std::string("Please enter a valid amount")},
      {"0", 50, std::string("Please enter a valid amount")},
      {"5", 0, "Amount cannot exceed " + PriceFormatter::format(0)},  // the bill could not be read
  };
  for (const Row& row : rows) EXPECT_EQ(billPaymentAmountProblem(row.typed, row.due), row.problem) << row.typed;
}

TEST(SupplierPaymentRules, OnlyTheChosenMethodsOwnReferenceGoesAndDrawerCashOnlyWithCash) {
  // Every optional detail is filled in at once, as if the user had typed under several methods
  // before choosing one. A value that leaks into the request of a method it does not belong to
  // then shows up as a difference.
  PaymentRequestInput input{.invoiceId = 4, .amount = 25, .paymentDate = Date{std::chrono::year{2026}, std::chrono::December, std::chrono::day{1}},
                            .purchaseAdvanceId = 9, .referenceNumber = "CHQ-1", .bankAccount = "0012", .transactionId = "TX-7", .notes = "n"};
  struct Row {
    const char* method;
    // A null stands for an advance that is not sent with the method.
    json advance;
    const char* reference;
    const char* bank;
    const char* transaction;
  };
  const std::vector<Row> rows{{"cash", 9, "", "", ""},
                              {"check", nullptr, "CHQ-1", "", ""},
                              {"credit_card", nullptr, "CHQ-1", "", ""},
                              {"bank_transfer", nullptr, "", "0012", "TX-7"},
                              {"mobile_money", nullptr, "", "", "TX-7"}};
  for (const Row& row : rows) {
    // The same input serves all rounds and just the method changes, so any difference between the
    // requests comes from the method.
    input.method = row.method;
    const json request = paymentRequest(input);
    // The fallback is null as well, so a request that leaves the key out and one that carries null
    // both satisfy this check.
    EXPECT_EQ(request.value("purchase_advance_id", json()), row.advance) << row.method;
    // The three references are blank texts when the method does not use them, not absent keys. The
    // request is const here, and operator[] on a const json requires the key to exist.
    EXPECT_EQ(request["reference_number"], row.reference) << row.method;
    EXPECT_EQ(request["bank_account"], row.bank) << row.method;
    EXPECT_EQ(request["transaction_id"], row.transaction) << row.method;
    EXPECT_EQ(request["payment_date"], "2026-12-01");
    EXPECT_EQ(request["invoice_id"], 4);
  }
}

// The bills and payments of the loopback server: one record per idempotency key.
class SupplierBillsServerTest : public PurchasesServerTest {
 protected:
  // Installs the server's side of the bills and payments. A POST is stored the first time its key
  // is seen, and a repeat of the key gets the stored record back, so the counts of records show
  // whether a retry made a duplicate.
  SupplierBillsServerTest() {
    script([this](const httplib::Request& request) -> std::optional<Answer> {
      // The records are touched by this handler and by the test body, so both take the lock before
      // reading or changing them.
      std::lock_guard guard(mutex);
      const std::string key = request.get_header_value("X-Idempotency-Key");
      if (request.path == "/api/purchases/invoices/" && request.method == "POST") {
        // A repeated key skips the recording and goes on to the answer below, whatever its body
        // holds.
        if (!billOfKey.count(key)) {
          // A bill with a scan arrives as form parts, which the loop below copies in as texts;
          // without a scan the body is the JSON itself.
          json bill = request.is_multipart_form_data() ? json::object() : json::parse(request.body);
          for (const auto& [name, part] : request.files) bill[name] = part.content;
          // Numbered from the count before the push: the first bill is 900, the second 901. Tests
          // rely on these ids.
          bill["id"] = 900 + static_cast<int>(bills.size());
          bills.push_back(bill);
          billOfKey[key] = bills.size() - 1;
        }
        // Comes after the recording on purpose: the bill is stored although the answer does not
        // show it, which is the state the read-back test needs.
        if (answersWithoutRecord > 0) {
          --answersWithoutRecord;
          return Answer{201, answerWithoutRecord};
        }
        return Answer{201, bills[billOfKey[key]]};
      }
      if (request.path == "/api/purchases/invoices/" && request.method == "GET") {
        json results = json::array();
        for (const auto& bill : bills) {
          // An exact match on the bill's number. The supplier parameter plays no part here; a test
          // checks separately that it was sent.
          if (request.get_param_value("search") == bill.value("invoice_number", "")) results.push_back(bill);
        }
        return Answer{200, {{"count", results.size()}, {"next", nullptr}, {"results", results}}};
      }
      if (request.path == "/api/purchases/payments/" && request.method == "POST") {
        if (!paymentOfKey.count(key)) {
          json payment = json::parse(request.body);
          payment["id"] = 700 + static_cast<int>(payments.size());
          // Taken before the push like the id, so both carry the same number: id 700 goes with
          // PAY-700.
          payment["payment_number"] = "PAY-" + std::to_string(700 + payments.size());
          payments.push_back(payment);
          paymentOfKey[key] = payments.size() - 1;
        }
        return Answer{201, payments[paymentOfKey[key]]};
      }
      if (request.path == "/api/purchases/payments/" && request.method == "GET") {
        return Answer{200, {{"count", payments.size()}, {"next", nullptr}, {"results", payments}}};
      }
      // Requests to other paths get no answer from this script.
      return std::nullopt;
    });
  }
  // Gives the keys in the order of the requests, with repeats kept, so a payload sent twice under
  // one key appears twice. The filter is needed because reads and writes share a path.
  std::vector<std::string> keysOf(const std::string& method, const std::string& path) {
    std::vector<std::string> keys;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == method) keys.push_back(request.header("X-Idempotency-Key"));
    }
    return keys;
  }
  // Takes the lock itself, and std::mutex is not recursive: do not call it, or paymentCount, while
  // holding the lock.
  std::size_t billCount() {
    std::lock_guard guard(mutex);
    return bills.size();
  }
  std::size_t paymentCount() {
    std::lock_guard guard(mutex);
    return payments.size();
  }

  // Guards the two answer settings and the records with their key maps below.
  std::mutex mutex;
  // How many of the coming bill POSTs are answered with answerWithoutRecord instead of the stored
  // bill; each such answer lowers it by one.
  int answersWithoutRecord = 0;
  json answerWithoutRecord;
  std::vector<json> bills;
  // Maps a key to an index in bills. An index stays right when push_back moves the elements, where
  // a pointer would not.
  std::map<std::string, std::size_t> billOfKey;
  std::vector<json> payments;
  std::map<std::string, std::size_t> paymentOfKey;
  // The repository under test; bills, without the underscore, is what the server holds.
  SupplierBillsRepository bills_;

  ordered_json fields() const {
    ordered_json body = ordered_json::object();
    body["purchase_order"] = 7;
    // Stays null on purpose: the form test below expects no part for it.
    body["goods_receipt"] = nullptr;
    body["supplier"] = 3;
    body["invoice_number"] = "INV-77";
    body["subtotal"] = "500.00";
    body["total_amount"] = "504.99";
    return body;
  }
};

TEST_F(SupplierBillsServerTest, ABillWhoseAnswerIsLostIsLookedUpAndNeverRecordedTwice) {
  // The request reaches the server and its answer is dropped, so the caller sees a time-out for a
  // bill that exists.
  transport->losesNext = 1;
  EXPECT_EQ(failureOf(bills_.createInvoice(fields(), std::nullopt, std::nullopt, "supplier-bill-1")),
            "Server response timeout. Please try again.");
  EXPECT_EQ(billCount(), 1u);  // the server committed it

  const SupplierInvoice found = loop.await(bills_.createInvoice(fields(), std::nullopt, std::nullopt, "supplier-bill-1"));
  EXPECT_EQ(found.id, 900);
  EXPECT_EQ(billCount(), 1u);
  // The second call returned the bill without another POST; the server's own handling of a
  // repeated key was not needed.
  EXPECT_EQ(keysOf("POST", "/api/purchases/invoices/"), std::vector<std::string>{"supplier-bill-1"});
  const auto lookups = server.requestsTo("/api/purchases/invoices/");
  ASSERT_EQ(lookups.back().method, "GET");
  EXPECT_EQ(lookups.back().param("search"), "INV-77");
  EXPECT_EQ(lookups.back().param("supplier"), "3");

  // A bill whose connection broke may have reached the server too: it is looked up first and, not found
  // there, goes again under its key.
  transport->dropsNext = 1;
  ordered_json other = fields();
  other["invoice_number"] = "INV-78";
  EXPECT_FALSE(failureOf(bills_.createInvoice(other, std::nullopt, std::nullopt, "supplier-bill-2")).empty());
  // Counts all requests to the path, POSTs included, and serves below as the index of the first
  // request made by the retry.
  const std::size_t reads = server.requestsTo("/api/purchases/invoices/").size();
  loop.await(bills_.createInvoice(other, std::nullopt, std::nullopt, "supplier-bill-2"));
  EXPECT_EQ(billCount(), 2u);
  const auto after = server.requestsTo("/api/purchases/invoices/");
  // Exactly two more requests: the lookup that finds nothing, then the bill itself.
  ASSERT_EQ(after.size(), reads + 2);
  EXPECT_EQ(after[reads].method, "GET");
  EXPECT_EQ(after[reads].param("search"), "INV-78");
  // The second key is there once, so the dropped attempt never reached the server and the one POST
  // is the retry.
  EXPECT_EQ(keysOf("POST", "/api/purchases/invoices/"), (std::vector<std::string>{"supplier-bill-1", "supplier-bill-2"}));
}

// A bill the server took whose answer is not the bill (an object without its id, a text) may have been
// recorded: it never passes for a bill made, and the same bill pressed again is read back by its number
// instead of being sent.
TEST_F(SupplierBillsServerTest, ABillAnsweredWithoutItsRecordIsReadBackNotSentAgain) {
  for (const json& answer : {json{{"detail", "Created."}}, json("created")}) {
    SCOPED_TRACE(answer.dump());
    // Key and number follow the count of bills, so the rounds use supplier-bill-10 with INV-80 and
    // then supplier-bill-11 with INV-81. The second round cannot find the first round's bill by
    // mistake.
    const std::string key = "supplier-bill-" + std::to_string(billCount() + 10);
    ordered_json bill = fields();
    bill["invoice_number"] = "INV-" + std::to_string(billCount() + 80);
    {
      // The block ends the lock before billCount below takes it again.
      std::lock_guard guard(mutex);
      answersWithoutRecord = 1;
      answerWithoutRecord = answer;
    }
    const std::size_t before = billCount();
    EXPECT_EQ(failureOf(bills_.createInvoice(bill, std::nullopt, std::nullopt, key)),
              "It may have been recorded - check the list before trying again");
    EXPECT_EQ(billCount(), before + 1);
    const std::size_t posts = keysOf("POST", "/api/purchases/invoices/").size();
    // The setting has been used up, but that does not matter: the retry finds the bill through the
    // search by number and sends no POST.
    const SupplierInvoice found = loop.await(bills_.createInvoice(bill, std::nullopt, std::nullopt, key));
    EXPECT_EQ(found.id, 900 + static_cast<int>(before));
    EXPECT_EQ(keysOf("POST", "/api/purchases/invoices/").size(), posts) << "the bill went again";
    EXPECT_EQ(billCount(), before + 1);
  }
}

TEST_F(SupplierBillsServerTest, ABillWithAScanGoesAsAFormOfTextsUnderItsKey) {
  const SupplierInvoice made = loop.await(bills_.createInvoice(fields(), std::string("%PDF-1.4"), std::string("bill.pdf"), "supplier-bill-3"));
  EXPECT_EQ(made.id, 900);
  const auto sent = server.requestsTo("/api/purchases/invoices/");
  // A first attempt under a new key goes straight out, with no lookup before it.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), "supplier-bill-3");
  std::map<std::string, std::string> parts;
  // Flattens a part to one text; a file is written as its name, a colon and its content, so the
  // scan can be compared together with the plain fields.
  for (const auto& part : sent[0].files) parts[part.name] = part.filename.empty() ? part.content : part.filename + ":" + part.content;
  // The whole map is compared, so an extra part fails too. The number 7 travels as the text "7"
  // and the null goods_receipt is left out.
  EXPECT_EQ(parts, (std::map<std::string, std::string>{{"purchase_order", "7"}, {"supplier", "3"}, {"invoice_number", "INV-77"},
                                                        {"subtotal", "500.00"}, {"total_amount", "504.99"},
                                                        {"invoice_document", "bill.pdf:%PDF-1.4"}}));
  // One byte past 10 * 1024 * 1024 is refused with a message of its own.
  EXPECT_EQ(failureOf(bills_.createInvoice(fields(), std::string(10 * 1024 * 1024 + 1, 'x'), std::nullopt, "supplier-bill-4")),
            "That file is over 10 MB.");
}

TEST_F(SupplierBillsServerTest, AScanIsMeasuredBeforeItIsRead) {
  const std::string exact = (folder / "exact.pdf").string();
  const std::string over = (folder / "over.pdf").string();
  {
    // The stream is a temporary, closed at the end of the statement, so the full size is on disk
    // before it is measured.
    std::ofstream(exact, std::ios::binary) << std::string(10 * 1024 * 1024, 'a');
    std::ofstream(over, std::ios::binary) << std::string(10 * 1024 * 1024 + 1, 'a');
  }
  EXPECT_EQ(loop.await(SupplierBillsRepository::scanSize(exact)), 10u * 1024 * 1024);
  EXPECT_EQ(failureOf(SupplierBillsRepository::readScan(over)), "That file is over 10 MB.");
  // A file that is gone is a failure, not a size of 0.
  EXPECT_EQ(failureOf(SupplierBillsRepository::scanSize((folder / "gone.pdf").string())), "The attached file could not be read.");
}

TEST_F(SupplierBillsServerTest, APaymentTimedOutIsQueuedUnderItsFirstKeyAndReplayedOnce) {
  const json payment{{"invoice_id", 4}, {"amount", 40}, {"payment_method", "cash"}};
  transport->losesNext = 1;
  const PurchasePayment kept = loop.await(repository.createPurchasePayment(payment, "purchase_purchase_payment_1"));
  // A negative id marks a payment that is kept on the device and has no id from the server yet.
  EXPECT_LT(*kept.id, 0);
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  // The queue row is named by the idempotency key, which is how the replay can go out under the
  // key of the first attempt.
  EXPECT_EQ(rows[0]["id"], "purchase_purchase_payment_1");
  goOnline();
  push();
  EXPECT_EQ(paymentCount(), 1u);
  // Two POSTs but one payment: the server knew the key and answered with the record it had stored.
  EXPECT_EQ(keysOf("POST", "/api/purchases/payments/"),
            (std::vector<std::string>{"purchase_purchase_payment_1", "purchase_purchase_payment_1"}));
  EXPECT_TRUE(queued().empty());
}

// Whatever leaves the outcome unknown (a time-out, a 503, a connection dropped before the answer), the
// payments are read back and the same payment sent again is the one the server holds.
TEST_F(SupplierBillsServerTest, DrawerCashWhoseOutcomeIsUnknownIsReadBackAndNeverQueued) {
  // The advance is what sets this payment apart from the queued one above: cash tied to a drawer
  // is not kept for a later replay.
  const json payment{{"invoice_id", 4}, {"amount", 40}, {"payment_method", "cash"}, {"purchase_advance_id", 9}};
  std::size_t made = 0;
  for (const auto& kind : testsupport::kUnknownOutcomes) {
    SCOPED_TRACE(kind.name);
    // A key for each kind makes every round a new payment, so the count goes up by one each time.
    const std::string key = std::string("purchase_purchase_payment_") + kind.name;
    const std::size_t reads = keysOf("GET", "/api/purchases/payments/").size();
    (*transport).*kind.next = 1;
    // kind.next points to the transport's counter for this kind of failure, which the line above
    // set to 1, so just this call is disturbed and the one further down gets through.
    EXPECT_EQ(failureOf(repository.createPurchasePayment(payment, key)),
              "It may have been recorded - check the list before trying again");
    EXPECT_EQ(paymentCount(), ++made) << "the server recorded it";
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(connectivity().isConnected()) << "an answer lost is not the connection lost";
    EXPECT_GT(keysOf("GET", "/api/purchases/payments/").size(), reads) << "the payments were not read back";
    // Sent again under its key, the server answers the payment it already holds.
    loop.await(repository.createPurchasePayment(payment, key));
    EXPECT_EQ(paymentCount(), made);
    EXPECT_EQ(keysOf("POST", "/api/purchases/payments/").back(), key);
  }

  goOffline();
  // Without a connection the balance cannot be checked, so the payment is refused at once and
  // nothing is left waiting in the queue.
  EXPECT_EQ(failureOf(repository.createPurchasePayment(payment, "purchase_purchase_payment_3")),
            "Connect to the internet to verify the payment balance.");
  EXPECT_TRUE(queued().empty());
}

}  // namespace

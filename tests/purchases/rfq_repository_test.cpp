// The RFQ repository on the wire, against the loopback server: each call's method, path, query, body and
// idempotency key, spelled out here; and the sentence every failed answer becomes.
#include <functional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/rfq_repository.hpp"
#include "data/services/failure_text.hpp"
#include "providers/rfq_providers.hpp"

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using contract::Key;
using contract::Wire;

TEST(RfqFailureSentence, OneSentencePerFailedAnswer) {
  struct Case {
    // An ordered JSON type, because the sentences follow the order of the fields in the body. With
    // plain nlohmann::json the keys are sorted, and the "zeta" and "alpha" case would come out the
    // other way round.
    ojson body;
    int status;
    std::string sentence;
  };
  // The body is asked first and the status last. A blank "error" is passed over for "detail",
  // lists are joined with spaces, and field errors are strung together without their field names.
  // A text body is read as JSON where it parses, so the last case yields its detail, while an HTML
  // page is not shown and gives the sentence for its status.
  const Case cases[] = {
      {ojson{{"detail", {"Quote expired.", "Ask again."}}}, 400, "Quote expired. Ask again."},
      {ojson{{"error", "   "}, {"detail", "Not allowed now."}}, 400, "Not allowed now."},
      {ojson{{"message", "Closed."}}, 409, "Closed."},
      {ojson{{"non_field_errors", {"Dates overlap."}}}, 400, "Dates overlap."},
      {ojson::parse(R"({"quantity":["Must be positive."],"unit_cost":["Required.","Too low."]})"), 400,
       "Must be positive. Required. Too low."},
      {ojson::parse(R"({"zeta":["Second field first."],"alpha":["Then this."]})"), 400, "Second field first. Then this."},
      {ojson::array({"One.", "Two."}), 400, "One. Two."},
      {nullptr, 403, "You do not have permission to do that."},
      {nullptr, 404, "That record no longer exists."},
      {nullptr, 500, "The server could not do that (error 500)."},
      {"<html>Bad gateway</html>", 502, "The server could not do that (error 502)."},
      {R"({"detail":"No sheet for this supplier."})", 404, "No sheet for this supplier."},
  };
  for (const auto& c : cases) EXPECT_EQ(RfqRepository::messageFrom(c.body, c.status), c.sentence) << c.body;

  // A real file comes back unchanged. In the second literal the escape \x04 ends only because 'r'
  // is not a hex digit; a text starting with a digit or a to f there would change the byte.
  EXPECT_EQ(RfqRepository::fileOrFailure(200, "%PDF-1.7 body"), "%PDF-1.7 body");
  EXPECT_EQ(RfqRepository::fileOrFailure(200, "PK\x03\x04rest"), "PK\x03\x04rest");
  struct FileCase {
    int status;
    ojson body;
    std::string sentence;
  };
  // Status 200 and a file's opening bytes are both needed. The bare "%PDF" is too short to count,
  // and a complete PDF opening under status 201 is refused too. A JSON answer with a detail is
  // reported in its own words.
  const FileCase files[] = {
      {200, ojson{{"detail", "Export not ready."}}, "Export not ready."},
      {200, "%PDF", "The server could not do that (error 200)."},
      {200, "<html></html>", "The server could not do that (error 200)."},
      // Only a file's own first bytes make it one: a text that merely starts like one is the failure it names.
      {200, "% of the quotes could not be read", "The server could not do that (error 200)."},
      {200, "PKG not found", "The server could not do that (error 200)."},
      {201, "%PDF-1.7 body", "The server could not do that (error 201)."},
  };
  // Each call has to throw. ADD_FAILURE records a wrongly accepted body without ending the loop,
  // so the remaining cases still run.
  for (const auto& c : files) {
    try {
      RfqRepository::fileOrFailure(c.status, c.body);
      ADD_FAILURE() << "accepted " << c.body;
    } catch (const std::exception& failure) {
      EXPECT_EQ(failure.what(), c.sentence) << c.body;
    }
  }
}

// The repository reference is bound from the container, so the container must stay declared first:
// members are initialised in the order of their declaration.
class RfqRepositoryTest : public contract::ContractTest {
 protected:
  state::Container providers;
  RfqRepository& repository = *providers.read(rfqRepositoryProvider);
};

TEST_F(RfqRepositoryTest, EveryCallSendsItsRequest) {
  // The template download is refused here, which its case below tolerates, as it looks only at the
  // request sent.
  answer("GET", "/api/purchases/rfqs/5/quote_template/", 404, {{"detail", "none"}});
  // A quotation's create is answered with the quotation it made.
  answer("POST", "/api/purchases/quotations/", 201, {{"id", 8}, {"rfq", 5}});
  answer("POST", "/api/purchases/suppliers/me/quotations/", 201, {{"id", 8}, {"rfq", 5}});
  const Date day = std::chrono::year{2025} / 4 / 30;
  // A wire reads in this order: method, path, names of the query parameters, names of the body
  // fields, and whether an idempotency key must be present. Trailing parts are left out where a
  // call has none.
  struct Case {
    const char* name;
    std::function<async::Task<void>()> call;
    Wire wire;
  };
  // Wraps a call so that its exception does not end the case. The inner coroutine reads the call
  // from the lambda object and not from a copy in its own frame, so the wrapper must outlive the
  // await; it does, being stored in the cases.
  auto ignoringFailure = [](std::function<async::Task<void>()> call) {
    return [call]() -> async::Task<void> {
      try {
        co_await call();
      } catch (const std::exception&) {
        // Downloads answered with "{}" are refused; only the request is checked here.
      }
    };
  };
  // Calls made without a key, such as the first "reject", still require one on the wire, so the
  // repository has to supply its own; the "with key" twins pass one in. Optional texts that are
  // empty are left out: rejecting with "" sends no comment field, and declining with "" sends no
  // reason. Reads and sheet parsing carry no key.
  const std::vector<Case> cases{
      {"comparison", [&]() -> async::Task<void> { co_await repository.getComparison(5); },
       {"GET", "/api/purchases/rfqs/5/comparison/"}},
      {"quotation", [&]() -> async::Task<void> { co_await repository.getQuotation(8); },
       {"GET", "/api/purchases/quotations/8/"}},
      {"record", [&]() -> async::Task<void> {
         json body{{"rfq", 5}, {"supplier_id", 3}, {"lines", json::array()}};
         co_await repository.recordQuotation(std::move(body), "k-record");
       },
       {"POST", "/api/purchases/quotations/", {}, {"lines", "rfq", "supplier_id"}, Key::required}},
      {"select", [&]() -> async::Task<void> { co_await repository.selectQuotation(8, "k-select"); },
       {"POST", "/api/purchases/quotations/8/select/", {}, {}, Key::required}},
      {"reject without comment", [&]() -> async::Task<void> { co_await repository.rejectQuotation(8, ""); },
       {"POST", "/api/purchases/quotations/8/reject/", {}, {}, Key::required}},
      {"reject", [&]() -> async::Task<void> { co_await repository.rejectQuotation(8, "Too dear"); },
       {"POST", "/api/purchases/quotations/8/reject/", {}, {"comment"}, Key::required}},
      {"revision", [&]() -> async::Task<void> { co_await repository.requestRevision(8, "Lower the price"); },
       {"POST", "/api/purchases/quotations/8/request_revision/", {}, {"note"}, Key::required}},
      {"delete", [&]() -> async::Task<void> { co_await repository.deleteQuotation(8); },
       {"DELETE", "/api/purchases/quotations/8/", {}, {}, Key::required}},
      {"reject with key", [&]() -> async::Task<void> { co_await repository.rejectQuotation(8, "Too dear", "k-reject"); },
       {"POST", "/api/purchases/quotations/8/reject/", {}, {"comment"}, Key::required}},
      {"revision with key", [&]() -> async::Task<void> { co_await repository.requestRevision(8, "Lower the price", "k-revision"); },
       {"POST", "/api/purchases/quotations/8/request_revision/", {}, {"note"}, Key::required}},
      {"delete with key", [&]() -> async::Task<void> { co_await repository.deleteQuotation(8, "k-delete"); },
       {"DELETE", "/api/purchases/quotations/8/", {}, {}, Key::required}},
      {"convert", [&]() -> async::Task<void> {
         std::map<std::int64_t, std::int64_t> chosen{{31, 400}};
         std::map<std::int64_t, RfqRepository::NewProduct> created;
         created[32] = RfqRepository::NewProduct{.name = "Salt 1kg", .sellingPrice = std::string("2.50")};
         co_await repository.convertToPurchaseOrder(8, day, std::move(chosen), std::move(created), "k-convert");
       },
       {"POST", "/api/purchases/quotations/8/convert_to_po/", {},
        {"expected_delivery_date", "line_products", "new_products"}, Key::required}},
      {"resend to all", [&]() -> async::Task<void> { co_await repository.resend(5); },
       {"POST", "/api/purchases/rfqs/5/resend/", {}, {}, Key::required}},
      {"resend", [&]() -> async::Task<void> {
         // With a list the body names the suppliers; the call above without one sends an empty
         // object.
         std::vector<std::int64_t> suppliers{3, 4};
         co_await repository.resend(5, std::move(suppliers));
       },
       {"POST", "/api/purchases/rfqs/5/resend/", {}, {"supplier_ids"}, Key::required}},
      {"cancel", [&]() -> async::Task<void> { co_await repository.cancel(5, "Not needed"); },
       {"POST", "/api/purchases/rfqs/5/cancel/", {}, {"reason"}, Key::required}},
      {"close", [&]() -> async::Task<void> { co_await repository.close(5); }, {"POST", "/api/purchases/rfqs/5/close/", {}, {}, Key::required}},
      {"invite", [&]() -> async::Task<void> {
         // The call passes only the suppliers, yet send_email is on the wire as well; the body
         // check below shows it is true by default.
         std::vector<std::int64_t> suppliers{6};
         co_await repository.inviteSuppliers(5, std::move(suppliers));
       },
       {"POST", "/api/purchases/rfqs/5/invite_suppliers/", {}, {"send_email", "supplier_ids"}, Key::required}},
      {"extend", [&]() -> async::Task<void> { co_await repository.extendDeadline(5, day); },
       {"POST", "/api/purchases/rfqs/5/extend_deadline/", {}, {"due_date"}, Key::required}},
      {"comparison workbook", ignoringFailure([&]() -> async::Task<void> { co_await repository.comparisonWorkbook(5); }),
       {"GET", "/api/purchases/rfqs/5/comparison_export/"}},
      {"quote template", ignoringFailure([&]() -> async::Task<void> { co_await repository.quoteTemplate(5, 3); }),
       {"GET", "/api/purchases/rfqs/5/quote_template/", {"supplier"}}},
      {"parse sheet", [&]() -> async::Task<void> { co_await repository.parseQuoteSheet(5, "PK..", "prices.xlsx"); },
       {"POST", "/api/purchases/rfqs/5/parse_quote/", {}, {"file"}}},
      {"messages", [&]() -> async::Task<void> { co_await repository.getMessages(5); },
       {"GET", "/api/purchases/rfqs/5/messages/"}},
      {"send message", [&]() -> async::Task<void> { co_await repository.sendMessage(5, "Hello", true, 3, "k-message"); },
       {"POST", "/api/purchases/rfqs/5/messages/", {}, {"body", "share_with_all", "supplier_id"}, Key::required}},
      {"my quotation", [&]() -> async::Task<void> { co_await repository.getMyQuotation(8); },
       {"GET", "/api/purchases/suppliers/me/quotations/8/"}},
      {"submit mine", [&]() -> async::Task<void> {
         // Four fields go in and two come out: on the supplier's own path the repository drops
         // supplier_id and internal_notes before sending. A field added to this form has to be let
         // through there to reach the server.
         json body{{"rfq", 5}, {"supplier_id", 3}, {"internal_notes", "cheap"}, {"lines", json::array()}};
         co_await repository.submitMyQuotation(std::move(body), "k-submit");
       },
       {"POST", "/api/purchases/suppliers/me/quotations/", {}, {"lines", "rfq"}, Key::required}},
      {"withdraw mine", [&]() -> async::Task<void> { co_await repository.withdrawMyQuotation(8); },
       {"POST", "/api/purchases/suppliers/me/quotations/8/withdraw/", {}, {}, Key::required}},
      {"my quotation pdf", ignoringFailure([&]() -> async::Task<void> { co_await repository.myQuotationPdf(8); }),
       {"GET", "/api/purchases/suppliers/me/quotations/8/pdf/"}},
      {"my rfq", [&]() -> async::Task<void> { co_await repository.getMyRfq(5); },
       {"GET", "/api/purchases/suppliers/me/rfqs/5/"}},
      {"acknowledge", [&]() -> async::Task<void> { co_await repository.acknowledgeMyRfq(5); },
       {"POST", "/api/purchases/suppliers/me/rfqs/5/acknowledge/", {}, {}, Key::required}},
      {"decline without reason", [&]() -> async::Task<void> { co_await repository.declineMyRfq(5, ""); },
       {"POST", "/api/purchases/suppliers/me/rfqs/5/decline/", {}, {}, Key::required}},
      {"my rfq pdf", ignoringFailure([&]() -> async::Task<void> { co_await repository.myRfqPdf(5); }),
       {"GET", "/api/purchases/suppliers/me/rfqs/5/pdf/"}},
      {"my template", ignoringFailure([&]() -> async::Task<void> { co_await repository.myQuoteTemplate(5); }),
       {"GET", "/api/purchases/suppliers/me/rfqs/5/quote_template/"}},
      {"parse my sheet", [&]() -> async::Task<void> { co_await repository.parseMyQuoteSheet(5, "PK..", "q.xlsx"); },
       {"POST", "/api/purchases/suppliers/me/rfqs/5/parse_quote/", {}, {"file"}}},
      {"my messages", [&]() -> async::Task<void> { co_await repository.getMyMessages(5); },
       {"GET", "/api/purchases/suppliers/me/rfqs/5/messages/"}},
      {"send my message", [&]() -> async::Task<void> { co_await repository.sendMyMessage(5, "Question", "k-mine"); },
       {"POST", "/api/purchases/suppliers/me/rfqs/5/messages/", {}, {"body"}, Key::required}},
  };
  // The cases run one after another against the same server, so its log holds their requests in
  // this order.
  for (const auto& c : cases) expectWire(c.name, c.call, c.wire);

  // Read after the loop, so that the requests of every case are in it.
  const auto sent = server.requests();
  // Returns the first match, which makes the order of the cases matter: "resend to all" must stay
  // ahead of "resend", or the empty body expected below would be the one with supplier_ids. A body
  // that is not JSON gives a discarded value instead of throwing, and a request that was never
  // sent gives null; neither equals an expected body.
  auto bodyOf = [&](const std::string& method, const std::string& path) {
    for (const auto& request : sent) {
      if (request.method == method && request.path == path) return json::parse(request.body, nullptr, false);
    }
    return json();
  };
  // Line ids become text keys, since JSON object keys are strings: 31 is sent as "31". The date
  // goes as year-month-day, the price stays the text "2.50", and the parts of the new product that
  // were not set are left out.
  EXPECT_EQ(bodyOf("POST", "/api/purchases/quotations/8/convert_to_po/"),
            (json{{"expected_delivery_date", "2025-04-30"},
                  {"line_products", {{"31", 400}}},
                  {"new_products", {{"32", {{"name", "Salt 1kg"}, {"selling_price", "2.50"}}}}}}));
  // Sending to all suppliers is an empty object, not a missing body or null.
  EXPECT_EQ(bodyOf("POST", "/api/purchases/rfqs/5/resend/"), json::object());
  EXPECT_EQ(bodyOf("POST", "/api/purchases/rfqs/5/invite_suppliers/"),
            (json{{"supplier_ids", {6}}, {"send_email", true}}));
  EXPECT_EQ(bodyOf("POST", "/api/purchases/rfqs/5/extend_deadline/"), (json{{"due_date", "2025-04-30"}}));
}

TEST_F(RfqRepositoryTest, AnswersBecomeRecordsAndMessages) {
  answer("POST", "/api/purchases/rfqs/5/resend/", 200, {{"message", "Sent to 2 suppliers."}});
  EXPECT_EQ(loop.await(repository.resend(5)), "Sent to 2 suppliers.");
  // This answer takes the place of the one above for the same method and path. It carries no
  // message, so the repository's own "Sent." is returned.
  answer("POST", "/api/purchases/rfqs/5/resend/", 200, json::object());
  EXPECT_EQ(loop.await(repository.resend(5)), "Sent.");
  // No answer is set for these two paths, so neither reply brings a message and each call returns
  // its own fixed sentence.
  EXPECT_EQ(loop.await(repository.inviteSuppliers(5, {1})), "Suppliers added.");
  EXPECT_EQ(loop.await(repository.extendDeadline(5, std::chrono::year{2025} / 5 / 1)), "Deadline extended.");

  // The bare 7 is not a message and is skipped, leaving two of three rows. The same rows are
  // served once as a plain list and once under "results", and both must read alike.
  const json rows = json::array({{{"id", 1}, {"body", "Hi"}}, 7, {{"id", 2}, {"body", "Yes"}}});
  answer("GET", "/api/purchases/rfqs/5/messages/", 200, rows);
  answer("GET", "/api/purchases/suppliers/me/rfqs/5/messages/", 200, {{"results", rows}});
  const auto listed = loop.await(repository.getMessages(5));
  // Stops the test before listed[1] is read from a list that is too short.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].body, "Yes");
  EXPECT_EQ(loop.await(repository.getMyMessages(5)), listed);
  // A thread answered without its list of messages is no thread of none: the read fails.
  for (const char* answered : {R"({"detail": "x"})", R"({"results": null})", R"({"count": 3})", R"("text")", "5"}) {
    answer("GET", "/api/purchases/rfqs/5/messages/", 200, json::parse(answered));
    answer("GET", "/api/purchases/suppliers/me/rfqs/5/messages/", 200, json::parse(answered));
    // Both reads share one signature, which lets a single loop call them through a member pointer;
    // the staff path and the supplier path must fail in the same way.
    for (auto read : {&RfqRepository::getMessages, &RfqRepository::getMyMessages}) {
      try {
        loop.await((repository.*read)(5));
        ADD_FAILURE() << answered << " was read as a thread";
      } catch (const std::exception& error) {
        // Compares the wording failureText makes of the exception, not the exception's own text.
        EXPECT_EQ(failureText(error), "The server returned an invalid response. Please try again.") << answered;
      }
    }
  }

  // A refusal without a body: the sentence that messageFrom gives for a 403 has to arrive as the
  // text of the exception.
  answer("POST", "/api/purchases/quotations/8/select/", 403, nullptr);
  try {
    loop.await(repository.selectQuotation(8, "k"));
    ADD_FAILURE() << "a refused select succeeded";
  } catch (const std::exception& failure) {
    EXPECT_STREQ(failure.what(), "You do not have permission to do that.");
  }
}

TEST_F(RfqRepositoryTest, MyQuotationsStopAtTheLastPageOrAtPageTwenty) {
  // Every page names a next one, each with a quotation of its own.
  script([](const httplib::Request& request) -> std::optional<contract::Answer> {
    // Only the quotation list is scripted; returning nothing leaves other paths to the fixture.
    if (request.path != "/api/purchases/suppliers/me/quotations/") return std::nullopt;
    // A request that names no page counts as the first.
    const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
    // The page number serves as the id, and the "x" is no record and is skipped, so each page adds
    // exactly one quotation. "next" says page 2 on every page, so the repository has to count
    // pages itself: by following that text it would ask for page 2 again and again.
    return contract::Answer{.body = {{"results", json::array({{{"id", page}}, "x"})}, {"next", "page=2"}}};
  });
  const auto all = loop.await(repository.getMyQuotations());
  // The script is taken off before the checks, because a failed ASSERT leaves the test at once.
  script(nullptr);
  EXPECT_EQ(all.size(), 20u) << "one quotation from each of 20 pages";
  const auto requests = server.requestsTo("/api/purchases/suppliers/me/quotations/");
  ASSERT_EQ(requests.size(), 20u);
  // The last request asks for page 20 although a next page was named, so the limit ended the
  // reading. At 100 a page that allows up to 2000 quotations.
  EXPECT_EQ(requests.back().params.find("page")->second, "20");
  EXPECT_EQ(requests.back().params.find("page_size")->second, "100");
}

// A conversion that needs products says which lines, under the server's own sentence; one whose answer was
// lost is tried again with the same key, so the server makes one purchase order.
TEST_F(RfqRepositoryTest, ConversionNeedsProductsOrIsRetriedUnderItsKey) {
  const Date day = std::chrono::year{2025} / 4 / 30;
  // The unmatched_lines field turns this 400 into its own exception type. The quantity arrives as
  // the text "4" and is read as the number 4, and the "x" is dropped, so one line remains while
  // the server's sentence still speaks of two.
  answer("POST", "/api/purchases/quotations/8/convert_to_po/", 400,
         {{"detail", "2 lines need a catalogue product."},
          {"unmatched_lines", json::array({{{"line_id", 31}, {"product_name", "Salt"}, {"quantity", "4"}, {"unit_cost", 2.5}},
                                          "x"})}});
  try {
    loop.await(repository.convertToPurchaseOrder(8, day, {}, {}, "k-1"));
    ADD_FAILURE() << "the conversion succeeded";
  } catch (const QuoteNeedsProductsException& failure) {
    // Only this exception type is caught, so a conversion failing with a general error ends the
    // test as failed.
    EXPECT_STREQ(failure.what(), "2 lines need a catalogue product.");
    EXPECT_EQ(failure.lines(), (std::vector<UnmatchedQuoteLine>{{.lineId = 31, .productName = "Salt", .quantity = 4, .unitCost = 2.5}}));
  }

  // After a 504 the caller cannot know whether the order was made. Trying again with a new key
  // could make a second one, so the caller passes "k-2" both times.
  answer("POST", "/api/purchases/quotations/8/convert_to_po/", 504, nullptr);
  EXPECT_THROW(loop.await(repository.convertToPurchaseOrder(8, day, {{31, 400}}, {}, "k-2")), std::exception);
  answer("POST", "/api/purchases/quotations/8/convert_to_po/", 201, {{"id", 77}, {"po_number", "PO-77"}});
  EXPECT_EQ(loop.await(repository.convertToPurchaseOrder(8, day, {{31, 400}}, {}, "k-2"))["id"], 77);
  // The log also holds the refused "k-1" attempt as sent[0]. Exactly three requests for three
  // calls shows that the repository does not repeat a failed conversion by itself.
  const auto sent = server.requestsTo("/api/purchases/quotations/8/convert_to_po/");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), "k-2");
  EXPECT_EQ(sent[2].header("X-Idempotency-Key"), "k-2");
}

}  // namespace

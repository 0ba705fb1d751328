// The construction repository against the loopback server: every call's method, path, query, body and key;
// the photo as a multipart form; the list answer shapes and paged lists read whole; a save answered without
// a record; a payment whose answer was lost, sent again under its key and recorded once; the open projects
// answered from their saved copy offline; the repository rebuilt on a business switch; and what
// `refreshProject` reloads and leaves alone.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/construction_prefetch.hpp"
#include "data/repositories/modules/construction_repository.hpp"
#include "data/services/api_read_cache.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/construction_providers.hpp"
#include "support/losing_transport.hpp"
#include "support/reads_by_path.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// Routes are joined as `std::string(kBase) + "/..."`, because two plain character pointers cannot
// be added.
constexpr const char* kBase = "/api/verticals/construction";

// Runs a real repository over HTTP against the loopback server, with a transport that can drop an
// answer. The base class supplies the server, the loop and the scripted answers; this class adds
// the default answers to writes and the record of payments by key. A test that calls `script`
// again puts its own answers in place of these.
class ConstructionRepositoryTest : public contract::ContractTest {
 protected:
  ConstructionRepositoryTest() {
    // Writes answer a record (a bill saved the list of its items); a payment is recorded once per key, as the
    // server does.
    script([this](const httplib::Request& request) -> std::optional<contract::Answer> {
      // No scripted answer for a read, so that what a test sets with `answer("GET", ...)` is what
      // the repository gets.
      if (request.method == "GET") return std::nullopt;
      if (request.path == std::string(kBase) + "/projects/7/boq/") {
        return contract::Answer{201, json::array({{{"id", 9}, {"section", "Walls"}}})};
      }
      if (request.path == std::string(kBase) + "/certificates/4/payments/") {
        // The server runs handlers on its own threads, while the payment test reads the map from
        // the test thread, so both sides take this lock.
        std::lock_guard lock(stateLock);
        // `try_emplace` leaves an existing entry as it is: a second request under the same key
        // adds nothing and is still answered like the first. With plain insertion by request, the
        // payment test could not tell one recording from two.
        payments.try_emplace(request.get_header_value("X-Idempotency-Key"), json::parse(request.body));
        return contract::Answer{200, {{"id", 4}, {"status", "certified"}, {"amount_paid", "1500.00"}}};
      }
      // The id has to be a real one. A save answered with id 0 is taken as having no record and
      // fails, as `ASaveAnsweredWithoutARecordFails` shows.
      return contract::Answer{200, {{"id", 5}}};
    });
  }
  // Waits for the read cache to finish its saves while the loop, a part of the base class, still
  // exists. The cache is a single shared instance, so a save left running would reach into the
  // next test.
  ~ConstructionRepositoryTest() override { loop.await(ApiReadCache::instance().whenSaved()); }

  // Runs the task to its end and gives the message of its `ApiException`, or "no failure" when it
  // succeeds. Any other exception type is not caught here and fails the test. The task is taken by
  // value and moved, since it is awaited once.
  template <typename T>
  std::string failureOf(async::Task<T> task) {
    try {
      loop.await(std::move(task));
    } catch (const ApiException& error) {
      return error.what();
    }
    return "no failure";
  }
  std::size_t getsTo(const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.method == "GET" && request.path == path;
    return count;
  }

  // Must stay above `transportInUse`: members are initialised in the order they are declared, and
  // the lambda below hands this pointer to `ApiService`.
  std::shared_ptr<testsupport::LosingTransport> transport = std::make_shared<testsupport::LosingTransport>();
  // The value is of no interest; the initialiser is there for its side effects. It installs the
  // transport and the loopback address after the base class has its server and before `repository`
  // is constructed on the next line, which a constructor body would be too late for.
  bool transportInUse = [this] {
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    return true;
  }();
  // Declared after the transport and address are in place. Moving it above `transportInUse` would
  // construct it before `ApiService` is reset.
  ConstructionRepository repository;
  std::mutex stateLock;
  std::map<std::string, json> payments;  // key → the first body
};

// One table for the whole interface: each row makes one call and states the request it must cause.
// A new repository method needs a row here, and a changed path or field name shows up as the row
// with that name.
TEST_F(ConstructionRepositoryTest, EveryCallSendsItsPathQueryBodyAndKey) {
  auto& r = repository;
  const std::string b = kBase;
  // Expected where the caller's own key must reach the server unchanged. Creating a project is
  // checked against it, while changing one, also called with "k-1", is checked against `decided`
  // below.
  const std::pair<std::string, std::string> keyed{"X-Idempotency-Key", "k-1"};
  const std::pair<std::string, std::string> unkeyed{"X-Idempotency-Key", ""};
  // A write without a caller's key goes under the key of its decision.
  const std::pair<std::string, std::string> decided{"X-Idempotency-Key", "*"};
  const json project{{"name", "Clinic"}, {"client_name", "Ministry"}, {"retention_percent", "5.00"}};
  const json defaults{{"project_prefix", "JOB"}};
  const json budgetLine{{"amount", "500.00"}};
  const json cost{{"category", "labour"}};
  const json variation{{"title", "Porch"}};
  // Item 12 stands before item 10 on purpose: the expected body keeps that order, so the lines are
  // not sorted by id. The quantities 3 and 0.25 must go out as "3.0" and "0.25".
  const std::vector<std::pair<std::int64_t, double>> measured{{12, 3}, {10, 0.25}};
  // Measuring nothing still sends `lines`, as an empty array, and not a body without the field.
  const std::vector<std::pair<std::int64_t, double>> nothing;
  // Decimal values are already strings here, and the expected bodies hold the same item, so the
  // repository must pass them on without reformatting.
  const json item{{"section", "Roof"}, {"code", "R1"}, {"description", "Sheets"}, {"unit", "m2"}, {"quantity", "40.0"}, {"rate", "12.50"}};
  // `json::array` states the array outright; a braced list with a single element can be read by
  // the JSON library as the element itself.
  const json items = json::array({item});
  // A row reads: name, call, method, path, query, body, headers. Each call is wrapped in a lambda
  // returning `Task<void>`, so that calls with different result types fit one table. Numbers
  // passed as doubles are expected as text: a quantity of 5 becomes "5.0", money of 1234.5 becomes
  // "1234.50". For projects, the status "all" and an empty search leave the query out, while a
  // search of two spaces is sent.
  expectCalls({
      {"overview", [&]() -> async::Task<void> { co_await r.overview(); }, "GET", b + "/overview/", {}, nullptr, {unkeyed}},
      {"settings", [&]() -> async::Task<void> { co_await r.settings(); }, "GET", b + "/settings/"},
      {"open projects", [&]() -> async::Task<void> { co_await r.projects(); }, "GET", b + "/projects/", {"status=open"}},
      {"all projects: no query", [&]() -> async::Task<void> { co_await r.projects("", "all"); }, "GET", b + "/projects/"},
      {"a blank search is sent as it is", [&]() -> async::Task<void> { co_await r.projects("  ", "tender"); }, "GET",
       b + "/projects/", {"search=  ", "status=tender"}},
      {"one project", [&]() -> async::Task<void> { co_await r.project(7); }, "GET", b + "/projects/7/"},
      {"bill of quantities", [&]() -> async::Task<void> { co_await r.boq(7); }, "GET", b + "/projects/7/boq/"},
      {"budget", [&]() -> async::Task<void> { co_await r.budget(7); }, "GET", b + "/projects/7/budget/"},
      {"costs", [&]() -> async::Task<void> { co_await r.costs(7); }, "GET", b + "/projects/7/costs/"},
      {"materials on site", [&]() -> async::Task<void> { co_await r.onSite(7); }, "GET", b + "/projects/7/materials/"},
      {"wage sheets", [&]() -> async::Task<void> { co_await r.wageSheets(7); }, "GET", b + "/projects/7/wage-sheets/"},
      {"one wage sheet", [&]() -> async::Task<void> { co_await r.wageSheet(3); }, "GET", b + "/wage-sheets/3/"},
      {"variations", [&]() -> async::Task<void> { co_await r.variations(7); }, "GET", b + "/projects/7/variations/"},
      {"a project's certificates ignore unpaid", [&]() -> async::Task<void> { co_await r.certificates(7, true); }, "GET",
       b + "/projects/7/certificates/"},
      {"every certificate", [&]() -> async::Task<void> { co_await r.certificates(); }, "GET", b + "/certificates/"},
      {"unpaid certificates", [&]() -> async::Task<void> { co_await r.certificates(std::nullopt, true); }, "GET",
       b + "/certificates/", {"status=unpaid"}},
      {"one certificate", [&]() -> async::Task<void> { co_await r.certificate(4); }, "GET", b + "/certificates/4/"},

      {"new project", [&]() -> async::Task<void> { co_await r.saveProject(std::nullopt, project, "k-1"); }, "POST",
       b + "/projects/", {}, project, {keyed}},
      {"changed project", [&]() -> async::Task<void> { co_await r.saveProject(7, project, "k-1"); }, "PATCH",
       b + "/projects/7/", {}, project, {decided}},
      {"status", [&]() -> async::Task<void> { co_await r.setStatus(7, "active"); }, "POST", b + "/projects/7/status/", {},
       {{"status", "active"}}, {decided}},
      {"contract defaults", [&]() -> async::Task<void> { co_await r.saveSettings(defaults); }, "PATCH",
       b + "/settings/", {}, {{"project_prefix", "JOB"}}},
      {"bill items", [&]() -> async::Task<void> { co_await r.saveBoq(7, items, "k-1"); }, "POST",
       b + "/projects/7/boq/", {}, {{"items", json::array({item})}}, {keyed}},
      {"changed item", [&]() -> async::Task<void> { co_await r.updateItem(9, item); }, "PATCH", b + "/boq-items/9/", {}, item},
      {"removed item", [&]() -> async::Task<void> { co_await r.deleteItem(9); }, "DELETE", b + "/boq-items/9/"},
      {"budget line", [&]() -> async::Task<void> { co_await r.addBudget(7, budgetLine, "k-1"); }, "POST",
       b + "/projects/7/budget/", {}, {{"amount", "500.00"}}, {keyed}},
      {"removed budget line", [&]() -> async::Task<void> { co_await r.deleteBudget(2); }, "DELETE", b + "/budget-lines/2/"},
      {"cost", [&]() -> async::Task<void> { co_await r.recordCost(7, cost, "k-1"); }, "POST",
       b + "/projects/7/costs/", {}, {{"category", "labour"}}, {keyed}},
      {"removed cost", [&]() -> async::Task<void> { co_await r.removeCost(6); }, "DELETE", b + "/costs/6/"},
      {"materials to site", [&]() -> async::Task<void> { co_await r.moveMaterials(7, false, 31, 5, "Roof", "k-1"); }, "POST",
       b + "/projects/7/materials/", {},
       {{"product", 31}, {"quantity", "5.0"}, {"direction", "to_site"}, {"section", "Roof"}, {"note", ""}}, {keyed}},
      {"materials back to the store", [&]() -> async::Task<void> { co_await r.moveMaterials(7, true, 31, 2.5, "", "k-1"); },
       "POST", b + "/projects/7/materials/", {},
       {{"product", 31}, {"quantity", "2.5"}, {"direction", "back"}, {"section", ""}, {"note", ""}}, {keyed}},
      {"variation", [&]() -> async::Task<void> { co_await r.createVariation(7, variation, "k-1"); }, "POST",
       b + "/projects/7/variations/", {}, {{"title", "Porch"}}, {keyed}},
      {"approve", [&]() -> async::Task<void> { co_await r.decideVariation(8, true); }, "POST", b + "/variations/8/approve/"},
      {"reject: no body", [&]() -> async::Task<void> { co_await r.decideVariation(8, false); }, "POST",
       b + "/variations/8/reject/", {}, nullptr, {decided}},
      {"new wage sheet", [&]() -> async::Task<void> {
         // The dates are calendar days without a time zone and are sent with zeros filled in, so 5
         // March gives "2024-03-05". The section is not passed, yet the body must carry it as an
         // empty text.
         co_await r.createWageSheet(7, 2024y / March / 5, 2024y / March / 9, "k-1");
       }, "POST", b + "/projects/7/wage-sheets/", {},
       {{"period_start", "2024-03-05"}, {"period_end", "2024-03-09"}, {"section", ""}}, {keyed}},
      {"saved wage sheet", [&]() -> async::Task<void> {
         // Only three fields are set. The expected body shows what `toJson` does with the rest:
         // blank texts for phone and trade, "0.00" for the extra, and the given 5 days and 3500
         // rate as "5.0" and "3500.00".
         const WageLine line{.workerName = "Amos", .days = 5, .dayRate = 3500};
         json lines = json::array({json(line.toJson())});
         json sheet{{"lines", std::move(lines)}};
         co_await r.saveWageSheet(3, std::move(sheet));
       }, "PATCH", b + "/wage-sheets/3/", {},
       {{"lines", json::array({{{"worker_name", "Amos"}, {"phone", ""}, {"trade", ""}, {"days", "5.0"},
                                {"day_rate", "3500.00"}, {"extra", "0.00"}}})}}},
      {"paid wage sheet", [&]() -> async::Task<void> { co_await r.payWageSheet(3, "mobile_money", "k-1"); }, "POST",
       b + "/wage-sheets/3/pay/", {}, {{"payment_method", "mobile_money"}}, {keyed}},
      {"interim certificate", [&]() -> async::Task<void> { co_await r.draftCertificate(7, "interim", std::nullopt, "k-1"); },
       "POST", b + "/projects/7/certificates/", {}, {{"kind", "interim"}}, {keyed}},
      {"retention release", [&]() -> async::Task<void> { co_await r.draftCertificate(7, "retention", 1234.5, "k-1"); }, "POST",
       b + "/projects/7/certificates/", {}, {{"kind", "retention"}, {"amount", "1234.50"}}, {keyed}},
      {"measured", [&]() -> async::Task<void> { co_await r.measure(4, measured); }, "PATCH", b + "/certificates/4/",
       {}, {{"lines", json::array({{{"item", 12}, {"quantity_to_date", "3.0"}}, {{"item", 10}, {"quantity_to_date", "0.25"}}})}}},
      {"nothing measured", [&]() -> async::Task<void> { co_await r.measure(4, nothing); }, "PATCH", b + "/certificates/4/", {},
       {{"lines", json::array()}}},
      {"certified", [&]() -> async::Task<void> { co_await r.certify(4, "J. Phiri"); }, "POST", b + "/certificates/4/certify/", {},
       {{"certified_by", "J. Phiri"}}},
      {"payment", [&]() -> async::Task<void> { co_await r.recordPayment(4, 1500, "cash", "", "k-1"); }, "POST",
       b + "/certificates/4/payments/", {}, {{"amount", "1500.00"}, {"payment_method", "cash"}, {"reference", ""}}, {keyed}},
      {"cancelled", [&]() -> async::Task<void> { co_await r.cancelCertificate(4); }, "POST", b + "/certificates/4/cancel/", {},
       nullptr, {decided}},
  });
}

TEST_F(ConstructionRepositoryTest, ThePhotoGoesAsAMultipartPatch) {
  // The first byte, 0xFF, cannot occur in valid UTF-8, so the content check further down proves
  // the photo is sent as raw bytes and not passed through a text or JSON conversion. The letter j
  // ends the second escape, as it is no hexadecimal digit.
  loop.await(repository.uploadProjectPhoto(7, "\xFF\xD8jpeg", "site.jpg"));
  const auto& sent = lastRequest();
  EXPECT_EQ(sent.method, "PATCH");
  EXPECT_EQ(sent.path, "/api/verticals/construction/projects/7/");
  // Searched for and not compared whole, because a multipart content type also carries its
  // boundary.
  EXPECT_NE(sent.header("Content-Type").find("multipart/form-data"), std::string::npos);
  // Stops the test here if the part is missing, since the lines below index into the list.
  ASSERT_EQ(sent.files.size(), 1u);
  EXPECT_EQ(sent.files[0].name, "photo");
  EXPECT_EQ(sent.files[0].filename, "site.jpg");
  EXPECT_EQ(sent.files[0].content, "\xFF\xD8jpeg");
}

TEST_F(ConstructionRepositoryTest, ListAnswerShapesAndTheirFailures) {
  const std::string path = std::string(kBase) + "/projects/7/costs/";
  // Each body with the number of rows it must give. In the second, the bare 3 between two records
  // is skipped, leaving 2 rows. In the third, a null `results` is passed over in favour of `data`,
  // giving 1. The last is a plain array with no wrapper.
  const std::vector<std::pair<json, std::size_t>> shapes{
      {{{"count", 2}, {"next", nullptr}, {"results", {{{"id", 1}}, {{"id", 2}}}}}, 2u},
      {{{"data", {{{"id", 1}}, 3, {{"id", 2}}}}}, 2u},
      {{{"results", nullptr}, {"data", {{{"id", 1}}}}}, 1u},
      {json::array({{{"id", 1}}, {{"id", 2}}}), 2u},
  };
  for (const auto& [body, rows] : shapes) {
    answer("GET", path, 200, body);
    EXPECT_EQ(loop.await(repository.costs(7)).size(), rows) << body.dump();
  }
  // None of these holds a list: a bare text, a number under `results`, an object under `data`, and
  // an object with neither field. They must fail and not read as an empty list, which a page would
  // show as "no costs".
  for (const json& broken : {json("text"), json{{"results", 5}}, json{{"data", {{"id", 1}}}}, json{{"detail", "nothing"}}}) {
    answer("GET", path, 200, broken);
    EXPECT_EQ(failureOf(repository.costs(7)), "The server returned an invalid response. Please try again.") << broken.dump();
  }
  // A record of the wrong shape fails the read; so does a one-record answer that is no object, rather than
  // showing (and offering to save) a record of fallbacks.
  answer("GET", std::string(kBase) + "/certificates/4/", 200, {{"id", 4}, {"lines", {{"item", 1}}}});
  // The certificate itself is an object, but its `lines` is an object where a list belongs, and
  // that alone fails the whole read.
  EXPECT_EQ(failureOf(repository.certificate(4)), "The server returned an invalid response. Please try again.");
  for (const json& broken : {json::array({1}), json("Saved"), json(3)}) {
    // All five one-record paths get the same broken body first, so that the five reads below are
    // each tested with an array, a text and a number.
    for (const char* tail : {"/settings/", "/overview/", "/projects/7/", "/wage-sheets/3/", "/certificates/4/"}) {
      answer("GET", std::string(kBase) + tail, 200, broken);
    }
    const std::string invalid = "The server returned an invalid response. Please try again.";
    EXPECT_EQ(failureOf(repository.settings()), invalid) << broken.dump();
    EXPECT_EQ(failureOf(repository.overview()), invalid) << broken.dump();
    EXPECT_EQ(failureOf(repository.project(7)), invalid) << broken.dump();
    EXPECT_EQ(failureOf(repository.wageSheet(3)), invalid) << broken.dump();
    EXPECT_EQ(failureOf(repository.certificate(4)), invalid) << broken.dump();
  }
  // The server's own words.
  answer("GET", std::string(kBase) + "/overview/", 403, {{"detail", "You may not see the site figures."}});
  // A refusal with a `detail` reaches the user in those words, in place of the general message
  // expected above.
  EXPECT_EQ(failureOf(repository.overview()), "You may not see the site figures.");
}

// Follows the walk over pages through both its ends: the server saying there is no next page, and
// the repository stopping by itself when the server keeps announcing one.
TEST_F(ConstructionRepositoryTest, APagedListIsReadWhole) {
  script([](const httplib::Request& request) -> std::optional<contract::Answer> {
    if (request.path != "/api/verticals/construction/certificates/") return std::nullopt;
    // The first request carries no `page`, so a missing parameter stands for page 1.
    const auto page = request.has_param("page") ? request.get_param_value("page") : "1";
    if (page == "1") {
      // The `next` link names a host that is not the loopback server and has no status filter. The
      // second request still arrives here with the filter on it, so the link serves as a sign that
      // more follows and is not itself opened.
      return contract::Answer{200, {{"count", 3}, {"next", "http://server/?page=2"}, {"results", {{{"id", 1}, {"balance", "100"}}, {{"id", 2}, {"balance", "50"}}}}}};
    }
    if (page == "2") return contract::Answer{200, {{"count", 3}, {"next", nullptr}, {"results", {{{"id", 3}, {"balance", "25"}}}}}};
    // Reached only if the walk goes on after page 2 announced no next page; the count of two
    // requests below would then be three.
    return contract::Answer{200, {{"results", json::array()}}};
  });
  // Requests pile up over the whole test, so each check counts from a mark taken just before the
  // call.
  std::size_t before = server.requests().size();
  const auto all = loop.await(repository.certificates(std::nullopt, true));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].id, 3);
  // The balances are sent as texts and must add up as numbers: 100 + 50 + 25 = 175.
  EXPECT_EQ(all[0].balance + all[1].balance + all[2].balance, 175);
  const auto requests = server.requests();
  // Also guards the two index accesses that follow.
  ASSERT_EQ(requests.size(), before + 2);
  EXPECT_FALSE(requests[before].param("page"));
  EXPECT_EQ(requests[before].param("status"), "unpaid");
  EXPECT_EQ(requests[before + 1].param("page"), "2");
  // The filter has to be repeated on later pages; without it, page 2 would come from the list of
  // all certificates.
  EXPECT_EQ(requests[before + 1].param("status"), "unpaid");

  // A page that adds nothing ends the walk, whatever it announces; so does the page limit.
  script([](const httplib::Request& request) -> std::optional<contract::Answer> {
    const bool first = !request.has_param("page");
    if (request.path == "/api/verticals/construction/projects/7/boq/") {
      // The first page has one row and the second none, though both say "more".
      return contract::Answer{200, {{"next", "more"}, {"results", first ? json::array({{{"id", 1}}}) : json::array()}}};
    }
    // Each page a row of its own, so that only the page limit ends it.
    const int page = first ? 1 : std::stoi(request.get_param_value("page"));
    // Here the next page is announced under `links`, the other form the walk must understand.
    return contract::Answer{200, {{"links", {{"next", "more"}}}, {"results", json::array({{{"id", page}}})}}};
  });
  before = server.requests().size();
  // One row from page 1, then an empty page 2 that ends it: two requests in all.
  EXPECT_EQ(loop.await(repository.boq(7)).size(), 1u);
  EXPECT_EQ(server.requests().size() - before, 2u);
  before = server.requests().size();
  // Every page brings a new row with its own number as id, so the result is one row for each page,
  // up to the limit of 100 pages. Raising or lowering that limit in the repository changes both
  // figures here.
  EXPECT_EQ(loop.await(repository.budget(7)).size(), 100u);
  EXPECT_EQ(server.requests().size() - before, 100u);
}

// The message differs from the one for an unreadable answer: the server did accept the write, so
// the user is told to look before saving again.
TEST_F(ConstructionRepositoryTest, ASaveAnsweredWithoutARecordFails) {
  const std::string message = "The server did not send back the saved record. Refresh to see whether it was saved.";
  script([](const httplib::Request& request) -> std::optional<contract::Answer> {
    if (request.path == "/api/verticals/construction/projects/") return contract::Answer{201, json::object(), std::string()};
    // The id is present but is a text zero, which does not count as a saved record.
    if (request.path == "/api/verticals/construction/certificates/4/certify/") return contract::Answer{200, {{"id", "0"}}};
    return std::nullopt;
  });
  EXPECT_EQ(failureOf(repository.saveProject(std::nullopt, json{{"name", "Clinic"}}, "k-1")), message);
  EXPECT_EQ(failureOf(repository.certify(4, "J. Phiri")), message);
  // A write whose result is nothing reads no body.
  EXPECT_NO_THROW(loop.await(repository.cancelCertificate(4)));
}

TEST_F(ConstructionRepositoryTest, ContractDefaultsAnsweredWithoutThemAreReadAgain) {
  // What the settings read answers. Neither of the answers to the save contains these fields, so a
  // prefix of "JOB" in the result can only have come from the second request.
  const json stored{{"project_prefix", "JOB"}, {"default_retention_percent", "5"}};
  // An object that has only a message, and a null body.
  for (const json& answered : {json{{"detail", "Saved."}}, json()}) {
    SCOPED_TRACE(answered.dump());
    // The save and the read share one path and are told apart by the method.
    script([&](const httplib::Request& request) -> std::optional<contract::Answer> {
      if (request.path != "/api/verticals/construction/settings/") return std::nullopt;
      if (request.method == "PATCH") return contract::Answer{200, answered};
      return contract::Answer{200, stored};
    });
    const std::size_t before = server.requests().size();
    const ContractorSettings saved = loop.await(repository.saveSettings(json{{"project_prefix", "JOB"}}));
    EXPECT_EQ(saved.projectPrefix, "JOB");
    // One PATCH and one GET. The last request is checked as well, because a read made before the
    // save would give the same count with old values.
    ASSERT_EQ(server.requests().size() - before, 2u) << "the settings were not read again";
    EXPECT_EQ(server.requests().back().method, "GET");
  }
}

TEST_F(ConstructionRepositoryTest, APaymentSentAgainUnderItsKeyIsRecordedOnce) {
  // One answer is dropped on its way back. The request itself still reaches the server, as the
  // list of keys below shows with its two entries.
  transport->losesNext = 1;
  // Any failure will do; the wording depends on how the lost answer is reported.
  EXPECT_NE(failureOf(repository.recordPayment(4, 1500, "cash", "R-1", "pay-1")), "no failure");
  // The same arguments and, above all, the same key as the first attempt. A fresh key would make
  // the server record a second payment of 1500.
  const Certificate paid = loop.await(repository.recordPayment(4, 1500, "cash", "R-1", "pay-1"));
  EXPECT_EQ(paid.amountPaid, 1500);
  std::vector<std::string> keys;
  for (const auto& request : server.requests()) {
    if (request.path == "/api/verticals/construction/certificates/4/payments/") keys.push_back(request.header("X-Idempotency-Key"));
  }
  // Exactly two requests, both under the caller's key: the repository neither retried by itself
  // nor replaced the key.
  EXPECT_EQ(keys, (std::vector<std::string>{"pay-1", "pay-1"}));
  std::lock_guard lock(stateLock);
  // Two requests arrived, yet the handler's `try_emplace` stored one payment.
  EXPECT_EQ(payments.size(), 1u);
}

TEST_F(ConstructionRepositoryTest, OfflineTheOpenProjectsAnswerFromTheirSavedCopy) {
  // The list holds project 7, which matters at the end: being in a saved list does not make the
  // project's own page readable offline.
  answer("GET", std::string(kBase) + "/projects/", 200, {{"results", {{{"id", 7}, {"name", "Clinic"}, {"status", "active"}}}}});
  OfflinePrefetch::Jobs jobs;
  // Another kind of business must add no job, so that it does not fetch pages it has no use for.
  addConstructionPrefetchJobs({"restaurant"}, jobs);
  EXPECT_TRUE(jobs.empty());
  addConstructionPrefetchJobs({"construction"}, jobs);
  ASSERT_EQ(jobs.size(), 1u);
  loop.await(jobs[0]());
  // Saving goes on after the job has ended. Without this wait the server could be cut off before
  // the copy is there to be read.
  loop.await(ApiReadCache::instance().whenSaved());

  server.setReachable(false);
  // Called without arguments, this asks for the open projects, the same query as the prefetch job,
  // and so finds its copy. The job and this default have to stay in step.
  const auto open = loop.await(repository.projects());
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].name, "Clinic");
  // Project 7 was never read on its own, so there is no copy, and the message says so in addition
  // to the connection failure. The write below gets the connection message alone.
  EXPECT_EQ(failureOf(repository.project(7)),
            "Could not reach the Tavrin server. Check your connection and try again. This page has not been opened on this "
            "device yet, so there is no saved copy to show.");
  // Writes are never kept for later.
  EXPECT_EQ(failureOf(repository.recordCost(7, json{{"category", "labour"}}, "k-1")),
            "Could not reach the Tavrin server. Check your connection and try again.");
}

TEST_F(ConstructionRepositoryTest, ABusinessSwitchRebuildsTheRepository) {
  state::Container container;
  const auto before = container.read(constructionRepositoryProvider);
  // Raising the epoch by one stands for switching business. The repository provider must depend on
  // it, or the next read would hand back the same object.
  container.read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
  EXPECT_NE(container.read(constructionRepositoryProvider), before);
}

// Watches 17 providers, lets each load once, refreshes project 7 and counts the reads per path. A
// provider added to `refreshProject` needs a `watch`, a count of 2 below and a higher number in
// the wait.
TEST_F(ConstructionRepositoryTest, RefreshProjectReloadsWhatShowsTheProjectAndLeavesTheRestAlone) {
  state::Container container;
  // Keeps the subscriptions for the length of the test, so that the providers stay listened to and
  // a refresh leads to a new read.
  std::vector<state::ProviderSubscription> kept;
  const auto watch = [&](const auto& provider) { kept.push_back(container.listen(provider, [](const auto&...) {})); };
  // The first 13 providers, down to the overview, show project 7 or figures that include it, and
  // are the ones to be reloaded.
  watch(projectProvider(7));
  watch(boqProvider(7));
  watch(budgetProvider(7));
  watch(projectCostsProvider(7));
  watch(siteMaterialsProvider(7));
  watch(wageSheetsProvider(7));
  watch(variationsProvider(7));
  watch(projectCertificatesProvider(7));
  watch(projectsProvider("open"));
  watch(projectsProvider("all"));
  watch(allCertificatesProvider(false));
  watch(allCertificatesProvider(true));
  watch(contractorOverviewProvider);
  // This provider and the three after it must not be read again. They are watched all the same,
  // since an unwatched provider would prove nothing by staying quiet.
  watch(projectCostsProvider(8));
  watch(wageSheetProvider(3));
  watch(certificateProvider(4));
  watch(contractorSettingsProvider);
  // True while at least one of the watched providers has no answer yet.
  const auto loading = [&] {
    auto& c = container;
    return c.read(projectProvider(7)).isLoading() || c.read(boqProvider(7)).isLoading() || c.read(budgetProvider(7)).isLoading() ||
           c.read(projectCostsProvider(7)).isLoading() || c.read(siteMaterialsProvider(7)).isLoading() ||
           c.read(wageSheetsProvider(7)).isLoading() || c.read(variationsProvider(7)).isLoading() ||
           c.read(projectCertificatesProvider(7)).isLoading() || c.read(projectsProvider("open")).isLoading() ||
           c.read(projectsProvider("all")).isLoading() || c.read(allCertificatesProvider(false)).isLoading() ||
           c.read(allCertificatesProvider(true)).isLoading() || c.read(contractorOverviewProvider).isLoading() ||
           c.read(projectCostsProvider(8)).isLoading() || c.read(wageSheetProvider(3)).isLoading() ||
           c.read(certificateProvider(4)).isLoading() || c.read(contractorSettingsProvider).isLoading();
  };
  // The first load must be over before the mark is taken, or late first reads would count as
  // reloads.
  loop.runUntil([&] { return !loading(); }, seconds(10));
  loop.runUntilIdle();
  const std::size_t before = server.requests().size();
  refreshProject(container, 7);
  // Waiting on `loading` alone could end at once, before the refresh has begun its reads. So the
  // 13 new requests are awaited first, then their answers.
  loop.runUntil([&] { return server.requests().size() >= before + 13; }, seconds(10));
  loop.runUntil([&] { return !loading(); }, seconds(10));
  // Gives a read that should not happen the time to show up in the counts.
  loop.runUntilIdle();
  // Two reads mean the first load and one reload; a provider refreshed twice would give three.
  // Filtered lists are counted apart from unfiltered ones by their query.
  const std::map<std::string, std::size_t> expected{
      {"/projects/7/", 2}, {"/projects/7/boq/", 2}, {"/projects/7/budget/", 2}, {"/projects/7/costs/", 2},
      {"/projects/7/materials/", 2}, {"/projects/7/wage-sheets/", 2}, {"/projects/7/variations/", 2},
      {"/projects/7/certificates/", 2}, {"/projects/?status=open", 2}, {"/projects/", 2}, {"/certificates/", 2},
      {"/certificates/?status=unpaid", 2}, {"/overview/", 2},
      // Left alone: another project's costs, one wage sheet, one certificate and the contract defaults.
      {"/projects/8/costs/", 1}, {"/wage-sheets/3/", 1}, {"/certificates/4/", 1}, {"/settings/", 1}};
  // Whole maps are compared, so a path that is not listed fails the test just as a wrong count
  // does.
  EXPECT_EQ(testsupport::readsByPath(server, kBase), expected);
}

}  // namespace

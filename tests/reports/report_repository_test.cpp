// The report repository against the loopback server: a run made online is the offline copy of exactly its
// report, period, limit and filter values; an error answer is reported even with a copy; only a server out of
// reach serves the copy.

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/report_repository.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

constexpr const char* kRunPath = "/api/reports/run/sales.orders_detail/";

ReportRunRequest reportRepositoryTestRun(Date start, Date end, std::vector<std::pair<std::string, std::string>> filters) {
  return ReportRunRequest{.reportId = "sales.orders_detail", .period = {.start = start, .end = end},
                          .filters = std::move(filters)};
}
ReportRunRequest may(const char* cashier) { return reportRepositoryTestRun(2024y / May / 1d, 2024y / May / 31d, {{"cashier", cashier}}); }
ReportRunRequest june(const char* cashier) { return reportRepositoryTestRun(2024y / June / 1d, 2024y / June / 30d, {{"cashier", cashier}}); }

// An answer of `rows` rows, large enough with a few thousand to be decoded off the UI thread.
json document(int rows, const std::string& note = "May") {
  json list = json::array();
  for (int i = 0; i < rows; ++i) {
    list.push_back({{"order_number", fmt::format("ORD-{:05}", i)}, {"cashier", "Ann Banda"}, {"order_total", 12.5 + i},
                    {"status", "completed"}, {"created_at", "2024-05-03T10:15:00Z"}});
  }
  return {{"id", "sales.orders_detail"},
          {"title", "Orders"},
          {"columns", {{{"key", "order_number"}, {"label", "Order"}}, {{"key", "order_total"}, {"type", "money"}}}},
          {"rows", std::move(list)},
          {"notes", {note}}};
}

class ReportRepositoryTest : public contract::ContractTest {
 protected:
  std::size_t runsSent() { return server.requestsTo(kRunPath).size(); }

  ReportRepository repository;
};

TEST_F(ReportRepositoryTest, ARunMadeOnlineIsServedOfflineForExactlyItsKey) {
  answer("GET", kRunPath, 200, document(2500));
  const ReportDocument online = loop.await(repository.runReport(may("4")));
  ASSERT_EQ(online.rows.size(), 2500u);
  EXPECT_EQ(online.rows[7]["order_number"], "ORD-00007");
  EXPECT_EQ(online.columns[1].type, "money");
  // The copy is the answer under the business, report and query.
  EXPECT_TRUE(StorageService::getString(
      R"(offline.cache.acme:reports.run.sales.orders_detail:{"cashier":"4","end_date":"2024-05-31","limit":5000,"start_date":"2024-05-01"})"));

  connectivity().markOffline();
  EXPECT_EQ(loop.await(repository.runReport(may("4"))), online);
  // The filters' order makes no other run.
  EXPECT_EQ(loop.await(repository.runReport(reportRepositoryTestRun(2024y / May / 1d, 2024y / May / 31d, {{"cashier", "4"}}))).rows.size(), 2500u);
  EXPECT_EQ(runsSent(), 1u);
  const std::string notHere = "This report has not been generated on this device yet. Connect to the internet once to load it.";
  EXPECT_EQ(failureOf(repository.runReport(june("4"))), notHere);
  EXPECT_EQ(failureOf(repository.runReport(may("5"))), notHere);
  EXPECT_EQ(failureOf(repository.runReport(reportRepositoryTestRun(2024y / May / 1d, 2024y / May / 31d, {}))), notHere);
  EXPECT_EQ(runsSent(), 1u);
}

TEST_F(ReportRepositoryTest, AnErrorAnswerIsReportedEvenWithACopyAndLeavesTheCopy) {
  answer("GET", kRunPath, 200, document(3, "first"));
  loop.await(repository.runReport(may("4")));
  // An error, and a success whose body is no report document.
  struct Case {
    int status;
    json body;
    const char* said;
  };
  for (const Case& c : {Case{500, {{"detail", "The report engine failed."}}, "The report engine failed."},
                        Case{200, json("the report engine is restarting"), "The server returned an invalid response. Please try again."},
                        Case{200, json::array({{{"order_number", "ORD-1"}}}), "The server returned an invalid response. Please try again."}}) {
    answer("GET", kRunPath, c.status, c.body);
    EXPECT_EQ(failureOf(repository.runReport(may("4"))), c.said) << c.body.dump();
  }
  EXPECT_TRUE(connectivity().isConnected());
  connectivity().markOffline();
  EXPECT_EQ(loop.await(repository.runReport(may("4"))).notes, (std::vector<std::string>{"first"}));
}

TEST_F(ReportRepositoryTest, OnlyAServerOutOfReachServesTheCopy) {
  answer("GET", kRunPath, 200, document(3, "kept"));
  answer("GET", "/api/reports/definitions/", 200,
         {{"reports", {{{"id", "sales.orders_detail"}, {"category", "sales"}, {"category_label", "Sales"}}}}});
  loop.await(repository.runReport(may("4")));
  loop.await(repository.getCatalog());

  ApiEndpoints::setBaseUrl("http://127.0.0.1:1");  // nothing listens there
  EXPECT_EQ(loop.await(repository.runReport(may("4"))).notes, (std::vector<std::string>{"kept"}));
  EXPECT_FALSE(connectivity().isConnected());  // the lost connection marked the device offline
  connectivity().markReachable();
  EXPECT_EQ(loop.await(repository.getCatalog()).categories.at(0).label, "Sales");
  connectivity().markReachable();
  // Out of reach without a copy: the client's own message.
  EXPECT_EQ(failureOf(repository.runReport(june("4"))),
            "Could not reach the Tavrin server. Check your connection and try again.");
}

TEST_F(ReportRepositoryTest, TheCatalogueOfflineAndAnswersThatAreNoObject) {
  connectivity().markOffline();
  EXPECT_EQ(failureOf(repository.getCatalog()),
            "The report catalog is not available offline yet. Connect to the internet once to download it.");
  connectivity().markReachable();
  answer("GET", "/api/reports/definitions/", 200, {{"reports", {{{"id", "a"}, {"category", "sales"}}}}});
  EXPECT_EQ(loop.await(repository.getCatalog()).reports.size(), 1u);
  EXPECT_TRUE(StorageService::getString("offline.cache.acme:reports.catalog"));
  // An answer that is no object, or one without the catalogue's lists, holds no catalogue: it fails, never reads
  // as an empty one, and the copy stays.
  for (const json& body : {json::array({1, 2}), json("the report engine is restarting"), json(7), json{{"detail", "x"}},
                           json{{"reports", nullptr}}, json{{"reports", "none"}}, json{{"count", 3}}}) {
    answer("GET", "/api/reports/definitions/", 200, body);
    EXPECT_EQ(failureOf(repository.getCatalog()), "The server returned an invalid response. Please try again.") << body.dump();
  }
  connectivity().markOffline();
  EXPECT_EQ(loop.await(repository.getCatalog()).reports.size(), 1u);
}

}  // namespace

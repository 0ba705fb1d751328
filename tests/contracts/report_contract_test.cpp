// The report repository's reads on the wire: the catalogue, and a run with its period, limit and filters,
// the report id percent-encoded in one path segment.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/report_repository.hpp"

namespace {

using contract::Wire;
using json = nlohmann::json;
using namespace std::chrono;

class ReportContractTest : public contract::ContractTest {
 protected:
  ReportRepository repository;
};

TEST_F(ReportContractTest, CatalogueAndRuns) {
  answer("GET", "/api/reports/definitions/", 200, {{"reports", json::array()}});
  const ReportRunRequest may{.reportId = "sales.orders_detail",
                             .period = {.start = 2024y / May / 1d, .end = 2024y / May / 31d},
                             .filters = {{"register", "2"}, {"cashier", "4"}}};
  struct Case {
    const char* name;
    std::function<async::Task<void>()> call;
    std::vector<Wire> wires;
  };
  const std::vector<Case> cases{
      {"catalogue", [&]() -> async::Task<void> { co_await repository.getCatalog(); },
       {{"GET", "/api/reports/definitions/"}}},
      {"run", [&]() -> async::Task<void> { co_await repository.runReport(may); },
       {{"GET", "/api/reports/run/sales.orders_detail/", {"cashier", "end_date", "limit", "register", "start_date"}}}},
  };
  for (const auto& c : cases) expectWires(c.name, c.call, c.wires);

  const auto sent = server.requestsTo("/api/reports/run/sales.orders_detail/").back();
  EXPECT_EQ(sent.params.find("start_date")->second, "2024-05-01");
  EXPECT_EQ(sent.params.find("end_date")->second, "2024-05-31");
  EXPECT_EQ(sent.params.find("limit")->second, "5000");
  EXPECT_EQ(sent.params.find("cashier")->second, "4");
  // Each answer is kept for offline reading under the business's schema.
  EXPECT_TRUE(StorageService::getString("offline.cache.acme:reports.catalog"));
  EXPECT_TRUE(StorageService::getString(
      R"(offline.cache.acme:reports.run.sales.orders_detail:{"cashier":"4","end_date":"2024-05-31","limit":5000,"register":"2","start_date":"2024-05-01"})"));
}

TEST_F(ReportContractTest, AReportIdStaysOnePathSegment) {
  // A server of its own that notes the request line's path before it is decoded.
  testsupport::LoopbackServer raw;
  std::mutex mutex;
  std::string target;
  raw.get(".*", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    target = request.target;
    response.set_content("{}", "application/json");
  });
  ApiEndpoints::setBaseUrl(raw.url());
  const ReportRunRequest odd{.reportId = "stock/by warehouse", .period = {.start = 2024y / May / 1d, .end = 2024y / May / 1d}};
  loop.await(repository.runReport(odd));
  std::lock_guard lock(mutex);
  EXPECT_EQ(target.substr(0, target.find('?')), "/api/reports/run/stock%2Fby%20warehouse/");
}

}  // namespace

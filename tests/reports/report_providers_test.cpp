// The report library's providers: filter choices and their labels, the session list's pages, and runs
// that compare equal sharing one document.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "data/repositories/pos_session_repository.hpp"
#include "providers/modules/report_provider.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;
using net::Method;

// Joins each value and label with a colon and keeps the given order, so a single vector comparison
// checks values, labels and order together.
std::vector<std::string> reportProvidersTestLabelsOf(const std::vector<ReportFilterOption>& options) {
  std::vector<std::string> labels;
  for (const auto& option : options) labels.push_back(option.value + ":" + option.label);
  return labels;
}

TEST(ReportFilterOptionsTest, LabelsAndOrder) {
  // Each user covers one label form: zed has name and email joined by a dot, the blank name of id
  // 5 leaves the email alone, and the empty email of id 6 leaves the name alone. Case is ignored
  // in the order, since "ann" comes before "Bo".
  std::vector<RbacUser> users(3);
  users[0] = {.id = 4, .email = "zed@shop.mw", .name = "zed"};
  users[1] = {.id = 5, .email = "ann@shop.mw", .name = "  "};
  users[2] = {.id = 6, .email = "", .name = "Bo"};
  EXPECT_EQ(reportProvidersTestLabelsOf(reportCashierOptions(users)),
            (std::vector<std::string>{"5:ann@shop.mw", "6:Bo", "4:zed · zed@shop.mw"}));

  // The register without an id yields no choice, as there would be no value to filter by. Id 3 has
  // no code, so its label is the bare name with no separator.
  std::vector<Register> registers(4);
  registers[0].id = 2, registers[0].name = "front", registers[0].code = "F1";
  registers[1].id = 3, registers[1].name = "Back";
  registers[2].name = "No id";
  registers[3].id = 2, registers[3].name = "Front", registers[3].code = "F2";  // read later: replaces id 2
  EXPECT_EQ(reportProvidersTestLabelsOf(reportRegisterOptions(registers)), (std::vector<std::string>{"3:Back", "2:Front · F2"}));

  // Session 43 is passed second but listed first. Its blank number drops out of the label along
  // with the separator, and only the day of the opening time is shown.
  std::vector<POSSession> sessions(2);
  sessions[0].id = 42, sessions[0].sessionNumber = "S-0042", sessions[0].registerName = "Front till";
  sessions[0].openedAt = *parseIsoTimestamp("2024-05-03T12:00:00");
  sessions[1].id = 43, sessions[1].sessionNumber = " ", sessions[1].registerName = "Back";
  sessions[1].openedAt = *parseIsoTimestamp("2024-05-04T12:00:00");
  EXPECT_EQ(reportProvidersTestLabelsOf(reportSessionOptions(sessions)),
            (std::vector<std::string>{"43:Back · 2024-05-04", "42:S-0042 · Front till · 2024-05-03"}));
}

class ReportProvidersTest : public ServicesTest {
 protected:
  ReportProvidersTest() {
    signIn();
    connectivity().markReachable();
  }

  template <typename P>
  auto settled(state::Container& container, const P& provider) {
    // The listener lives until the function returns, so the provider is still being watched while
    // the loop runs and when its final state is read.
    auto keep = container.listen(provider, [](const auto&) {});
    auto load = container.read(provider.future());
    loop.runUntil([&] { return load.ready(); });
    return container.read(provider);
  }
};

json sessions(int from, int count) {
  // Starting from an array rather than a null value matters for a count of 0: the page then
  // carries an empty list of results.
  json rows = json::array();
  for (int i = 0; i < count; ++i) {
    rows.push_back({{"id", from + i}, {"session_number", fmt::format("S-{:04}", from + i)}, {"register_name", "Front"},
                    {"opened_at", "2024-05-03T08:00:00Z"}});
  }
  return {{"count", count}, {"results", rows}};
}

TEST_F(ReportProvidersTest, SessionChoicesArePagedUntilAShortPage) {
  // Page 1 holds 100 rows, exactly the page size asked for, so it can't be known to be the last.
  // Page 2 comes back empty and ends the loading after two requests.
  http->on(Method::get, "/api/pos-sessions/sessions/", {{"page", "1"}}).reply(200, sessions(1, 100));
  http->on(Method::get, "/api/pos-sessions/sessions/", {{"page", "2"}}).reply(200, sessions(101, 0));
  state::Container container;
  const ReportRequest period{.start = 2024y / May / 1d, .end = 2024y / May / 31d};
  const auto options = settled(container, reportSessionOptionsProvider(period));
  ASSERT_TRUE(options.hasValue());
  EXPECT_EQ(options.value().size(), 100u);
  const auto sent = http->requestsTo("/api/pos-sessions/sessions/");
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& request : sent) {
    std::map<std::string, std::string> query;
    // A parameter without a value becomes empty text, and a missing one reads as empty through the
    // map, so either fails the comparisons below instead of throwing.
    for (const auto& [key, value] : request.query) query[key] = value.value_or("");
    EXPECT_EQ(query["page_size"], "100");
    EXPECT_EQ(query["start_date"], "2024-05-01");
    EXPECT_EQ(query["end_date"], "2024-05-31");
  }
}

TEST_F(ReportProvidersTest, RunsThatCompareEqualShareOneDocument) {
  http->on(Method::get, "/api/reports/run/sales.orders_detail/").reply(200, {{"title", "Orders"}});
  const ReportRunRequest a{.reportId = "sales.orders_detail",
                           .period = {.start = 2024y / May / 1d, .end = 2024y / May / 31d},
                           .filters = {{"cashier", "4"}, {"register", "2"}}};
  ReportRunRequest b = a;
  b.filters = {{"register", "2"}, {"cashier", "4"}};
  state::Container container;
  // The listener inside settled goes out of scope before the second call, so a request count of 1
  // also shows that the document outlasts its first listener within the container.
  EXPECT_EQ(settled(container, reportDocumentProvider(a)).value().title, "Orders");
  EXPECT_EQ(settled(container, reportDocumentProvider(b)).value().title, "Orders");
  EXPECT_EQ(http->requestsTo("/api/reports/run/sales.orders_detail/").size(), 1u);
}

}  // namespace

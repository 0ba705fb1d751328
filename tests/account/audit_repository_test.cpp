// The audit log's reads on a scripted server: the parameters of a query, the five-minute offline copy
// answered only while the server is out of reach (never in place of a refusal), and the expired copies
// purged as new ones are written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/repositories/audit_repository.hpp"
#include "data/services/storage_service.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

class AuditRepositoryTest : public ServicesTest {
 protected:
  AuditRepositoryTest() { signIn("acme"); }
  std::size_t storedCopies() { return StorageService::textSizesWithPrefix("offline.cache.acme:audit.logs:").size(); }
  AuditRepository repository;
};

const json kPage{{"count", 1}, {"page", 1}, {"page_size", 50}, {"results", {{{"id", 1}, {"action", "login"}}}}};

TEST_F(AuditRepositoryTest, TheCopyAnswersOnlyWhileTheServerIsOutOfReachAndOnlyForFiveMinutes) {
  const AuditLogQuery query{.source = "stock", .search = " till "};
  http->on(Method::get, "/api/audit/logs/").reply(200, kPage);
  EXPECT_EQ(loop.await(repository.getAuditLogs(query)).results.size(), 1u);
  const auto sent = http->requestsTo("/api/audit/logs/").back();
  std::map<std::string, std::string> params;
  for (const auto& [name, value] : sent.query) params[name] = value.value_or("(none)");
  EXPECT_EQ(params, (std::map<std::string, std::string>{{"source", "stock"}, {"page", "1"}, {"page_size", "50"}, {"search", "till"}}));

  // Refused: the fresh copy is not shown in its place.
  http->on(Method::get, "/api/audit/logs/").reply(403, {{"detail", "You do not have permission to perform this action."}});
  EXPECT_EQ(failureOf(repository.getAuditLogs(query)), "You do not have permission to perform this action.");

  // Out of reach: the copy answers, for this query only.
  http->on(Method::get, "/api/audit/logs/").fail(net::FailureKind::connectionError);
  EXPECT_EQ(loop.await(repository.getAuditLogs(query)).results.at(0).action, "login");
  const AuditLogQuery other{.source = "all"};
  EXPECT_NE(failureOf(repository.getAuditLogs(other)), "(no failure)");

  loop.advance(301s);
  EXPECT_NE(failureOf(repository.getAuditLogs(query)), "(no failure)") << "a copy older than five minutes answered";
}

// An answer that is no page fails the read, and the copy of the last page read stays for the time the
// server is out of reach.
TEST_F(AuditRepositoryTest, AnAnswerThatIsNoPageFailsAndKeepsTheLastCopy) {
  const AuditLogQuery query{.source = "all"};
  http->on(Method::get, "/api/audit/logs/").reply(200, kPage);
  ASSERT_EQ(loop.await(repository.getAuditLogs(query)).results.size(), 1u);
  const struct {
    const char* name;
    std::function<void(net::FakeRoute&)> answer;
  } cases[]{
      {"a list", [](net::FakeRoute& route) { route.reply(200, json::array({kPage})); }},
      {"a text", [](net::FakeRoute& route) { route.replyText(200, "<html>Bad gateway</html>", {{"Content-Type", "text/html"}}); }},
      {"events that are no list", [](net::FakeRoute& route) { route.reply(200, {{"count", 3}, {"results", "three"}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.answer(http->on(Method::get, "/api/audit/logs/"));
    EXPECT_EQ(failureOf(repository.getAuditLogs(query)), "The server returned an invalid response. Please try again.");
  }
  http->on(Method::get, "/api/audit/logs/").fail(net::FailureKind::connectionError);
  const AuditLogPage copy = loop.await(repository.getAuditLogs(query));
  ASSERT_EQ(copy.results.size(), 1u);
  EXPECT_EQ(copy.results[0].action, "login");
}

TEST_F(AuditRepositoryTest, EachWritePurgesTheExpiredCopies) {
  http->on(Method::get, "/api/audit/logs/").reply(200, kPage);
  for (int page = 1; page <= 3; ++page) loop.await(repository.getAuditLogs(AuditLogQuery{.page = page}));
  EXPECT_EQ(storedCopies(), 3u);
  loop.advance(200s);
  loop.await(repository.getAuditLogs(AuditLogQuery{.page = 4}));
  loop.advance(150s);  // the first three are 350 s old, the fourth 150 s
  loop.await(repository.getAuditLogs(AuditLogQuery{.page = 5}));
  EXPECT_EQ(storedCopies(), 2u);
}

}  // namespace

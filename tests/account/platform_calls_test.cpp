// The platform console's calls on a scripted server: the all-pages loop, the unread count, the fixed
// texts of statuses a call does not take, and the business headers only where a feed needs them.
#include <gtest/gtest.h>

#include <tuple>

#include <nlohmann/json.hpp>

#include "data/repositories/tenant_repository.hpp"
#include "services/services_fixture.hpp"
#include "support/session_fixtures.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Checks the tenant repository's platform calls against scripted HTTP answers, looking both at the
// returned value and at the requests that were recorded. Each case scripts its routes first, then
// runs a call to its end on the fixture's loop, so an answer must be in place before the call that
// needs it. Paged reads are judged by their row count together with the number of pages asked for.
// Failing calls are judged by the exact text they give.
json rows(int from, int count) {
  json list = json::array();
  for (int id = from; id < from + count; ++id) list.push_back({{"id", id}, {"schema_name", "s" + std::to_string(id)}});
  return list;
}

class PlatformCallsTest : public ServicesTest {
 protected:
  // The schema signed in here is the one the last test expects in X-Tenant-Schema.
  PlatformCallsTest() { signIn("acme"); }
  // Ties an answer to one page number at a page size of 100, so a read that asks for another size
  // does not match it.
  void page(const std::string& path, int number, const json& answer) {
    http->on(Method::get, path, {{"page", std::to_string(number)}, {"page_size", "100"}}).reply(200, answer);
  }
  std::size_t pagesRead(const std::string& path) { return http->requestsTo(path).size(); }
  TenantRepository repository;
};

TEST_F(PlatformCallsTest, AllPagesReadsOnByNextOrCountAndStopsAtTheEnd) {
  const std::string path = "/api/tenants/platform-users/";
  // Three pages by count, without "next".
  page(path, 1, {{"count", 250}, {"results", rows(1, 100)}});
  // The count comes as a number, a string and a float on the three pages, and all must read as
  // 250. After two pages 200 rows are in, fewer than 250, so a third page is asked for; its 50
  // rows reach the count and end the loop.
  page(path, 2, {{"count", "250"}, {"results", rows(101, 100)}});
  page(path, 3, {{"count", 250.0}, {"results", rows(201, 50)}});
  EXPECT_EQ(loop.await(repository.getPlatformUsers()).size(), 250u);
  EXPECT_EQ(pagesRead(path), 3u);

  // A bare list, and "next" as "null" or blanks, end after the page.
  using Read = async::Task<std::vector<json>> (TenantRepository::*)();
  // A null member pointer marks the entry for getAllTenants, which the loop below calls directly.
  // The first entry is a full page of 100 rows, so a bare list ends the read even when the page is
  // full.
  const std::tuple<std::string, Read, json> ends[] = {
      {"/api/tenants/platform-groups/", &TenantRepository::getPlatformGroups, rows(1, 100)},
      {"/api/tenants/platform-payment-methods/", &TenantRepository::getPlatformPaymentMethods,
       {{"next", "null"}, {"results", rows(1, 3)}}},
      {"/api/tenants/", nullptr, {{"next", "   "}, {"results", {testsupport::businessJson(1, "acme", true)}}}},
  };
  for (const auto& [endPath, read, first] : ends) {
    page(endPath, 1, first);
    // A second page is scripted so that reading too far gets an answer and shows up as two
    // requests.
    page(endPath, 2, {{"results", {testsupport::businessJson(2, "shop", true)}}});
    if (read) {
      loop.await((repository.*read)());
    } else {
      loop.await(repository.getAllTenants());
    }
    EXPECT_EQ(pagesRead(endPath), 1u) << endPath;
  }
}

TEST_F(PlatformCallsTest, AllPagesGoesPastTwoHundredPagesAndStopsOnARepeatedPage) {
  const std::string path = "/api/tenants/platform-groups/";
  for (int number = 1; number <= 230; ++number) {
    // Every page holds a single row whose id is the page number, so no page repeats an earlier one
    // and 230 rows prove 230 pages.
    page(path, number, {{"next", number < 230 ? "more" : ""}, {"results", rows(number, 1)}});
  }
  EXPECT_EQ(loop.await(repository.getPlatformGroups()).size(), 230u);

  // A server that ignores the page number: the second page repeats the first and ends the loop, rows
  // without identity included.
  const std::string same = "/api/tenants/platform-users/";
  // No query is given here, so the same answer serves page 1 and page 2.
  http->on(Method::get, same).reply(200, {{"next", "more"}, {"results", {{{"name", "x"}}, {{"name", "x"}}, {{"id", 4}}}}});
  const auto read = loop.await(repository.getPlatformUsers());
  EXPECT_EQ(read.size(), 3u);  // the first page once, both rows without identity kept
  EXPECT_EQ(pagesRead(same), 2u);
}

TEST_F(PlatformCallsTest, RowsKeepOneIdentityWhateverItsType) {
  EXPECT_EQ(TenantRepository::rowIdentity({{"id", 7}}), "id:7");
  // A number and a padded string give the same identity, which lets the rows below be matched
  // across types.
  EXPECT_EQ(TenantRepository::rowIdentity({{"id", " 7 "}}), "id:7");
  EXPECT_EQ(TenantRepository::rowIdentity({{"id", ""}, {"email", " a@b.c"}}), "email:a@b.c");
  EXPECT_EQ(TenantRepository::rowIdentity({{"name", "x"}}), std::nullopt);

  const std::string path = "/api/tenants/platform-payment-methods/";
  // Four rows come in and three stay: the second has the identity id:7 of the first and is
  // dropped, while the two without identity are both kept, although they are equal. The first of
  // the duplicates wins, hence n is 1.
  page(path, 1, {{"results", {{{"id", 7}, {"n", 1}}, {{"id", " 7 "}, {"n", 2}}, {{"name", "a"}}, {{"name", "a"}}}}});
  const auto read = loop.await(repository.getPlatformPaymentMethods());
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0]["n"], 1);

  http->on(Method::get, "/api/tenants/").reply(500, {{"detail", "Server error."}});
  EXPECT_EQ(failureOf(repository.getAllTenants()), "Server error.");
}

TEST_F(PlatformCallsTest, UnreadCountIsAWholeNumberOfAtLeastZero) {
  // An empty optional means that the call has to fail. A fraction is cut, 2.9 to 2, and a negative
  // number is refused, not raised to zero.
  const std::pair<json, std::optional<std::int64_t>> cases[] = {
      {"3", 3}, {2.9, 2}, {0, 0}, {-1, std::nullopt}, {"many", std::nullopt}, {nullptr, std::nullopt},
  };
  for (const auto& [value, count] : cases) {
    http->on(Method::get, "/api/tenants/platform-notifications/").reply(200, {{"unread_count", value}});
    if (count) {
      EXPECT_EQ(loop.await(repository.getPlatformNotificationUnreadCount()), *count) << value.dump();
    } else {
      EXPECT_EQ(failureOf(repository.getPlatformNotificationUnreadCount()), "Invalid platform notification unread count")
          << value.dump();
    }
  }
}

TEST_F(PlatformCallsTest, CallsTakeOnlyTheirStatusesAndFallBackToFixedTexts) {
  http->on(Method::delete_, "/api/tenants/42/force-delete/").replyText(200, "");
  EXPECT_EQ(loop.await(repository.forceDeleteTenant("42", "acme")), "Business permanently deleted.");
  // The schema name passed by the caller travels in the body as the confirmation.
  EXPECT_EQ(json::parse(http->requestsTo("/api/tenants/42/force-delete/").back().body), (json{{"confirm_schema_name", "acme"}}));
  http->on(Method::delete_, "/api/tenants/platform-users/3/force-delete/").reply(200, {{"message", "Gone."}});
  EXPECT_EQ(loop.await(repository.forceDeletePlatformUser(3, "a@b.c")), "Gone.");

  // A 200 is a success in HTTP, yet this call does not take it and gives its own fixed text.
  http->on(Method::post, "/api/tenants/42/add_domain/").reply(200, {{"id", 1}});
  EXPECT_EQ(failureOf(repository.addDomainToTenant("42", "shop.example.com", true)), "Failed to add domain");
  http->on(Method::get, "/api/tenants/platform-summary/").reply(200, json::array());
  EXPECT_EQ(failureOf(repository.getPlatformSummary()), "The server returned an invalid response. Please try again.");
  // An array where an object belongs is no failure for this call: it gives an empty object, unlike
  // the summary above.
  http->on(Method::post, "/api/tenants/platform-payment-methods/9/set-default/").reply(200, json::array());
  EXPECT_EQ(loop.await(repository.setDefaultPlatformPaymentMethod(9)), json::object());
}

TEST_F(PlatformCallsTest, FeedsSendTheSearchOnlyWhenGivenAndBusinessHeadersOnlyWhenNeeded) {
  http->on(Method::get, "/api/tenants/platform-audit/").reply(200, {{"results", json::array()}});
  http->on(Method::get, "/api/tenants/business-announcements/").reply(200, json::array());
  loop.await(repository.getPlatformActivity("platform-audit", false, 20, ""));
  const auto audit = http->requestsTo("/api/tenants/platform-audit/").back();
  // The whole query is compared, so a search parameter sent without a search text would fail here.
  EXPECT_EQ(audit.query, (net::QueryParameters{{"offset", "20"}}));
  EXPECT_FALSE(audit.request.headers.get("X-Tenant-Schema"));

  EXPECT_EQ(loop.await(repository.getPlatformActivity("business-announcements", true, 0, "sale")), json::object());
  const auto feed = http->requestsTo("/api/tenants/business-announcements/").back();
  EXPECT_EQ(feed.query, (net::QueryParameters{{"offset", "0"}, {"search", "sale"}}));
  EXPECT_EQ(feed.request.headers.get("X-Tenant-Schema"), "acme");
}

}  // namespace

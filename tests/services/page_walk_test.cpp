// The walk over a list's linked pages with the business switched at every step of it, online and from the
// pages saved on the device: the rows all come from the business the walk began in, or the walk fails with
// "Request cancelled"; no row of the other business joins them, and no page is asked of it.
#include "data/services/page_walk.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;

TEST_F(ServicesTest, APageWalkKeepsToTheBusinessItBeganIn) {
  signIn("acme");
  const std::string path = "/api/expenses/categories/";
  bool reachable = true;
  for (int page = 1; page <= 3; ++page) {
    http->on(net::Method::get, path, {{"page", std::to_string(page)}, {"page_size", "2"}})
        .handle([page, &reachable](const net::Request& request) {
          net::FakeAnswer answer;
          if (!reachable) {
            answer.failure = net::FailureKind::connectionError;
            return answer;
          }
          const std::string business = request.headers.get("X-Tenant-Schema").value_or("");
          const json rows = json::array({{{"id", page * 10}, {"business", business}},
                                         {{"id", page * 10 + 1}, {"business", business}}});
          const json next = page < 3 ? json("/api/expenses/categories/?page=" + std::to_string(page + 1)) : json();
          answer.headers.set("Content-Type", "application/json");
          answer.body = json{{"results", rows}, {"links", {{"next", next}}}}.dump();
          return answer;
        });
  }
  // Both businesses' pages, read once, are saved on the device.
  for (const char* business : {"shop", "acme"}) {
    api().setTenantSchema(business);
    EXPECT_EQ(loop.await(walkPages({.path = path, .pageSize = 2})).rows.size(), 6u);
  }
  loop.await(ApiReadCache::instance().whenSaved());

  for (const bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "from the saved pages");
    reachable = online;
    for (int steps = 0;; ++steps) {
      ASSERT_LT(steps, 100) << "the walk never ended before the switch";
      api().setTenantSchema("acme");
      http->clearRequests();
      PageWalk pages{.path = path, .pageSize = 2};
      auto walk = walkPages(std::move(pages));
      int step = 0;
      loop.runUntil([&] { return walk.ready() || step++ >= steps; });
      const bool endedFirst = walk.ready();
      api().setTenantSchema("shop");
      try {
        const auto rows = loop.await(walk).rows;
        ASSERT_EQ(rows.size(), 6u) << "step " << steps;
        for (const auto& row : rows) EXPECT_EQ(row["business"], "acme") << "step " << steps;
      } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "Request cancelled") << "step " << steps;
      }
      for (const auto& sent : http->requestsTo(path)) {
        EXPECT_EQ(sent.request.headers.get("X-Tenant-Schema"), "acme") << "step " << steps;
      }
      if (endedFirst) break;
    }
  }
}

}  // namespace

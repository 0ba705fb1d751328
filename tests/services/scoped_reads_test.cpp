// Reads of several areas against the loopback server with the business switched, or the session ended,
// while one of their requests is on its way: the read ends as "Request cancelled", no request leaves after
// the change (none with the other business's headers, none with the revoked token), and no row of another
// business or page joins its result.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "data/repositories/modules/accounting_repository.hpp"
#include "data/repositories/modules/expenses_repository.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/repositories/modules/production_repository.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/sync_pull.hpp"
#include "services/loopback_api_fixture.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

class ScopedReadsTest : public LoopbackApiTest {
 protected:
  ~ScopedReadsTest() override { released = true; }

  // Every page answers two rows named after the business it was asked under and links to the next page
  // while there is one (3 pages); the page numbered `held` (a read without a page is page 1) waits until
  // `released`.
  void serveList(const std::string& path) {
    server.get(path, [this, path](const httplib::Request& request, httplib::Response& response) {
      const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
      if (page == held.load()) {
        for (int i = 0; i < 2000 && !released.load(); ++i) std::this_thread::sleep_for(5ms);
      }
      const std::string business = request.get_header_value("X-Tenant-Schema");
      const json rows = json::array({{{"id", page * 10}, {"name", business}, {"business", business}},
                                     {{"id", page * 10 + 1}, {"name", business}, {"business", business}}});
      const json next = page < 3 ? json(path + "?page=" + std::to_string(page + 1)) : json(nullptr);
      response.set_content(json{{"results", rows}, {"next", next}, {"links", {{"next", next}}}}.dump(),
                           "application/json");
    });
  }

  std::atomic<int> held{2};
  std::atomic<bool> released{false};
};

TEST_F(ScopedReadsTest, ASwitchOrASignOutInTheMiddleOfAReadSendsNothingMore) {
  for (const char* path : {"/api/expenses/categories/", "/api/accounting/accounts/", "/api/production/recipes/",
                           "/api/products/", "/api/services/", "/api/verticals/hospitality/events/1/",
                           "/api/pos-sessions/sessions/", "/api/pos-sessions/cash-movements/", "/api/pos-sessions/registers/"}) {
    serveList(path);
  }
  struct Case {
    const char* name;
    const char* path;
    int heldPage;
    std::function<async::Task<void>()> start;
    // A download's walk ends short without failing: its pass is over.
    const char* outcome = "Request cancelled";
  };
  const std::vector<Case> cases{
      {"expense categories, page by page", "/api/expenses/categories/", 2,
       []() -> async::Task<void> { co_await ExpensesRepository().getCategories(false); }},
      {"the chart of accounts", "/api/accounting/accounts/", 2,
       []() -> async::Task<void> { co_await AccountingRepository().getAccounts(false); }},
      {"recipes", "/api/production/recipes/", 2,
       []() -> async::Task<void> { co_await ProductionRepository().getMenuRecipes(); }},
      {"a download's checked walk", "/api/products/", 2,
       []() -> async::Task<void> {
         const pull::CheckedWalk walk = co_await pull::fetchAllRowsChecked("/api/products/", json::object(), nullptr);
         if (walk.complete) throw std::runtime_error("complete");
       },
       "(no failure)"},
      {"a download's walk", "/api/services/", 2,
       []() -> async::Task<void> { co_await pull::fetchAllRows("/api/services/"); }},
      {"an event page", "/api/verticals/hospitality/events/1/", 1,
       []() -> async::Task<void> { co_await HospitalityRepository().event(1); }},
      {"the sessions of a period", "/api/pos-sessions/sessions/", 2,
       []() -> async::Task<void> {
         const Date day = std::chrono::year{2026} / 12 / 16;
         co_await POSSessionRepository().getSessionsForPeriod(day, day);
       }},
      {"a session's drawer movements", "/api/pos-sessions/cash-movements/", 2,
       []() -> async::Task<void> { co_await POSSessionRepository().getCashMovements(5); }},
      {"the registers", "/api/pos-sessions/registers/", 2,
       []() -> async::Task<void> { co_await POSSessionRepository().getRegisters(std::nullopt, 2); }},
  };
  for (const bool signOut : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (signOut ? ", signed out" : ", switched"));
      signIn("acme");
      api().setTenantSchema("acme");
      held = c.heldPage;
      released = false;
      const BusinessScope before = BusinessScope::capture();
      const std::size_t earlier = server.requestCount();
      auto read = c.start();
      // The held page has reached the server.
      ASSERT_TRUE(loop.runUntil([&] {
        const auto all = server.requests();
        for (std::size_t i = earlier; i < all.size(); ++i) {
          if (all[i].path == c.path && all[i].param("page").value_or("1") == std::to_string(c.heldPage)) return true;
        }
        return false;
      }));
      const std::size_t sentBefore = server.requestCount();
      if (signOut) {
        api().invalidateAuthentication();
      } else {
        api().setTenantSchema("shop");
      }
      // Work of the scope left that starts now: a walk pinned to it, and (signed out) any read at all.
      PageWalk pinned{.path = c.path, .pageSize = 2, .scope = before};
      auto late = walkPages(std::move(pinned));
      std::optional<async::Task<ApiResponse>> afterSignOut;
      if (signOut) afterSignOut.emplace(api().get("/api/expenses/categories/"));

      EXPECT_EQ(failureOf(std::move(read)), c.outcome);
      EXPECT_EQ(failureOf(std::move(late)), "Request cancelled");
      if (afterSignOut) {
        EXPECT_EQ(failureOf(std::move(*afterSignOut)), "Request cancelled");
      }
      released = true;
      loop.runUntil([&] { return transport->transfersInFlight() == 0; });
      const auto all = server.requests();
      for (std::size_t i = sentBefore; i < all.size(); ++i) {
        ADD_FAILURE() << "a request left after the change: " << all[i].method << " " << all[i].path << " page "
                      << all[i].param("page").value_or("-");
      }
      for (const auto& sent : server.requests()) {
        EXPECT_EQ(sent.header("X-Tenant-Schema"), "acme") << sent.path;
        EXPECT_EQ(sent.header("Authorization"), "Bearer access-1") << sent.path;
      }
    }
  }
}

// From a sign-out until a new sign-in stores its token, nothing goes out with the stored token; the new
// session's requests go out with its own.
TEST_F(ScopedReadsTest, AfterASignOutOnlyTheNextSessionsTokenIsSent) {
  serveList("/api/expenses/categories/");
  held = 0;
  api().invalidateAuthentication();
  EXPECT_EQ(failureOf(api().get("/api/expenses/categories/")), "Request cancelled");
  EXPECT_EQ(failureOf(api().get("/api/tenants/mine/", {.requiresTenant = false})), "Request cancelled");
  EXPECT_EQ(server.requestCount(), 0u);

  loop.await(StorageService::saveSecureDurably("auth_token", "access-2"));
  loop.await(api().get("/api/expenses/categories/"));
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer access-2");
}

// The pages of one walk all come from the business it began in, also when the list is read whole after a
// switch that came between two of its pages: what it hands on is that business's, or nothing.
TEST_F(ScopedReadsTest, AWalkHandsOnNoPageAfterTheBusinessChanged) {
  serveList("/api/expenses/categories/");
  held = 0;
  std::vector<std::string> businesses;
  PageWalk walk{.path = "/api/expenses/categories/", .pageSize = 2};
  walk.onPage = [&businesses](WalkedPage page) -> async::Task<void> {
    for (const auto& row : page.rows) businesses.push_back(row.value("business", ""));
    co_return;
  };
  // The business changes once the first page has been handed on.
  auto switchAfterFirst = walk.onPage;
  walk.onPage = [this, switchAfterFirst](WalkedPage page) -> async::Task<void> {
    co_await switchAfterFirst(std::move(page));
    api().setTenantSchema("shop");
  };
  EXPECT_EQ(failureOf(walkPages(std::move(walk))), "Request cancelled");
  EXPECT_EQ(businesses, (std::vector<std::string>{"acme", "acme"}));
  EXPECT_EQ(server.requestsTo("/api/expenses/categories/").size(), 1u);
}

}  // namespace

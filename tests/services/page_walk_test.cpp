// The walk over a list's linked pages with the business switched at every step of it, online and from the
// pages saved on the device: the rows all come from the business the walk began in, or the walk fails with
// "Request cancelled"; no row of the other business joins them, and no page is asked of it. Then the walk's
// own rules: each form of a next page and of the rows, a repeated page, and the platform walk.
#include <functional>

#include "data/services/failure_text.hpp"
#include "data/services/page_walk.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;

// The page number a request asked for (1 without one).
int pageAsked(const net::Request& request) {
  for (const auto& [name, value] : request.query) {
    if (name == "page" && value) return std::stoi(*value);
  }
  return 1;
}

class PageWalkRulesTest : public ServicesTest {
 protected:
  PageWalkRulesTest() {
    signIn("acme");
    api().setTenantSchema("acme");
    http->on(net::Method::get, kPath).handle([this](const net::Request& request) {
      net::FakeAnswer answer;
      answer.headers.set("Content-Type", "application/json");
      answer.body = answerOf(pageAsked(request)).dump();
      return answer;
    });
  }
  static constexpr const char* kPath = "/api/expenses/categories/";
  std::function<json(int page)> answerOf;

  // The text a user reads for the task's failure ("(no failure)" when it has none).
  template <typename T>
  std::string shownFailure(async::Task<T> task) {
    try {
      loop.await(task);
    } catch (const std::exception& error) {
      return failureText(error);
    }
    return "(no failure)";
  }
};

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

TEST_F(PageWalkRulesTest, EachFormOfANextPageAndOfTheRows) {
  const auto row = [](int id) { return json{{"id", id}}; };
  struct Case {
    const char* name;
    std::function<json(int page)> answer;
    std::size_t asked;
    std::size_t rows;
    bool complete = true;
    bool repeated = false;
  };
  const std::vector<Case> cases{
      {"links.next", [&](int p) { return json{{"results", {row(p)}}, {"links", {{"next", p < 3 ? json("?page=n") : json()}}}}; }, 3, 3},
      {"a top-level next", [&](int p) { return json{{"results", {row(p)}}, {"next", p < 2 ? json("?page=2") : json()}}; }, 2, 2},
      {"has_more, rows under data", [&](int p) { return json{{"data", {row(p)}}, {"has_more", p < 3}}; }, 3, 3},
      {"a blank next ends", [&](int p) { return json{{"results", {row(p)}}, {"next", "  "}}; }, 1, 1},
      {"a null links.next outweighs a next",
       [&](int p) { return json{{"results", {row(p)}}, {"next", "?page=2"}, {"links", {{"next", nullptr}}}}; }, 1, 1},
      {"a count without a link", [&](int p) { return json{{"results", {row(p)}}, {"count", 3}}; }, 3, 3},
      {"next and rows inside a data object",
       [&](int p) { return json{{"data", {{"results", {row(p)}}, {"next", p < 2 ? json("?page=2") : json()}}}}; }, 2, 2},
      {"a bare list is one page of its objects", [&](int) { return json::array({row(1), "stray", 4, row(2)}); }, 1, 2},
      {"an empty page ends whatever it announces",
       [&](int p) { return json{{"results", p == 1 ? json::array({row(1)}) : json::array()}, {"next", "?page=n"}}; }, 2, 1},
      {"a page that repeats the one before stops the walk, incomplete",
       [&](int) { return json{{"results", {row(1), row(2)}}, {"next", "?page=n"}}; }, 2, 2, false, true},
      {"rows without ids are never a repeat",
       [&](int p) { return json{{"results", {{{"name", "same"}}}}, {"next", p < 3 ? json("?page=n") : json()}}; }, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerOf = c.answer;
    http->clearRequests();
    const WalkedPages walked = loop.await(walkPages({.path = kPath}));
    EXPECT_EQ(http->requestsTo(kPath).size(), c.asked);
    EXPECT_EQ(walked.rows.size(), c.rows);
    EXPECT_EQ(walked.complete, c.complete);
    EXPECT_EQ(walked.repeated, c.repeated);
  }
}

// A page that holds no list ({"results": 5}, a count alone) is an answer of the wrong shape: the walk fails
// with the invalid-answer sentence and hands on nothing after it, whichever reader reads its rows and on
// whichever page it comes; an empty list is a list of none.
TEST_F(PageWalkRulesTest, APageThatHoldsNoListFailsTheWalkAndAnEmptyListIsNone) {
  const std::string invalid = "The server returned an invalid response. Please try again.";
  const json first{{"results", {{{"id", 1}}}}, {"next", "?page=2"}};
  struct Case {
    const char* name;
    json page;
    bool fails;
  };
  const std::vector<Case> cases{
      {"results that are a number", {{"results", 5}}, true},
      {"null results", {{"results", nullptr}, {"next", nullptr}}, true},
      {"a count alone", {{"count", 3}}, true},
      {"a data object without a list", {{"data", {{"count", 1}}}}, true},
      {"an empty object", json::object(), true},
      {"empty results", {{"results", json::array()}, {"count", 0}}, false},
      {"an empty bare list", json::array(), false},
  };
  using Rows = std::function<std::vector<json>(const json&)>;
  const std::vector<std::pair<const char*, Rows>> readers{{"the walk's own rows", Rows{}}, {"every entry", Rows{everyListEntry}}};
  for (const auto& c : cases) {
    for (const auto& [reader, readRows] : readers) {
      for (const bool onPageTwo : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + reader + (onPageTwo ? ", on page 2" : ", on page 1"));
        answerOf = [&](int p) { return onPageTwo && p == 1 ? first : c.page; };
        std::vector<int> handed;
        PageWalk walk{.path = kPath, .readRows = readRows};
        walk.onPage = [&handed](WalkedPage page) -> async::Task<void> {
          handed.push_back(page.number);
          co_return;
        };
        EXPECT_EQ(shownFailure(walkPages(std::move(walk))), c.fails ? invalid : "(no failure)");
        EXPECT_EQ(handed, onPageTwo ? (c.fails ? std::vector<int>{1} : std::vector<int>{1, 2}) : (c.fails ? std::vector<int>{} : std::vector<int>{1}));
      }
    }
  }
}

// A page answered after the business was switched is handed on to nobody, and no page follows it; a platform
// walk is asked without the business headers and goes on through a switch, but not through a sign-out.
TEST_F(PageWalkRulesTest, AChangeInTheMiddleOfTheWalk) {
  struct Case {
    const char* name;
    bool platform;
    bool signOut;
    const char* outcome;
    std::size_t handed;
  };
  const std::vector<Case> cases{
      {"a business walk, switched", false, false, "Request cancelled", 1},
      {"a platform walk, switched", true, false, "(no failure)", 3},
      {"a platform walk, signed out", true, true, "Request cancelled", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signIn("acme");
    api().setTenantSchema("acme");
    http->clearRequests();
    answerOf = [&](int p) {
      if (p == 2) {
        if (c.signOut) {
          api().invalidateAuthentication();
        } else {
          api().setTenantSchema("shop");
        }
      }
      return json{{"results", {{{"id", p}}}}, {"next", p < 3 ? json("?page=n") : json()}};
    };
    std::vector<int> handed;
    PageWalk walk{.path = kPath, .platform = c.platform};
    walk.onPage = [&handed](WalkedPage page) -> async::Task<void> {
      handed.push_back(page.number);
      co_return;
    };
    EXPECT_EQ(failureOf(walkPages(std::move(walk))), c.outcome);
    EXPECT_EQ(handed.size(), c.handed);
    const auto sent = http->requestsTo(kPath);
    EXPECT_EQ(sent.size(), c.handed == 1 ? 2u : 3u);
    for (const auto& request : sent) {
      EXPECT_EQ(request.request.headers.contains("X-Tenant-Schema"), !c.platform);
    }
  }
}

// The walk over a repository's own page reads keeps the same rules: a full page asks for the next, a page
// that repeats the one before ends it incomplete, and a switch while a page is read drops the result.
TEST_F(PageWalkRulesTest, AWalkOverTypedPagesKeepsTheSameRules) {
  struct Row {
    std::int64_t id = 0;
  };
  struct Case {
    const char* name;
    std::function<std::vector<Row>(int page)> rows;
    bool switchOnPageTwo;
    const char* outcome;
    std::size_t kept;
    bool repeated = false;
  };
  const std::vector<Case> cases{
      {"full pages, then a short one", [](int p) { return p < 3 ? std::vector<Row>{{p * 10}, {p * 10 + 1}} : std::vector<Row>{{99}}; },
       false, "(no failure)", 5},
      {"a repeated page", [](int) { return std::vector<Row>{{1}, {2}}; }, false, "(no failure)", 2, true},
      {"a switch while page 2 is read", [](int p) { return std::vector<Row>{{p * 10}, {p * 10 + 1}}; }, true, "Request cancelled", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    api().setTenantSchema("acme");
    std::function<async::Task<RowsPage<Row>>(int)> read = [&c, this](int number) -> async::Task<RowsPage<Row>> {
      if (number == 2 && c.switchOnPageTwo) api().setTenantSchema("shop");
      RowsPage<Row> page;
      page.rows = c.rows(number);
      co_return page;
    };
    const RowWalk walk{.pageSize = 2, .fullPage = FullPage::continuesWhenUntold};
    std::optional<WalkedRows<Row>> walked;
    auto run = [&]() -> async::Task<void> { walked = co_await walkRows<Row>(walk, std::move(read)); };
    EXPECT_EQ(failureOf(run()), c.outcome);
    EXPECT_EQ(walked ? walked->rows.size() : 0u, c.kept);
    EXPECT_EQ(walked && walked->repeated, c.repeated);
  }
}

}  // namespace

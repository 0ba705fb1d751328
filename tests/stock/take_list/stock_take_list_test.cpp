// The stock take list state and its readers: pages of 20 with `hasMore` only for a full page, loads that a
// newer one overtakes dropped (in virtual time), a failure kept as text, local removal, the filters, and
// the tolerant reading of the take's numbers and lines.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/manual_loop.hpp"
#include "providers/stock_takes_provider.hpp"
#include "state/container.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

std::vector<json> takes(int from, int count) {
  std::vector<json> rows;
  for (int id = from; id < from + count; ++id) rows.push_back({{"id", id}, {"take_number", "ST-" + std::to_string(id)}});
  return rows;
}

// A server in virtual time: each call answers after its delay with the page it was scripted.
struct ScriptedTakes {
  struct Reply {
    std::chrono::milliseconds delay = 0ms;
    std::vector<json> rows;
    bool fail = false;
    bool unreadable = false;  // an answer the JSON reader refuses
  };
  std::vector<Reply> replies;
  std::vector<StockTakesQuery> asked;

  StockTakesNotifier::Source source() {
    return [this](StockTakesQuery query) -> async::Task<std::vector<json>> {
      asked.push_back(query);
      const Reply reply = replies.at(asked.size() - 1);
      if (reply.delay > 0ms) co_await async::sleep(reply.delay);
      if (reply.fail) throw std::runtime_error("Could not reach the Tavrin server. Check your connection and try again.");
      if (reply.unreadable) co_return std::vector<json>{json::parse("{\"results\": [")};
      co_return reply.rows;
    };
  }
};

std::vector<std::int64_t> ids(const StockTakesState& state) {
  std::vector<std::int64_t> shown;
  for (const auto& take : state.stockTakes) shown.push_back(stockTakeInt(stockTakeField(take, "id")));
  return shown;
}

TEST(StockTakesList, PagesAreFullExactlyWhileMoreMayComeAndAFailureKeepsTheList) {
  async::ManualLoop loop;
  ScriptedTakes server;
  server.replies = {{.rows = takes(1, 20)}, {.rows = {}}, {.rows = takes(1, 19)}, {.rows = {}, .fail = true}};
  auto notifier = std::make_shared<StockTakesNotifier>(server.source());

  loop.await(notifier->loadStockTakes());
  EXPECT_TRUE(notifier->state().hasMore);  // exactly 20: there may be more
  EXPECT_EQ(notifier->state().currentPage, 2);
  loop.await(notifier->loadStockTakes());
  EXPECT_EQ(notifier->state().stockTakes.size(), 20u);  // the empty page changes nothing but hasMore
  EXPECT_FALSE(notifier->state().hasMore);
  EXPECT_EQ(server.asked.at(1).page, 2);

  // Nothing more to load: scrolling asks nothing; a refresh starts at page 1.
  loop.await(notifier->loadStockTakes());
  EXPECT_EQ(server.asked.size(), 2u);
  loop.await(notifier->refresh());
  EXPECT_EQ(server.asked.back().page, 1);
  EXPECT_EQ(notifier->state().stockTakes.size(), 19u);
  EXPECT_FALSE(notifier->state().hasMore);

  // A failed refresh records its text and leaves the (emptied) page state as it was.
  loop.await(notifier->refresh());
  EXPECT_FALSE(notifier->state().isLoading);
  EXPECT_EQ(notifier->state().error, "Could not reach the Tavrin server. Check your connection and try again.");
  EXPECT_EQ(notifier->state().currentPage, 1);
}

// A list that fails on an answer it cannot read says so in the one sentence, never in the reader's words.
TEST(StockTakesList, AnUnreadableAnswerIsSaidInOneSentence) {
  async::ManualLoop loop;
  ScriptedTakes server;
  server.replies = {{.rows = {}, .unreadable = true}};
  auto notifier = std::make_shared<StockTakesNotifier>(server.source());
  loop.await(notifier->loadStockTakes());
  EXPECT_EQ(notifier->state().error, "The server returned an invalid response. Please try again.");
}

TEST(StockTakesList, ARefreshOvertakesAPageStillWaitingAndAScrollWaitsItsTurn) {
  async::ManualLoop loop;
  ScriptedTakes server;
  server.replies = {{.rows = takes(1, 20)}, {.delay = 5s, .rows = takes(21, 20)}, {.delay = 1s, .rows = takes(100, 3)}};
  auto notifier = std::make_shared<StockTakesNotifier>(server.source());
  loop.await(notifier->loadStockTakes());

  auto page = notifier->loadStockTakes();  // page 2, answering in 5 s
  auto skipped = notifier->loadStockTakes();  // a second scroll while it waits: skipped
  EXPECT_TRUE(skipped.ready());
  EXPECT_EQ(server.asked.size(), 2u);
  auto filtered = notifier->applyFilters(StockTakeFilters{}.copyWith({.status = std::optional<std::string>("draft")}));
  EXPECT_EQ(server.asked.back().status, "draft");
  loop.advance(1s);
  EXPECT_TRUE(filtered.ready());
  EXPECT_EQ(ids(notifier->state()), (std::vector<std::int64_t>{100, 101, 102}));
  loop.advance(5s);
  EXPECT_TRUE(page.ready());
  // The overtaken page's answer is dropped.
  EXPECT_EQ(ids(notifier->state()), (std::vector<std::int64_t>{100, 101, 102}));
  EXPECT_FALSE(notifier->state().hasMore);
  EXPECT_EQ(notifier->state().currentPage, 2);
}

TEST(StockTakesList, RemovingLocallyDropsOnlyTheTakeWithThatId) {
  async::ManualLoop loop;
  ScriptedTakes server;
  server.replies = {{.rows = {{{"id", "12"}}, {{"id", 12.7}}, {{"id", 5}}, {{"take_number", "no id"}}}}};
  auto notifier = std::make_shared<StockTakesNotifier>(server.source());
  loop.await(notifier->loadStockTakes());
  notifier->removeLocally(99);
  EXPECT_EQ(notifier->state().stockTakes.size(), 4u);
  notifier->removeLocally(12);  // the text 12 and the number 12.7 both read as 12
  EXPECT_EQ(ids(notifier->state()), (std::vector<std::int64_t>{5, 0}));
}

TEST(StockTakesList, FiltersAreActiveForAnyFilterAndACopyClearsOnlyWhatItIsGiven) {
  EXPECT_FALSE(StockTakeFilters{}.isActive());
  EXPECT_TRUE(StockTakeFilters{}.copyWith({.withDifferencesOnly = true}).isActive());
  const StockTakeFilters set = StockTakeFilters{}.copyWith({.search = "main", .status = std::optional<std::string>("draft"),
                                                            .warehouseId = std::optional<std::int64_t>(3)});
  const StockTakeFilters kept = set.copyWith({.takeType = std::optional<std::string>("cycle")});
  EXPECT_EQ(kept.status, "draft");
  EXPECT_EQ(kept.search, "main");
  const StockTakeFilters cleared = kept.copyWith({.status = std::optional<std::string>()});
  EXPECT_FALSE(cleared.status.has_value());
  EXPECT_EQ(cleared.warehouseId, 3);

  // What a load sends: the days of the period as local midnights, the search only when it has text.
  const Date first{std::chrono::year(2026), std::chrono::March, std::chrono::day(5)};
  const Date last{std::chrono::year(2026), std::chrono::March, std::chrono::day(31)};
  const StockTakesQuery query =
      StockTakesNotifier::queryFor(StockTakeFilters{}.copyWith({.period = std::optional(std::pair{first, last}), .withDifferencesOnly = true}), 3);
  EXPECT_EQ(query.page, 3);
  EXPECT_FALSE(query.search.has_value());
  EXPECT_TRUE(query.differencesOnly);
  ASSERT_TRUE(query.startDate && query.endDate);
  EXPECT_LT(*query.startDate, *query.endDate);
}

TEST(StockTakesList, NumbersAndLinesReadTolerantly) {
  struct Case {
    json value;
    std::int64_t asInt;
    double asDouble;
  };
  for (const Case& c : std::vector<Case>{{json(), 0, 0},
                                         {json(12), 12, 12},
                                         {json(12.7), 12, 12.7},
                                         {json(-12.7), -12, -12.7},
                                         {json("12"), 12, 12},
                                         {json("12.7"), 0, 12.7},
                                         {json("abc"), 0, 0},
                                         {json(true), 0, 0}}) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(stockTakeInt(c.value), c.asInt);
    EXPECT_DOUBLE_EQ(stockTakeDouble(c.value), c.asDouble);
  }

  const json items = json::array({{{"id", 1}, {"product_name", "Tea"}, {"system_quantity", 10}, {"counted_quantity", 10.0005}, {"is_counted", true}},
                                  {{"id", 2}, {"system_quantity", "0.002"}, {"counted_quantity", 0}, {"is_counted", true}},
                                  {{"id", 3}, {"system_quantity", 4}, {"counted_quantity", 9}, {"is_counted", "true"}},
                                  {{"id", 4}, {"is_counted", 1}, {"batch_number", "B7"}, {"notes", "shelf"}},
                                  "not a map",
                                  42});
  const StockTakeLines lines = parseStockTakeItems(items);
  ASSERT_EQ(lines.items.size(), 4u);
  EXPECT_EQ(lines.items[0]->productName, "Tea");
  EXPECT_FALSE(lines.items[0]->hasVariance());  // within 0.001
  EXPECT_TRUE(lines.items[1]->hasVariance());   // 0 against 0.002
  EXPECT_FALSE(lines.items[2]->isCounted);      // the text "true" is no flag
  EXPECT_FALSE(lines.items[2]->hasVariance());  // an uncounted line never differs
  EXPECT_FALSE(lines.items[3]->isCounted);      // nor is 1
  EXPECT_EQ(lines.items[3]->batchNumber, "B7");
  EXPECT_EQ(lines.items[3]->productSku, "");
  EXPECT_TRUE(parseStockTakeItems(json("items")).items.empty());
  EXPECT_TRUE(parseStockTakeItems(json()).items.empty());
}

TEST(StockTakesList, TheCurrentTakeAndItsLinesAreSetAndClearedTogetherAndFollowTheBusiness) {
  async::ManualLoop loop;
  state::Container container;
  setCurrentStockTake(container, {{"id", 8}, {"items", json::array({{{"id", 40}, {"system_quantity", 3}}})}});
  EXPECT_EQ(currentStockTakeId(container), 8);
  int published = 0;
  auto watching = container.listen(stockTakeItemsProvider, [&](const StockTakeLines*, const StockTakeLines&) { ++published; });
  const auto line = container.read(stockTakeItemsProvider).items.at(0);
  EXPECT_TRUE(applyCountToCurrentLines(container, 40, 2));
  EXPECT_FALSE(applyCountToCurrentLines(container, 41, 2));
  loop.runUntilIdle();
  EXPECT_EQ(published, 1);  // the same line, changed in place, is published anew
  EXPECT_TRUE(line->isCounted);
  EXPECT_DOUBLE_EQ(line->countedQuantity, 2);

  container.read(tenantEpochProvider.notifier()).setState(1);
  loop.runUntilIdle();
  EXPECT_FALSE(container.read(currentStockTakeProvider).has_value());
  EXPECT_TRUE(container.read(stockTakeItemsProvider).items.empty());
  watching = {};
}

}  // namespace

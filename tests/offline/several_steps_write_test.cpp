// A local write made of several steps and its queued write, as one transaction of the business's file
// (`LocalDbService::writeInScope`): stock moved for several products and the queue row land together or not
// at all, and a step run as a savepoint of that transaction (`transactionAsync` inside the body) may fail on
// its own, taking back only what it wrote.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "cash/cash_fixture.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/business_scope.hpp"

namespace {

using json = nlohmann::json;

class SeveralStepsWriteTest : public CashTest {
 protected:
  SeveralStepsWriteTest() { offline(); }

  std::int64_t count(const std::string& query) {
    return loop.await(local().database().customSelect(query))[0].values()[0].asInteger();
  }
  std::int64_t linesOf(int product) {
    return count("SELECT COUNT(*) FROM stock_items WHERE product_id = " + std::to_string(product));
  }

  static json queueRow(const std::string& key) {
    return {{"id", key},
            {"action", "POST"},
            {"path", "/api/warehouse/stock-movements/"},
            {"data", {{"reference", "R-1"}}},
            {"entity_type", "stock_movement"},
            {"entity_id", "R-1"},
            {"created_at", "2026-12-29T10:00:00Z"},
            {"retry_count", 0},
            {"status", "pending"}};
  }

  // The options are named: a defaulted aggregate argument inside a co_await is destroyed twice by GCC 12.
  async::Task<void> move(const char* type, int product, double quantity) {
    LocalStockMoveOptions options;
    co_await local().area<LocalStock>().applyLocalTransferStock(type, product, "Moved", "R-1", 1, quantity,
                                                                std::move(options));
  }
  async::Task<void> moveIn(int product, double quantity) { co_await move("transfer_in", product, quantity); }
};

TEST_F(SeveralStepsWriteTest, StockStepsAndTheQueueRowCommitTogetherAndASavepointStepMayFailAlone) {
  const BusinessScope scope = loop.await(BusinessScope::captureLoaded());
  const json row = queueRow("several-steps-1");
  bool refused = false;
  auto write = [&]() -> async::Task<void> {
    co_await moveIn(7, 4);
    co_await moveIn(8, 2);
    // Product 9 comes in and then more goes out than there is: the savepoint takes back both of its moves.
    auto optional = [&]() -> async::Task<void> {
      co_await moveIn(9, 1);
      co_await move("transfer_out", 9, -50);
    };
    try {
      co_await local().database().transactionAsync(optional);
    } catch (const std::runtime_error&) {
      refused = true;
    }
    co_await local().area<LocalSyncQueue>().addToSyncQueue(row, false);
  };
  loop.await(local().writeInScope(scope, write));

  EXPECT_TRUE(refused);
  EXPECT_EQ(linesOf(7), 1);
  EXPECT_EQ(linesOf(8), 1);
  EXPECT_EQ(linesOf(9), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE product_id IN (7, 8)"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE product_id = 9"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE id = 'several-steps-1'"), 1);
}

TEST_F(SeveralStepsWriteTest, AFailureAfterTheQueueRowLeavesNoStepAndNoQueuedWrite) {
  const BusinessScope scope = loop.await(BusinessScope::captureLoaded());
  const json row = queueRow("several-steps-2");
  auto write = [&]() -> async::Task<void> {
    co_await moveIn(7, 4);
    co_await local().area<LocalSyncQueue>().addToSyncQueue(row, false);
    co_await moveIn(8, 2);
    throw std::runtime_error("the last step failed");
  };
  EXPECT_THROW(loop.await(local().writeInScope(scope, write)), std::runtime_error);

  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_items"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
}

}  // namespace

// Writes refused on the device before anything is sent (a missing key, a field that does not read, a write
// that needs the server while the device is offline, a record whose writes still wait) are refusals: the
// page tells the refusal's own text, not that the write may have been recorded, and they leave the write's
// key as it was: a corrected save goes out under a new key instead of being held back until a read back, and
// a refused retry of a write whose answer was lost leaves that one unknown.

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "contracts/offline_writes_fixture.hpp"
#include "core/utils/write_key.hpp"
#include "data/repositories/modules/agri_repository.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/keyed_create.hpp"

namespace {

using json = nlohmann::json;

class DeviceRefusalsTest : public contract::OfflineWritesTest {
 protected:
  // Runs `write`, which must fail; what the page would say of it, and what it leaves the write's key.
  struct Told {
    std::string text;
    WriteOutcome outcome = WriteOutcome::recorded;
  };
  Told refusalOf(const std::function<async::Task<void>()>& write) {
    Told told;
    try {
      loop.await(write());
      ADD_FAILURE() << "the write went through";
    } catch (const std::exception& error) {
      told.text = writeFailureText(error);
      told.outcome = writeOutcomeOf(std::current_exception());
    }
    return told;
  }

  PurchasesRepository purchases;
  WarehouseRepository warehouse;
  SalesOperationsRepository sales;
  AgriRepository agri;
};

TEST_F(DeviceRefusalsTest, ARefusalBeforeSendingIsToldAsItselfAndLeavesTheKeyAsItWas) {
  // Offline throughout. A crop cycle made offline with a harvest queued under it cannot be taken back.
  setOffline(true);
  const std::int64_t cycle = loop.await(agri.create("crop-cycles", {{"name", "Maize"}, {"status", "active"}}))["id"];
  loop.await(agri.create("harvests", {{"crop_cycle", cycle}, {"quantity", 5}}));

  const struct {
    const char* name;
    std::function<async::Task<void>()> write;
    std::string refusal;
  } rows[] = {
      {"a purchasing write without its key",
       [&]() -> async::Task<void> {
         json order{{"supplier", 3}};
         co_await purchases.createPurchaseOrder(std::move(order), "");
       },
       "A purchasing write was made without its key."},
      {"a reason without a name",
       [&]() -> async::Task<void> {
         json reason{{"name", " "}};
         co_await warehouse.createAdjustmentReason(std::move(reason), "reason-1");
       },
       "Reason name is required"},
      {"a record whose writes still wait", [&]() -> async::Task<void> { co_await agri.delete_("crop-cycles", cycle); },
       "This record is not on the server yet, and 1 record made under it still waits to be sent (harvests). Remove it "
       "first."},
      {"drawer cash offline",
       [&]() -> async::Task<void> {
         json payment{{"invoice_id", 4}, {"amount", 40}, {"purchase_advance_id", 9}};
         co_await purchases.createPurchasePayment(std::move(payment), "purchase_purchase_payment_9");
       },
       "Connect to the internet to verify the payment balance."},
      {"an invoice correction offline",
       [&]() -> async::Task<void> {
         json correction{{"replaces_invoice", 5}};
         co_await sales.correctDirectInvoice(5, std::move(correction), "direct-invoice-9");
       },
       "Correcting an invoice needs an internet connection. Connect and try again."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteKey key{"refused"};
    const std::string first = key.attempt({{"typed", "first"}}).key;
    const Told told = refusalOf(row.write);
    EXPECT_EQ(told.text, row.refusal);
    EXPECT_EQ(told.outcome, WriteOutcome::unsent);
    key.settle(told.outcome);
    const WriteKey::Attempt corrected = key.attempt({{"typed", "corrected"}});
    EXPECT_FALSE(corrected.readBackFirst) << "a corrected save is held back as if the refused one may exist";
    EXPECT_NE(corrected.key, first);

    // Refused on a press that retried one whose answer was lost: the first outcome is still unknown.
    WriteKey lost{"lost"};
    const std::string sent = lost.attempt({{"typed", "first"}}).key;
    lost.settle(WriteOutcome::unknown);
    ASSERT_EQ(lost.attempt({{"typed", "first"}}).key, sent);
    lost.settle(refusalOf(row.write).outcome);
    EXPECT_TRUE(lost.attempt({{"typed", "changed"}}).readBackFirst) << "changed content was let through after the refusal";
    EXPECT_EQ(lost.attempt({{"typed", "first"}}).key, sent);
  }
  EXPECT_TRUE(server.requests().empty()) << "a refused write was sent";
}

}  // namespace

// The sales operations desk on the headless tester against the loopback server: the records of each tab,
// a deposit saved offline through the desk's save runner (pending at the head of its tab, recorded once
// when the server returns), one search load per pause in typing, and the card actions by status.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/sync_service.hpp"
#include "screens/sales_operations/sales_operations_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/focus.hpp"
#include "ui/keys.hpp"
#include "ui/layout.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using sales_ops::CardKind;
using testsupport::answer;

class SalesDeskTest : public LoopbackScreenTest {
 protected:
  SalesDeskTest() : LoopbackScreenTest({"orders.add_customerdeposit", "orders.change_salesquotation"}) {
    server.get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/api/orders/quotations/") {
        std::lock_guard lock(mutex);
        quotationSearches.push_back(req.has_param("search") ? req.get_param_value("search") : "");
        return answer(res, 200, {{"results", json::array({{{"id", 1}, {"quotation_number", "QUO-100"}, {"customer_name", "Ann"},
                                                            {"status", quotationStatus}, {"total", 120}}})}});
      }
      if (req.path == "/api/orders/customer-deposits/") {
        std::lock_guard lock(mutex);
        json rows = json::array();
        for (const auto& [key, id] : deposits) rows.push_back({{"id", id}, {"deposit_number", "DEP-" + std::to_string(id)}, {"balance", 50}});
        return answer(res, 200, {{"results", rows}});
      }
      if (req.path == "/api/orders/lost-sales/summary/") return answer(res, 200, {{"open_count", 3}, {"frequently_requested", json::array()}});
      return answer(res, 200, {{"results", json::array()}});
    });
    // The first acceptance fails with a server error; by the next one another device has accepted it.
    server.post("/api/orders/quotations/1/accept/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      acceptKeys.push_back(req.get_header_value("X-Idempotency-Key"));
      if (acceptKeys.size() == 1) return answer(res, 503, {{"detail", "Try again shortly."}});
      quotationStatus = "accepted";
      answer(res, 409, {{"detail", "This quotation was changed on another device."}});
    });
    // One deposit per idempotency key, as the server keeps them.
    server.post("/api/orders/customer-deposits/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const auto [entry, fresh] = deposits.emplace(req.get_header_value("X-Idempotency-Key"), 700 + static_cast<int>(deposits.size()));
      answer(res, 201, {{"id", entry->second}, {"deposit_number", "DEP-" + std::to_string(entry->second)}});
    });
    // The deposit form the desk opens: one button that saves through the desk.
    SalesOperationsForms::instance().newDeposit = [](SalesOperationsScreen& desk) {
      auto repository = desk.repository();
      ui::DialogOptions options;
      ui::OverlayBuilder form = [&desk, repository](ui::BuildContext&) -> ui::Node {
        return ui::Builder{.builder = [&desk, repository](ui::BuildContext& inner) -> ui::Node {
          return ui::Button{.label = "Save deposit", .onPressed = [&desk, repository, popup = ui::popupOf(inner)] {
                              auto save = [repository] { return repository->createCustomerDeposit({{"customer", 7}, {"amount", 250}}); };
                              ui::spawnFor(desk, desk._runSave(save, popup, "Deposit recorded"), "saving a deposit");
                            }};
        }};
      };
      async::spawn(ui::openDialog(desk.context(), options, form), "deposit form");
    };
    startRouter({{.path = "/sales/operations", .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<SalesOperationsScreen>();
                  }}},
                "/sales/operations");
  }
  ~SalesDeskTest() override {
    SalesOperationsForms::instance() = {};
    endScreen();
  }

  SalesOperationsScreen& desk() { return tester.view<SalesOperationsScreen>(); }

  std::mutex mutex;
  std::vector<std::string> quotationSearches;
  std::map<std::string, int> deposits;  // key → the deposit made for it
  std::string quotationStatus = "sent";
  std::vector<std::string> acceptKeys;  // of each acceptance received
};

// An acceptance from a card whose outcome is unknown goes again under its first key; refused because another
// device moved the quotation on, the desk reads its lists again and offers no acceptance of it.
TEST_F(SalesDeskTest, AnAcceptanceGoesAgainUnderItsKeyAndARefusalOfAMovedQuotationReadsTheDeskAgain) {
  ASSERT_TRUE(waitFor(find::text("Accept"))) << shownTexts();
  tester.tap(find::text("Accept"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Accept"))) << shownTexts();
  tester.tap(find::text("Accept"));
  ASSERT_TRUE(waitFor(find::text("This quotation was changed on another device."))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Accept")); })) << "the desk still offers the old status's action";
  std::lock_guard lock(mutex);
  ASSERT_EQ(acceptKeys.size(), 2u);
  EXPECT_FALSE(acceptKeys[0].empty());
  EXPECT_EQ(acceptKeys[1], acceptKeys[0]);
}

TEST_F(SalesDeskTest, ADepositSavedOfflineWaitsAtTheHeadAndIsRecordedOnce) {
  ASSERT_TRUE(waitFor(find::text("QUO-100"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Sales summary")));
  EXPECT_TRUE(tester.exists(find::text("Accept")));  // a sent quotation, and the right to edit quotations

  tester.tap(find::text("Deposits"));
  EXPECT_TRUE(waitFor(find::text("No customer deposits"))) << shownTexts();
  ASSERT_TRUE(goOfflineOnceSettled());
  tester.tap(find::text("Receive deposit"));
  ASSERT_TRUE(waitFor(find::text("Save deposit"))) << shownTexts();
  tester.tap(find::text("Save deposit"));
  // A second press while the first save runs is ignored; offline the save may already have closed the form.
  if (tester.exists(find::text("Save deposit"))) tester.tap(find::text("Save deposit"));
  ASSERT_TRUE(waitFor(find::text("Deposit recorded — pending sync"))) << shownTexts();
  // Queued once: a sync pass that was already running may have taken it up (it counts while it is sent).
  EXPECT_EQ(tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().countSyncQueue()).pending, 1);
  ASSERT_TRUE(pumpUntil([&] { return desk().rowsOf(1).size() == 1; }));
  EXPECT_FALSE(tester.exists(find::text("Save deposit")));
  const json pending = desk().rowsOf(1).front();
  EXPECT_EQ(pending["pending_sync"], true);
  ASSERT_TRUE(waitFor(find::text(pending["deposit_number"].get<std::string>())));
  EXPECT_EQ(pending["deposit_number"].get<std::string>().rfind("DEP-OFF-", 0), 0u);
  EXPECT_TRUE(tester.exists(find::text("Pending Sync")));

  goOnline();
  // Back online, the desk reloads and the sync service sends the queue (a pass may already be running).
  ASSERT_TRUE(pumpUntil([&] {
    if (!SyncService::instance().pushRunning()) async::spawn(SyncService::instance().syncPendingActions(), "push");
    std::lock_guard lock(mutex);
    return !deposits.empty();
  }));
  // The pass that sent it settles the local row before it ends.
  ASSERT_TRUE(pumpUntil([&] { return !SyncService::instance().pushRunning(); })) << "the push pass never ended";
  EXPECT_TRUE(tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(deposits.size(), 1u);
    EXPECT_EQ(deposits.begin()->first.rfind("customer_deposit_", 0), 0u);
  }
  // The desk reads its lists again once the waiting writes are sent: the deposit shown as waiting gives
  // way to the server's, with nothing pressed.
  ASSERT_TRUE(waitFor(find::text("DEP-700"))) << shownTexts();
  EXPECT_EQ(desk().rowsOf(1).size(), 1u);
  EXPECT_FALSE(tester.exists(find::text("Pending Sync"))) << shownTexts();
}

// A quotation accepted from its card while offline waits in the sync queue under its first status: the desk
// read again shows it waiting and offers no second acceptance, which the replay would send under a key of
// its own.
TEST_F(SalesDeskTest, AQuotationAcceptedOfflineOffersNoSecondAcceptanceWhileItWaits) {
  ASSERT_TRUE(waitFor(find::text("Accept"))) << shownTexts();
  ASSERT_TRUE(goOfflineOnceSettled());
  tester.tap(find::text("Accept"));
  ASSERT_TRUE(waitFor(find::text("Quotation accepted — pending sync"))) << shownTexts();
  const auto queued = tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]["path"], "/api/orders/quotations/1/accept/");
  ASSERT_TRUE(pumpUntil([&] { return !desk().rowsOf(0).empty() && sales_ops::waitsToSync(desk().rowsOf(0).front()); })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("QUO-100"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Pending Sync"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Accept"))) << "the waiting quotation offers a second acceptance";
}

TEST_F(SalesDeskTest, TypingLoadsTheQuotationsOnceAfterThePause) {
  ASSERT_TRUE(waitFor(find::text("QUO-100")));
  const std::size_t before = quotationSearches.size();
  tester.enterText(find::hint("Quotation, customer or product"), "ab");
  tester.pump(std::chrono::milliseconds(200));
  tester.enterText(find::hint("Quotation, customer or product"), "abc ");
  tester.pump(std::chrono::milliseconds(200));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(quotationSearches.size(), before);
  }
  tester.pump(std::chrono::milliseconds(150));
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard lock(mutex);
    return quotationSearches.size() > before;
  }));
  pumpFor(std::chrono::milliseconds(400));
  std::lock_guard lock(mutex);
  EXPECT_EQ(std::vector<std::string>(quotationSearches.begin() + static_cast<long>(before), quotationSearches.end()),
            std::vector<std::string>{"abc"});
}

// Keyboard only: Tab reaches the tab strip, Enter opens a tab, the search field takes typing.
TEST_F(SalesDeskTest, TheTabsAreReachedByKeyboard) {
  ASSERT_TRUE(waitFor(find::text("QUO-100")));
  auto focusedText = [&] {
    const ui::FocusNode* node = tester.focused();
    return node ? node->debugLabel() : std::string();
  };
  for (int i = 0; i < 40 && focusedText() != "Deposits"; ++i) {
    tester.sendKey(ui::keys::tab);
    tester.pump();
  }
  ASSERT_EQ(focusedText(), "Deposits");
  tester.sendKey(ui::keys::enter);
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(desk().tab(), 1);
  EXPECT_TRUE(tester.exists(find::text("No customer deposits")));
}

TEST(SalesOperationCards, ActionsByStatus) {
  struct Case {
    const char* name;
    CardKind kind;
    json record;
    bool canEdit;
    std::vector<std::string> actions;
  };
  const std::vector<Case> cases{
      {"sent quotation", CardKind::quotation, {{"status", "sent"}}, true, {"Accept"}},
      {"sent quotation, no right", CardKind::quotation, {{"status", "sent"}}, false, {}},
      {"sent product offer", CardKind::quotation, {{"status", "sent"}, {"is_product_offer", true}}, true, {}},
      {"draft asked for online", CardKind::quotation, {{"status", "draft"}, {"requested_online", true}}, true, {"Review draft"}},
      {"draft made here", CardKind::quotation, {{"status", "draft"}}, true, {}},
      {"pending quotation", CardKind::quotation, {{"status", "sent"}, {"pending_sync", true}}, true, {}},
      {"deposit with balance", CardKind::deposit, {{"balance", "40"}}, true, {"Pay an invoice", "Refund", "Cancel"}},
      {"deposit partly used", CardKind::deposit, {{"balance", 40}, {"amount_allocated", 10}}, true, {"Pay an invoice", "Refund"}},
      {"deposit used up", CardKind::deposit, {{"balance", 0}}, true, {"Cancel"}},
      {"cancelled deposit", CardKind::deposit, {{"status", "cancelled"}, {"balance", 40}}, true, {}},
      {"pending deposit", CardKind::deposit, {{"balance", 40}, {"pending_sync", true}}, true, {}},
      {"draft exchange", CardKind::exchange, json::object(), true, {"Complete"}},
      {"completed exchange", CardKind::exchange, {{"status", "completed"}}, true, {}},
      {"lost sale", CardKind::lostSale, {{"status", "open"}}, true, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sales_ops::cardActions(c.kind, c.record, c.canEdit), c.actions) << c.name;
}

TEST(SalesOperationCards, Texts) {
  PriceFormatter::configure();
  const auto quotation = sales_ops::cardTexts(
      CardKind::quotation, {{"items_data", json::array()}, {"items", json::array({{{"product_name", "Tea"}}, {{"product_name", "Salt"}}, json::object()})}});
  EXPECT_EQ(quotation.title, "Offline quotation");
  EXPECT_EQ(quotation.detail, "3 lines");
  EXPECT_EQ(quotation.items, (std::vector<std::string>{"Tea", "Salt", ""}));
  EXPECT_EQ(sales_ops::label(quotation.status), "Not set");
  EXPECT_EQ(sales_ops::cardTexts(CardKind::quotation, {{"is_product_offer", true}, {"converted_order", 4}, {"requested_online", true}}).detail,
            "Website request · Selection received");
  EXPECT_EQ(sales_ops::label(sales_ops::cardTexts(CardKind::deposit, {{"status", "partially_allocated"}}).status), "Partly Used");
  EXPECT_EQ(sales_ops::cardTexts(CardKind::exchange, json::object()).amount, "Refund " + PriceFormatter::format(0));
  const auto lost = sales_ops::cardTexts(CardKind::lostSale, {{"customer_name", "Walk-in customer"}, {"requested_quantity", 2.4}, {"unit", "kg"}});
  EXPECT_EQ(lost.detail, "Not Stocked");
  EXPECT_EQ(lost.amount, "2.4 kg") << "the quantity asked for is rounded to a whole number";
  EXPECT_EQ(sales_ops::cardTexts(CardKind::lostSale, {{"requested_quantity", 0.5}, {"unit", "kg"}}).amount, "0.5 kg");
  EXPECT_EQ(sales_ops::cardTexts(CardKind::lostSale, {{"requested_quantity", 3}, {"unit", "bags"}}).amount, "3 bags");
  EXPECT_EQ(sales_ops::filterLabel("partially_allocated"), "Partially allocated");
}

}  // namespace

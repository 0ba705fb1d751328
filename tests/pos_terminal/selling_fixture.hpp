#pragma once
// What the till's selling logic runs on in a test: its host (a container, a session, the payment panel and
// the notices shown) and the services made ready for a signed-in business.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/manual_loop.hpp"
#include "data/services/barcode_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/eis_offline_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/sync_service.hpp"
#include "providers/receipt_design_providers.hpp"
#include "screens/pos/terminal/terminal_selling.hpp"

// The till as the selling logic sees it: a container, a session, the payment panel and the notices shown.
struct FakeTill {
  TerminalSellingHost host() {
    TerminalSellingHost host;
    host.container = &container;
    host.shown = [] { return true; };
    host.hasActiveSession = [this] { return session && session->status == "open"; };
    host.paymentOpen = [this] { return paymentOpen; };
    host.openPayment = [this] { paymentOpen = true; };
    host.closePayment = [this] { paymentOpen = false; };
    host.currentSession = [this] { return session; };
    host.showSnack = [this](const std::string& message, bool isError) { snacks.push_back({message, isError}); };
    host.clearSearch = [this] { ++searchClears; };
    return host;
  }

  // Receipts are not printed here: there is no screen.
  state::Container container{{receiptDesignProvider.overrideWith([](state::Ref) -> async::Task<ReceiptDesign> {
    ReceiptDesign design;
    design.settings["auto_print"] = false;
    co_return design;
  })}};
  std::optional<POSSession> session;
  bool paymentOpen = false;
  std::vector<std::pair<std::string, bool>> snacks;
  int searchClears = 0;
};

inline POSSession openSession() {
  POSSession session;
  session.id = 12;
  session.registerId = 3;
  session.status = "open";
  return session;
}

// After signing in: the business "acme" opened, the server counted reachable, the till's services made anew
// and the receipt design read.
inline void startSellingServices(async::ManualLoop& loop, state::Container& container) {
  loop.await(LocalDbService::instance().configureForTenant("acme"));
  ConnectivityService::instance().markReachable();
  TemporaryIds::reset();
  BarcodeService::reset();
  SyncService::reset();
  EisOfflineService::reset();
  loop.await(container.read(receiptDesignProvider.future()));
}

/*
 * Listens to the connection and, if asked, to the outbox, and calls the page's reload.
 */
#include "screens/shared/widgets/server_return_reload.hpp"

#include "data/services/connectivity_service.hpp"
#include "data/services/sync_service.hpp"

void ServerReturnReload::start(async::LifetimeToken alive, std::function<void()> reload, On on) {
  auto& connectivity = ConnectivityService::instance();
  online_ = connectivity.isConnected();
  connection_ = connectivity.onConnectionChange().listen([this, alive, reload](const bool& online) {
    if (!alive) return;
    // Only a change from offline to online counts: false, true, true reloads once. online_ starts
    // from the state at start().
    const bool cameBack = online && !online_;
    online_ = online;
    if (cameBack) reload();
  });
  if (on == On::serverReturn) return;
  pushed_ = SyncService::instance().outboxSynced().listen([alive, reload](const async::Unit&) {
    if (alive) reload();
  });
}

void ServerReturnReload::stop() {
  connection_.cancel();
  pushed_.cancel();
}

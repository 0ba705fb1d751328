/*
 * Works out the online state from the network monitor, probes of the server and the outcome of
 * real requests. A new finding goes through `setConnected`, which stores it, lets `followOutage`
 * plan or cancel the next outage probe, and lets `applyEffective` combine it with the manual mode
 * and announce a change. `init` has to run before any timer probes. The members are shared without
 * a lock by callbacks and coroutines, and a probe that resumes after its await checks the lifetime
 * token before it touches them.
 */
#include "data/services/connectivity_service.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "async/loop.hpp"

#include "core/config/api_endpoints.hpp"
#include "data/services/connection_probe.hpp"
#include "data/services/http_client.hpp"
#include "data/services/storage_service.hpp"

namespace {

class GioNetworkMonitor final : public NetworkMonitor {
 public:
  GioNetworkMonitor() : monitor_(g_network_monitor_get_default()) {}

  bool networkAvailable() override { return monitor_ && g_network_monitor_get_network_available(monitor_); }

  async::Subscription listen(std::function<void(bool)> listener) override {
    if (!monitor_) return {};
    // The signal handler owns this copy: GLib runs the destroy function below once the handler is
    // disconnected, so ending the subscription also frees the listener.
    auto* held = new std::function<void(bool)>(std::move(listener));
    const gulong id = g_signal_connect_data(
        monitor_, "network-changed", G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer data) {
          auto& notify = *static_cast<std::function<void(bool)>*>(data);
          // The caller is GLib's C code, through which no exception may pass.
          async::guarded("network-changed", [&] { notify(available != FALSE); });
        }),
        held, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
        GConnectFlags{});
    // Holds the monitor and not `this`, so the subscription may outlive this object.
    return async::Subscription([monitor = monitor_, id] { g_signal_handler_disconnect(monitor, id); });
  }

 private:
  GNetworkMonitor* monitor_;  // owned by GIO
};

// The check goes over GIO's sockets rather than the process's HTTP transport, so that it loads nothing more
// at start; https falls back to that transport where GIO cannot speak TLS.
std::shared_ptr<net::HttpTransport> probeTransport() {
  return std::make_shared<SocketProbeTransport>(defaultHttpTransport());
}

std::unique_ptr<ConnectivityService>& connectivitySlot() {
  static std::unique_ptr<ConnectivityService> service;
  return service;
}

}  // namespace

std::unique_ptr<NetworkMonitor> makeSystemNetworkMonitor() { return std::make_unique<GioNetworkMonitor>(); }

ConnectivityService& ConnectivityService::instance() {
  auto& service = connectivitySlot();
  if (!service) service = std::make_unique<ConnectivityService>(probeTransport(), makeSystemNetworkMonitor());
  return *service;
}

void ConnectivityService::reset(std::shared_ptr<net::HttpTransport> transport, std::unique_ptr<NetworkMonitor> monitor) {
  connectivitySlot() = std::make_unique<ConnectivityService>(transport ? std::move(transport) : probeTransport(),
                                                 monitor ? std::move(monitor) : makeSystemNetworkMonitor());
}

ConnectivityService::ConnectivityService(std::shared_ptr<net::HttpTransport> probeTransport,
                                         std::unique_ptr<NetworkMonitor> monitor)
    : transport_(std::move(probeTransport)), monitor_(std::move(monitor)) {}

void ConnectivityService::init() {
  manualOfflineMode_ = StorageService::getBool(kManualOfflineModeKey).value_or(false);
  monitorSubscription_ = monitor_->listen([this](bool available) { onNetworkChange(available); });
  networkUp_ = monitor_->networkAvailable();
  if (networkUp_) {
    async::spawn(runProbe(), "first connection check");
  } else {
    setConnected(false);
  }
  timer_ = async::Loop::current().startTimer(kProbeInterval, [this] { onTick(); }, true);
}

void ConnectivityService::onTick() {
  if (!networkUp_) return;
  const auto now = async::Loop::current().now();
  // Heard from 90 seconds ago and connected, the server is left alone on this tick; from 120
  // seconds on it is probed again.
  if (connected_ && lastReachedAt_ && now - *lastReachedAt_ < kFreshAnswer) return;
  async::spawn(runProbe(), "connection probe");
}

void ConnectivityService::onNetworkChange(bool available) {
  // The platform may report an available network again while it is already up; only the step from
  // down to up starts a probe.
  const bool wasUp = networkUp_;
  networkUp_ = available;
  if (!available) {
    setConnected(false);
  } else if (!wasUp) {
    async::spawn(runProbe(), "connection probe");
  }
}

async::Task<bool> ConnectivityService::probeServer() {
  net::Request request;
  request.method = net::Method::head;
  request.url = ApiEndpoints::baseUrl();  // where the requests go
  request.connectTimeout = kProbeTimeout;
  request.receiveTimeout = kProbeTimeout;
  // Any status proves that the server answers, so a 404 or a 500 counts as reached too.
  request.acceptStatus = [](int) { return true; };
  auto alive = lifetime_.token();
  // If the count goes from 7 to 8 while the probe waits, something else reached the server, and a
  // failed probe still returns true.
  const std::uint64_t reachesBefore = reaches_;
  try {
    co_await transport_->send(std::move(request));
  } catch (const std::exception&) {
    // A request answered while this check was on its way (a busy server may answer it after the check's
    // time-out) says more than the check's failure.
    co_return alive && reaches_ != reachesBefore;
  }
  if (alive) {
    lastReachedAt_ = async::Loop::current().now();
    ++reaches_;
  }
  co_return true;
}

async::Task<void> ConnectivityService::runProbe() {
  if (probeRunning_) co_return;
  probeRunning_ = true;
  auto alive = lifetime_.token();
  const bool reachable = co_await probeServer();
  if (!alive) co_return;
  // Cleared before `setConnected`, because `followOutage` plans no further probe while this flag
  // is set, and the back-off would stop after one failure.
  probeRunning_ = false;
  // The network may have gone while the answer was on its way: that answer no longer says anything.
  setConnected(reachable && networkUp_);
}

async::Task<bool> ConnectivityService::checkConnection() {
  auto alive = lifetime_.token();
  networkUp_ = monitor_->networkAvailable();
  if (networkUp_) {
    const bool reachable = co_await probeServer();
    if (!alive) co_return false;
    setConnected(reachable && networkUp_);
  } else {
    setConnected(false);
  }
  // The effective state, so in manual offline mode this is false even when the server has just
  // answered.
  co_return isConnected_;
}

async::Task<void> ConnectivityService::setManualOfflineMode(bool on) {
  if (on == manualOfflineMode_) co_return;
  manualOfflineMode_ = on;
  async::spawn(StorageService::saveBool(kManualOfflineModeKey, on), "saving the manual offline mode");
  manualModeChanges_.announce(on);
  if (on) {
    // `connected_` keeps its value and goes on following the server; only the effective state
    // drops.
    applyEffective();
  } else {
    co_await checkConnection();
  }
}

void ConnectivityService::markOffline() { setConnected(false); }

void ConnectivityService::markReachable() {
  // An answer proves that there is a network, whatever the monitor last said.
  networkUp_ = true;
  lastReachedAt_ = async::Loop::current().now();
  ++reaches_;
  if (!connected_) setConnected(true);
}

void ConnectivityService::setConnected(bool value) {
  stateKnown_ = true;
  connected_ = value;
  followOutage();
  applyEffective();
}

void ConnectivityService::followOutage() {
  // Probing is part of the tracking `init` starts.
  if (!timer_.active()) return;
  if (connected_ || !networkUp_) {
    outageProbe_.cancel();
    // The back-off starts over, so the next outage begins with the shortest delay again.
    outageDelay_ = kFirstOutageProbe;
    return;
  }
  // A planned or running probe leads back here when it ends, so repeated `markOffline` calls in
  // between neither add a timer nor lengthen the delay.
  if (outageProbe_.active() || probeRunning_) return;
  const async::Duration delay = outageDelay_;
  // This round uses the delay read above, and the doubled one is kept for the next: 1 leaves 2, 2
  // leaves 4, and 4 would leave 8 but is held at 4.
  outageDelay_ = std::min(outageDelay_ * 2, kLongestOutageProbe);
  outageProbe_ = async::Loop::current().startTimer(delay, [this] {
    if (!networkUp_ || connected_) return;
    // No network to probe over: looked at again after the next back-off.
    if (!monitor_->networkAvailable()) {
      followOutage();
      return;
    }
    async::spawn(runProbe(), "outage probe");
  });
}

void ConnectivityService::applyEffective() {
  const bool effective = !manualOfflineMode_ && connected_;
  // A server that comes back during manual offline mode changes nothing here, so listeners hear
  // nothing.
  if (effective == isConnected_) return;
  isConnected_ = effective;
  connectionChanges_.announce(effective);
}

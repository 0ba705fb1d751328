#pragma once
// Whether the program counts as online: the device has a network, the server answers (a light probe, and
// the outcome of every real request), and the user has not switched to manual offline mode.
//
// The effective state `isConnected` starts false and unknown; it becomes known with the first check,
// probe, answer or failure. While the network is up a 30-second timer probes the server whenever it was
// not reached in the last 120 seconds or the device is not marked connected. While the network is up and
// the server out of reach, it is probed again 1 second after it was found out of reach, then 2 seconds,
// then every 4 seconds, so that the end of an outage is noticed within a few seconds.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "net/http_transport.hpp"

// The platform's network monitor; only "no network" versus "some network" matters.
class NetworkMonitor {
 public:
  virtual ~NetworkMonitor() = default;
  virtual bool networkAvailable() = 0;
  // Calls `listener` with the new availability on every change the platform reports.
  virtual async::Subscription listen(std::function<void(bool available)> listener) = 0;
};

// GIO's default network monitor.
std::unique_ptr<NetworkMonitor> makeSystemNetworkMonitor();

class ConnectivityService {
 public:
  static constexpr const char* kManualOfflineModeKey = "manual_offline_mode";
  static constexpr async::Duration kProbeInterval = std::chrono::seconds(30);
  static constexpr async::Duration kFreshAnswer = std::chrono::seconds(120);
  static constexpr std::chrono::milliseconds kProbeTimeout{3000};
  static constexpr async::Duration kFirstOutageProbe = std::chrono::seconds(1);
  static constexpr async::Duration kLongestOutageProbe = std::chrono::seconds(4);

  static ConnectivityService& instance();
  // Replaces the instance (tests): nulls take the connection check's own transport and the system monitor.
  static void reset(std::shared_ptr<net::HttpTransport> probeTransport = nullptr,
                    std::unique_ptr<NetworkMonitor> monitor = nullptr);

  ConnectivityService(std::shared_ptr<net::HttpTransport> probeTransport, std::unique_ptr<NetworkMonitor> monitor);
  ConnectivityService(const ConnectivityService&) = delete;
  ConnectivityService& operator=(const ConnectivityService&) = delete;

  // Starts tracking: restores the manual mode, follows the network monitor, runs the first check without
  // waiting for it, and starts the probe timer (and, from then on, the outage probes).
  void init();

  bool isConnected() const { return isConnected_; }
  // Manual offline mode on, or a state has been determined and it is offline.
  bool knownOffline() const { return manualOfflineMode_ || (stateKnown_ && !isConnected_); }
  bool manualOfflineMode() const { return manualOfflineMode_; }
  bool networkUp() const { return networkUp_; }

  // Each change of `isConnected`, and each change of the manual mode.
  async::Broadcast<bool>& onConnectionChange() { return connectionChanges_; }
  async::Broadcast<bool>& onManualModeChange() { return manualModeChanges_; }

  // Asks the monitor now and, with a network, probes the server (outside the single-probe guard).
  async::Task<bool> checkConnection();
  // Turned on: offline at once. Turned off: completes after a fresh connection check.
  async::Task<void> setManualOfflineMode(bool on);
  // A request found the server unreachable.
  void markOffline();
  // A request got an answer.
  void markReachable();

 private:
  async::Task<bool> probeServer();
  async::Task<void> runProbe();
  void setConnected(bool value);
  void applyEffective();
  void onNetworkChange(bool available);
  void onTick();
  // While the server is out of reach and the network up, the next probe after the back-off; none else.
  void followOutage();

  std::shared_ptr<net::HttpTransport> transport_;
  std::unique_ptr<NetworkMonitor> monitor_;
  async::Subscription monitorSubscription_;
  async::ScopedTimer timer_;
  async::ScopedTimer outageProbe_;
  async::Duration outageDelay_ = kFirstOutageProbe;
  bool networkUp_ = false;
  bool connected_ = false;
  bool manualOfflineMode_ = false;
  bool isConnected_ = false;
  bool stateKnown_ = false;
  bool probeRunning_ = false;
  std::optional<async::TimePoint> lastReachedAt_;
  // Counts the times the server was heard from (a probe's answer, a request's answer).
  std::uint64_t reaches_ = 0;
  async::Broadcast<bool> connectionChanges_;
  async::Broadcast<bool> manualModeChanges_;
  async::Lifetime lifetime_;
};

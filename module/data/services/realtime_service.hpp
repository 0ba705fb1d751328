#pragma once
// The server's change events of the current business over one long-lived event stream
// ("/api/realtime/events/"), each broadcast as a `RealtimeEvent`.
//
// The loop waits while the device is offline or nobody is signed in (re-checking every 30 seconds),
// reconnects after 2, 2, 4, 8, 16 and then 30 seconds while connections keep ending within 20 seconds, and
// back at 2 seconds after a connection that lasted longer. Each connection after a quiet spell of 45 seconds
// signals `documentsChanged` 900 milliseconds later, so that states reload what changed meanwhile. A 401,
// a 403 or a refusal before sending stops the service until the next `start`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/cancellation.hpp"
#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"

struct RealtimeEvent {
  std::string type;
  std::optional<std::int64_t> id;
  std::optional<std::string> op;

  // The event of the text after "data:"; none unless it is a JSON object with a non-empty "type".
  static std::optional<RealtimeEvent> tryParse(std::string_view text);
  bool operator==(const RealtimeEvent&) const = default;
};

// Splits a byte stream into lines at "\n", "\r\n" or "\r", also when a line break is split between chunks.
class EventLineSplitter {
 public:
  // The lines completed by this chunk.
  std::vector<std::string> push(std::string_view chunk);

 private:
  std::string pending_;
  bool afterCarriageReturn_ = false;
};

class RealtimeService {
 public:
  static constexpr const char* kPath = "/api/realtime/events/";
  static constexpr std::chrono::milliseconds kReceiveTimeout{45000};
  static constexpr async::Duration kOfflineRecheck = std::chrono::seconds(30);
  static constexpr async::Duration kShortAttempt = std::chrono::seconds(20);
  static constexpr async::Duration kSignalSpacing = std::chrono::seconds(45);
  static constexpr async::Duration kSignalDelay = std::chrono::milliseconds(900);

  static RealtimeService& instance();
  static void reset();

  RealtimeService() = default;
  ~RealtimeService();
  RealtimeService(const RealtimeService&) = delete;
  RealtimeService& operator=(const RealtimeService&) = delete;

  // Starts the stream, or wakes a waiting loop when it runs.
  void start();
  void stop();
  bool running() const { return running_; }

  async::Broadcast<RealtimeEvent>& events() { return events_; }
  async::Broadcast<async::Unit>& documentsChanged() { return documentsChanged_; }

  // The wait before the next attempt after `failures` short attempts in a row.
  static async::Duration backoffDelay(int failures);

 private:
  async::Task<void> run(std::uint64_t generation);
  async::Task<bool> canConnect();
  async::Task<async::Duration> connectOnce(std::uint64_t generation);
  async::Task<void> sleepFor(async::Duration delay);
  void dropConnection();
  void wake();
  void stopSelf();

  async::Broadcast<RealtimeEvent> events_;
  async::Broadcast<async::Unit> documentsChanged_;
  bool running_ = false;
  std::uint64_t runGeneration_ = 0;
  async::Subscription connectionSubscription_;
  async::Subscription manualModeSubscription_;
  async::Subscription lineSubscription_;
  std::optional<async::Completer<void>> connectionDone_;
  std::optional<async::Completer<void>> wakeSignal_;
  async::CancellationSource request_;
  async::ScopedTimer signalTimer_;
  std::optional<async::TimePoint> lastSignalAt_;
  async::Lifetime lifetime_;
};

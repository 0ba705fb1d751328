#pragma once
// What the session and the business-scoped states ask of synchronisation: start and stop it with the
// business, one push pass, one pull pass, and the change notices that make states reload.
//
// The sync service installs itself as the process's instance (`install`). Until one is installed the
// instance is the change-notice bus alone: notices are delivered to `changesFor` listeners, and starting
// or stopping syncing starts or stops the server event stream, whose events become change notices; there
// are no queued writes to push and nothing to download.

#include <cstddef>
#include <memory>
#include <string>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/services/realtime_service.hpp"

class SyncControl {
 public:
  static SyncControl& instance();
  // Replaces the instance; null installs the change-notice bus alone.
  static void install(std::shared_ptr<SyncControl> control);

  SyncControl() = default;
  virtual ~SyncControl();
  SyncControl(const SyncControl&) = delete;
  SyncControl& operator=(const SyncControl&) = delete;

  // Starts or restarts syncing for the current business; returns at once.
  virtual void startSync();
  // Stops syncing; passes under way stop at their next check. Returns at once.
  virtual void stopSync();
  // One push pass of the queued writes.
  virtual async::Task<void> syncPendingActions();
  // One pull pass; `force` ignores the minimum interval between pulls.
  virtual async::Task<void> syncDataFromServer(bool force = false);
  // Puts the failed queued writes back in the queue, and drops them; without the sync service these act
  // on the offline store's outbox.
  virtual async::Task<void> retryFailedActions();
  virtual async::Task<void> clearFailedActions();
  // How many parts of the data the last pull could not download (none without the sync service).
  virtual std::size_t pullProblemCount() const { return 0; }

  // Announces a change of one entity type ("*": every type).
  void notifyDataChanged(std::string type = "*");
  // The notices whose type is "*" or one of the blank-separated words of `types`.
  async::Stream<RealtimeEvent> changesFor(std::string types);
  async::Broadcast<RealtimeEvent>& changes() { return changes_; }

 private:
  async::Broadcast<RealtimeEvent> changes_;
  async::Subscription serverEvents_;
  async::Subscription reconnections_;
};

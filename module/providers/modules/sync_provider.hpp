#pragma once
// What screens watch of the sync state: the offline store's sync snapshot and the manual offline mode,
// each its current value first and then every change; and `offlineSyncedProvider`, one event each time a
// push pass that found writes waiting in either queue (the outbox or the sync queue) has run to its end, which the providers of the industry
// modules watch to reload after their queued writes reached the server.

#include "data/services/offline_store_service.hpp"
#include "async/task.hpp"
#include "state/provider.hpp"

extern const state::StreamProvider<OfflineSyncSnapshot> offlineSyncSnapshotProvider;
extern const state::StreamProvider<bool> manualOfflineModeProvider;
extern const state::StreamProvider<async::Unit> offlineSyncedProvider;

#include <vector>

#include "data/models/offline/sync_issue.hpp"

// The queued writes of the current business as issues; listed again on every new sync snapshot, and
// dropped when nothing watches it.
extern const state::FutureProvider<std::vector<SyncIssue>> syncIssuesProvider;

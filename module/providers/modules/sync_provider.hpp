#pragma once
// What screens watch of the sync state: the offline store's sync snapshot and the manual offline mode,
// each its current value first and then every change.

#include "data/services/offline_store_service.hpp"
#include "state/provider.hpp"

extern const state::StreamProvider<OfflineSyncSnapshot> offlineSyncSnapshotProvider;
extern const state::StreamProvider<bool> manualOfflineModeProvider;

#pragma once
// The setup statement of the device's own database files (a business's database and the preferences):
// a 5 s busy time-out, and a write-ahead log synced at its checkpoints rather than at every commit. A
// committed transaction survives the process being killed (it is in the log, which the next open
// replays); only a power cut may lose the latest ones.

inline constexpr const char* kLocalStoreSetup =
    "PRAGMA busy_timeout = 5000; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL";

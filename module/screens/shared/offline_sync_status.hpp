#pragma once
// The sync and connection chip of the app bars, and the "Sync & connection" sheet it opens.
//
// The chip shows the offline store's sync snapshot and the manual offline mode; nothing until the first
// snapshot arrives. The sheet keeps the snapshot the chip showed when it was tapped; only its "Work
// offline" switch changes while it is open.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/services/offline_store_service.hpp"
#include "ui/consumer_view.hpp"

// The chip's label, icon and colour for a snapshot and the manual offline flag.
struct SyncStatusLook {
  std::string label;
  std::string icon;
  ui::Color color;
  bool operator==(const SyncStatusLook&) const = default;
};
SyncStatusLook syncStatusLook(const OfflineSyncSnapshot& snapshot, bool manual);

struct OfflineSyncStatusProps {
  bool compact = false;
};

class OfflineSyncStatus final : public ui::ConsumerStatefulViewOf<OfflineSyncStatusProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> openSheet(OfflineSyncSnapshot snapshot, bool manual);
};

// What the sheet closes with: the chip runs it.
enum class SyncSheetAction { openIssues, retryFailed, dismissFailed, syncNow };

struct SyncConnectionSheetProps {
  OfflineSyncSnapshot snapshot = {};
  bool manual = false;
  std::size_t problems = 0;  // parts of the data the last pull could not download
  // Shows a plain snack bar where the chip is, while it is shown.
  std::function<void(std::string message)> notify = {};
};

class SyncConnectionSheet final : public ui::StatefulViewOf<SyncConnectionSheetProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override { manual_ = props().manual; }

 private:
  async::Task<void> setWorkOffline(bool on);
  bool manual_ = false;
  bool switching_ = false;
};

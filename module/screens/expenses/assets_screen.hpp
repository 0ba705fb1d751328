#pragma once
// The fixed-asset register at "/assets": its figures and charts, a notice about assets not yet in the
// accounts, the accounting flow, and the assets of one status with a search. From here assets are added,
// edited, given a later cost, sold or written off, booked into the accounts and deleted; depreciation is
// posted; the categories and the import open as pages of their own.
//
// "Add to accounts" and "Depreciation" each run once at a time (a press while one runs is ignored) and
// send one idempotency key per press.

#include <optional>
#include <set>
#include <string>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/expenses/asset_records.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

// The four figure cards and the three charts of the register's summary.
struct AssetSummaryPanel {
  ui::Key key = {};
  AssetSummary summary = {};
  ui::Node build(ui::BuildContext& context) const;
};

class AssetsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  const std::string& statusFilter() const { return statusFilter_; }

  void _refresh();
  async::Task<bool> _showAssetDialog(std::optional<Asset> asset);
  async::Task<void> _postToLedger(Asset asset);
  async::Task<void> _postDepreciation();
  async::Task<void> _confirmDelete(Asset asset);

 protected:
  void initState() override;
  void dispose() override;

 private:
  ui::Node listSection(ui::BuildContext& context);
  ui::Node assetTile(ui::BuildContext& context, const Asset& asset);
  void runAction(const Asset& asset, const std::string& action);
  async::Task<void> openImport();
  void openCategories();
  void toast(bool success, std::string message);

  std::string statusFilter_ = "all";
  ui::TextController search_;
  std::string searchText_;
  int searchListener_ = -1;
  ServerReturnReload serverReturn_;
  bool depreciating_ = false;
  std::set<std::int64_t> booking_;
  // "ledger:4" (an asset added to the accounts) and "depreciation": a press again is a retry of it.
  DecisionKeys decisions_{[](const std::string& decision) {
    return newClientKey(decision == "depreciation" ? "asset-depreciation" : "asset-ledger");
  }};
};

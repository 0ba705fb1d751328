#pragma once
// The business's stock transfers at "/warehouse/transfers": searched by number and narrowed by source,
// destination and status on the device, as a table from desktop width and cards below, each with its
// details page and the one step its status takes next (submit, approve, dispatch, receive). The steps are
// offered to users who may move stock between warehouses; approval runs only against the server, which
// checks the approver's right. After a step the transfers, the transfer's workflow state and every stock
// figure the step can change are reloaded.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "data/models/warehouse/stock_transfer.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// One step of a transfer's life, offered for the status it starts from.
struct StockTransferAction {
  std::string_view key;     // "submit", "approve", "dispatch", "receive"
  std::string_view from;    // the status it is offered for
  std::string_view label;   // the control's label and tooltip, and the confirm button
  std::string_view icon;
  ui::Color color;          // the colour of the status it leads to
  std::string_view title;   // the confirmation's title
  std::string_view done;    // the success text; empty: the server's `message`
  // The confirmation's question for the transfer numbered `number`.
  std::string question(const std::string& number) const;
};

// The step a transfer in `status` takes next; none for "received", "cancelled" and any other status.
const StockTransferAction* stockTransferActionFor(std::string_view status);
// The status chip's label ("In Transit"); a status it does not know as it stands.
std::string stockTransferStatusLabel(std::string_view status);

// The list narrowed on the device, in its own order: the search text (as typed, not trimmed) within the
// lower-cased transfer number, then the source and destination warehouses, then the exact status.
struct StockTransferFilters {
  std::string search = {};
  std::optional<std::int64_t> sourceWarehouse = {};
  std::optional<std::int64_t> destinationWarehouse = {};
  std::string status = "all";
  bool active() const;
};
std::vector<StockTransfer> filterStockTransfers(const std::vector<StockTransfer>& transfers, const StockTransferFilters& filters);

// The status as a small chip in `StockTransfer::statusColor` on its tint.
ui::Node transferStatusChip(const StockTransfer& transfer);
// "Dec 05, 2026" and "Dec 05, 2026 14:07" in local time.
std::string transferDate(Timestamp instant);
std::string transferDayText(Date day);
std::string transferDateTime(Timestamp instant);

// Reloads what a step of `transfer` can change: the transfers, the workflow summary and the transfer's
// workflow state, the stock of both warehouses, the low-stock lists, the inventory dashboard and the
// product figures; then the product lists that exist (the till's included) and the stock lines of all
// warehouses start re-reading the device's copy; the server's figures are read again after the next push,
// since the step may wait on the device.
void refreshAfterTransferStep(state::Container& container, const StockTransfer& transfer);

class StockTransfersScreen final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  StockTransferFilters filters() const;
  void reloadTransfers();
  void clearAllFilters();
  void _showTransferDetails(const StockTransfer& transfer);
  async::Task<void> _showCreateTransferSheet();
  async::Task<void> runAction(StockTransfer transfer, const StockTransferAction* action);
  ui::Node detailsPage(bool mayAct);

  ui::Node header(ui::BuildContext& context, bool mobile);
  ui::Node filterPanel(ui::BuildContext& context, bool mobile);
  ui::Node statsBar(ui::BuildContext& context, std::size_t count, bool loading);
  ui::Node statusChips(ui::BuildContext& context);
  ui::Node body(ui::BuildContext& context, bool mayAct);
  ui::Node table(ui::BuildContext& context, const std::vector<StockTransfer>& shown, bool mayAct);
  ui::Node cards(ui::BuildContext& context, const std::vector<StockTransfer>& shown, bool mayAct);
  ui::Node emptyState(ui::BuildContext& context);

  ui::TextController searchController_;
  bool showFilters_ = false;
  std::string statusFilter_ = "all";
  std::optional<std::int64_t> sourceWarehouseFilter_;
  std::optional<std::int64_t> destinationWarehouseFilter_;
  // The transfers whose step is running: a second press on one of them is ignored until it ends.
  std::set<std::int64_t> running_;
  // The transfer whose page is open, as the list held it.
  std::optional<StockTransfer> details_;
};

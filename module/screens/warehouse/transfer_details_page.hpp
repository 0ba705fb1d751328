#pragma once
// One stock transfer in full, as the list held it when the page was opened: number, creation time and
// status, the transfer's workflow card (the only part that loads anything), the two warehouses, each line
// with what was requested (in the source and destination units when it was entered in units) and what was
// dispatched and received, the dispatch and receipt times and the notes. Nothing on it is edited; its one
// action is the transfer's next step, which the list runs. The list shows it in its own place, inside the
// app's frame, and keeps itself as it was beneath; back (the button, Escape or the router's back) returns
// to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/models/warehouse/stock_transfer.hpp"
#include "router/back_dispatcher.hpp"
#include "ui/consumer_view.hpp"
#include "ui/router_view.hpp"

// "Requested: 2 BOX -> 24 PCS" for a line entered in units (a missing code reads "base units"), else
// "Requested: " and the quantity in base units.
std::string transferRequestedLabel(const StockTransferItem& line);

struct TransferDetailsProps {
  StockTransfer transfer;
  // Leaves the page.
  std::function<void()> onBack = {};
  // Takes the transfer's next step; none offered when empty.
  std::function<void()> onStep = {};
};

class TransferDetailsSheet final : public ui::ConsumerViewOf<TransferDetailsProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;
  void dispose() override;

 private:
  ui::Node content(ui::BuildContext& context, bool dark);

  ui::RoutePageInfo page_;
  std::weak_ptr<router::BackDispatcher> backParent_;
  std::shared_ptr<router::BackDispatcher> back_;
  router::BackDispatcher::CallbackId backCallback_ = 0;
  int escapeHandler_ = -1;
};

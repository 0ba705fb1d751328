#pragma once
// One stock transfer in full, as the list held it when the page was opened: number, creation time and
// status, the transfer's workflow card (the only part that loads anything), the two warehouses, each line
// with what was requested (in the source and destination units when it was entered in units) and what was
// dispatched and received, the dispatch and receipt times and the notes. Read-only; back returns to the list.

#include <string>

#include "async/task.hpp"
#include "data/models/warehouse/stock_transfer.hpp"
#include "ui/consumer_view.hpp"

// "Requested: 2 BOX -> 24 PCS" for a line entered in units (a missing code reads "base units"), else
// "Requested: " and the quantity in base units.
std::string transferRequestedLabel(const StockTransferItem& line);

class TransferDetailsSheet final : public ui::ConsumerViewOf<StockTransfer> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node content(ui::BuildContext& context, bool dark);
};

// Shows the page over the whole window, on the providers of the page that opens it; completes when the
// user goes back (the back button, Escape or the router's back).
async::Task<void> showTransferDetailsPage(ui::BuildContext& context, StockTransfer transfer);

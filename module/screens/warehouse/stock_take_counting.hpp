#pragma once
// The stock take being counted, as the list screen and the creation sheet open it: the banner that brings
// it back, the sheet over the list that shows its lines with the counting sheet and the import of a
// filled-in sheet, and the count dialog a scan opens. The count dialog, completing a take and its
// reports build on these.

#include <memory>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "providers/stock_takes_provider.hpp"
#include "ui/consumer_view.hpp"
#include "ui/view.hpp"

// The banner over the list while a take is current: its number ("In Progress" without one), its
// warehouse, and "Continue".
struct ActiveStockTakeBanner {
  ui::Key key = {};
  nlohmann::json take = {};
  std::function<void()> onContinue = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The sheet of the current take over the page of `context`; nothing while no take is current. Completes
// when it closes.
async::Task<void> showActiveStockTakeSheet(ui::BuildContext& context);

// The count dialog of one line of the current take; nothing while no take is current.
async::Task<void> showStockTakeCountDialog(ui::BuildContext& context, std::shared_ptr<StockTakeCountItem> line);

// Pop-ups sit above the page's provider scope: what a pop-up's content is wrapped in to watch the
// providers of the page that opens it.
std::function<ui::Node(ui::Node)> openerProviders(ui::BuildContext& opener);

// The current business's display name, "" when none is current.
std::string currentBusinessName(state::Container& container);

class ActiveStockTakeSheet final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> importSheet();
  async::Task<void> printSheet();
  bool importing_ = false;
};

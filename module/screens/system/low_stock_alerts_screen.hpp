#pragma once
// "Low Stock Alerts" at "/notifications/low-stock": the server's low-stock alerts by status, with how
// urgent each is, acknowledged one at a time or all the new ones shown at once. While the page is open
// (also under another page) change notices of stock and products reload it quietly, and so do the server
// reached again and the writes that waited on the device sent (a sale sold offline moves the stock the
// alerts are raised on).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "providers/reload_pacer.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

namespace low_stock_alerts {

using Alert = nlohmann::json;

enum class Urgency { outOfStock, critical, low };

// By `current_stock` (0 when none) against `reorder_point` (1 when none): out of stock at 0 or below,
// critical up to half the reorder point, low above it. Numbers sent as text are read as numbers.
Urgency urgencyOf(const Alert& alert);
const char* urgencyLabel(Urgency urgency);
ui::Color urgencyColor(Urgency urgency);

// The identifiers of the alerts with the status "new", in list order.
std::vector<std::int64_t> newAlertIds(const std::vector<Alert>& alerts);

}  // namespace low_stock_alerts

class LowStockAlertsScreen final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> _load(bool quiet = false);
  async::Task<void> _acknowledge(std::vector<std::int64_t> ids);
  async::Task<void> _acknowledgeShown(std::vector<std::int64_t> ids);
  void _setStatus(std::string status);
  std::vector<low_stock_alerts::Alert> shownAlerts() const;
  ui::Node body(ui::BuildContext& context, const std::vector<low_stock_alerts::Alert>& shown);
  ui::Node card(ui::BuildContext& context, const low_stock_alerts::Alert& alert);

  std::vector<low_stock_alerts::Alert> items_;
  bool loading_ = true;
  std::optional<std::string> error_;
  std::string status_ = "new";
  int generation_ = 0;
  bool acknowledging_ = false;
  ui::TextController search_;
  std::unique_ptr<ReloadPacer> pacer_;
  state::ProviderSubscription changes_;
  ServerReturnReload serverReturn_;
};

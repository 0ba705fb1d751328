#pragma once
// Every warehouse's stock movements at "/warehouse/movements", page by page as the list scrolls, narrowed
// by warehouse, movement type and a range of local days. The list, its pages and its filters belong to
// `stockMovementsProvider` and outlive the screen; the screen's own filter controls start empty on each
// visit and every change hands all three filters to the provider.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/widgets/list_end.hpp"
#include "ui/consumer_view.hpp"
#include "ui/pickers.hpp"
#include "ui/scroll.hpp"

// A movement type the filter offers: its wire value, label and whether it brings stock in.
struct MovementTypeChoice {
  std::string_view value;
  std::string_view label;
  bool inbound;
};
// The twelve types in the filter's order.
const std::vector<MovementTypeChoice>& movementTypeChoices();
// "5/3/2025 9:07" in local time: day/month/year hour:minute, only the minute padded.
std::string movementTimeText(Timestamp instant);
// "Jan 05 - Jan 12".
std::string movementRangeText(const ui::DateRange& range);

class WarehouseMovementsScreen final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  bool filtersInUse() const { return warehouseFilter_ || typeFilter_ || dateRange_; }
  void _applyFilters();
  void _clearFilters();
  async::Task<void> _selectDateRange();
  void _onScroll();

  ui::Node header(ui::BuildContext& context, bool dark);
  ui::Node filterPanel(ui::BuildContext& context, bool dark);
  ui::Node body(ui::BuildContext& context, bool dark);

  bool showFilters_ = false;
  ui::ScrollController scroll_;
  NextPageOnScroll nextPage_{scroll_, [this] { _onScroll(); }};
  std::optional<std::int64_t> warehouseFilter_;
  std::optional<std::string> typeFilter_;
  std::optional<ui::DateRange> dateRange_;
};

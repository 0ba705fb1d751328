#pragma once
// The stock lines of every warehouse at "/warehouse/stock-levels", 20 at a time with more on scrolling:
// searched (300 ms after the last keystroke) and filtered by warehouse, low stock and an expiry window, with
// the counts of lines, low-stock lines and lines expiring soon, as a list or a grid. The lines, their pages
// and the four filters belong to the business's one `AllStockItemsNotifier`, so a later visit shows them as
// they were. A line opens its details sheet, from which a user who may adjust stock goes to the product's
// stock adjustment or changes the unit the line's warehouse counts the product in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/pack_units.hpp"
#include "core/widgets/list_end.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/scroll.hpp"

struct AllStockItemsState;

// The status of a line, one rule for the tile, the card and the sheet.
enum class StockLineStatus { out, low, in };
StockLineStatus stockLineStatus(const StockItem& line);
// "Out", "Low", "In" and "Out of Stock", "Low Stock", "In Stock".
std::string stockLineStatusShort(StockLineStatus status);
std::string stockLineStatusLong(StockLineStatus status);
ui::Color stockLineStatusColor(StockLineStatus status);

// "5/3/2026": the expiry's local date without leading zeros.
std::string stockExpiryText(Timestamp expiry);
// "10.0 units": the shortest decimal form with at least one decimal digit.
std::string reorderPointText(double reorderPoint);
// The unit the line's warehouse counts it in ("Box"), else the line's unit name, else "single items".
std::string countedHereIn(const StockItem& line);
// The counting-unit dialog's entry title: the base unit by its name, a pack as "Box (12 pieces)" with the
// base word (the product's unit name, "unit" when it has none).
std::string countingOptionTitle(const PackUnitOption& option, const std::string& baseWord);
// Whether `option` is the line's counting unit (the base option when the line has none in force).
bool isCurrentCountingUnit(const PackUnitOption& option, const StockItem& line);

class WarehouseStockScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  void _applyFilters();
  void _onSearch(const std::string& text);
  void _clearFilters();
  bool _hasActiveFilters() const;
  void _onScroll();
  void _showStockAdjustmentDialog(const StockItem& line);
  void _showStockDetails(const StockItem& line);
  async::Task<void> openDetails(StockItem line);
  async::Task<void> _chooseCountingUnit(StockItem line);

  ui::Node header(ui::BuildContext& context, bool compact, bool mayTransfer, bool mayTake);
  ui::Node filterPanel(ui::BuildContext& context, bool compact);
  ui::Node statsBar(ui::BuildContext& context, const AllStockItemsState& state, bool compact);
  ui::Node body(ui::BuildContext& context, const AllStockItemsState& state, bool compact, bool mayAdjust);
  ui::Node listTile(ui::BuildContext& context, const StockItem& line, bool mayAdjust);
  ui::Node card(ui::BuildContext& context, const StockItem& line, bool mayAdjust);
  ui::Node emptyState(ui::BuildContext& context);

  ui::TextController _searchController;
  ui::ScrollController _scrollController;
  NextPageOnScroll nextPage_{_scrollController, [this] { _onScroll(); }};
  async::Debouncer _searchDebounce{std::chrono::milliseconds(300)};
  bool _showFilters = false;
  std::string _viewMode = "grid";
  std::optional<std::int64_t> _selectedWarehouseId;
  bool _lowStockOnly = false;
  std::optional<std::int64_t> _expiringDays;
  ServerReturnReload serverReturn_;
};

#pragma once
// The business's warehouses as cards (from tablet width, or rows when chosen) or rows, searched and
// filtered by kind and by active state, with a summary of what is loaded. The list, its pages, its
// search and its filters belong to the business's one `WarehousesNotifier`, so leaving the screen and
// coming back shows them as they were. From here a warehouse is opened, created, edited, made the
// business's default or deleted, each as the user's rights allow.

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/widgets/list_end.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/scroll.hpp"

struct WarehousesState;

class WarehouseListScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  void _onScroll();
  void _searchChanged(const std::string& text);
  // A new search or filter starts at the top of the list.
  void _toTop();
  async::Task<void> _goToCreate();
  async::Task<void> _goToEdit(WarehouseListItem warehouse);
  async::Task<void> _openDetail(std::int64_t id);
  async::Task<void> _setDefaultWarehouse(WarehouseListItem warehouse);
  async::Task<void> _deleteWarehouse(WarehouseListItem warehouse);

  ui::Node header(ui::BuildContext& context, bool mobile);
  ui::Node filterPanel(ui::BuildContext& context, bool mobile);
  ui::Node statsBar(ui::BuildContext& context, const WarehousesState& state, bool mobile);
  ui::Node body(ui::BuildContext& context, const WarehousesState& state, bool mobile, bool manage, bool remove);
  ui::Node listTile(ui::BuildContext& context, const WarehouseListItem& warehouse, bool manage, bool remove);
  ui::Node card(ui::BuildContext& context, const WarehouseListItem& warehouse, bool manage, bool remove);
  ui::Node emptyState(ui::BuildContext& context, const WarehousesState& state);

  ui::TextController _searchController;
  ui::ScrollController _scrollController;
  NextPageOnScroll nextPage_{_scrollController, [this] { _onScroll(); }};
  bool _showFilters = false;
  std::string _viewMode = "grid";
  // The filter panel's controls, set from the list's filters each time the panel opens.
  std::optional<std::string> _selectedType;
  bool _activeOnly = true;
};

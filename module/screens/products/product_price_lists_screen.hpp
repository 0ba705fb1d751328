#pragma once
// "Price Lists" at "/products/price-lists": one chosen price list at a time, picked in the switcher; its
// entries page by page (a table from 800 wide, cards below) with the catalogue's prices beside the list's,
// prices typed inline into per-entry drafts that are saved together in one bulk update or discarded, the
// list and entry forms, and "Filters & view". Everything is read and written through the product
// repository, which answers from the device's copy and queues writes when the server is out of reach.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/catalogue/product_price_list.hpp"
#include "screens/products/price_list_rules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

class ProductPriceListsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _loadPriceLists(bool keepSelected = false);
  async::Task<void> _loadItems(bool refresh = false);
  async::Task<void> _refreshAll();
  // Answers true when nothing failed; a draft whose text reads as no number blocks the save and is marked.
  async::Task<bool> _saveEditedPrices(std::optional<std::set<std::int64_t>> onlyIds = std::nullopt, bool silent = false);
  void _discardDraftEdits();

 protected:
  void initState() override;
  void dispose() override;

 private:
  bool _canManage();
  ui::Node _buildAppBar(ui::BuildContext& context, bool manage, bool showBottomBar);
  ui::Node _buildContent(ui::BuildContext& context, bool manage);
  ui::Node _buildTable(ui::BuildContext& context, bool manage);
  ui::Node _buildCards(ui::BuildContext& context, bool manage);
  ui::Node _buildCard(ui::BuildContext& context, const ProductPriceListItem& item, bool manage);
  ui::Node _editField(const ProductPriceListItem& item, int which, bool manage);
  ui::Node _searchBar(ui::BuildContext& context);
  ui::Node _selectionRow(ui::BuildContext& context);
  bool _showBottomBar(bool manage) const;

  void _onSearchChanged();
  void _selectPriceList(const ProductPriceList& list);
  void _togglePriceItemSelection(const ProductPriceListItem& item, bool on);
  void _setVisibleSelection(bool on);
  void _markDraftChanged();
  void _disposeDrafts();
  void _onMenuAction(const std::string& value);
  void _showMessage(const std::string& text);
  void _showError(const std::string& text);
  // With a failure: clears busy, shows the prefix and the message, and answers true.
  bool _failed(const std::optional<std::string>& failure, const std::string& prefix);

  async::Task<void> _openFiltersSheet();
  async::Task<void> _openPriceListPicker();
  async::Task<void> _openPriceListForm(std::optional<ProductPriceList> existing);
  async::Task<void> _openPriceItemForm(std::optional<ProductPriceListItem> existing);
  async::Task<void> _setDefault(ProductPriceList list);
  async::Task<void> _deletePriceItem(ProductPriceListItem item);
  async::Task<void> _seedFromCatalogue();
  // A bulk action on the selected list: what its dialog chose and the ids its scope covers.
  template <typename Options>
  struct ScopedPriceAction {
    ProductPriceList list = {};
    Options options = {};
    std::vector<std::int64_t> ids = {};
  };
  template <typename Options>
  using PriceActionDialog = async::Task<std::optional<Options>> (*)(ui::BuildContext& context, ProductPriceList list,
                                                                    std::size_t selectedCount, std::size_t pageCount);
  // The first steps of a bulk action: its dialog over the selected list (with the counts of the selected and
  // shown entries), the ids its scope covers, the drafts saved, then the screen busy. None when the user
  // stopped, the scope covers no id (`noIds` is shown) or the save did not go through.
  template <typename Options>
  async::Task<std::optional<ScopedPriceAction<Options>>> _startScopedAction(PriceActionDialog<Options> dialog, std::string noIds);
  async::Task<void> _applyPriceList();
  async::Task<void> _adjustPricesByPercentage();
  async::Task<void> _applyPrice(ProductPriceListItem item);
  // The catalogue's list and the till's, read again together.
  async::Task<void> _refreshProductLists();

  ui::TextController search_;
  async::Debouncer searchDelay_{std::chrono::milliseconds(350)};
  std::vector<ProductPriceList> lists_;
  std::optional<ProductPriceList> selected_;
  std::vector<ProductPriceListItem> items_;
  std::vector<std::int64_t> selectedIds_;
  PriceDrafts drafts_;
  std::set<std::int64_t> badIds_;  // drafts marked by the last refused save
  bool hadDirtyDrafts_ = false;
  bool loadingLists_ = true;
  bool loadingItems_ = false;
  bool busy_ = false;
  std::optional<std::string> error_;
  PriceFilterOptions filters_;
  int page_ = 1;
  int pageCount_ = 1;
  std::int64_t totalCount_ = 0;
  int pageSize_ = 50;
  int itemsGeneration_ = 0;
  WriteKey bulkKey_ = priceSaveKey();
  // The keys of the page's decisions (the action, its list or entry and its choices), kept until one
  // attempt is answered: pressed again after a lost answer, a decision goes under its first key.
  DecisionKeys decisions_{[](const std::string&) { return newClientKey("price-list"); }};
};

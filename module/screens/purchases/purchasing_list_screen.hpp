#pragma once
// What the goods receipts, supplier bills and supplier payments lists share as screens: the search field
// whose text narrows the rows held (never a reload), the range of days, the page and rows per page, the
// supplier list of the supplier filter, the reload once the device is back online, the app bar's date,
// refresh and rows-per-page buttons, paying several documents at once, and the content that chooses
// between the loading, error, empty and paged views.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/purchases/supplier.hpp"
#include "screens/purchases/purchasing_list.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"

// The parts of a list's content: the holder's state, what the screen kept of its rows, and the views.
struct PurchasingContent {
  std::string keyPrefix;  // "invoice" gives "invoice-list-loading", "invoice-list-pages"
  bool loading = false;
  std::optional<std::string> error;
  std::size_t held = 0;    // rows the holder holds
  std::size_t shown = 0;   // rows left after the screen's filters
  bool hasMore = false;    // the holder has more rows than it holds
  bool filtering = false;  // the screen narrows the held rows
  std::string itemWord;
  std::string errorTitle;
  PurchasingEmptyView empty;
  // The table (wide) or the cards of the rows [first, end).
  std::function<ui::Node(std::size_t first, std::size_t end, bool wide)> rows;
};

class PurchasingListScreen : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  void dispose() override;

  virtual async::Task<void> applyFilters() = 0;
  virtual async::Task<void> refreshData() = 0;
  void setPageSize(int size);
  void setPage(int page);
  // Stores the range, returns to page 1 and applies the filters again.
  void setDateRange(std::optional<ui::DateRange> range);
  int page() const { return page_; }
  int pageSize() const { return pageSize_; }

 protected:
  // After the first frame, and each time the device is back online.
  virtual void onFirstFrame() = 0;
  virtual void onBackOnline() = 0;
  // The holder's next page; true when it brought rows.
  virtual async::Task<bool> loadNextPage() { co_return false; }

  // The suppliers' first page, read afresh, as the supplier filter's choices.
  async::Task<void> loadSuppliers();
  async::Task<void> selectDateRange();
  async::Task<void> pickPageSize();
  // The dialog for "receipt" or "invoice"; after a payment, "Supplier payment recorded." and a refresh.
  async::Task<void> payInBulk(std::string kind);
  async::Task<void> loadMore(int nextPage);
  void reapply(const char* what);

  // "Date range", "Refresh" and "Rows per page", keyed `prefix` + "-list-dates" and so on.
  ui::Nodes trailingActions(const std::string& prefix, const std::string& dateIcon);
  ui::Node searchField(const std::string& key, const std::string& hint);
  ui::Node pageSizeNote(ui::BuildContext& context) const;
  // The supplier filter, 220 wide; a choice stores the supplier and applies the filters.
  ui::Node supplierFilter(const std::string& key, const std::vector<SupplierListItem>& suppliers);
  // The chips in their order: the range, the list's own `before`, the supplier (when `supplierName` is
  // given), the list's own `after`, the search; then "Clear all", which runs `onClearAll`.
  ui::Node filterChips(const std::string& prefix, std::vector<PurchasingChip> before, std::optional<std::string> supplierName,
                       std::vector<PurchasingChip> after, std::function<void()> onClearAll);
  // Loading, error, empty, or the page of rows over the pager (loading the holder's next page from the last).
  ui::Node pagedContent(ui::BuildContext& context, PurchasingContent parts);
  // Clears the search and the range and returns to page 1 (the list clears its own filters).
  void clearCommonFilters();

  ui::TextController search_;
  std::string searchText_;
  std::optional<std::int64_t> supplier_;
  std::optional<ui::DateRange> range_;
  int page_ = 1;
  int pageSize_ = 15;
  std::vector<SupplierListItem> suppliers_;

 private:
  int searchListener_ = -1;
  ServerReturnReload serverReturn_;
};

/*
 * Carries the behaviour common to the purchasing list screens: search text, supplier, date range,
 * page and page size, along with the toolbar, filter chips and paged body. Derived screens supply
 * the records through hooks such as applyFilters, refreshData and loadNextPage. A filter change is
 * stored in setState first and then passed to reapply, while the search only narrows rows already
 * held. Each coroutine here takes its lifetime token before the first wait and checks it before
 * touching the screen again. pagedContent draws the outcome from the counts and the row builder it
 * is given.
 */
#include "screens/purchases/purchasing_list_screen.hpp"

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/purchases/bulk_supplier_payment.hpp"
#include "screens/shared/feedback.hpp"
#include "ui/overlay.hpp"

using namespace ui;

void PurchasingListScreen::initState() {
  // The search narrows the rows held; it never reloads.
  searchListener_ = search_.addListener([this] {
    // A notification that leaves the text unchanged is ignored. clearCommonFilters relies on this:
    // it empties searchText_ before the controller, so the listener finds both equal and starts no
    // setState of its own.
    if (search_.text() == searchText_) return;
    setState([&] {
      searchText_ = search_.text();
      page_ = 1;
    });
  });
  serverReturn_.start(lifetime(), [this] { onBackOnline(); }, ServerReturnReload::On::serverReturn);
  // Posted to the loop so that onFirstFrame runs after initState has finished. The screen may be
  // gone by then, hence the captured token.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) onFirstFrame();
  });
}

void PurchasingListScreen::dispose() {
  // The listener captures `this`, so it must be removed before the screen goes away.
  search_.removeListener(searchListener_);
  serverReturn_.stop();
}

// The stored page is left alone because purchasingPage holds it in range when drawing. With 32
// rows, page 4 at 10 a page is shown as page 2 once the size is 25.
void PurchasingListScreen::setPageSize(int size) { setState([&] { pageSize_ = size; }); }

void PurchasingListScreen::setPage(int page) { setState([&] { page_ = page; }); }

void PurchasingListScreen::setDateRange(std::optional<ui::DateRange> range) {
  setState([&] {
    range_ = range;
    page_ = 1;
  });
  // Comes after setState, so that applyFilters already sees the new range.
  reapply("filtering a purchasing list");
}

void PurchasingListScreen::reapply(const char* what) { ui::spawnFor(*this, applyFilters(), what); }

// Only resets the fields; setState and reapplying the filters are left to the caller, which can
// clear its own filters in the same step.
void PurchasingListScreen::clearCommonFilters() {
  searchText_.clear();
  search_.clear();
  supplier_.reset();
  range_.reset();
  page_ = 1;
}

async::Task<void> PurchasingListScreen::loadSuppliers() {
  const auto alive = lifetime();
  SuppliersNotifier& suppliers = read(suppliersProvider.notifier());
  // Holds a share of the notifier across the wait, since the plain reference would not keep it
  // alive if its provider let go of it.
  auto keep = suppliers.shared_from_this();
  co_await suppliers.loadSuppliers(true);
  if (!alive.alive()) co_return;
  setState([&] { suppliers_ = suppliers.state().suppliers; });
}

async::Task<void> PurchasingListScreen::selectDateRange() {
  const auto alive = lifetime();
  const DatePickerOptions options = purchasingRangePickerOptions(range_);
  const auto picked = co_await showDateRangePicker(context(), options);
  // A cancelled picker keeps the current range; removing it is the job of the date chip or "Clear
  // all".
  if (!alive.alive() || !picked) co_return;
  setDateRange(*picked);
}

async::Task<void> PurchasingListScreen::pickPageSize() {
  const auto alive = lifetime();
  const auto chosen = co_await showMenu(context(), purchasingPageSizeMenu(anchorOf(context()), pageSize_));
  if (!alive.alive()) co_return;
  // A dismissed menu gives no size, so the current one stays.
  if (const auto size = purchasingPageSizeOf(chosen)) setPageSize(*size);
}

async::Task<void> PurchasingListScreen::payInBulk(std::string kind) {
  const auto alive = lifetime();
  const bool paid = co_await showBulkSupplierPayment(context(), std::move(kind));
  // A dialog closed without a payment changes nothing here.
  if (!alive.alive() || !paid) co_return;
  feedback::showGreen(context(), "Supplier payment recorded.");
  co_await refreshData();
}

async::Task<void> PurchasingListScreen::loadMore(int nextPage) {
  const auto alive = lifetime();
  const bool more = co_await loadNextPage();
  // The page advances only when loadNextPage reports success, so a failed load leaves the reader
  // on the page they were on.
  if (alive.alive() && more) setPage(nextPage);
}

Nodes PurchasingListScreen::trailingActions(const std::string& prefix, const std::string& dateIcon) {
  return {IconButton{.key = Key(prefix + "-list-dates"), .icon = dateIcon,
                     .onPressed = [this] { ui::spawnFor(*this, selectDateRange(), "picking dates"); }, .tooltip = "Date range"},
          WorkspaceRefreshButton{.key = Key(prefix + "-list-refresh"), .icon = "refresh", .tooltip = "Refresh",
                                 .onPressed = [this]() -> async::Task<void> { co_await refreshData(); }},
          IconButton{.key = Key(prefix + "-list-rows"), .icon = "view_list",
                     .onPressed = [this] { ui::spawnFor(*this, pickPageSize(), "rows per page"); }, .tooltip = "Rows per page"}};
}

Node PurchasingListScreen::searchField(const std::string& key, const std::string& hint) {
  // There is no change callback: the field edits search_, and the listener set up in initState
  // does the rest.
  return TextField{.key = Key(key), .controller = &search_, .hint = hint, .prefixIcon = "search", .clearButton = true};
}

Node PurchasingListScreen::pageSizeNote(BuildContext& context) const {
  return Text{.text = std::to_string(pageSize_) + " / page", .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}};
}

Node PurchasingListScreen::supplierFilter(const std::string& key, const std::vector<SupplierListItem>& suppliers) {
  return SizedBox{.width = 220,
                  .child = SearchableDropdownField{.key = Key(key), .options = purchasingSupplierOptions(suppliers),
                                                   .value = supplier_ ? std::optional<std::string>(std::to_string(*supplier_)) : std::nullopt,
                                                   .onChanged = [this](const std::optional<std::string>& value) {
                                                     // The values were written by
                                                     // purchasingSupplierOptions with std::to_string, so
                                                     // std::stoll can read them back. "All Suppliers" and
                                                     // a cleared field carry no value and remove the
                                                     // filter.
                                                     setState([&] { supplier_ = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt; });
                                                     reapply("filtering by supplier");
                                                   },
                                                   .hintText = "All Suppliers", .searchHintText = "Search suppliers", .clearable = true}};
}

Node PurchasingListScreen::filterChips(const std::string& prefix, std::vector<PurchasingChip> before, std::optional<std::string> supplierName,
                                       std::vector<PurchasingChip> after, std::function<void()> onClearAll) {
  std::vector<PurchasingChip> row;
  if (range_) {
    row.push_back({prefix + "-chip-dates", purchasingRangeLabel(*range_), [this] {
                     setState([&] { range_.reset(); });
                     reapply("filtering a purchasing list");
                   }});
  }
  for (auto& chip : before) row.push_back(std::move(chip));
  // The chip needs a name to show, so a caller that passes none gets no supplier chip even while
  // supplier_ is set.
  if (supplier_ && supplierName) {
    row.push_back({prefix + "-chip-supplier", "Supplier: " + *supplierName, [this] {
                     setState([&] { supplier_.reset(); });
                     reapply("filtering by supplier");
                   }});
  }
  for (auto& chip : after) row.push_back(std::move(chip));
  if (!searchText_.empty()) {
    row.push_back({prefix + "-chip-search", "Search: " + searchText_, [this] {
                     // Clearing the controller is enough, as its listener then empties searchText_
                     // and returns to page 1.
                     search_.clear();
                     reapply("filtering a purchasing list");
                   }});
  }
  return purchasingChipRow(std::move(row), prefix + "-clear-all", std::move(onClearAll));
}

// Picks one of four bodies in a fixed order: skeleton, error, empty view, then the page of rows.
// `held` counts the records loaded and `shown` those left after filtering, so 20 held and 0 shown
// means that the filters hid everything, not that loading failed.
Node PurchasingListScreen::pagedContent(BuildContext& context, PurchasingContent parts) {
  const std::string& prefix = parts.keyPrefix;
  // Tested before the error, so a retry with nothing held shows the skeleton even if the earlier
  // error is still set.
  if (parts.loading && parts.held == 0) return SkeletonList{.key = Key(prefix + "-list-loading"), .count = 6};
  // Rows once held stay on screen, while loading and after a failed load.
  if (parts.error && parts.held == 0) {
    return PurchasingErrorView{.title = parts.errorTitle, .message = *parts.error, .retryKey = prefix + "-list-retry",
                               .onRetry = [this] { ui::spawnFor(*this, refreshData(), "refreshing a purchasing list"); }};
  }
  const PurchasingPage cut = purchasingPage(parts.shown, page_, pageSize_);
  // Counted from the page actually shown, not from page_, which may lie beyond the last page.
  const int nextPage = cut.page + 1;
  Node note = purchasingLoadedNote(parts.filtering, parts.hasMore, parts.held, parts.itemWord, parts.loading,
                                   [this, nextPage] { ui::spawnFor(*this, loadMore(nextPage), "loading more"); });
  if (parts.shown == 0) {
    parts.empty.key = Key(prefix + "-list-empty");
    parts.empty.clearKey = prefix + "-list-clear";
    if (!note) return parts.empty;
    // The note stays above the empty view, because the record searched for may be among those not
    // loaded yet and "Load more" must remain in reach.
    return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {std::move(note), Expanded{.child = std::move(parts.empty)}}};
  }
  const bool wide = purchasingListIsWide(context.metrics().size.width);
  // The row builder gets a half-open range of the filtered rows and must draw only that part, as a
  // table or as cards according to `wide`.
  Node list = parts.rows(cut.first, cut.end, wide);
  if (wide) list = TableCard{.child = std::move(list)};
  Nodes column;
  if (note) column.push_back(std::move(note));
  column.push_back(Expanded{.child = std::move(list)});
  // The bar is given the page held in range, and the total counts filtered rows, so its figures
  // agree with the rows above it. Its loading sign needs hasMore as well, so reloading a
  // completely loaded list does not show it.
  column.push_back(TablePaginationBar{.key = Key(prefix + "-list-pages"), .currentPage = cut.page, .pageCount = cut.pageCount,
                                      .totalCount = static_cast<int>(parts.shown), .pageSize = pageSize_, .hasMore = parts.hasMore,
                                      .isLoading = parts.loading && parts.hasMore, .itemWord = parts.itemWord,
                                      .onPageChanged = [this](int page) { setPage(page); },
                                      .onLoadMore = [this, nextPage] { ui::spawnFor(*this, loadMore(nextPage), "loading more"); },
                                      .reserveFabSpace = !wide});
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)};
}

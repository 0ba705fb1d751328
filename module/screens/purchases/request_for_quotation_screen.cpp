/*
 * Shows the requests for quotation as a searchable, filterable, paged list and leads on to a
 * single request or to creating a new one. The requests come from a provider watched in the body;
 * search text, status, sort and page are view state held here, and each build filters and sorts
 * the loaded list before cutting one page from it. Typing reaches that state through a listener on
 * the search field, so the field and the stored text are two copies kept in step. Retry, the
 * refresh button and the server's return all go through the same invalidation of the provider.
 */
#include "screens/purchases/request_for_quotation_screen.hpp"

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/value_choice.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;

// Nothing below uses this object by name; it exists for what its construction does when the
// program starts.
const ScreenRegistration<RequestForQuotationScreen> kRequestForQuotationScreen{ScreenModule::quotationRequests};

// The values are compared as plain strings, and "all" is the one that means no filter: the reset,
// the chips and the empty state test for that exact word. The order here is the order in the
// dropdown.
constexpr ValueChoice kStatuses[] = {{"all", "All Status"},          {"draft", "Draft"},   {"sent", "Sent"},
                                     {"awaiting_quotes", "Awaiting Quotes"}, {"quotes_received", "Quotes Received"},
                                     {"closed", "Closed"},           {"cancelled", "Cancelled"}};

}  // namespace

void RequestForQuotationScreen::initState() {
  searchListener_ = search_.addListener([this] {
    // A notification that leaves the text unchanged must not send the user back to page 1.
    if (search_.text() == searchText_) return;
    setState([&] {
      searchText_ = search_.text();
      // A new search changes which rows exist, so the old page number no longer points at the same
      // rows.
      page_ = 1;
    });
  });
  serverReturn_.start(lifetime(), [this] { _refresh(); }, ServerReturnReload::On::serverReturn);
}

void RequestForQuotationScreen::dispose() {
  // A negative id means no listener was added, so there is nothing to remove.
  if (searchListener_ >= 0) search_.removeListener(searchListener_);
  serverReturn_.stop();
}

void RequestForQuotationScreen::_refresh() { invalidate(requestForQuotationsProvider); }

void RequestForQuotationScreen::_clearFilters() {
  // The field is emptied as well as the stored copy, or the old words would stay visible with no
  // filter behind them. The chosen sort order is kept.
  search_.clear();
  setState([&] {
    searchText_.clear();
    statusFilter_ = "all";
    page_ = 1;
  });
}

void RequestForQuotationScreen::goTo(const std::string& location, bool replace) {
  const RoutePageInfo* info = context().find<RoutePageInfo>();
  // Without a router around the page, navigation quietly does nothing.
  if (!info || !info->router) return;
  if (replace) {
    info->router->replace(location);
  } else {
    // The push is a task, so it is spawned with a description instead of being awaited; the
    // replace above is a plain call.
    async::spawn(info->router->push(location), "opening a request for quotation page");
  }
}

void RequestForQuotationScreen::open(const RequestForQuotation& rfq) { goTo("/purchases/rfqs/" + std::to_string(rfq.id), true); }

ui::Node RequestForQuotationScreen::statusFilterField(bool) {
  std::vector<DropdownOption> options;
  for (const auto& status : kStatuses) options.push_back({.value = std::string(status.value), .label = status.label});
  return SizedBox{.width = 200,
                  .child = Dropdown{.key = "rfq-status-filter",
                                    .value = statusFilter_,
                                    .options = std::move(options),
                                    .onChanged = [this](const std::optional<std::string>& value) {
                                      setState([&] {
                                        // A missing or empty choice falls back to "all", so the
                                        // comparisons elsewhere need no case for an empty status.
                                        statusFilter_ = value && !value->empty() ? *value : std::string("all");
                                        page_ = 1;
                                      });
                                    }}};
}

ui::Node RequestForQuotationScreen::searchAndFilters(bool dark, bool wide) {
  Node clear;
  // The clear icon follows the field's live text, while the chips further down follow the stored
  // copy. Its press just empties the field and leaves the stored text and the page to the
  // listener.
  if (!search_.text().empty()) {
    clear = IconButton{.key = "rfq-search-clear", .icon = "close", .onPressed = [this] { search_.clear(); }, .tooltip = "Clear", .size = 28};
  }
  Nodes children{ResponsiveFilterBar{
      .search = TextField{.key = "rfq-search", .controller = &search_, .hint = "Search by RFQ number or title...",
                          .suffix = clear, .prefixIcon = "search"},
      .filters = {statusFilterField(dark)},
      .trailing = Text{.text = std::to_string(kPageSize) + " / page", .style = {.size = 11, .color = Color::rgb(0x64748B)}},
      .wide = wide}};
  if (statusFilter_ != "all" || !searchText_.empty()) {
    Nodes chips;
    if (statusFilter_ != "all") {
      chips.push_back(TavrinActiveFilterChip{.key = "rfq-status-chip",
                                             .label = "Status: " + upperAscii(replaceAll(statusFilter_, "_", " ")),
                                             .onRemove = [this] { setState([&] { statusFilter_ = "all"; }); }});
    }
    if (!searchText_.empty()) {
      chips.push_back(TavrinActiveFilterChip{.key = "rfq-search-chip", .label = "Search: " + searchText_,
                                             .onRemove = [this] {
                                               search_.clear();
                                               setState([&] { searchText_.clear(); });
                                             }});
    }
    chips.push_back(Button{.key = "rfq-clear-all", .label = "Clear all", .variant = ButtonVariant::text,
                           .onPressed = [this] { _clearFilters(); }, .foreground = Color::rgb(0xEF4444)});
    children.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  }
  return Box{.padding = EdgeInsets::only(12, 10, 12, 8),
             .color = dark ? Color::rgb(0x1E293B) : Color::rgb(0xFFFFFF),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

ui::Node RequestForQuotationScreen::body(ui::BuildContext& context, bool dark, bool wide) {
  const auto& value = watch(requestForQuotationsProvider);
  return value.when(
      [&](const RfqRequestList& list) -> Node {
        // The filters see just the requests already loaded. They run before the page is cut, so a
        // match on a later page is still found and the total below counts matches.
        const auto kept = filterAndSortRfqs(list.requests, statusFilter_, searchText_, sort_);
        if (kept.empty()) {
          // The same test as for the chips tells "no requests at all" from "none match", so the
          // empty view knows which case it is in.
          return RfqEmptyState{.filtered = statusFilter_ != "all" || !searchText_.empty(), .onClearFilters = [this] { _clearFilters(); }};
        }
        RfqPageCut cut = cutRfqPage(kept, page_, kPageSize);
        // Captures the screen alone, because a tap comes after this build's local variables are
        // gone.
        auto tap = [this](const RequestForQuotation& rfq) { open(rfq); };
        // One branch of the choice runs, so the shown rows are moved out once; the page numbers in
        // the cut stay readable for the bar below.
        Node view = wide ? Node(RfqTable{.rfqs = std::move(cut.shown), .dark = dark, .scrollController = &tableScroll_, .sort = sort_,
                                         .onSort = [this](RfqSortColumn column) { setState([&] { sort_ = sort_.tapped(column); }); },
                                         .onTap = tap})
                         : Node(RfqCards{.rfqs = std::move(cut.shown), .dark = dark, .onTap = tap});
        // The bar takes its page from the cut, not from the stored number, so it agrees with the
        // rows on display. The 640 here must match the narrow limit in the build method, where the
        // floating button appears.
        Nodes below{TablePaginationBar{.currentPage = cut.currentPage, .pageCount = cut.pageCount,
                                       .totalCount = static_cast<int>(kept.size()), .pageSize = kPageSize, .itemWord = "RFQs",
                                       .onPageChanged = [this](int p) { setState([&] { page_ = p; }); },
                                       .reserveFabSpace = context.metrics().size.width < 640}};
        if (list.more) {
          below.push_back(Box{.padding = EdgeInsets::only(16, 0, 16, 8),
                              .child = Text{.key = "rfq-newest-note",
                                            .text = "Showing the newest " + std::to_string(PurchasesRepository::kRfqListLimit) + " requests.",
                                            .style = {.size = 11, .color = context.theme().colors.onSurfaceVariant}}});
        }
        // The card takes the height that is left, which keeps the paging bar and the note at the
        // bottom of the page.
        Nodes column{Expanded{.child = TableCard{.child = view, .padding = EdgeInsets::only(12, 10, 12, 0)}}};
        for (auto& node : below) column.push_back(std::move(node));
        return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)};
      },
      [&](std::exception_ptr error, const std::string& message) -> Node {
        return RfqErrorState{.message = loadFailureText("the requests for quotation", error, message), .onRetry = [this] { _refresh(); }};
      },
      [&]() -> Node { return Box{.padding = EdgeInsets::all(12), .child = SkeletonList{.count = 6}}; });
}

ui::Node RequestForQuotationScreen::build(ui::BuildContext& context) {
  const Theme& theme = context.theme();
  const bool dark = theme.isDark();
  const double width = context.metrics().size.width;
  // The two limits give three layouts: at 900 a table with the button in the app bar, at 700 cards
  // with that same button, at 500 cards with the floating button instead.
  const bool wide = width >= 800;
  const bool narrow = width < 640;
  Nodes actions;
  if (!narrow) {
    actions.push_back(Button{.key = "rfq-new", .label = "New RFQ", .icon = "add",
                             .onPressed = [this] { goTo("/purchases/rfqs/create", false); }});
  }
  actions.push_back(WorkspaceRefreshButton{.tooltip = "Refresh", .onPressed = [this] { _refresh(); }});
  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {AppBar{.title = "Requests for Quotation", .actions = std::move(actions)},
                                   searchAndFilters(dark, wide), Expanded{.child = body(context, dark, wide)}}}};
  if (narrow) {
    // Added last so that it lies over the list in the stack.
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{.key = "rfq-new-fab",
                                                                      .onPressed = [this] { goTo("/purchases/rfqs/create", false); },
                                                                      .icon = "add", .label = "New RFQ"}});
  }
  return Box{.color = theme.colors.background, .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}};
}

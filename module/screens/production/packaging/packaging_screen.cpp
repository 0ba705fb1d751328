/*
 * Shows the packaging runs as a scrolling list of cards and opens the packaging form. The build
 * method watches the provider for the first page and hands it to runList, which puts the pages
 * kept in more_ after it. Nearing the end of the list calls loadMore, which starts loadPage, whose
 * result lands in more_ and redraws the list. A reload drops those extra pages, has the provider
 * read again and raises generation_, so an answer still on its way is thrown out. Wording is kept
 * apart from drawing: packagingRunCardText makes a card's texts and runCard lays them out.
 */
#include "screens/production/packaging/packaging_screen.hpp"

#include <any>
#include <memory>

#include "async/log.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/text_values.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/packaging_providers.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/production/packaging/packaging_form_model.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

// Nothing in this file refers to this object by name: it is here for what its construction does
// when the program starts, so it must not be removed as unused.
const ScreenRegistration<PackagingScreen> kPackagingScreen{ScreenModule::production};

// "5 Dec 2026, 14:07" in local time.
std::string runTime(Timestamp at) { return formatDayMonthYear(localDateOf(at)) + ", " + formatLocalDateTime(at).substr(11, 5); }

// The index is the card's place in the joined list and goes into the widget keys only, so a run's
// key changes when another run appears above it.
Node runCard(BuildContext& context, const PackagingRun& run, std::size_t index) {
  const Theme& theme = context.theme();
  const KitTones tones = kitTones(theme);
  const PackagingRunCardText text = packagingRunCardText(run);
  const TextStyle muted{.size = 12, .color = tones.muted};
  // The title takes whatever width the badge leaves and is cut after two lines, so a long product
  // name cannot push the badge off the card.
  Nodes header{Expanded{.child = Text{.text = text.title, .style = {.weight = 700, .color = tones.strong}, .maxLines = 2}}};
  if (text.pending) {
    header.push_back(Box{.key = "packaging-run-pending-" + std::to_string(index), .padding = EdgeInsets::symmetric(8, 3),
                         .color = Color::rgb(0xF59E0B).withOpacity(0.12), .radius = BorderRadius::all(12),
                         .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                      .children = {Icon{.name = "cloud_upload", .size = 12, .color = Color::rgb(0xB45309)},
                                                   Text{.text = "Not synced yet",
                                                        .style = {.size = 11, .weight = 600, .color = Color::rgb(0xB45309)}}}}});
  }
  Nodes lines{Row{.gap = 8, .children = std::move(header)}};
  if (!text.facts.empty()) lines.push_back(Text{.text = text.facts, .style = muted});
  for (const auto& packed : text.packed) lines.push_back(Text{.text = packed, .style = {.weight = 600, .color = tones.strong}});
  lines.push_back(SizedBox{.height = 4.0});
  lines.push_back(Text{.text = text.taken, .style = muted});
  if (text.by) lines.push_back(Text{.text = *text.by, .style = muted});
  return Box{.key = "packaging-run-" + std::to_string(index), .padding = EdgeInsets::all(14), .margin = EdgeInsets::only(0, 0, 0, 10),
             .color = tones.surface, .border = {tones.border, 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(lines)}};
}

}  // namespace

// Depends on the run alone, without theme or context, so the wording can be compared as plain
// values. A text left empty or unset here is a row that runCard leaves out.
PackagingRunCardText packagingRunCardText(const PackagingRun& run) {
  PackagingRunCardText text;
  text.title = run.sourceProductName;
  text.pending = run.pendingSync;
  // The ids are compared, not the names: two different warehouses that share a name still get the
  // arrow.
  const std::string where = run.sourceWarehouse == run.targetWarehouse
                                ? run.sourceWarehouseName
                                : run.sourceWarehouseName + " → " + run.targetWarehouseName;
  // Blank parts are dropped together with their separator. A synced run numbered 17 without a
  // time, from Main to Shop, gives "17 - Main → Shop"; the same run while pending gives "Main →
  // Shop".
  text.facts = joinNonEmpty({run.pendingSync ? std::string() : run.runNumber, run.createdAt ? runTime(*run.createdAt) : std::string(), where},
                      " - ");
  for (const auto& line : run.lines) text.packed.push_back(PackagingFormModel::_qty(line.quantity) + " × " + line.productName);
  // The ready-made display text wins; the bare number stands in when a run carries none.
  std::vector<std::string> taken{"Taken from stock: " +
                                 (run.sourceUsedDisplay.empty() ? PackagingFormModel::_qty(run.sourceUsed) : run.sourceUsedDisplay)};
  // A loss of zero adds nothing, so the line then ends after the amount taken.
  if (run.lossQuantity > 0) {
    taken.push_back("lost while packing: " +
                    (run.lossDisplay.empty() ? PackagingFormModel::_qty(run.lossQuantity) : run.lossDisplay));
  }
  text.taken = joinNonEmpty(taken, " · ");
  // With neither a name nor notes the text stays unset rather than empty, which is what runCard
  // tests before it adds the row.
  if (!run.performedByName.empty() || !run.notes.empty()) {
    text.by = joinNonEmpty({run.performedByName.empty() ? std::string() : "By " + run.performedByName, run.notes}, " · ");
  }
  return text;
}

// Puts the paging state back to "only the first page is known" before the provider reads again.
// With lastPage_ at 1, runList takes hasMore_ from the new first page. Clearing loadingMore_ lets
// paging start again at once, even while a page of the old list is still being read.
void PackagingScreen::reload() {
  ++generation_;
  more_.clear();
  lastPage_ = 1;
  hasMore_ = true;
  loadingMore_ = false;
  invalidate(packagingRunsProvider);
}

// The list may call this repeatedly while it stays near its end, so one read runs at a time. The
// shownPage test stops a list built earlier: if it was built with pages 1 and 2 and page 3 has
// arrived since, it passes 2 while lastPage_ is 3, and nothing is read.
void PackagingScreen::loadMore(std::int64_t shownPage) {
  if (loadingMore_ || !hasMore_ || shownPage != lastPage_) return;
  // Set before the task starts, so a second call in the meantime finds it. Nothing drawn depends
  // on it, so no rebuild is asked for.
  loadingMore_ = true;
  spawnFor(*this, loadPage(lastPage_ + 1), "packaging runs page");
}

// Reads one further page and adds it below those already held. lastPage_ moves only after a
// successful read, so a failed page is not counted as shown.
async::Task<void> PackagingScreen::loadPage(std::int64_t page) {
  const auto alive = lifetime();
  // The number of the list this page belongs to, copied before the wait to be compared after it.
  const int generation = generation_;
  auto repository = read(warehouseRepositoryProvider);
  std::optional<PackagingRunList> list;
  try {
    list = co_await repository->getPackagingRuns(page);
  } catch (const std::exception& error) {
    async::logDebug("A further page of packaging runs was not read: {}", error.what());
  }
  // The alive test comes first, because generation_ belongs to the screen and may be gone. A page
  // from before a reload leaves without touching loadingMore_: reload has already cleared it, and
  // by now it may stand for a newer read.
  if (!alive || generation != generation_) co_return;
  setState([&] {
    loadingMore_ = false;
    if (!list) {
      hasMore_ = false;
      return;
    }
    for (auto& run : list->runs) more_.push_back(std::move(run));
    lastPage_ = page;
    hasMore_ = list->hasMore;
  });
}

// Waits for the form to close and reloads only when it reports a save.
async::Task<void> PackagingScreen::openForm() {
  auto* page = context().find<RoutePageInfo>();
  if (!page || !page->router) co_return;
  const auto alive = lifetime();
  const std::any result = co_await page->router->push("/warehouse/packaging/new");
  if (!alive) co_return;
  // The pointer form of any_cast gives null instead of throwing when the form closed with no
  // result or with another type, so leaving by "back" changes nothing here.
  const bool* saved = std::any_cast<bool>(&result);
  if (saved && *saved) reload();
}

// Joins the first page and the later ones into one list, or explains the feature when there is
// nothing to show.
Node PackagingScreen::runList(BuildContext& context, const PackagingRunList& first) {
  const KitTones tones = kitTones(context.theme());
  if (first.runs.empty()) {
    return Center{.child = Box{.padding = EdgeInsets::all(24), .maxWidth = 420.0,
                               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                               .children = {Icon{.name = "inventory_2", .size = 56, .color = tones.muted},
                                                            Text{.key = "packaging-empty", .text = "Nothing packed yet",
                                                                 .style = {.size = 16, .weight = 700, .color = tones.strong}},
                                                            Text{.text = "Packaging turns stock you hold in large amounts into the smaller "
                                                                         "products you sell, and keeps both stock levels right.",
                                                                 .style = {.color = tones.muted}, .align = TextAlign::center}}}}};
  }
  // The first page is the provider's; a later load starts from it.
  if (first.page == 1 && lastPage_ == 1) hasMore_ = first.hasMore;
  // The list builds its cards later, as it scrolls: it holds its own copy of the runs.
  auto runs = std::make_shared<std::vector<PackagingRun>>(first.runs);
  // Later pages go after the first, in the order they were read, which keeps the server's order.
  runs->insert(runs->end(), more_.begin(), more_.end());
  // Copied into the callback below, so that it tells which pages this very list was built from,
  // not which are held when the callback runs.
  const std::int64_t shownPage = lastPage_;
  return LazyList{.key = "packaging-runs", .itemCount = static_cast<int>(runs->size()),
                  .itemBuilder = [runs](BuildContext& item, int i) {
                    return runCard(item, (*runs)[static_cast<std::size_t>(i)], static_cast<std::size_t>(i));
                  },
                  .padding = EdgeInsets::all(16), .onNearEnd = [this, shownPage] { loadMore(shownPage); }};
}

Node PackagingScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  // Without this right the history can still be read; just the "New packaging" button is left out.
  const bool mayPack = watch(canProvider(AppAction::stockAdjust));
  const auto& runs = watch(packagingRunsProvider);
  Node body = runs.when(
      [&](const PackagingRunList& first) -> Node { return runList(context, first); },
      [&](std::exception_ptr, const std::string&) -> Node {
        // Trying again goes through reload, so the paging state is reset along with the provider.
        return Center{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                      .children = {Text{.key = "packaging-error", .text = "Could not load the packaging history."},
                                                   Button{.key = "packaging-retry", .label = "Try again", .icon = "refresh",
                                                          .variant = ButtonVariant::outlined, .onPressed = [this] { reload(); }}}}};
      },
      [&]() -> Node { return Center{.child = CircularProgress{.key = "packaging-loading"}}; });
  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {AppBar{.title = "Packaging",
                                          .actions = {WorkspaceRefreshButton{.key = "packaging-refresh", .tooltip = "Refresh",
                                                                             .onPressed = [this]() -> async::Task<void> {
                                                                               // The task handed back does not wait for the new
                                                                               // list; progress shows through the watched provider.
                                                                               reload();
                                                                               return async::ready();
                                                                             }}}},
                                   Expanded{.child = std::move(body)}}}};
  // Added after the page's column, so the button lies on top of the list.
  if (mayPack) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{.key = "packaging-new",
                                                                      .onPressed = [this] { spawnFor(*this, openForm(), "new packaging"); },
                                                                      .icon = "inventory_2", .label = "New packaging"}});
  }
  return Box{.color = theme.colors.background, .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}};
}

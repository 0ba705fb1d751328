/*
 * Shows the fixed-asset register and starts its actions. build watches the summary and, through
 * listSection, the list of the chosen status, which the search then narrows locally. A choice in a
 * tile's menu goes through runAction to a coroutine that opens a dialog or writes through the
 * repository, and _refresh has the register read again afterwards. The coroutines defined here
 * take lifetime() before their first co_await and test it before touching the screen again,
 * because the user can leave while they wait.
 */
#include "screens/expenses/assets_screen.hpp"

#include <any>

#include "async/log.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/assets_providers.hpp"
#include "screens/expenses/asset_actions.hpp"
#include "screens/expenses/asset_charts.hpp"
#include "screens/expenses/asset_form.hpp"
#include "screens/expenses/asset_register_rules.hpp"
#include "screens/expenses/asset_rules.hpp"
#include "screens/expenses/expense_lists.hpp"
#include "screens/expenses/expense_widgets.hpp"
#include "screens/shared/caught_failure.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"

using namespace ui;

namespace {

const ScreenRegistration<AssetsScreen> kAssetsScreen{ScreenModule::expenses};

using tones::kGreen;
using tones::kRed;
using tones::kAmber;
using tones::kPrimaryBlue;
// From this window width on, adding an asset is a button in the app bar; below it, a floating
// button over the list.
constexpr double kAssetListWide = 640;

struct StatusFilter {
  const char* label;
  const char* value;
};
// `value` does double duty: it is the argument of assetsListProvider, "all" included, and the end
// of the chip's key. `label` is only shown.
constexpr StatusFilter kStatusFilters[] = {
    {"All", "all"}, {"Active", "active"}, {"Under maintenance", "under_maintenance"}, {"Disposed", "disposed"}};

// The pill on a tile uses this colour for its text and, at 0.14 opacity, for its background. A
// status without a case of its own gets green, the same as an active one.
Color assetStatusTint(AssetStatus status) {
  switch (status.member) {
    case AssetStatus::underMaintenance: return kAmber;
    case AssetStatus::disposed: return Color::rgb(0x64748B);
    default: return kGreen;
  }
}

Node unbookedNotice(const KitTones& tones, std::int64_t count) {
  return Box{.key = "assets-unbooked-notice",
             .padding = EdgeInsets::all(12),
             .color = kAmber.withOpacity(tones.dark ? 0.16 : 0.1),
             .border = {.color = kAmber.withOpacity(0.5), .width = 1},
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 10,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = "info_outline", .size = 20, .color = kAmber},
                                       Expanded{.child = Text{.text = unbookedNoticeText(count),
                                                              .style = {.color = tones.strong}}}}}};
}

Node workflowStep(const KitTones& tones, const char* number, const char* title, const char* caption) {
  return Box{.padding = EdgeInsets::all(10),
             .minWidth = 130,
             .color = tones.canvas,
             .border = {.color = tones.border, .width = 1},
             .radius = BorderRadius::all(8),
             .child = Row{.gap = 8,
                          .mainAxisSize = MainAxisSize::min,
                          .children = {Box{.width = 24.0, .height = 24.0, .alignment = alignment::center,
                                           .color = kPrimaryBlue.withOpacity(0.12), .radius = BorderRadius::all(12),
                                           .child = Text{.text = number, .style = {.size = 12, .weight = 800, .color = kPrimaryBlue}}},
                                       Column{.gap = 2,
                                              .crossAxisAlignment = CrossAxisAlignment::start,
                                              .mainAxisSize = MainAxisSize::min,
                                              .children = {Text{.text = title, .style = {.weight = 700, .color = tones.strong}},
                                                           Text{.text = caption, .style = {.size = 12, .color = tones.muted}, .maxLines = 1}}}}}};
}

Node workflowPanel(const KitTones& tones) {
  return _Panel{
      .key = "assets-workflow",
      .child = Column{
          .gap = 10,
          .crossAxisAlignment = CrossAxisAlignment::stretch,
          .mainAxisSize = MainAxisSize::min,
          .children = {Row{.gap = 10,
                           .children = {Icon{.name = "account_balance_wallet", .size = 22, .color = kPrimaryBlue},
                                        Expanded{.child = Text{.text = "Fixed asset accounting flow",
                                                               .style = {.size = 16, .weight = 800, .color = tones.strong}}}}},
                       Text{.text = "Capitalize long-term assets, depreciate them over their useful life, then record "
                                    "disposals separately from normal expenses.",
                            .style = {.color = tones.muted}},
                       Wrap{.spacing = 8,
                            .runSpacing = 8,
                            .children = {workflowStep(tones, "1", "Acquire", "Capture cost and date"),
                                         workflowStep(tones, "2", "Capitalize", "Post to ledger"),
                                         workflowStep(tones, "3", "Depreciate", "Run monthly charge"),
                                         workflowStep(tones, "4", "Dispose", "Record gain or loss")}},
                       Text{.text = "Routine supplies and repairs should stay in Expense Management; assets expected to "
                                    "provide benefit beyond the current period belong here.",
                            .style = {.size = 12, .color = tones.muted}}}}};
}

}  // namespace

// ---- the summary ----

Node AssetSummaryPanel::build(BuildContext&) const {
  // `s` only shortens the lines below and refers to the panel's own member. The totals come ready
  // from the summary; nothing is added up here, so the cards don't follow the search or the status
  // chips.
  const AssetSummary& s = summary;
  std::vector<TavrinStatCard> cards{
      {.label = "Assets", .value = std::to_string(s.totalAssets), .icon = "business_center", .color = kPrimaryBlue,
       .caption = "In use, excluding disposed"},
      {.label = "Purchase Cost", .value = PriceFormatter::formatCompact(s.totalPurchaseCost), .icon = "payments",
       .color = Color::rgb(0x3B82F6), .caption = "What they cost"},
      {.label = "Book Value", .value = PriceFormatter::formatCompact(s.totalBookValue), .icon = "account_balance",
       .color = kGreen, .caption = "What they are worth now"},
      {.label = "Depreciation", .value = PriceFormatter::formatCompact(s.totalAccumulatedDepreciation),
       .icon = "trending_down", .color = kAmber, .caption = "Value lost to date"}};
  return Column{.key = key,
                .gap = 16,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = {TavrinStatsGrid{.key = "assets-figures", .cards = std::move(cards), .mediumColumns = 4},
                             AssetChartRow{.key = "assets-charts", .summary = s}}};
}

// ---- the screen ----

void AssetsScreen::initState() {
  searchListener_ = search_.addListener([this] {
    // A notification that leaves the text as it was causes no rebuild. searchText_ is the copy
    // listSection filters by, so it has to be updated inside setState for the list to follow the
    // typing.
    if (search_.text() == searchText_) return;
    setState([&] { searchText_ = search_.text(); });
  });
  serverReturn_.start(lifetime(), [this] { _refresh(); }, ServerReturnReload::On::serverReturn);
}

void AssetsScreen::dispose() {
  // The listener captures `this`, so it has to be gone before the screen is. A negative id counts
  // as no listener to remove.
  if (searchListener_ >= 0) search_.removeListener(searchListener_);
  serverReturn_.stop();
}

// Works on the container rather than on this screen's own state: the providers that build watches
// bring the new data back and cause the rebuild.
void AssetsScreen::_refresh() { refreshAssetRegister(containerOf(context())); }

void AssetsScreen::toast(bool success, std::string message) {
  showSnackBar(context(), success ? AppSnackBar::success(std::move(message)) : AppSnackBar::error(std::move(message)));
}

async::Task<bool> AssetsScreen::_showAssetDialog(std::optional<Asset> asset) {
  const auto alive = lifetime();
  const bool saved = co_await showAssetFormDialog(*this, std::move(asset));
  // A cancelled dialog returns false and costs no reload. If the screen went away meanwhile, the
  // result is still returned but no member is touched.
  if (alive && saved) _refresh();
  co_return saved;
}

async::Task<void> AssetsScreen::_postToLedger(Asset asset) {
  // The set holds the ids being booked, so a second tap on the same asset ends here while
  // different assets can be booked side by side. This test and the insert below have no co_await
  // between them, so no other tap can come in between.
  if (booking_.contains(asset.id)) co_return;  // this asset is being booked already
  const auto alive = lifetime();
  setState([&] { booking_.insert(asset.id); });
  auto repository = read(assetsRepositoryProvider);
  // The name is made from the id, such as "ledger:17", so each asset has its own attempt key. The
  // same name has to be given to settle() below.
  const std::string decision = "ledger:" + std::to_string(asset.id);
  const std::string key = decisions_.attempt(decision);
  // The lambda captures by reference, which holds because `asset`, `key` and `repository` live in
  // this coroutine's frame and the write is awaited before the frame ends.
  auto write = [&]() -> async::Task<void> { co_await repository->postToLedger(asset.id, key); };
  const WriteFailure failure = co_await writeFailureOf(write);
  // Nothing below may run without the screen, since decisions_ and booking_ are its members. The
  // write itself is not undone by leaving.
  if (!alive) co_return;
  // The outcome is settled for failures as well as successes, and before the asset is released
  // from booking_, so a new tap can't ask for a key while this attempt is still open.
  decisions_.settle(decision, failure.outcome);
  setState([&] { booking_.erase(asset.id); });
  // A failed write can still mean that the page no longer matches the server; then the register is
  // read again even though an error is shown.
  if (failure.leavesPageStale()) _refresh();
  if (failure.message) {
    toast(false, "Could not add to accounts: " + *failure.message);
    co_return;
  }
  _refresh();
  toast(true, asset.name + " added to your accounts");
}

async::Task<void> AssetsScreen::_postDepreciation() {
  // One flag is enough here, unlike the set used for booking, because the run covers the register
  // as a whole and not a single asset.
  if (depreciating_) co_return;
  const auto alive = lifetime();
  setState([&] { depreciating_ = true; });
  auto repository = read(assetsRepositoryProvider);
  const std::string key = decisions_.attempt("depreciation");
  // Filled in by the lambda when the write succeeds, and read only on that path. A result of 0 is
  // a success too: depreciationMessage then says that it is already up to date.
  int entries = 0;
  auto write = [&]() -> async::Task<void> { entries = co_await repository->postDepreciation(key); };
  const WriteFailure failure = co_await writeFailureOf(write);
  if (!alive) co_return;
  decisions_.settle("depreciation", failure.outcome);
  // Cleared on failure as well as on success; otherwise one failed run would block the button for
  // as long as the screen stays open.
  setState([&] { depreciating_ = false; });
  if (failure.leavesPageStale()) _refresh();
  if (failure.message) {
    toast(false, "Could not record depreciation: " + *failure.message);
    co_return;
  }
  _refresh();
  toast(true, depreciationMessage(entries));
}

async::Task<void> AssetsScreen::_confirmDelete(Asset asset) {
  const auto alive = lifetime();
  DialogOptions options{.maxWidth = 440};
  const std::string title = "Delete " + asset.name + "?";
  // The title is captured by value, so the builder does not depend on this frame. The two buttons
  // close the popup with false or true, which is the answer awaited below.
  OverlayBuilder builder = [title](BuildContext& c) -> Node {
    return AlertDialog{.title = title,
                       .content = Text{.text = "This removes the asset from the register."},
                       .actions = {Button{.key = "asset-delete-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = "asset-delete-confirm", .label = "Delete", .icon = "delete",
                                          .onPressed = [&c] { closePopup(c, true); }, .background = kRed,
                                          .foreground = Color::rgb(0xFFFFFF)}}};
  };
  const std::optional<bool> answer = co_await showDialog<bool>(context(), options, builder);
  // A dialog closed without either button gives no value, and that counts as "no": only an
  // explicit true deletes.
  if (!alive || !answer.value_or(false)) co_return;
  auto repository = read(assetsRepositoryProvider);
  std::optional<std::string> failure;
  bool stale = false;
  try {
    co_await repository->deleteAsset(asset.id);
  } catch (...) {
    // std::current_exception() holds the failure only inside the handler, so both the text and the
    // stale flag are taken here and acted on after it, once the lifetime has been tested.
    failure = writeFailureText(std::current_exception(), "Could not delete asset: ");
    stale = failureLeavesPageStale(std::current_exception());
  }
  if (!alive) co_return;
  if (failure) {
    // Perhaps deleted, or refused as the register moved on: the register read again shows what it holds.
    if (stale) _refresh();
    toast(false, *failure);
    co_return;
  }
  _refresh();
  toast(true, "Asset deleted");
}

async::Task<void> AssetsScreen::openImport() {
  const auto alive = lifetime();
  auto* page = context().find<RoutePageInfo>();
  // Without a route or its router there is nowhere to go, and the tap does nothing.
  if (!page || !page->router) co_return;
  const std::any result = co_await page->router->push("/assets/import");
  if (!alive) co_return;
  // The route's result is untyped. The pointer form of any_cast gives null for an empty or
  // different value instead of throwing, so leaving the import in some other way simply means no
  // refresh.
  if (const bool* imported = std::any_cast<bool>(&result); imported && *imported) _refresh();
}

void AssetsScreen::openCategories() {
  auto* page = context().find<RoutePageInfo>();
  if (!page || !page->router) return;
  // The result is ignored on purpose of the signature: this route reports nothing that the
  // register acts on, unlike the import.
  spawnFor(*this, page->router->push("/assets/categories"), [](const std::any&) {});
}

// The words are those assetMenuEntries hands out, and an unknown one does nothing. Each coroutine
// is started with spawnFor, so the menu's callback returns at once; the asset is passed as it
// stood when the tile was built.
void AssetsScreen::runAction(const Asset& asset, const std::string& action) {
  if (action == "edit") {
    spawnFor(*this, _showAssetDialog(asset), "edit asset");
  } else if (action == "book") {
    spawnFor(*this, _postToLedger(asset), "asset to ledger");
  } else if (action == "cost") {
    spawnFor(*this, openAddCost(*this, asset), "asset cost");
  } else if (action == "dispose") {
    spawnFor(*this, openDisposal(*this, asset), "asset disposal");
  } else if (action == "delete") {
    spawnFor(*this, _confirmDelete(asset), "delete asset");
  }
}

Node AssetsScreen::assetTile(BuildContext& context, const Asset& asset) {
  const KitTones tones = kitTones(context.theme());
  const std::string id = std::to_string(asset.id);
  std::string lines;
  // The tile's lines become one text with line breaks, so their number can vary (costs, disposal,
  // not booked) without changing the layout around them.
  for (const auto& line : assetTileLines(asset)) lines += (lines.empty() ? "" : "\n") + line;
  const Color tint = assetStatusTint(asset.status);
  std::vector<MenuEntry> entries;
  // Which actions apply is decided by assetMenuEntries alone; here only "delete" is marked as
  // destructive.
  for (const auto& entry : assetMenuEntries(asset)) {
    entries.push_back({.value = entry.value, .label = entry.label, .destructive = entry.value == "delete",
                       .divider = false});
  }
  Node trailing = Column{.gap = 6,
                         .crossAxisAlignment = CrossAxisAlignment::end,
                         .mainAxisSize = MainAxisSize::min,
                         .children = {Text{.text = PriceFormatter::format(asset.currentBookValue),
                                           .style = {.weight = 800, .color = tones.strong}},
                                      Box{.padding = EdgeInsets::symmetric(8, 3),
                                          .color = tint.withOpacity(0.14),
                                          .radius = BorderRadius::all(10),
                                          .child = Text{.text = std::string(asset.status.label()),
                                                        .style = {.size = 12, .weight = 700, .color = tint}}}}};
  // Tapping the tile does the same as "edit" in its menu. Both callbacks capture the asset by
  // value, because the filtered list it came from is a local of listSection and is gone by the
  // time of a tap.
  return Tappable{
      .key = "asset-tile-" + id,
      .onTap = [this, asset] { spawnFor(*this, _showAssetDialog(asset), "edit asset"); },
      .label = asset.name,
      .radius = BorderRadius::all(10),
      .child = _Panel{.child = Row{.gap = 12,
                                   .children = {Expanded{.child = Column{.gap = 4,
                                                                         .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                         .mainAxisSize = MainAxisSize::min,
                                                                         .children = {Text{.text = asset.name,
                                                                                           .style = {.weight = 800, .color = tones.strong}},
                                                                                      Text{.key = "asset-lines-" + id, .text = lines,
                                                                                           .style = {.size = 12, .color = tones.muted}}}}},
                                                std::move(trailing),
                                                rowMenu("asset-menu-" + id,
                                                        {.tooltip = "Actions",
                                                         .entries = std::move(entries),
                                                         .onSelected = [this, asset](const std::string& action) {
                                                           runAction(asset, action);
                                                         }})}},
                      .padding = EdgeInsets::all(14)}};
}

Node AssetsScreen::listSection(BuildContext& context) {
  // The status is part of the provider's argument, so another chip watches another list, whereas
  // typing in the search only filters the one already loaded.
  const auto& list = watch(assetsListProvider(statusFilter_));
  const KitTones tones = kitTones(context.theme());
  // The value is tried before the error: as long as there are assets to show, they stay on screen,
  // and the error with its retry button appears only when there are none. With neither, the
  // skeleton is shown.
  if (const auto* assets = list.valueOrNull()) {
    const std::vector<Asset> shown = filterAssets(*assets, searchText_);
    // Also reached when assets exist but the search or the chosen status leaves none of them.
    if (shown.empty()) {
      return Box{.padding = EdgeInsets::all(24),
                     .child = Center{.child = Text{.key = "assets-empty",
                                                   .text = "No fixed assets found. Add your first fixed asset.",
                                                   .style = {.color = tones.muted}}}};
    }
    Nodes tiles;
    for (const auto& asset : shown) tiles.push_back(assetTile(context, asset));
    return Column{.key = "assets-list",
                  .gap = 10,
                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min,
                  .children = std::move(tiles)};
  }
  if (list.hasError()) {
    return Column{.key = "assets-error",
                  .gap = 10,
                  .crossAxisAlignment = CrossAxisAlignment::center,
                  .mainAxisSize = MainAxisSize::min,
                  .children = {Text{.text = "Could not load assets: " + withoutExceptionPrefix(list.errorMessage()),
                                    .style = {.color = kRed}},
                               Button{.key = "assets-retry", .label = "Retry", .variant = ButtonVariant::outlined,
                                      .onPressed = [this] { _refresh(); }}}};
  }
  return SkeletonList{.key = "assets-loading", .count = 5};
}

Node AssetsScreen::build(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const bool wide = context.metrics().size.width >= kAssetListWide;
  // Made once and given to the app bar button or to the floating one; both depend on `wide`, so
  // just one of them is present at a time.
  auto addAsset = [this] { spawnFor(*this, _showAssetDialog(std::nullopt), "new asset"); };
  Nodes actions;
  if (wide) {
    actions.push_back(Button{.key = "assets-add", .label = "Add Fixed Asset", .icon = "add", .onPressed = addAsset});
  }
  actions.push_back(PageActionButton{.key = "assets-import", .icon = "upload_file", .label = "Import",
                                     .tooltip = std::string("Import fixed assets from Excel"),
                                     .onPressed = [this] { spawnFor(*this, openImport(), "asset import"); }});
  actions.push_back(PageActionButton{.key = "assets-depreciation", .icon = "trending_down", .label = "Depreciation",
                                     .tooltip = std::string("Record depreciation"),
                                     .onPressed = [this] { spawnFor(*this, _postDepreciation(), "asset depreciation"); }});
  actions.push_back(PageActionButton{.key = "assets-categories", .icon = "category", .label = "Categories",
                                     .tooltip = std::string("Manage categories"),
                                     .onPressed = [this] { openCategories(); }});
  actions.push_back(WorkspaceRefreshButton{.key = "assets-refresh", .tooltip = "Refresh", .onPressed = [this] { _refresh(); }});

  Nodes children;
  const auto& summary = watch(assetsSummaryProvider);
  // Until the summary has a value, the figures, the notice and the workflow panel are left out,
  // while the search and the list below work without it.
  if (const auto* value = summary.valueOrNull()) {
    children.push_back(AssetSummaryPanel{.key = "assets-summary", .summary = *value});
    // The notice goes by the summary's count for the register, so choosing a status or searching
    // does not make it disappear.
    if (value->unbookedCount > 0) children.push_back(unbookedNotice(tones, value->unbookedCount));
    children.push_back(workflowPanel(tones));
  }
  children.push_back(TextField{.key = "assets-search", .controller = &search_, .hint = "Search fixed assets",
                               .prefixIcon = "search"});
  Nodes chips;
  for (const auto& chip : kStatusFilters) {
    // A copy as std::string, so that the comparison with statusFilter_ compares text, and so that
    // the tap's callback owns its value after this loop has ended.
    const std::string value = chip.value;
    chips.push_back(TavrinSelectableFilterChip{.key = std::string("assets-status-") + chip.value,
                                               .label = chip.label,
                                               .selected = statusFilter_ == value,
                                               .onSelected = [this, value] {
                                                 if (statusFilter_ != value) setState([&] { statusFilter_ = value; });
                                               }});
  }
  children.push_back(TavrinFilterChipRow{.key = "assets-status-chips", .chips = std::move(chips)});
  // The list is built as one child of the page's scroll, so figures, filters and tiles move
  // together and pulling to refresh covers them all.
  children.push_back(listSection(context));

  Node scroll = _WorkspaceScroll{.key = "assets-scroll", .onRefresh = [this] { _refresh(); }, .children = std::move(children)};
  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {AppBar{.key = "assets-bar", .title = "Fixed Assets", .actions = std::move(actions)},
                                   Expanded{.child = std::move(scroll)}}}};
  // The button lies in a second layer of the stack, 16 from the right and bottom edges, so it
  // stays in place while the content scrolls beneath it.
  if (!wide) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{.key = "assets-fab", .onPressed = addAsset,
                                                                      .label = "Add Fixed Asset"}});
  }
  return SnackBarHost{.child = Box{.color = context.theme().colors.background,
                                   .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}

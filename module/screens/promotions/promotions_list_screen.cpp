/*
 * Shows the discount rules as a list with status tabs and a search, and lets a user with the
 * rights switch, delete or open one. `_load` reads the rules into `rules_` and `build` draws from
 * there; typing filters the rows already held, while a tab change, a refresh, coming back from an
 * opened page and a successful write read them again. Row actions go through `send`, which marks
 * the rule busy, sorts out a failure and reloads. A coroutine that touches the screen after a wait
 * takes `lifetime()` before it and checks it afterwards, because the screen may be gone by then.
 */
#include "screens/promotions/promotions_list_screen.hpp"

#include <utility>

#include "core/utils/json_member.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/discount_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/editing_widgets.hpp"
#include "screens/promotions/discount_pages_rules.hpp"
#include "screens/promotions/discounts_utils.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/offline_data_banner.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;

namespace {

// Not read again here: it exists for what its constructor does while the program's static objects
// are set up.
const ScreenRegistration<PromotionsListScreen> kPromotionsListScreen{ScreenModule::promotions};

using tones::kGreen;
using tones::kRed;
using tones::kGrey;
using tones::kBlue;

// The path of one rule, with id 7 giving the promotions path followed by "7/". The switch and the
// delete both go to it.
std::string rulePath(std::int64_t id) { return std::string(DiscountRepository::kPromotionsPath) + std::to_string(id) + "/"; }

ui::Node infoChip(const std::string& icon, const std::string& text, ui::Color colour) {
  using namespace ui;
  return Box{.padding = EdgeInsets::symmetric(4, 8),
             .color = colour.withOpacity(0.12),
             .radius = BorderRadius::all(12),
             .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 14, .color = colour},
                                       Text{.text = text, .style = {.size = 12, .weight = 600, .color = colour}}}}};
}

// The switch has no default, so a compiler can warn when a badge is added and not handled. The
// last return covers a value outside the enum.
ui::Color badgeColour(PromotionBadge badge) {
  switch (badge) {
    case PromotionBadge::active:
      return kGreen;
    case PromotionBadge::inactive:
      return kRed;
    case PromotionBadge::expired:
      return kGrey;
  }
  return kGrey;
}

}  // namespace

void PromotionsListScreen::initState() {
  searchController_.addListener([this] {
    // A notification that leaves the text as it was causes no rebuild. A changed text starts no
    // read either: `build` filters the held rows by `search_`.
    if (searchController_.text() == search_) return;
    setState([&] { search_ = searchController_.text(); });
  });
  serverReturn_.start(lifetime(), [this] { ui::spawnFor(*this, _load(), "discount rules"); },
                      ServerReturnReload::On::serverReturn);
  // The first read is posted so that it starts after `initState` has returned, since `_load` calls
  // `setState` at once. The screen may be gone before the loop gets to it, hence the check.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive) ui::spawnFor(*this, _load(), "discount rules");
  });
}

void PromotionsListScreen::dispose() { serverReturn_.stop(); }

async::Task<void> PromotionsListScreen::_load() {
  const auto alive = lifetime();
  // Numbers the loads so that only the latest may write. If a tab change starts load 2 while load
  // 1 waits, load 1 finds 1 != 2 and drops its rows or its error, leaving `loading_` for load 2 to
  // clear.
  const std::uint64_t load = ++loads_;
  setState([&] {
    loading_ = true;
    error_.reset();
  });
  // "all" is a tab of this screen and not a status to ask for, so it becomes no filter.
  const std::optional<std::string> status = status_ == "all" ? std::nullopt : std::optional<std::string>(status_);
  PromotionRulesRead read;
  // The lambda is a coroutine that captures by reference, so it, `read` and `status` must outlive
  // the wait. They do, as locals of this frame, which awaits the result before going on.
  auto get = [&]() -> async::Task<void> {
    DiscountRepository repository;
    read = co_await repository.readPromotions(search_, status);
  };
  const std::optional<std::string> failure = co_await discountReadFailure(get, "Failed to load discount rules");
  // Loads overlap; the one that ends last sets the rows, as long as it is the latest begun.
  if (!alive || load != loads_) co_return;
  // After a failure the earlier rows and `savedAt_` are kept, but `build` shows the error in place
  // of the list.
  setState([&] {
    loading_ = false;
    error_ = failure;
    if (failure) return;
    rules_.clear();
    // Written out and parsed again, so that `rules_` holds plain `json` whatever JSON type
    // `toJson` returns.
    for (const auto& rule : read.rules) rules_.push_back(json::parse(rule.toJson().dump()));
    savedAt_ = read.fromDevice ? read.savedAt : std::nullopt;
  });
}

// `location` is taken by value because callers pass a temporary string, which a reference would
// not keep alive across the wait. The reload follows the push, as the opened page may have changed
// a rule.
async::Task<void> PromotionsListScreen::open(std::string location) {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) co_return;
  ui::AppRouter* router = page->router;
  const auto alive = lifetime();
  co_await router->push(location);
  if (!alive) co_return;
  co_await _load();
}

async::Task<void> PromotionsListScreen::send(std::int64_t id, std::function<async::Task<ApiResponse>()> call) {
  // One write at a time for each rule: a second one is dropped without a message, while other
  // rules can still be changed.
  if (busy_.count(id)) co_return;
  const auto alive = lifetime();
  setState([&] { busy_.insert(id); });
  std::string failure;
  bool failed = false;
  bool unknown = false;
  bool stale = false;
  // C++ allows no `co_await` inside a catch handler, so the handler only notes the kind of failure
  // and its text. The messages and the reload, which waits, come after it.
  try {
    co_await call();
  } catch (const std::exception& error) {
    failed = true;
    unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
    stale = failureLeavesPageStale(std::current_exception());
    failure = backendErrorMessage(error);
  }
  if (!alive) co_return;
  setState([&] { busy_.erase(id); });
  // Failures part here. A known one shows its text and, unless the page is stale, ends below; a
  // known one that leaves the page stale shows its text and goes on to the reload; an unknown one
  // skips this message and gets its own further down.
  if (failed && !unknown) AppSnackBar::showError(context(), "Failed: " + failure);
  // An answer that never came may have changed the rule, and a refusal as a conflict met a rule changed
  // meanwhile: the list shows what the server holds. Another refusal changed nothing.
  if (failed && !stale) co_return;
  if (unknown) AppSnackBar::showError(context(), kMayHaveBeenRecorded);
  // The till gives the rules of its own copy: a rule switched off or deleted is taken out of it now.
  DiscountRepository repository;
  // Has to finish before `_load`, which reads through the same repository.
  co_await repository.refreshAfterRuleWrite();
  if (!alive) co_return;
  co_await _load();
}

async::Task<void> PromotionsListScreen::_toggleActive(json rule) {
  const std::int64_t id = discountInt(jsonMember(rule, "id"));
  // Sends the opposite of the state in the row's copy as a fixed value, not as a request to flip
  // it, so the same body arriving twice leaves the rule in the same state.
  const json body{{"is_active", !discountBool(jsonMember(rule, "is_active"))}};
  // Captures by value: `send` keeps the function as its own parameter, so the id and the body live
  // for the whole wait.
  std::function<async::Task<ApiResponse>()> call = [id, body] { return ApiService::instance().patch(rulePath(id), body); };
  co_await send(id, std::move(call));
}

async::Task<void> PromotionsListScreen::_delete(json rule) {
  const std::int64_t id = discountInt(jsonMember(rule, "id"));
  // Spares the user the question when a write for this rule is already running. `send` checks
  // again, as one may have started while the dialog was open.
  if (busy_.count(id)) co_return;
  const auto alive = lifetime();
  const auto answer = co_await confirmDeletion(context(), "Delete discount rule", "This action cannot be undone.");
  // A dialog closed without an answer counts as a no, the same as a refusal.
  if (!alive || !answer || !*answer) co_return;
  std::function<async::Task<ApiResponse>()> call = [id] { return sendDeleteReadBack(ApiService::instance(), rulePath(id)); };
  co_await send(id, std::move(call));
}

// Draws one rule. `manage` and `remove` decide the menu's entries, and `now` comes from the caller
// so that the rows of one build are judged at the same moment.
ui::Node PromotionsListScreen::row(ui::BuildContext& context, const json& rule, bool manage, bool remove, Timestamp now) {
  using namespace ui;
  const Theme& theme = context.theme();
  const std::int64_t id = discountInt(jsonMember(rule, "id"));
  const json& name = jsonMember(rule, "name");
  const std::string code = trimText(discountText(jsonMember(rule, "code")));
  // Only a null or absent name becomes "Unnamed".
  Nodes title{Text{.text = name.is_null() ? std::string("Unnamed") : discountText(name), .style = {.weight = 700}}};
  if (!code.empty()) {
    title.push_back(Text{.text = "Code: " + code, .style = {.family = "monospace", .size = 12, .color = theme.colors.onSurfaceVariant}});
  }
  const PromotionBadge badge = promotionBadge(rule, now);
  Nodes top{Icon{.name = "sell", .color = theme.colors.primary},
            Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(title)}},
            pillBadge(promotionBadgeLabel(badge), badgeColour(badge))};
  // With neither right there is no menu at all, but the row can still be tapped to open the rule.
  if (manage || remove) {
    std::vector<RowMenuAction> actions;
    if (manage) {
      const bool on = discountBool(jsonMember(rule, "is_active"));
      // The action holds its own copy of the rule, because it runs on a later tap, when the
      // reference passed to `row` may no longer be valid.
      actions.push_back({.value = "toggle", .label = on ? "Deactivate" : "Activate", .icon = on ? "pause" : "play_arrow",
                         .onSelected = [this, rule] { ui::spawnFor(*this, _toggleActive(rule), "discount rule switch"); }});
    }
    if (remove) {
      actions.push_back({.value = "delete", .label = "Delete", .icon = "delete", .destructive = true,
                         .onSelected = [this, rule] { ui::spawnFor(*this, _delete(rule), "discount rule delete"); }});
    }
    // While a write runs the spinner takes the menu's place, so no second action can be started
    // from this row.
    if (busy_.count(id)) {
      top.push_back(SizedBox{.width = 40, .height = 40, .child = Center{.child = CircularProgress{.size = 18}}});
    } else {
      top.push_back(ui::view<RowMenuButton>(RowMenuProps{.actions = std::move(actions)}, "promotion-menu-" + std::to_string(id)));
    }
  }
  Nodes chips{infoChip("percent", discountDisplayLabel(rule), kGreen)};
  // Null or absent means no chip; a count of 0 still gets one.
  if (!jsonMember(rule, "used_count").is_null()) {
    chips.push_back(infoChip("people", countText(static_cast<double>(discountInt(jsonMember(rule, "used_count"))), "use"), kBlue));
  }
  if (!jsonMember(rule, "usage_limit_total").is_null()) {
    chips.push_back(infoChip("block", "Limit: " + std::to_string(discountInt(jsonMember(rule, "usage_limit_total"))), kGrey));
  }
  Nodes lines{Row{.gap = 10, .children = std::move(top)}, Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)}};
  if (const auto dates = promotionDatesLine(rule)) {
    lines.push_back(Row{.gap = 6,
                        .children = {Icon{.name = "calendar_today", .size = 14, .color = theme.colors.onSurfaceVariant},
                                     Text{.text = *dates, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}});
  }
  // The key is built from the rule's id and not from its position, so a row keeps its identity
  // when a reload or the search moves it.
  return Tappable{.key = "promotion-" + std::to_string(id),
                  .onTap = [this, id] { ui::spawnFor(*this, open("/discounts/promotions/" + std::to_string(id)), "discount rule"); },
                  .label = name.is_null() ? std::string("Unnamed") : discountText(name),
                  .child = TavrinSectionCard{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                             .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}};
}

ui::Node PromotionsListScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const bool manage = watch(canProvider(AppAction::promotionManage));
  const bool remove = watch(canProvider(AppAction::promotionDelete));
  const auto& tabs = promotionStatusTabs();
  // Stays at the first tab if no tab has the current status.
  int selected = 0;
  std::vector<TavrinTabItem> items;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    items.push_back({.label = tabs[i].label, .icon = tabs[i].icon});
    if (status_ == tabs[i].status) selected = static_cast<int>(i);
  }
  Node searchField = TextField{.key = "promotions-search",
                               .controller = &searchController_,
                               .hint = "Search by name or code...",
                               .prefixIcon = "search",
                               .clearButton = true};
  Node header = Column{
      .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
      .children = {TavrinPageHeader{.icon = "local_offer", .title = "Discount rules",
                                    .actions = {WorkspaceRefreshButton{.key = "promotions-refresh", .tooltip = "Refresh",
                                                                       .onPressed = [this] { return _load(); }}}},
                   std::move(searchField),
                   TavrinTabs{.key = "promotions-tabs",
                              .selectedIndex = selected,
                              .onChanged = [this](int index) {
                                const auto& all = promotionStatusTabs();
                                // Ignores an index outside the tabs, which would otherwise read
                                // past the list.
                                if (index < 0 || index >= static_cast<int>(all.size())) return;
                                // Must come before the load, which takes the status from `status_`
                                // when it starts.
                                setState([&] { status_ = all[static_cast<std::size_t>(index)].status; });
                                ui::spawnFor(*this, _load(), "discount rules");
                              },
                              .items = std::move(items),
                              .framed = false,
                              .showDescriptions = false}}};

  Node body;
  // Tested first because each `_load` sets the flag: during a reload the skeleton replaces the
  // rows or the earlier error.
  if (loading_) {
    body = SkeletonList{.count = 6};
  } else if (error_) {
    body = discountLoadError(context, "promotions", *error_, [this] { ui::spawnFor(*this, _load(), "discount rules"); });
  } else {
    const std::vector<json> shown = promotionsMatching(rules_, search_);
    // Reached both when there are no rules and when none matches the search; the two look the
    // same.
    if (shown.empty()) {
      body = WorkspaceRefreshIndicator{
          .onRefresh = [this] { return _load(); },
          .child = Scroll{.child = EmptyStateWidget{.key = "promotions-empty", .icon = "local_offer", .title = "No discount rules",
                                                    .message = "Create a product, category, coupon, or customer discount rule to get started"}}};
    } else {
      // Taken once per build, so the badges change with time only when the screen is built again.
      const Timestamp now = wallClockNow();
      body = WorkspaceRefreshIndicator{
          .onRefresh = [this] { return _load(); },
          .child = LazyList{.key = "promotions-list",
                            .itemCount = static_cast<int>(shown.size()),
                            .itemBuilder = [this, shown, manage, remove, now](BuildContext& c, int i) -> Node {
                              // The builder may run after `build` has returned, so it holds
                              // `shown`, the rights and `now` by value and uses the context it is
                              // given, not the outer one.
                              return row(c, shown[static_cast<std::size_t>(i)], manage, remove, now);
                            },
                            .estimatedExtent = 150,
                            .gap = 10,
                            .padding = EdgeInsets{}}};
    }
  }
  Nodes layers{ui::view<OfflineDataBanner>(OfflineDataBannerProps{
      .child = Box{.padding = EdgeInsets::all(16),
                   .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {std::move(header), Expanded{.child = std::move(body)}}}},
      .savedAt = savedAt_})};
  // Added after the page so that the button is drawn on top of the list, and only for a user who
  // may manage rules.
  if (manage) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{
                                    .key = "promotions-new",
                                    .onPressed = [this] { ui::spawnFor(*this, open("/discounts/promotions/create"), "discount rule"); },
                                    .label = "New discount rule"}});
  }
  return SnackBarHost{.child = Box{.color = context.theme().colors.background,
                                   .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}

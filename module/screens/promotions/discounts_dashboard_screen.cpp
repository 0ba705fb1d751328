/*
 * Loads and draws the dashboard of discounts and loyalty. initState schedules _load for after the
 * first frame; _load fetches the figures and the newest rules together and hands them over in one
 * setState. build then chooses between a skeleton, an error with a retry button, and content,
 * going by loading_ and error_. Retry, the header's refresh button and the refresh indicator all
 * run the same _load. Since a load can outlast the screen, _load takes a lifetime token before it
 * waits and checks it before it touches any member again.
 */
#include "screens/promotions/discounts_dashboard_screen.hpp"

#include <utility>

#include "core/utils/json_member.hpp"
#include "async/combinators.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/discount_repository.hpp"
#include "data/services/api_service.hpp"
#include "screens/promotions/discount_pages_rules.hpp"
#include "screens/promotions/discounts_utils.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;

namespace {

// Constructed during static initialisation, which ties this screen to the promotions module
// without any call from the functions below.
const ScreenRegistration<DiscountsDashboardScreen> kDiscountsDashboardScreen{ScreenModule::promotions};

using tones::kGreen;
using tones::kBlue;
using tones::kAmber;

}  // namespace

// The load starts with a setState, so it is put off until the first frame is done. That frame
// already shows the skeleton, because loading_ starts as true. The token is checked before `this`
// is used, as the callback may run after the screen has gone.
void DiscountsDashboardScreen::initState() {
  afterFrame([this, alive = lifetime()] {
    if (alive) ui::spawnFor(*this, _load(), "discounts dashboard");
  });
}

// Reads into locals and copies them to the members only on success, so a failed refresh leaves the
// previous stats_ and recent_ untouched. Failures end up in error_ as text instead of leaving the
// task as exceptions.
async::Task<void> DiscountsDashboardScreen::_load() {
  if (!mounted()) co_return;
  const auto alive = lifetime();
  // Clearing error_ along with setting loading_ makes a retry replace the error with the skeleton
  // at once.
  setState([&] {
    loading_ = true;
    error_.reset();
  });
  json stats = json::object();
  std::vector<json> recent;
  // A named local, because discountReadFailure takes it by reference and a coroutine lambda reads
  // its captures from the lambda object. Both it and the locals it captures live in this
  // coroutine's frame until the await below is over.
  auto get = [&]() -> async::Task<void> {
    ApiService& api = ApiService::instance();
    ApiCall newest;
    // The minus sign asks for descending creation time, so page 1 with 6 rows holds the six newest
    // rules.
    newest.queryParameters = json{{"page", 1}, {"page_size", 6}, {"ordering", "-created_at"}};
    // Both answers are awaited as one step. If it throws, neither assignment below runs and the
    // whole load counts as failed.
    auto [dashboard, rules] = co_await async::whenAll(api.get(kDashboardPath), api.get(DiscountRepository::kPromotionsPath, std::move(newest)));
    // An answer that is not an object leaves stats empty, and the tiles then show zeros.
    if (dashboard.data.is_object()) stats = dashboard.data;
    // Throws when the answer holds no list, so that case reaches the user as an error and not as
    // "No discount rules configured yet."
    recent = discountRows(rules.data);
  };
  const std::optional<std::string> failure = co_await discountReadFailure(get, "Failed to load the dashboard");
  // The screen may have been removed during the wait; from here on members are used, so this check
  // has to come first.
  if (!alive) co_return;
  setState([&] {
    loading_ = false;
    // Assigned on both paths: none after a success, the message after a failure. The early return
    // then keeps the empty or half-filled locals away from the members.
    error_ = failure;
    if (failure) return;
    stats_ = std::move(stats);
    recent_ = std::move(recent);
  });
}

// Does nothing when the screen is not inside a routed page. push hands back something to await, so
// it is spawned here and the button handler can return at once.
void DiscountsDashboardScreen::push(const std::string& location) {
  if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) async::spawn(page->router->push(location), "push");
}

void DiscountsDashboardScreen::go(const std::string& location) {
  if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) page->router->go(location);
}

// Called from build once a load has succeeded, so stats_ and recent_ belong to the same answer.
// The layout builders run later than this function, which is why they capture their data by value.
ui::Node DiscountsDashboardScreen::content(ui::BuildContext& context, bool manage) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes header{Expanded{.child = Column{
                   .gap = 4, .mainAxisSize = MainAxisSize::min,
                   .children = {Text{.text = "Discount performance", .style = {.size = 20, .weight = 700}},
                                Text{.text = "Manage automatic product/category discounts, coupon codes, loyalty tiers, and "
                                             "customer rewards.",
                                     .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}}};
  Node headerRow = LayoutBuilder{.builder = [header, manage, this](BuildContext&, const Constraints& c) -> Node {
    // Copied, not moved, because the builder can run again at another width and needs the original
    // header each time.
    Nodes children = header;
    // The button needs both the permission and at least 480 of width; on a narrower page the title
    // gets the whole row.
    if (manage && c.maxWidth >= 480) {
      children.push_back(Button{.key = "dashboard-new-rule", .label = "New discount rule", .icon = "add",
                                .onPressed = [this] { push("/discounts/promotions/create"); }});
    }
    return Row{.gap = 12, .children = std::move(children)};
  }};

  struct Tile {
    const char* label;
    std::string value;
    const char* icon;
    Color accent;
  };
  // The first three figures are shown as the server sent them. The amount goes through
  // dashboardNumber because the price formatter needs a number, so an unreadable amount is shown
  // as a price of 0.
  const std::vector<Tile> tiles{
      {"Active discount rules", dashboardCount(stats_, "active_promotions"), "local_offer", kGreen},
      {"Scheduled", dashboardCount(stats_, "scheduled_promotions"), "schedule", kBlue},
      {"Uses today", dashboardCount(stats_, "total_promotion_uses_today"), "today", kBlue},
      {"Discount this month", PriceFormatter::format(dashboardNumber(jsonMember(stats_, "total_discount_given_this_month"))), "payments",
       kAmber}};
  Node figures = LayoutBuilder{.builder = [tiles](BuildContext&, const Constraints& c) -> Node {
    // Computed from the width the layout really offers, so the tiles fill the line exactly with
    // the spacing of 12 below: at 560 there are two tiles of 274 with one gap.
    const double width = dashboardTileWidth(c.maxWidth);
    Nodes cards;
    for (const auto& tile : tiles) {
      cards.push_back(SizedBox{.key = std::string("tile-") + tile.label, .width = width,
                               .child = TavrinStatCard{.label = tile.label, .value = tile.value, .icon = tile.icon, .color = tile.accent}});
    }
    return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(cards)};
  }};

  Node quick = Wrap{.spacing = 8, .runSpacing = 8,
                    .children = {Button{.key = "quick-rules", .label = "Discount rules", .icon = "local_offer",
                                        .variant = ButtonVariant::outlined, .onPressed = [this] { go("/discounts/promotions"); }},
                                 Button{.key = "quick-tiers", .label = "Loyalty tiers", .icon = "workspace_premium",
                                        .variant = ButtonVariant::outlined, .onPressed = [this] { go("/discounts/loyalty-tiers"); }},
                                 Button{.key = "quick-points", .label = "Loyalty points", .icon = "stars",
                                        .variant = ButtonVariant::outlined, .onPressed = [this] { go("/customers/loyalty"); }}}};

  Nodes recentRows{Row{.gap = 8,
                       .children = {Expanded{.child = Text{.text = "Recent discount rules", .style = {.size = 16, .weight = 700}}},
                                    Button{.key = "recent-view-all", .label = "View all", .variant = ButtonVariant::text,
                                           .onPressed = [this] { go("/discounts/promotions"); }}}}};
  // Means that the read went through and brought no rule; a failed read never gets here, since
  // build shows error_ instead.
  if (recent_.empty()) {
    recentRows.push_back(Box{.padding = EdgeInsets::all(16),
                             .child = Center{.child = Text{.key = "recent-empty", .text = "No discount rules configured yet.",
                                                           .style = {.color = theme.colors.onSurfaceVariant}}}});
  }
  for (const auto& rule : recent_) {
    // Serves as the row's key and as the last part of its route. It is captured by value below,
    // because the tap comes long after this loop has ended.
    const long long id = discountInt(jsonMember(rule, "id"));
    const json& flag = jsonMember(rule, "is_active");
    const bool on = flag.is_boolean() && flag.get<bool>();
    const json& name = jsonMember(rule, "name");
    const std::string title = name.is_null() ? std::string("Discount rule") : discountText(name);
    recentRows.push_back(Tappable{
        .key = "recent-" + std::to_string(id),
        .onTap = [this, id] { push("/discounts/promotions/" + std::to_string(id)); },
        .label = title,
        .child = Box{.padding = EdgeInsets::symmetric(8, 4),
                     .child = Row{.gap = 12,
                                  .children = {Box{.width = 36, .height = 36,
                                                   .color = on ? theme.colors.primary : Color{},
                                                   .border = Border{.color = theme.colors.primary, .width = 1.5},
                                                   .radius = BorderRadius::all(18),
                                                   .child = Center{.child = Icon{.name = "sell", .size = 18,
                                                                                 .color = on ? theme.colors.onPrimary : theme.colors.primary}}},
                                               Expanded{.child = Column{
                                                            .gap = 2, .mainAxisSize = MainAxisSize::min,
                                                            .children = {Text{.text = title, .style = {.weight = 600}, .maxLines = 1},
                                                                         Text{.text = discountRuleTypeLabel(jsonMember(rule, "promotion_type")) +
                                                                                      " • " + discountDisplayLabel(rule),
                                                                              .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                              .maxLines = 1}}}},
                                               Icon{.name = "chevron_right", .color = theme.colors.onSurfaceVariant}}}}});
  }
  // The pieces are moved into the column, so none of the local nodes may be used after this point.
  return Column{.gap = 20, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(headerRow), std::move(figures), std::move(quick),
                             TavrinSectionCard{.key = "recent-rules",
                                               .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                               .mainAxisSize = MainAxisSize::min, .children = std::move(recentRows)}}}};
}

ui::Node DiscountsDashboardScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // Watched ahead of the branches, so each build reads the permission, whichever body it goes on
  // to show.
  const bool manage = watch(canProvider(AppAction::promotionManage));
  Node body;
  // Loading is tested first, so a refresh swaps the current figures for the skeleton until the
  // answer is in.
  if (loading_) {
    body = SkeletonScreen{.statCount = 4};
  } else if (error_) {
    body = Scroll{.child = Box{.padding = EdgeInsets::all(32),
                               .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center,
                                               .mainAxisSize = MainAxisSize::min,
                                               .children = {Icon{.name = "error_outline", .size = 40, .color = context.theme().colors.error},
                                                            Text{.key = "dashboard-error", .text = *error_, .align = TextAlign::center},
                                                            Button{.key = "dashboard-retry", .label = "Retry", .icon = "refresh",
                                                                   .variant = ButtonVariant::outlined,
                                                                   .onPressed = [this] { ui::spawnFor(*this, _load(), "discounts dashboard"); }}}}}};
  } else {
    body = Scroll{.key = "dashboard", .child = content(context, manage)};
  }
  // The header and the refresh indicator wrap all three bodies, so the page can still be refreshed
  // from the error state.
  Node page = Column{
      .gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {TavrinPageHeader{.icon = "loyalty", .title = "Discounts & Loyalty",
                                    .actions = {WorkspaceRefreshButton{.key = "dashboard-refresh", .tooltip = "Refresh",
                                                                       .onPressed = loading_ ? RefreshAction()
                                                                                             : RefreshAction([this] { return _load(); })}}},
                   Expanded{.child = WorkspaceRefreshIndicator{.onRefresh = [this] { return _load(); }, .child = std::move(body)}}}};
  return Box{.padding = EdgeInsets::all(16), .color = context.theme().colors.background, .child = std::move(page)};
}

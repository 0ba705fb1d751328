/*
 * Shows a single discount rule, read through DiscountRepository by the id in the screen's props,
 * with a way into its edit page. _load turns the rule into JSON in rule_, and content builds the
 * banner, the three figures and the detail cards from that JSON alone. build chooses between
 * skeleton, error and content from loading_ and error_, so _load has to leave those two and rule_
 * in agreement. The page changes nothing itself: edit opens another route and reads the rule again
 * once that returns.
 */
#include "screens/promotions/promotion_detail_screen.hpp"

#include <utility>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/discount_repository.hpp"
#include "screens/promotions/discount_pages_rules.hpp"
#include "screens/promotions/discounts_utils.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/record_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;

namespace {

// Links the name ruleId to PromotionDetailProps::id, the value that _load and edit use as
// props().id.
const ScreenRegistration<PromotionDetailScreen> kPromotionDetailScreen{
    ScreenModule::promotions, recordScreen<PromotionDetailScreen>("ruleId", &PromotionDetailProps::id)};

using tones::kGreen;
using tones::kAmber;
using tones::kRed;

// Only null counts as missing. A zero or an empty text is present, so a rule with priority 0 still
// gets its Priority row.
bool present(const json& rule, const char* key) { return !jsonMember(rule, key).is_null(); }

// One label and value line of a card. The value takes the width the label leaves, aligned to the
// end and held to two lines. The key is made from the label, so labels should differ within a
// card.
ui::Node detailRow(ui::BuildContext& context, const std::string& label, const std::string& value) {
  using namespace ui;
  const Theme& theme = context.theme();
  return Box{.key = "row-" + label,
             .padding = EdgeInsets::symmetric(10, 14),
             .child = Row{.gap = 12,
                          .children = {Text{.text = label, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}},
                                       Expanded{.child = Text{.text = value,
                                                              .style = {.weight = 600},
                                                              .maxLines = 2,
                                                              .align = TextAlign::end}}}}};
}

// A titled, bordered box around the given rows. It takes the rows by value and moves each one out,
// so callers hand over lists they no longer need.
ui::Node card(ui::BuildContext& context, const std::string& title, ui::Nodes rows) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes separated;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A divider goes before every row but the first, so three rows become five children and a
    // single row gets no line.
    if (i > 0) separated.push_back(Divider{.color = theme.colors.outline});
    separated.push_back(std::move(rows[i]));
  }
  return Column{.key = "card-" + title,
                .gap = 8,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = title, .style = {.size = 12, .weight = 700, .color = theme.colors.onSurfaceVariant}},
                             Box{.color = theme.colors.surface,
                                 .border = Border{.color = theme.colors.outline, .width = 1},
                                 .radius = BorderRadius::all(12),
                                 .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(separated)}}}};
}

}  // namespace

void PromotionDetailScreen::initState() {
  // The read starts from the loop after initState has returned, and only if the view still exists
  // by then.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive) ui::spawnFor(*this, _load(), "discount rule");
  });
}

// Used for the first read, for refresh and retry, and after editing. It ends in one of three
// states: a rule to show, a failure text, or the message that no such rule was found.
async::Task<void> PromotionDetailScreen::_load() {
  const auto alive = lifetime();
  // Clearing the old error together with setting loading_ makes a retry show the skeleton at once.
  setState([&] {
    loading_ = true;
    error_.reset();
  });
  // Stays empty when the repository answers without a rule, which is kept apart from a read that
  // failed.
  std::optional<PromotionRule> read;
  // The id is copied when the lambda is made, while read is captured by reference; both last for
  // the await below because the lambda and read live in this frame.
  auto get = [&, id = props().id]() -> async::Task<void> {
    DiscountRepository repository;
    read = co_await repository.getPromotion(id);
  };
  const std::optional<std::string> failure = co_await discountReadFailure(get, "Failed to load discount rule");
  // read belongs to this coroutine and could be filled without the view, but everything after this
  // point changes the view's state.
  if (!alive) co_return;
  setState([&] {
    loading_ = false;
    error_ = failure;
    // A failed read leaves the earlier rule_ in place, so the title in build can still show its
    // name above the error.
    if (failure) return;
    // Going through the text form gives a separate JSON value that the jsonMember helpers can
    // read, independent of the PromotionRule, which ends with this coroutine.
    rule_ = read ? std::optional<json>(json::parse(read->toJson().dump())) : std::nullopt;
    // rule_ has just been emptied, so an error must be set with it; otherwise build would call
    // content, which dereferences rule_.
    if (!read) error_ = "Discount rule not found.";
  });
}

// Does nothing when the page was not opened through a router. The result of the push is not looked
// at, so the rule is read again whether or not anything was saved.
async::Task<void> PromotionDetailScreen::edit() {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) co_return;
  // Taken out before the wait, so page, which was found through this view's context, is not needed
  // once the coroutine has been suspended.
  ui::AppRouter* router = page->router;
  const auto alive = lifetime();
  co_await router->push("/discounts/promotions/" + std::to_string(props().id) + "/edit");
  if (!alive) co_return;
  co_await _load();
}

// Needs rule_ to be set. build calls it only when loading_ and error_ are both clear, and _load
// reaches that state only with a rule.
ui::Node PromotionDetailScreen::content(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  // A reference into rule_, which the next _load replaces. It is used only while building; the
  // refresh handler below captures this and not the rule.
  const json& rule = *rule_;
  const std::string name = discountText(jsonMember(rule, "name"));
  // Trimmed before the test below, so a code made of blanks alone counts as none and gets no
  // badge.
  const std::string code = trimText(discountText(jsonMember(rule, "code")));
  // Used in the banner and again in the Discount row, so the two cannot differ.
  const std::string discountLabel = discountDisplayLabel(rule);

  Nodes banner{Row{.gap = 10,
                   .children = {Icon{.name = "local_offer", .size = 28, .color = Color::rgb(0xFFFFFF)},
                                Expanded{.child = Text{.text = name, .style = {.size = 22, .weight = 700, .color = Color::rgb(0xFFFFFF)}}}}},
               Text{.key = "promotion-discount", .text = discountLabel,
                    .style = {.size = 15, .color = Color::rgb(0xFFFFFF).withOpacity(0.9)}}};
  if (!code.empty()) {
    banner.push_back(Align{.alignment = alignment::centerLeft,
                           .child = Box{.key = "promotion-code",
                                        .padding = EdgeInsets::symmetric(6, 10),
                                        .color = Color::rgb(0xFFFFFF).withOpacity(0.18),
                                        .radius = BorderRadius::all(20),
                                        .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                                                     .children = {Icon{.name = "sell", .size = 16, .color = Color::rgb(0xFFFFFF)},
                                                                  Text{.text = code, .style = {.family = "monospace", .weight = 700,
                                                                                               .color = Color::rgb(0xFFFFFF)}}}}}});
  }

  // A rule whose flag is missing is treated as inactive and gets the red status card.
  const bool active = discountBool(jsonMember(rule, "is_active"), false);
  // Null means no limit and reads "Unlimited", whereas a limit of 0 is a real value and reads "0".
  const json& limit = jsonMember(rule, "usage_limit_total");
  // The stat cards are built on the spot with the current context, and their results become the
  // children of the row.
  Node figures = Row{.gap = 12,
                     .children = {DiscountStatCard{.key = "stat-uses", .label = "Total Uses",
                                                   .value = std::to_string(discountInt(jsonMember(rule, "used_count"))),
                                                   .icon = "people", .accent = kGreen, .background = kGreen.withOpacity(0.08),
                                                   .border = kGreen.withOpacity(0.25)}
                                      .build(context),
                                  DiscountStatCard{.key = "stat-limit", .label = "Usage Limit",
                                                   .value = limit.is_null() ? std::string("Unlimited") : std::to_string(discountInt(limit)),
                                                   .icon = "block", .accent = kAmber, .background = kAmber.withOpacity(0.08),
                                                   .border = kAmber.withOpacity(0.25)}
                                      .build(context),
                                  DiscountStatCard{.key = "stat-status", .label = "Status", .value = active ? "Active" : "Inactive",
                                                   .icon = "circle", .accent = active ? kGreen : kRed,
                                                   .background = (active ? kGreen : kRed).withOpacity(0.08),
                                                   .border = (active ? kGreen : kRed).withOpacity(0.25)}
                                      .build(context)}};

  // These three rows appear for every rule, with "-" standing in for a missing discount type. The
  // rows after them are added only when the rule has the value, so the card's length varies.
  Nodes details{detailRow(context, "Rule Type", discountRuleTypeLabel(jsonMember(rule, "promotion_type"))),
                detailRow(context, "Discount Type",
                          present(rule, "discount_type") ? underscoresAsBlanks(discountText(jsonMember(rule, "discount_type"))) : "-"),
                detailRow(context, "Discount", discountLabel)};
  // Tested for null and not for zero, so a minimum of 0 is still shown as a formatted price.
  if (present(rule, "minimum_order_amount")) {
    details.push_back(detailRow(context, "Min. Order", PriceFormatter::format(discountNumber(jsonMember(rule, "minimum_order_amount")))));
  }
  if (present(rule, "maximum_discount")) {
    details.push_back(detailRow(context, "Max. Discount", PriceFormatter::format(discountNumber(jsonMember(rule, "maximum_discount")))));
  }
  if (present(rule, "apply_to")) {
    details.push_back(detailRow(context, "Applies To", underscoresAsBlanks(discountText(jsonMember(rule, "apply_to")))));
  }
  if (present(rule, "priority")) details.push_back(detailRow(context, "Priority", discountText(jsonMember(rule, "priority"))));

  // Puts the sections in their order from top to bottom. banner, figures and details are moved in
  // here and must not be used afterwards.
  Nodes page{Box{.key = "promotion-banner",
                 .padding = EdgeInsets::all(20),
                 .color = theme.colors.primary,
                 .radius = BorderRadius::all(16),
                 .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(banner)}},
             SizedBox{.height = 20},
             std::move(figures),
             SizedBox{.height = 20},
             card(context, "Details", std::move(details)),
             SizedBox{.height = 16},
             card(context, "Validity Period",
                  {detailRow(context, "Start Date", promotionLongDate(jsonMember(rule, "start_date"))),
                   detailRow(context, "End Date", promotionLongDate(jsonMember(rule, "end_date")))})};
  const json& description = jsonMember(rule, "description");
  // Both a null and an empty text leave the section out, along with the gap before it, so no
  // heading stands over an empty box.
  if (!description.is_null() && !discountText(description).empty()) {
    page.push_back(SizedBox{.height = 16});
    page.push_back(card(context, "Description",
                        {Box{.padding = EdgeInsets::all(14), .child = Text{.text = discountText(description)}}}));
  }
  // The content is centred and at most 960 wide, so rows do not stretch across a large window. The
  // refresh handler returns the task of _load for the indicator to wait on.
  return WorkspaceRefreshIndicator{
      .onRefresh = [this] { return _load(); },
      .child = Scroll{.key = "promotion-detail",
                      .padding = EdgeInsets::all(16),
                      .child = Center{.child = Box{.maxWidth = 960,
                                                   .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                   .mainAxisSize = MainAxisSize::min,
                                                                   .children = std::move(page)}}}}};
}

ui::Node PromotionDetailScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // Controls only the Edit button; the rule itself is shown without this right.
  const bool manage = watch(canProvider(AppAction::promotionManage));
  Nodes actions;
  if (manage) {
    actions.push_back(PageActionButton{.key = "promotion-edit", .icon = "edit", .label = "Edit",
                                       .onPressed = [this] { ui::spawnFor(*this, edit(), "discount rule edit"); }});
  }
  Node body;
  // loading_ is tested before error_, and content comes last because it is the one branch that
  // needs a rule.
  if (loading_) {
    body = SkeletonScreen{};
  } else if (error_) {
    body = discountLoadError(context, "promotion", *error_, [this] { ui::spawnFor(*this, _load(), "discount rule"); });
  } else {
    body = content(context);
  }
  // Depends on rule_ and not on the loading state, so the name stays in the bar during a refresh.
  // The general title shows before the first successful read and when no rule was found.
  const std::string title = rule_ ? discountText(jsonMember(*rule_, "name")) : std::string("Discount rule");
  // The bar is built in every state, so the way back also works while the rule loads or after an
  // error. Its handler uses this->context(), since the reference passed to build is not captured.
  return Box{.color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = title,
                                                 .leading = IconButton{.key = "promotion-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { closePage(this->context()); },
                                                                       .tooltip = "Back"},
                                                 .actions = std::move(actions)},
                                          Expanded{.child = std::move(body)}}}};
}

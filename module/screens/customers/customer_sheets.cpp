/*
 * Draws the loyalty and analytics sheets and hooks them into the customer directory's menu when
 * the program starts. Each sheet watches one shared provider, and pendingContent decides first
 * whether there is an error or a spinner to show; the provider's value is read only after that
 * check has passed. The content then goes into sheetFrame, under a fixed title. The two show
 * functions open the sheets and pass on the opener's providers, so that the sheet's watch calls
 * work inside the overlay.
 */
#include "screens/customers/customer_sheets.hpp"

#include <fmt/format.h>

#include <utility>

#include "core/utils/price_formatter.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/customers/customer_list_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "core/widgets/opener_scope.hpp"
#include "ui/overlay.hpp"
#include "ui/resizable_sheet.hpp"
#include "ui/ui.hpp"

using namespace ui;

namespace {

// The loyalty sheet is registered as a screen of the customers module because the route
// "/customers/loyalty" asks for it by that module and its screen name. Opening it as a bottom
// sheet does not go through this registration.
const ScreenRegistration<LoyaltyStatsSheet> kLoyaltyStatsSheet{ScreenModule::customers};

// The directory's menu offers both sheets once this file is linked in.
const bool kSheetsOffered = [] {
  // The constant exists so that this lambda runs during static initialisation. The hooks are taken
  // by reference, since filling a copy would leave the directory's menu without them.
  auto& hooks = CustomerListHooks::instance();
  // The hook is an ordinary callback that cannot await, so the sheet's task is spawned, with a
  // name to tell it by.
  hooks.loyaltyStats = [](BuildContext& context) { async::spawn(showLoyaltyStatsSheet(context), "loyalty stats sheet"); };
  hooks.analytics = [](BuildContext& context) { async::spawn(showCustomerAnalyticsSheet(context), "customer analytics sheet"); };
  return true;
}();

using tones::kPrimaryBlue;
using tones::kAmber;
using tones::kGreen;
const Color kPurple = Color::rgb(0x8B5CF6);
using tones::kTeal;
const Color kIndigo = Color::rgb(0x6366F1);

// A sheet's frame: its title in large bold type over content that scrolls.
Node sheetFrame(const std::string& key, const std::string& title, Node content) {
  // Expanded hands the content whatever height the title leaves, so the title stays in place while
  // the content scrolls below it. This needs a parent that gives the column a bounded height.
  return Column{.key = Key(key), .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Box{.padding = EdgeInsets::only(20, 8, 20, 8), .child = Text{.text = title, .style = {.size = 20, .weight = 700}}},
                             Expanded{.child = std::move(content)}}};
}

// What to show instead of the figures, or nullopt once value() may be read. The prefix keeps the
// keys of the two sheets apart: "loyalty" gives "loyalty-error" and "loyalty-loading".
template <typename T>
std::optional<Node> pendingContent(const state::AsyncValue<T>& value, const std::string& keyPrefix) {
  // The error is tested first, so a value that carries both an error and older data shows the
  // error.
  if (value.hasError()) {
    return Center{.child = Box{.padding = EdgeInsets::all(24),
                               .child = Text{.key = Key(keyPrefix + "-error"), .text = "Error: " + withoutExceptionPrefix(value.errorMessage()),
                                             .align = TextAlign::center}}};
  }
  // Tests for a missing value rather than for loading, so figures already held stay on screen
  // while they are read again.
  if (!value.hasValue()) return Center{.child = CircularProgress{.key = Key(keyPrefix + "-loading")}};
  return std::nullopt;
}

// Both sides are Expanded and so get equal widths whatever their content; they line up at the top
// if one is taller.
Node pair(Node left, Node right) {
  return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = {Expanded{.child = std::move(left)}, Expanded{.child = std::move(right)}}};
}

Node heading(const std::string& text) { return Text{.text = text, .style = {.size = 16, .weight = 700}}; }

// The sheets' shared format for averages and percentages: one decimal and no currency symbol,
// although it comes from the price formatter.
std::string oneDecimal(double value) { return PriceFormatter::formatWithoutSymbol(value, 1); }

// One row per tier: name, bar and percentage. The fixed widths at both ends make the bars of all
// rows start and end at the same places. The row's key is the tier's name, so names have to differ
// within one breakdown.
Node tierLine(BuildContext& context, const std::string& tier, std::int64_t count, std::int64_t total) {
  const Color tone = customerTierColor(tier);
  const TierShare share = tierShare(count, total);
  return Row{.key = Key("loyalty-tier-" + tier), .gap = 12,
             .children = {SizedBox{.width = 90.0, .child = Text{.text = tier, .style = {.weight = 600, .color = tone}, .maxLines = 1}},
                          Expanded{.child = LinearProgress{.value = share.fill, .height = 8, .color = tone,
                                                           .background = context.theme().colors.outline.withOpacity(0.2)}},
                          SizedBox{.width = 56.0, .child = Text{.text = share.text, .align = TextAlign::end}}}};
}

// Keys use the customer's id and not the name, as two customers may share a name. The badge takes
// its colour from customerTierColor, as the tier bars do, so a tier looks the same in both parts
// of the sheet.
Node topCustomerLine(BuildContext& context, const CustomerListItem& customer) {
  const Theme& theme = context.theme();
  const Color tone = customerTierColor(customer.loyaltyTier);
  return Row{.key = Key("loyalty-top-" + std::to_string(customer.id)), .gap = 12,
             .children = {Box{.width = 36.0, .height = 36.0, .color = theme.colors.primary.withOpacity(0.12), .circle = true,
                              .child = Center{.child = Text{.text = customer.initials(), .style = {.size = 13, .weight = 700, .color = theme.colors.primary}}}},
                          Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = customer.fullName, .style = {.weight = 600}, .maxLines = 1},
                                                                Text{.text = std::to_string(customer.loyaltyPoints) + " pts",
                                                                     .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                          Box{.key = Key("loyalty-badge-" + std::to_string(customer.id)), .padding = EdgeInsets::symmetric(8, 3),
                              .color = tone.withOpacity(0.15), .radius = BorderRadius::all(10),
                              .child = Text{.text = customer.loyaltyTier, .style = {.size = 12, .weight = 600, .color = tone}}}}};
}

// One head count of the analytics sheet: icon, value and label in a thin-bordered box.
Node analyticsCard(BuildContext& context, const nlohmann::json& figures, const char* label, const char* key, const char* icon, Color tone) {
  const Theme& theme = context.theme();
  // "0" stands unless a text is found: it remains when the figures are not a JSON object, when the
  // key is absent and when json_value::text yields nothing for the value.
  std::string value = "0";
  if (figures.is_object()) {
    if (const auto found = figures.find(key); found != figures.end()) value = json_value::text(*found).value_or("0");
  }
  return Box{.key = Key(std::string("analytics-") + key), .padding = EdgeInsets::all(14), .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                             .children = {Icon{.name = icon, .size = 24, .color = tone},
                                          Text{.key = Key(std::string("analytics-value-") + key), .text = value, .style = {.size = 22, .weight = 700}},
                                          Text{.text = label, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}};
}

}  // namespace

TierShare tierShare(std::int64_t count, std::int64_t totalCustomers) {
  // Leaves before the division for a total of zero, and for a negative one too.
  if (totalCustomers < 1) return {0, "0%"};
  // Both counts are converted before dividing, because whole-number division would turn 1 of 12
  // into 0. As doubles they give 0.0833, shown as "8.3%". The fraction is not clamped, so a fill
  // within 0..1 relies on the count lying between 0 and the total.
  const double fill = static_cast<double>(count) / static_cast<double>(totalCustomers);
  return {fill, oneDecimal(fill * 100) + "%"};
}

// Watching the provider rebuilds the sheet when the figures arrive, fail or are read again.
Node LoyaltyStatsSheet::build(BuildContext& context) {
  const auto& stats = watch(customer_provider::loyaltyStatsProvider);
  Node content;
  if (auto pending = pendingContent(stats, "loyalty")) {
    content = std::move(*pending);
  } else {
    const LoyaltyStats& figures = stats.value();
    Nodes column{pair(TavrinStatCard{.key = "loyalty-total-customers", .label = "Total Customers", .value = std::to_string(figures.totalCustomers),
                                     .icon = "people", .color = kPrimaryBlue},
                      TavrinStatCard{.key = "loyalty-total-points", .label = "Total Points", .value = std::to_string(figures.totalLoyaltyPoints),
                                     .icon = "card_giftcard", .color = kAmber}),
                 pair(TavrinStatCard{.key = "loyalty-average", .label = "Average Points", .value = oneDecimal(figures.avgPointsPerCustomer),
                                     .icon = "trending_up", .color = kGreen},
                      TavrinStatCard{.key = "loyalty-tiers", .label = "Tiers", .value = std::to_string(figures.tierBreakdown.size()),
                                     .icon = "stars", .color = kPurple})};
    // Without tiers the heading is left out as well, while "Top Customers" below keeps its heading
    // even over an empty list.
    if (!figures.tierBreakdown.empty()) {
      column.push_back(heading("Tier Distribution"));
      for (const auto& [tier, count] : figures.tierBreakdown) column.push_back(tierLine(context, tier, count, figures.totalCustomers));
    }
    column.push_back(heading("Top Customers"));
    for (const auto& customer : figures.topCustomers) column.push_back(topCustomerLine(context, customer));
    // The drag area and the Scroll have to share one controller for a drag to pass from resizing
    // to scrolling. It is a member, so the scroll position outlasts a rebuild.
    content = SheetDragArea{.controller = &scroll_,
                            .child = Scroll{.key = "loyalty-scroll", .controller = &scroll_, .padding = EdgeInsets::only(20, 4, 20, 20),
                                            .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                            .mainAxisSize = MainAxisSize::min, .children = std::move(column)}}};
  }
  return Box{.color = context.theme().colors.background,
             .child = sheetFrame("loyalty-stats-sheet", "Loyalty Program Statistics", std::move(content))};
}

Node CustomerAnalyticsSheet::build(BuildContext& context) {
  const auto& stats = watch(customer_provider::customerStatsProvider);
  Node content;
  if (auto pending = pendingContent(stats, "analytics")) {
    content = std::move(*pending);
  } else {
    const nlohmann::json& figures = stats.value();
    const Theme& theme = context.theme();
    // Points into the provider's value instead of copying it, so the result is for use within this
    // build only. A missing key and figures that are not an object both give nullptr.
    auto figure = [&](const char* key) -> const nlohmann::json* {
      if (!figures.is_object()) return nullptr;
      const auto found = figures.find(key);
      return found == figures.end() ? nullptr : &*found;
    };
    const nlohmann::json* points = figure("total_loyalty_points");
    const nlohmann::json* average = figure("avg_points_per_customer");
    const std::string pointsText = points ? json_value::text(*points).value_or("0") : "0";
    // A missing or non-numeric average goes through the same formatting as a real one, as the
    // number 0.
    const std::string averageText = oneDecimal(average ? json_value::number(*average).value_or(0) : 0);
    // Expanded lets the two summary figures share the row equally. The theme is captured by
    // reference, which holds because the lambda is called only during this build.
    auto summaryFigure = [&](const char* key, const std::string& value, const char* caption) -> Node {
      return Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                      .children = {Text{.key = Key(key), .text = value, .style = {.size = 20, .weight = 700}},
                                                   Text{.text = caption, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}};
    };
    // The five counts make two pairs and a single card; the column stretches its children, so
    // "Corporate" takes the full width.
    Nodes column{
        pair(analyticsCard(context, figures, "Total Customers", "total_customers", "people", kPrimaryBlue),
             analyticsCard(context, figures, "Active", "active_customers", "person", kGreen)),
        pair(analyticsCard(context, figures, "VIP", "vip_customers", "star", kAmber),
             analyticsCard(context, figures, "Wholesale", "wholesale_customers", "business_center", kTeal)),
        analyticsCard(context, figures, "Corporate", "corporate_customers", "business", kIndigo),
        Box{.padding = EdgeInsets::all(16), .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(12),
            .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                            .children = {heading("Loyalty Summary"),
                                         Row{.children = {summaryFigure("analytics-summary-points", pointsText, "Total Points"),
                                                          summaryFigure("analytics-summary-average", averageText, "Avg Points")}}}}},
        Text{.text = "Coming Soon: Customer retention charts, acquisition trends, and spending patterns",
             .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .align = TextAlign::center},
    };
    content = SheetDragArea{.controller = &scroll_,
                            .child = Scroll{.key = "analytics-scroll", .controller = &scroll_, .padding = EdgeInsets::only(20, 4, 20, 20),
                                            .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                            .mainAxisSize = MainAxisSize::min, .children = std::move(column)}}};
  }
  return Box{.color = context.theme().colors.background,
             .child = sheetFrame("customer-analytics-sheet", "Customer Analytics", std::move(content))};
}

// Completes when the sheet has closed. The context is used only up to the opening, not after the
// await.
async::Task<void> showLoyaltyStatsSheet(BuildContext& context) {
  ResizableSheetOptions options{.initialHeightFactor = 0.7, .minHeightFactor = 0.5, .maxHeightFactor = 0.9, .radius = 20};
  // Taken from the opener's context before the sheet opens. The builder ignores the overlay's own
  // context and wraps the view in this scope, so the sheet reads the same providers as the screen
  // it was opened from.
  auto scope = openerProviders(context);
  OverlayBuilder content = [scope](BuildContext&) -> Node { return scope(view<LoyaltyStatsSheet>()); };
  co_await openResizableSheet(context, std::move(options), std::move(content));
}

// Works like showLoyaltyStatsSheet with a lower sheet: it opens at 60% of the height and can be
// dragged between 40% and 80%.
async::Task<void> showCustomerAnalyticsSheet(BuildContext& context) {
  ResizableSheetOptions options{.initialHeightFactor = 0.6, .minHeightFactor = 0.4, .maxHeightFactor = 0.8, .radius = 20};
  auto scope = openerProviders(context);
  OverlayBuilder content = [scope](BuildContext&) -> Node { return scope(view<CustomerAnalyticsSheet>()); };
  co_await openResizableSheet(context, std::move(options), std::move(content));
}

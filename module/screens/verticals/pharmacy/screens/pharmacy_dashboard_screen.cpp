/*
 * Draws the pharmacy's start page from one dashboard record and three list counts. The screen's
 * body watches the providers and chooses between skeleton, error and content; for content it hands
 * the record to free functions that each return one card. Those functions keep no state, and they
 * copy what their layout builders and tap handlers need, because these run after the functions
 * have returned. Navigation goes back to the screen through a callback passed to the cards, since
 * they have no router of their own. Refreshing only invalidates providers, and the watched ones
 * bring the new data into the next build.
 */
#include "screens/verticals/pharmacy/screens/pharmacy_dashboard_screen.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "providers/modules/services_providers.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/verticals/pharmacy/screens/dashboard_rules.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_onboarding_scope.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/charts.hpp"
#include "ui/view.hpp"

namespace pharmacy {

namespace {

using namespace ui;
using json = nlohmann::json;

Node heading(std::string icon, Color iconColor, std::string title, Node trailing = {}) {
  // The title is expanded and limited to one line, so a long one gives way and the trailing node
  // stays at the right edge.
  Nodes children{Icon{.name = std::move(icon), .size = 18, .color = iconColor},
                 Expanded{.child = Text{.text = std::move(title), .style = {.size = 15, .weight = 700}, .maxLines = 1}}};
  // An empty node means no trailing part. Callers rely on this and pass one when they have nothing
  // to show, such as a total of zero.
  if (trailing) children.push_back(std::move(trailing));
  return Row{.gap = 8, .children = std::move(children)};
}

// ---- the setup card ----

struct SetupEntryCard {
  Key key = {};
  SetupProgress setup = {};
  bool dark = false;
  Node build(BuildContext& context) const {
    // The guide is opened through the enclosing scope. Without a scope the button would have
    // nothing to start, so the whole card gives way to an empty box.
    const PharmacyOnboarding* scope = PharmacyOnboardingScope::maybeOf(context);
    if (!scope) return SizedBox{};
    const Color tint = setup.ready ? kGreen : kBlue;
    // When setup is not finished the line ends with the next step, or with "review setup" if no
    // step is named, so the sentence is complete either way.
    const std::string line = setup.ready ? std::string("The pharmacy has the main records needed for daily operations.")
                                         : "Continue setup before using dependent forms. Next: " +
                                               (setup.next.empty() ? std::string("review setup") : setup.next) + ".";
    Node texts = Column{.gap = 6,
                        .children = {Row{.gap = 8,
                                         .children = {Badge{.label = setup.ready ? "Setup ready" : "Guided setup", .color = tint},
                                                      Text{.text = std::to_string(setup.done) + " of " + std::to_string(setup.total) + " ready",
                                                           .style = {.weight = 800}}}},
                                     Text{.key = "pharmacy-setup-line", .text = line, .style = {.size = 13, .color = mutedText(dark)}},
                                     Box{.radius = BorderRadius::all(4),
                                         .clip = true,
                                         .child = LinearProgress{.key = "pharmacy-setup-progress", .value = setup.progress, .height = 7,
                                                                 .color = tint, .background = Color::rgb(0xDBEAFE)}}}};
    Node tile = Box{.width = 46, .height = 46, .alignment = alignment::center, .color = tint.withOpacity(0.12),
                    .radius = BorderRadius::all(12), .child = Icon{.name = "rule", .color = tint}};
    // The function itself is copied, so the button's handler does not hold on to the scope pointer
    // found during this build.
    std::function<async::Task<void>()> open = scope->openSetupGuide;
    Node button = Button{.key = "pharmacy-setup-open",
                         .label = setup.ready ? "Review setup" : "Continue setup",
                         .icon = setup.ready ? "checklist" : "list",
                         .onPressed = [open] {
                           // Calling an empty std::function throws, so a scope without a guide
                           // makes the button do nothing instead.
                           if (open) async::spawn(open(), "pharmacy setup guide");
                         }};
    // The builder runs during layout, when this build has already returned and the card object may
    // be gone. It therefore takes the finished nodes and the dark flag by value and does not
    // capture the card.
    return LayoutBuilder{.key = key, .builder = [tile, texts, button, dark = dark](BuildContext&, const Constraints& constraints) -> Node {
      // An unbounded width arrives as infinity and counts as wide. From 680 up the button sits in
      // the row; below that it moves under the text at full width.
      const bool oneRow = !std::isfinite(constraints.maxWidth) || constraints.maxWidth >= 680;
      Node inner = oneRow ? Node(Row{.gap = 14, .children = {tile, Expanded{.child = texts}, button}})
                          : Node(Column{.gap = 12,
                                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .children = {Row{.gap = 14, .children = {tile, Expanded{.child = texts}}}, button}});
      return pharmacyCard(dark, std::move(inner));
    }};
  }
};

// ---- figures and quick actions ----

struct KpiData {
  // The initialiser lists below fill these by position: icon, label, value, colour, caption. Most
  // are strings, so swapping two of them would compile and merely show the wrong text.
  std::string icon, label, value;
  Color color;
  std::string caption;
};

Node figures(const PharmacyDashboard& dashboard) {
  // The values become text here, so the builder below needs only this small list and not the
  // dashboard.
  const std::vector<KpiData> kpis{
      {"medication", "Medicines", std::to_string(dashboard.drugCount), kGreen, "Active drugs"},
      {"receipt_long", "Open Rx", std::to_string(dashboard.openPrescriptionCount), kBlue, "Pending fulfillment"},
      {"verified_user", "Pending Auth", std::to_string(dashboard.pendingAuthCount), kAmber, "Prior auths"},
      {"event_busy", "Expiring", std::to_string(dashboard.expiringBatchCount), kRed, "Batches expiring soon"},
  };
  // The list is captured by value because it is a local of this function, while the builder runs
  // later, again for each layout.
  return LayoutBuilder{.key = "pharmacy-figures", .builder = [kpis](BuildContext&, const Constraints& constraints) -> Node {
    // Cell widths need a finite number to divide, so an unbounded layout is treated as 800 wide.
    const double width = std::isfinite(constraints.maxWidth) ? constraints.maxWidth : 800;
    const int columns = width >= 600 ? 4 : 2;
    // Takes the gaps out before dividing. At 800 wide: 4 columns, 3 gaps of 10, so (800 - 30) / 4
    // = 192.5. At 400: 2 columns, 1 gap, so (400 - 10) / 2 = 195. The 10 must equal the spacing of
    // the Wrap below; with a larger spacing there, the last tile of a row would no longer fit and
    // would drop to the next line.
    const double cell = (width - (columns - 1) * 10) / columns;
    Nodes tiles;
    for (const KpiData& kpi : kpis) {
      tiles.push_back(SizedBox{.width = cell,
                               .child = TavrinStatCard{.label = kpi.label, .value = kpi.value, .icon = kpi.icon, .color = kpi.color,
                                                       .caption = kpi.caption}});
    }
    return Wrap{.spacing = 10, .runSpacing = 10, .children = std::move(tiles)};
  }};
}

struct QuickAction {
  // Also filled by position, but in another order than KpiData: here the caption comes before the
  // colour and the route is last.
  std::string icon, label, caption;
  Color color;
  std::string route;
};

Node quickActions(const PharmacyDashboard& dashboard, std::int64_t services, Color primary, bool dark,
                  const std::function<void(const std::string&)>& go) {
  // The captions take their counts from the dashboard, except Services, whose count the caller
  // works out and passes in, and History, which has a fixed text.
  const std::vector<QuickAction> actions{
      {"medication_liquid", "Dispense", std::to_string(dashboard.openPrescriptionCount) + " pending", kBlue,
       "/verticals/pharmacy/prescriptions"},
      {"medical_services", "Services", std::to_string(services) + " configured", primary, "/services/catalog"},
      {"medication", "Medicines", countText(static_cast<double>(dashboard.drugCount), "drug"), kGreen, "/verticals/pharmacy/drug-profiles"},
      {"inventory_2", "Batches", std::to_string(dashboard.expiringBatchCount) + " expiring", kAmber, "/verticals/pharmacy/batches"},
      {"health_and_safety", "Insurers", std::to_string(dashboard.insurerCount) + " active", kBlue, "/verticals/pharmacy/insurers"},
      {"request_quote", "Claims", std::to_string(dashboard.pendingClaims) + " pending", kAmber, "/verticals/pharmacy/claims"},
      {"history", "History", "Patient records", kGreen, "/verticals/pharmacy/patient-history"},
  };
  Nodes tiles;
  for (const QuickAction& action : actions) {
    // The key is made from the label, as in "pharmacy-action-Claims", so two actions must not
    // share a label, and renaming one changes its key.
    tiles.push_back(Tappable{
        .key = "pharmacy-action-" + action.label,
        .onTap = [go, route = action.route] { go(route); },
        .label = action.label,
        .child = Box{.padding = EdgeInsets::symmetric(6, 10),
                     .width = 80,
                     .color = action.color.withOpacity(0.08),
                     .border = Border{.color = action.color.withOpacity(0.15), .width = 1},
                     .radius = BorderRadius::all(10),
                     .child = Column{.gap = 4,
                                     .crossAxisAlignment = CrossAxisAlignment::center,
                                     .mainAxisSize = MainAxisSize::min,
                                     .children = {Icon{.name = action.icon, .color = action.color},
                                                  Text{.text = action.label, .style = {.size = 12, .weight = 600}, .maxLines = 1},
                                                  Text{.text = action.caption, .style = {.size = 10, .color = mutedText(dark)}, .maxLines = 1}}}}});
  }
  return pharmacyCard(dark, Column{.gap = 12,
                                   .children = {heading("bolt", kAmber, "Quick Actions"),
                                                Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(tiles)}}},
                      EdgeInsets::all(14), "pharmacy-quick-actions");
}

// ---- charts ----

std::string percent(long long share) { return std::to_string(share); }

Node revenueCard(const PharmacyDashboard& dashboard, bool dark) {
  const RevenueSplit split = revenueSplit(dashboard);
  // With no revenue the total becomes an empty node, which the heading leaves out, so the card
  // shows no amount instead of a zero.
  Node total = split.total > 0 ? Node(Text{.key = "pharmacy-revenue-total", .text = PriceFormatter::format(split.total),
                                           .style = {.weight = 700, .color = kGreen}})
                               : Node{};
  auto square = [](Color color, std::string label) -> Node {
    return Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
               .children = {Box{.width = 10, .height = 10, .color = color, .radius = BorderRadius::all(2)},
                            Text{.text = std::move(label), .style = {.size = 12}}}};
  };
  Nodes legend{square(kGreen, "Insurer"), square(kBlue, "Patient")};
  // The shares follow the same condition as the total. The coloured squares stay without it, so
  // the legend still names the two parties when there is nothing to divide.
  if (split.total > 0) {
    legend.push_back(Text{.key = "pharmacy-revenue-shares",
                          .text = percent(split.insurerShare) + "% / " + percent(split.patientShare) + "%",
                          .style = {.size = 12, .weight = 600, .color = mutedText(dark)}});
  }
  // The height is fixed to the ring's size of 100. The ring and the legend divide the width 4 to
  // 3, and the ring is centred in its part.
  Node body = SizedBox{
      .height = 100,
      .child = Row{.gap = 8,
                   .children = {Expanded{.flex = 4,
                                         .child = Center{.child = DonutChart{.key = "pharmacy-revenue-ring",
                                                                             .slices = {{.label = "Insurer", .value = split.insurer, .color = kGreen},
                                                                                        {.label = "Patient", .value = split.patient, .color = kBlue}},
                                                                             .size = 100,
                                                                             .thickness = 40,
                                                                             .gap = 2}}},
                                Expanded{.flex = 3,
                                         .child = Column{.gap = 6, .mainAxisAlignment = MainAxisAlignment::center,
                                                         .children = std::move(legend)}}}}};
  return pharmacyCard(dark, Column{.gap = 12, .children = {heading("pie_chart", kGreen, "Revenue Split", std::move(total)), std::move(body)}},
                      EdgeInsets::all(14), "pharmacy-revenue");
}

Node monthlyCard(const PharmacyDashboard& dashboard, bool dark) {
  const MonthlyDispensing months = monthlyDispensing(dashboard);
  // The placeholder card carries the same key as the card with the chart, so the card keeps its
  // identity when the first figures arrive.
  if (months.values.empty()) {
    return pharmacyCard(dark, Center{.child = Text{.text = "No dispensing data", .style = {.color = mutedText(dark)}}}, EdgeInsets::all(14),
                        "pharmacy-monthly");
  }
  std::vector<std::string> labels;
  std::vector<double> values;
  for (std::size_t i = 0; i < months.values.size(); ++i) {
    // The loop is bounded by the values and indexes the labels with the same position, so
    // monthlyDispensing must give at least one label for each value.
    labels.push_back(shortMonth(months.labels[i]));
    values.push_back(static_cast<double>(months.values[i]));
  }
  // The chart works in doubles, so the counts are converted for it and the formatter casts them
  // back: a bar of 12.0 is labelled "12". The scale's top comes from the same rules as the values
  // and is not worked out from the bars here.
  Node chart = BarChart{.key = "pharmacy-monthly-bars",
                        .categories = std::move(labels),
                        .series = {{.label = "Dispenses", .color = kBlue, .values = std::move(values)}},
                        .height = 80,
                        .maxValue = months.scaleTop,
                        .formatValue = [](double v) { return std::to_string(static_cast<long long>(v)); }};
  return pharmacyCard(dark,
                      Column{.gap = 12,
                             .children = {heading("bar_chart", kBlue, "Monthly Dispensing",
                                                  Text{.key = "pharmacy-monthly-total", .text = "Total: " + std::to_string(months.total),
                                                       .style = {.size = 12, .color = mutedText(dark)}}),
                                          std::move(chart)}},
                      EdgeInsets::all(14), "pharmacy-monthly");
}

Node charts(const PharmacyDashboard& dashboard, bool dark) {
  // Both cards are built once and captured by value, so a change of width only rearranges them.
  Node revenue = revenueCard(dashboard, dark);
  Node monthly = monthlyCard(dashboard, dark);
  return LayoutBuilder{.key = "pharmacy-charts", .builder = [revenue, monthly](BuildContext&, const Constraints& constraints) -> Node {
    // Side by side from 500 up, with the widths 5 to 7: at 616 wide the gap leaves 600, so revenue
    // gets 250 and the monthly bars 350. Below 500 they are stacked at full width.
    if (!std::isfinite(constraints.maxWidth) || constraints.maxWidth >= 500) {
      return Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Expanded{.flex = 5, .child = revenue}, Expanded{.flex = 7, .child = monthly}}};
    }
    return Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {revenue, monthly}};
  }};
}

// ---- balances and activity ----

std::string textOf(const json& object, const char* key, std::string fallback) {
  // The balances arrive as loose JSON, so anything unusable ends in the fallback: a value that is
  // not an object, a missing key or a null.
  if (!object.is_object()) return fallback;
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return fallback;
  // Strings are returned as they are, because dump would put quotes around them. Other values go
  // through dump, so the number 3 becomes "3" and a count may arrive as a number or as a string.
  return found->is_string() ? found->get<std::string>() : found->dump();
}

Node balancesCard(const PharmacyDashboard& dashboard, bool dark) {
  // The total in the heading comes from the whole dashboard record through outstandingTotal and is
  // not added up from the rows below, which stop at five.
  Nodes rows{heading("account_balance", kRed, "Outstanding Balances",
                     Text{.key = "pharmacy-balances-total", .text = PriceFormatter::format(outstandingTotal(dashboard)),
                          .style = {.weight = 700, .color = kRed}})};
  // The type is spelled out because size() and the literal 5 have different types, from which
  // std::min cannot deduce one.
  const std::size_t shown = std::min<std::size_t>(dashboard.insurerBalances.size(), 5);
  for (std::size_t i = 0; i < shown; ++i) {
    const json& balance = dashboard.insurerBalances[i];
    // value() throws on JSON that is not an object, so the kind is checked first, and an odd entry
    // gives a null amount instead of breaking the page.
    const json outstanding = balance.is_object() ? balance.value("outstanding", json()) : json();
    // The claim count is printed from its text, and the noun is chosen separately: countNoun gets
    // 1 when that text is exactly "1", and 0 otherwise. A missing count reads as "0" and a missing
    // name as "Insurer".
    rows.push_back(Row{.gap = 10,
                       .children = {Box{.width = 8, .height = 8, .color = kRed, .circle = true},
                                    Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                             .children = {Text{.text = textOf(balance, "insurer__name", "Insurer"),
                                                                               .style = {.weight = 600}, .maxLines = 1},
                                                                          Text{.text = textOf(balance, "claim_count", "0") + " " + countNoun(textOf(balance, "claim_count", "0") == "1" ? 1 : 0, "claim"),
                                                                               .style = {.size = 12, .color = mutedText(dark)}}}}},
                                    Text{.text = PriceFormatter::format(d(outstanding)), .style = {.weight = 600, .color = kRed}}}});
  }
  return pharmacyCard(dark, Column{.gap = 10, .children = std::move(rows)}, EdgeInsets::all(14), "pharmacy-balances");
}

Node activityCard(const PharmacyDashboard& dashboard, bool dark, const std::function<void(const std::string&)>& go) {
  // Without any dispenses there is no "View All": the empty node is dropped by the heading, and
  // the card shows its empty state instead of rows.
  Node viewAll = dashboard.recentDispenses.empty()
                     ? Node{}
                     : Node(Button{.key = "pharmacy-activity-all", .label = "View All", .variant = ButtonVariant::text,
                                   .onPressed = [go] { go("/verticals/pharmacy/dispensary-log"); }});
  Nodes rows{heading("history", kBlue, "Recent Activity", std::move(viewAll))};
  if (dashboard.recentDispenses.empty()) {
    rows.push_back(EmptyState{.key = "pharmacy-activity-empty", .icon = "history", .message = "No dispensing activity yet."});
  }
  // Read once before the loop, so that all rows are dated against the same moment, even if
  // midnight passes while they are built.
  const Timestamp now = wallClockNow();
  // Takes the first six in the order the dashboard gives them; nothing is sorted here.
  const std::size_t shown = std::min<std::size_t>(dashboard.recentDispenses.size(), 6);
  for (std::size_t i = 0; i < shown; ++i) {
    const DispensaryLog& log = dashboard.recentDispenses[i];
    std::string detail = oneDecimal(log.quantityDispensed) + " " + log.unit;
    // The separator is added together with the name, so a dispense without a patient shows only
    // the quantity and unit.
    if (!log.patientName.empty()) detail += " - " + log.patientName;
    // The key holds the row's position and not the record, so after a refresh the same key may
    // belong to another dispense.
    rows.push_back(Row{.key = "pharmacy-activity-" + std::to_string(i),
                       .gap = 10,
                       .children = {Box{.width = 34, .height = 34, .alignment = alignment::center, .color = kBlue.withOpacity(0.1),
                                        .circle = true, .child = Icon{.name = "medication", .size = 18, .color = kBlue}},
                                    Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                             .children = {Text{.text = log.medicineName(), .style = {.weight = 600}, .maxLines = 1},
                                                                          Text{.text = detail, .style = {.size = 12, .color = mutedText(dark)}, .maxLines = 1}}}},
                                    Text{.text = dispenseDateText(log.createdAt, now), .style = {.size = 12, .color = mutedText(dark)}}}});
  }
  return pharmacyCard(dark, Column{.gap = 10, .children = std::move(rows)}, EdgeInsets::all(14), "pharmacy-activity");
}

}  // namespace

}  // namespace pharmacy

void PharmacyDashboardScreen::go(const std::string& route) {
  // Without a router around the screen the tap has no effect, instead of dereferencing null.
  if (ui::AppRouter* router = routerOf(context())) router->go(route);
}

void PharmacyDashboardScreen::refreshAll() {
  // Reaches beyond what this page watches, to lists such as prescriptions, batches and claims, so
  // that the pages opened from here do not go on showing data from before the refresh. The retry
  // button of the error state, by contrast, invalidates the dashboard alone.
  invalidate(pharmacyDashboardProvider);
  invalidate(drugProfilesProvider);
  invalidate(prescriptionsProvider);
  invalidate(drugBatchesProvider);
  invalidate(dispensaryLogProvider);
  invalidate(insurersProvider);
  invalidate(insurerDrugPricesProvider);
  invalidate(pharmacyServicesProvider);
  invalidate(allBusinessServicesProvider);
  invalidate(patientServiceRecordsProvider);
  invalidate(insuranceClaimsProvider);
  invalidate(priorAuthorizationsProvider);
}

ui::Node PharmacyDashboardScreen::body(ui::BuildContext& context) {
  using namespace ui;
  const bool dark = context.theme().isDark();
  const Color primary = context.theme().colors.primary;
  const auto& dashboard = watch(pharmacyDashboardProvider);
  // These counts come from separate lists and do not hold the page back: only the dashboard's own
  // state decides between skeleton, error and content. As each list changes, the watch builds the
  // page again with the new count.
  const pharmacy::SetupCounts counts{.products = pharmacy::loadedCount(watch(pharmacyProductsProvider)),
                                     .prescribers = pharmacy::loadedCount(watch(prescribersProvider)),
                                     .catalogueServices = pharmacy::loadedCount(watch(allBusinessServicesProvider))};
  auto skeleton = [] { return Node(Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}); };
  // Only a load without an earlier value returns the skeleton at this point. A reload that still
  // holds figures goes on to the choice below.
  if (dashboard.isLoading() && !dashboard.hasValue()) return skeleton();
  // Wraps the member function for the cards, which are free functions and know nothing of the
  // screen. It captures the screen itself, so it is meant for handlers that live no longer than
  // the screen.
  std::function<void(const std::string&)> goTo = [this](const std::string& route) { go(route); };
  return dashboard.when(
      [&](const PharmacyDashboard& figures) -> Node {
        // The parameter named figures hides the function of the same name, which is why that call
        // needs its namespace in front. The setup card combines the dashboard with the list
        // counts, and the services tile gets its number from both as well.
        Nodes sections{pharmacy::SetupEntryCard{.key = "pharmacy-setup", .setup = pharmacy::setupProgress(figures, counts), .dark = dark},
                       pharmacy::figures(figures),
                       pharmacy::quickActions(figures, pharmacy::serviceCount(figures, counts.catalogueServices), primary, dark, goTo),
                       pharmacy::charts(figures, dark)};
        // The balances card is left out altogether when no insurer has an entry, while the
        // activity card is added in any case because it has an empty state of its own.
        if (!figures.insurerBalances.empty()) sections.push_back(pharmacy::balancesCard(figures, dark));
        sections.push_back(pharmacy::activityCard(figures, dark, goTo));
        return Scroll{.key = "pharmacy-dashboard",
                      .padding = EdgeInsets::all(16),
                      .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(sections)}};
      },
      [&](std::exception_ptr error, const std::string& message) -> Node {
        // The failure text is built from both the exception and the message that came with it.
        // Retrying invalidates the provider, and the watch above then builds the page again.
        return pharmacy::ErrorRetry{.key = "pharmacy-dashboard-error", .message = loadFailureText("the pharmacy dashboard", error, message),
                                    .onRetry = [this] { invalidate(pharmacyDashboardProvider); }};
      },
      skeleton);
}

ui::Node PharmacyDashboardScreen::build(ui::BuildContext& context) {
  // The app bar's refresh runs refreshAll, while the content, including its loading and error
  // states, comes from body. The title and the refresh therefore stay available even when the
  // dashboard failed to load.
  return pharmacy::pharmacyPage(context, pharmacy::PharmacyAppBar{.title = "Pharmacy Dashboard", .onRefresh = [this] { refreshAll(); }},
                                {}, body(context), {});
}

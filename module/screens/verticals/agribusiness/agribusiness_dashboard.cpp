/*
 * Turns the server's dashboard answer into the farm home page. agriDashboardProvider loads the
 * answer, and build watches it and draws one of three states: loading, failed or loaded. In the
 * loaded state two pure static helpers read the same answer together with the switched-on
 * submodules: _waiting makes the lines of the waiting panel and _cards makes the activity cards,
 * both in display order. Those helpers hand over ready texts, colours and routes, so build does
 * layout only. Taps go through _go to the router, while pull-to-refresh and retry both invalidate
 * the provider, which loads the answer again.
 */
#include "screens/verticals/agribusiness/agribusiness_dashboard.hpp"

#include <algorithm>
#include <memory>

#include "core/components/standard_page.hpp"
#include "core/utils/json_fields.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/agri_providers.hpp"
#include "providers/modules/sync_provider.hpp"
#include "screens/verticals/agribusiness/agribusiness_analysis.hpp"
#include "screens/verticals/agribusiness/agribusiness_workspace.hpp"
#include "screens/shared/load_failure.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

using tones::kAmber;
using tones::kBlue;
using tones::kRed;

// A counted waiting item: the number, the singular or plural word, and the rest.
struct FarmCounted {
  // Keys, words and routes are plain pointers because string literals are passed in; the finished
  // line copies what it needs into the strings of AgriWaiting. The suffix brings its own leading
  // space.
  const char* key;
  const char* one;
  const char* many;
  const char* suffix;
  const char* icon;
  Color color;
  const char* route;
};

struct FarmCardFigure {
  const char* label;
  const char* key;
  bool money = false;
};

}  // namespace

const state::FutureProvider<json> agriDashboardProvider{
    [](state::Ref ref) -> async::Task<json> {
      // These four are watched for their effect alone, since their values are dropped: a change in
      // one of them reruns the load. They stand before the co_await so that the dependencies are
      // registered before the coroutine suspends.
      ref.watch(agriChangesProvider);
      ref.watch(agriConnectionProvider);
      ref.watch(offlineSyncedProvider);
      ref.watch(tenantEpochProvider);
      // Read, not watched, so the repository itself is no reason to reload. The local keeps hold
      // of it while the request is awaited.
      auto repository = ref.read(agriRepositoryProvider);
      co_return co_await repository->dashboard();
    },
    {.name = "agriDashboard", .autoDispose = true}};

// The fallback to 0 is what lets the callers test for "more than zero" alone: a key the server
// left out hides a waiting line just as a real zero does.
double AgribusinessDashboard::_n(const json& answer, const char* key) {
  return agriNumber(JsonFields(answer).value(key)).value_or(0.0);
}

int AgribusinessDashboard::_columns(double width) { return width >= 1000 ? 3 : width >= 620 ? 2 : 1; }

// Builds the panel line by line, and the order of the calls below is the order on the page. A line
// needs both its submodule and a figure above zero, except for wages and unpaid sales, which look
// at the amount alone.
std::vector<AgriWaiting> AgribusinessDashboard::_waiting(const json& answer, const AgriSubmodules& on) {
  auto has = [&on](const char* key) { return on.contains(key); };
  const bool animals = has("agribusiness_livestock") || has("agribusiness_poultry") || has("agribusiness_dairy");
  // Animal care is one count across three submodules, yet the line can open one page only, so the
  // first match wins: poultry, then dairy, then livestock. With dairy and livestock on, it opens
  // the dairy Health tab. The livestock fallback is also reached when none of the three is on, but
  // then animals is false and the line isn't added.
  const char* careRoute = has("agribusiness_poultry") ? "/verticals/agribusiness/poultry?tab=Health"
                          : has("agribusiness_dairy") ? "/verticals/agribusiness/dairy?tab=Health"
                                                      : "/verticals/agribusiness/livestock?tab=Health";
  std::vector<AgriWaiting> items;
  // Adds a line for a count. The singular is used for exactly 1: hive_inspection_due_count of 1
  // gives "1 hive to check", 3 gives "3 hives to check", and 0 or a missing key gives no line.
  auto counted = [&](const FarmCounted& item, bool shown) {
    const double n = _n(answer, item.key);
    if (!shown || n <= 0) return;
    items.push_back({agriQty(json(n)) + " " + (n == 1 ? item.one : item.many) + item.suffix, item.icon, item.route, item.color});
  };
  // Adds a line for a sum of money. The number from _n serves the zero test only; the text is
  // formatted from the raw JSON value, so what is shown doesn't pass through a double here.
  auto owed = [&](const char* key, const char* prefix, const char* icon, Color color, const char* route, bool shown) {
    if (!shown || _n(answer, key) <= 0) return;
    items.push_back({prefix + agriMoney(JsonFields(answer).value(key)), icon, route, color});
  };
  counted({"overdue_activity_count", "job", "jobs", " of field work past the day", "task_alt", kRed,
           "/verticals/agribusiness/crops?tab=Field work"},
          has("agribusiness_crops"));
  counted({"harvest_due_count", "planting", "plantings", " ready to harvest soon", "agriculture", kAmber,
           "/verticals/agribusiness/crops"},
          has("agribusiness_crops"));
  counted({"animal_care_due_count", "vaccine or treatment", "vaccines or treatments", " due", "medical_services", kAmber,
           careRoute},
          animals);
  counted({"hive_inspection_due_count", "hive", "hives", " to check", "hive", kAmber,
           "/verticals/agribusiness/beekeeping?tab=Checks"},
          has("agribusiness_beekeeping"));
  counted({"mushroom_batches_late", "mushroom batch", "mushroom batches", " spawned 5 weeks ago, nothing picked", "spa",
           kAmber, "/verticals/agribusiness/mushrooms?tab=Batches"},
          has("agribusiness_mushrooms"));
  counted({"fish_harvest_due_count", "pond", "ponds", " near harvest", "set_meal", kBlue,
           "/verticals/agribusiness/aquaculture?tab=Harvests"},
          has("agribusiness_aquaculture"));
  owed("farmer_payment_due_total", "You owe farmers ", "payments", kAmber, "/verticals/agribusiness/aggregation",
       has("agribusiness_aggregation"));
  // Passing true leaves the amount as the sole condition for this line and the next, whichever
  // submodules are on.
  owed("unpaid_labour_total", "You owe workers ", "groups", kAmber, "/verticals/agribusiness/labour", true);
  owed("unpaid_sales_total", "Buyers owe you ", "handshake", kBlue, "/verticals/agribusiness/sales", true);
  counted({"visits_due_count", "farm visit", "farm visits", " due", "assignment_ind", kBlue, "/verticals/agribusiness/extension"},
          has("agribusiness_extension"));
  return items;
}

// Makes the cards in page order. Unlike the waiting lines, a card's figures aren't tested for
// zero, so a submodule that was just switched on still gets its card with every caption in place.
std::vector<AgriFocusCard> AgribusinessDashboard::_cards(const json& answer, const AgriSubmodules& on) {
  auto has = [&on](const char* key) { return on.contains(key); };
  std::vector<AgriFocusCard> cards;
  // Skips a hidden card before formatting anything. The figures keep the order of the list passed
  // in, which build then lays out from left to right.
  auto card = [&](bool shown, const char* title, const char* icon, std::uint32_t color, const char* route,
                  std::vector<FarmCardFigure> figures) {
    if (!shown) return;
    AgriFocusCard made{.title = title, .icon = icon, .color = Color::rgb(color), .route = route};
    for (const FarmCardFigure& figure : figures) {
      const json& value = JsonFields(answer).value(figure.key);
      made.figures.emplace_back(figure.label, figure.money ? agriMoney(value) : agriQty(value));
    }
    cards.push_back(std::move(made));
  };
  card(has("agribusiness_crops"), "Crops", "eco", 0x16A34A, "/verticals/agribusiness/crops",
       {{"Growing", "active_cycle_count"}, {"Field work to do", "open_activity_count"}, {"Harvests", "harvest_count"}});
  card(has("agribusiness_poultry"), "Poultry", "egg", 0xD97706, "/verticals/agribusiness/poultry",
       {{"Birds", "poultry_bird_count"}, {"Flocks", "poultry_flock_count"}, {"Eggs this week", "eggs_this_week"}});
  card(has("agribusiness_dairy"), "Dairy", "local_drink", 0x0EA5E9, "/verticals/agribusiness/dairy",
       {{"Cows", "dairy_animal_count"}, {"Herds", "dairy_herd_count"}, {"Milk this week", "milk_this_week"}});
  card(has("agribusiness_livestock"), "Livestock", "pets", 0xB45309, "/verticals/agribusiness/livestock",
       {{"Animals", "other_animal_count"}, {"Herds", "other_herd_count"}});
  card(has("agribusiness_aquaculture"), "Fish farming", "waves", 0x0284C7, "/verticals/agribusiness/aquaculture",
       {{"Ponds", "aquaculture_pond_count"}});
  card(has("agribusiness_beekeeping"), "Beekeeping", "hive", 0xCA8A04, "/verticals/agribusiness/beekeeping",
       {{"Hives", "hive_count"}, {"Honey this year", "honey_this_year"}});
  card(has("agribusiness_mushrooms"), "Mushrooms", "spa", 0x8D6E63, "/verticals/agribusiness/mushrooms",
       {{"Batches running", "mushroom_batches_running"}, {"Picked this week (kg)", "mushrooms_this_week"}});
  card(has("agribusiness_aggregation"), "Buying from farmers", "scale", 0xF59E0B, "/verticals/agribusiness/aggregation",
       {{"Farmers", "farmer_count"}, {"Deliveries", "farmer_delivery_count"}});
  // Either of two submodules brings up this card, and both lead to the extension page. Its farmer
  // figure uses the same key as the buying card, so the two show the same number when both are
  // present.
  card(has("agribusiness_extension") || has("agribusiness_climate_advisory"), "Advice to farmers", "campaign", 0x7C3AED,
       "/verticals/agribusiness/extension", {{"Farmers", "farmer_count"}, {"Visits", "extension_visit_count"}});
  // Sales can exist without the sales submodule, so one recorded sale is enough to show this card.
  // The total is the one figure here marked as money.
  card(_n(answer, "sales_count") > 0 || has("agribusiness_sales"), "Selling", "handshake", 0x2563EB, "/verticals/agribusiness/sales",
       {{"Sold so far", "sales_total", true}, {"Sales", "sales_count"}});
  return cards;
}

// Does nothing when no router is found around this view.
void AgribusinessDashboard::_go(const std::string& route) {
  if (AppRouter* router = routerOf(context())) router->go(route);
}

Node AgribusinessDashboard::build(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const Color background = context.theme().isDark() ? Color::rgb(0x0F172A) : Color::rgb(0xF8FAFC);
  const auto& loaded = watch(agriDashboardProvider);
  // The three handlers cover data, error and loading in that order. They capture by reference, so
  // anything inside them that runs later, such as a tap, has to copy what it uses.
  Node shown = loaded.when(
      [&](const json& answer) -> Node {
        const double inset = ResponsiveBreakpoints::isMobile(context) ? 14 : 24;
        // The waiting panel.
        const std::vector<AgriWaiting> waiting = _waiting(answer, props().submodules);
        Nodes rows;
        // An empty list gets a line of its own, so the panel keeps its place on the page instead
        // of shrinking to an empty frame.
        if (waiting.empty()) {
          rows.push_back(Box{.padding = EdgeInsets::all(14),
                             .child = Row{.gap = 10,
                                          .children = {Icon{.name = "check_circle", .color = Color::rgb(0x10B981)},
                                                       Text{.key = "agri-nothing-waiting", .text = "Nothing is waiting on you.",
                                                            .style = {.weight = 700}}}}});
        }
        for (std::size_t i = 0; i < waiting.size(); ++i) {
          // A divider goes before each row but the first, so three items get two dividers.
          if (i > 0) rows.push_back(Box{.height = 1.0, .color = tones.border});
          const AgriWaiting& item = waiting[i];
          // The route doubles as the key, so two waiting lines must not share one; a new line in
          // _waiting needs a route of its own. The tap handler copies the route because item
          // refers into the local waiting list, which is gone by the time of a tap.
          rows.push_back(Tappable{.key = Key("agri-waiting-" + item.route),
                                  .onTap = [this, route = item.route] { _go(route); },
                                  .child = Box{.padding = EdgeInsets::symmetric(14, 12),
                                               .child = Row{.gap = 10,
                                                            .children = {Icon{.name = item.icon, .color = item.color},
                                                                         Expanded{.child = Text{.text = item.text, .style = {.weight = 700}}},
                                                                         Icon{.name = "chevron_right", .color = tones.muted}}}}});
        }
        Node panel = Box{.key = "agri-waiting", .color = tones.surface, .border = Border{.color = tones.border, .width = 1},
                         .radius = BorderRadius::all(12), .clip = true,
                         .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(rows)}};
        // The activity cards.
        auto cards = std::make_shared<Nodes>();
        for (const AgriFocusCard& card : _cards(answer, props().submodules)) {
          Nodes figures;
          // Expanded gives the figures of a card equal shares of the row, and one line of text
          // each keeps the cards of a row at a similar height.
          for (const auto& [label, value] : card.figures) {
            figures.push_back(Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                       .children = {Text{.text = value, .style = {.size = 17, .weight = 700}, .maxLines = 1},
                                                                    Text{.text = label, .style = {.size = 12, .color = tones.muted}, .maxLines = 1}}}});
          }
          cards->push_back(Tappable{
              .key = Key("agri-card-" + card.title),
              .onTap = [this, route = card.route] { _go(route); },
              .child = Box{.padding = EdgeInsets::all(14), .color = tones.surface, .border = Border{.color = tones.border, .width = 1},
                           .radius = BorderRadius::all(12),
                           .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                           .children = {Row{.gap = 10,
                                                            .children = {Box{.width = 36.0, .height = 36.0, .alignment = alignment::center,
                                                                             .color = card.color.withOpacity(0.14), .radius = BorderRadius::all(8),
                                                                             .child = Icon{.name = card.icon, .size = 20, .color = card.color}},
                                                                         Expanded{.child = Text{.text = card.title, .style = {.size = 15, .weight = 700}, .maxLines = 1}},
                                                                         Icon{.name = "chevron_right", .color = tones.muted}}},
                                                        Row{.gap = 8, .children = std::move(figures)}}}}});
        }
        Node grid = LayoutBuilder{.key = "agri-cards", .builder = [cards](BuildContext&, const Constraints& constraints) -> Node {
          const double width = constraints.maxWidth;
          const int columns = _columns(width);
          // Takes the gaps out before sharing the width. At 1000 wide there are 3 columns and 2
          // gaps, so (1000 - 24) / 3 gives about 325 per card; at 700 it is (700 - 12) / 2 = 344.
          // The 12 must equal the spacing of the Wrap below, or a row's cards would no longer fit
          // and the last would drop to the next row.
          const double each = std::max(0.0, (width - 12.0 * (columns - 1)) / columns);
          Nodes sized;
          for (const Node& card : *cards) sized.push_back(Box{.width = each, .child = card});
          return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(sized)};
        }};
        Nodes list{Text{.key = "agri-dashboard-title", .text = "Your farm today", .style = {.size = 22, .weight = 700}},
                   std::move(panel),
                   std::move(grid),
                   Text{.text = "Money in the last 3 months", .style = {.size = 16, .weight = 700}},
                   view<AgriAnalysisView>(AgriAnalysisViewProps{.name = "overview", .compact = true}, Key("agri-overview"))};
        return WorkspaceRefreshIndicator{
            .onRefresh = [this] { invalidate(agriDashboardProvider); },
            .child = Scroll{.key = "agri-dashboard-scroll",
                            .padding = EdgeInsets::only(inset, 16, inset, 28),
                            .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min, .children = std::move(list)}}};
      },
      [&](std::exception_ptr error, const std::string&) -> Node {
        // Retry invalidates the same provider as pull-to-refresh, so both ways of reloading take
        // one path.
        return AgriError{.key = "agri-dashboard-failed", .message = loadFailureText("the farm dashboard", error),
                         .retry = [this] { invalidate(agriDashboardProvider); }};
      },
      [] { return Node(Center{.child = CircularProgress{.key = "agri-dashboard-loading"}}); });
  // The outer box is shared by the three states, so the background and the page's key stay the
  // same while the content changes.
  return Box{.key = "agri-dashboard", .color = background, .child = std::move(shown)};
}

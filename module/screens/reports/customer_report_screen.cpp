/*
 * Loads the customers page by page, keeps those that match a last-purchase period and a loyalty
 * switch, and draws summary, loyalty, distribution, top and recent sections from what is left, or
 * exports the same rows as Excel or PDF. The functions in customer_report are the calculating
 * half: they take rows and a time and touch no widget. The screen's build watches
 * customerReportCustomersProvider, filters its rows with _period and _loyaltyOnly, and hands the
 * result to report. Changing a filter re-filters the rows held, while _refreshData invalidates the
 * providers and reads again. After an await, the methods check the lifetime token before they
 * touch the screen.
 */
#include "screens/reports/customer_report_screen.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/page_walk.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/shared/report_export.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

namespace customer_report {

using namespace std::chrono;

// Fails as a whole: an exception from any page leaves through the co_await, so the caller gets
// either the walked rows or the error, not the pages read before it.
async::Task<std::vector<CustomerListItem>> loadReportCustomers(std::shared_ptr<CustomerRepository> repository) {
  // Page after page while each is full, to the page limit.
  std::function<async::Task<RowsPage<CustomerListItem>>(int)> read = [repository](int number) -> async::Task<RowsPage<CustomerListItem>> {
    // This lambda is a coroutine and reads repository from its closure, so the closure has to
    // outlive each page's task. It is therefore held in a std::function that is handed over to
    // walkRows, not called as a temporary.
    CustomerRepository::ListQuery query{.page = number, .pageSize = kPageSize};
    RowsPage<CustomerListItem> page;
    page.rows = co_await repository->getCustomers(std::move(query));
    // Only rows is filled in here, because getCustomers returns bare rows. The walk gets no total
    // from this function, which is why the walk's setting below has to say what a full page means.
    co_return page;
  };
  // With continuesWhenUntold, a full page asks for the next one although nobody told how many
  // there are. With kPageSize rows on pages 1 and 2 and fewer on page 3, three pages are read. The
  // page size here must equal the one in the query, or a full page would be taken for a short one.
  const RowWalk walk{.pageSize = kPageSize, .fullPage = FullPage::continuesWhenUntold, .maxPages = kMaxPages};
  WalkedRows<CustomerListItem> customers = co_await walkRows<CustomerListItem>(walk, std::move(read));
  co_return std::move(customers.rows);
}

// The one source of rows for both the screen and the export, so the two work from the same load.
// Being autoDispose, the result is dropped once nobody listens.
const state::FutureProvider<std::vector<CustomerListItem>> customerReportCustomersProvider{
    [](state::Ref ref) -> async::Task<std::vector<CustomerListItem>> {
      // Watched, so a change of the epoch reruns the load and rows of the former tenant are not
      // kept. The repository on the next line is merely read, so it does not trigger a reload by
      // itself.
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(customer_provider::customerRepositoryProvider);
      co_return co_await loadReportCustomers(std::move(repository));
    },
    {.name = "customerReportCustomers", .autoDispose = true}};

// Either figure is enough: a customer with 0 points who has spent something counts as a member,
// and so does one with points and no spending. The filter and the summary both go through this
// function, so their notion of a member stays the same.
bool isLoyaltyMember(const CustomerListItem& customer) { return customer.loyaltyPoints > 0 || customer.totalSpent > 0; }

// Gives the first day of the period, including that day, or nullopt for no lower limit. "all" has
// no case of its own: like any unknown word it falls through to nullopt.
std::optional<Date> periodStart(std::string_view period, Date today) {
  if (period == "today") return today;
  if (period == "week") {
    // Wednesday the 15th encodes as 3, so 3 - 1 = 2 days go back to Monday the 13th. A Monday goes
    // back 0 days and a Sunday 6, so the week never starts in the future.
    const unsigned weekday = std::chrono::weekday(sys_days(today)).iso_encoding();  // Monday 1 .. Sunday 7
    return Date(sys_days(today) - days(weekday - 1));
  }
  if (period == "month") return today.year() / today.month() / 1;
  if (period == "year") return today.year() / January / 1;
  return std::nullopt;
}

// Must know the same words as periodStart. A word unknown to both filters nothing and is named
// "All time", so the exported label still agrees with the rows.
std::string periodName(std::string_view period) {
  if (period == "today") return "Today";
  if (period == "week") return "This week";
  if (period == "month") return "This month";
  if (period == "year") return "This year";
  return "All time";
}

// Keeps the incoming order, on which the ties in the ranking and the choice of recent customers
// depend. The time is passed in, so one call uses a single notion of today for both ends of the
// period.
std::vector<CustomerListItem> _filterCustomers(const std::vector<CustomerListItem>& customers, std::string_view period,
                                               bool loyaltyOnly, Timestamp now) {
  const Date today = localDateOf(now);
  const std::optional<Date> start = periodStart(period, today);
  // The empty Timestamp is a filler for the case without a start; the loop does not look at it
  // then.
  const Timestamp from = start ? localMidnight(*start) : Timestamp{};
  // The end is the local midnight after today, worked out from the calendar date instead of by
  // adding 24 hours, so a day with a clock change still ends at its real midnight.
  const Timestamp until = localMidnight(Date(sys_days(today) + days(1)));
  std::vector<CustomerListItem> kept;
  for (const auto& customer : customers) {
    if (loyaltyOnly && !isLoyaltyMember(customer)) continue;
    if (start) {
      // A customer without a purchase date cannot fall into a period and is dropped from every
      // dated one. Under "all" this block is skipped and such customers stay.
      if (!customer.lastPurchaseDate) continue;
      // The range is half open: a purchase at exactly the start's midnight counts, one at exactly
      // tomorrow's midnight does not. Dates later than today are left out as well.
      if (*customer.lastPurchaseDate < from || *customer.lastPurchaseDate >= until) continue;
    }
    kept.push_back(customer);
  }
  return kept;
}

// Counts over the list it is given, which for the screen is the filtered one. Active customers and
// loyalty members overlap, so the two counts need not add up to the total. An empty list leaves
// the counts at their starting values.
_ReportSummary _calculateSummary(const std::vector<CustomerListItem>& customers) {
  _ReportSummary summary;
  summary.totalCustomers = static_cast<long long>(customers.size());
  for (const auto& customer : customers) {
    if (customer.isActive) ++summary.activeCustomers;
    if (isLoyaltyMember(customer)) ++summary.loyaltyMembers;
    summary.revenue += customer.totalSpent;
  }
  return summary;
}

namespace {

// One row per customer type with two separate colours: distribution is for the bars of the
// distribution card, chip for the small type labels in the lists.
struct TypeLook {
  CustomerType type;
  const char* label;
  std::uint32_t distribution;
  std::uint32_t chip;
};

// The distribution colours are the primary shades of the Material palette.
constexpr TypeLook kTypeLooks[] = {
    {CustomerType::regular, "Regular", 0x2196F3, 0x2564EB},     {CustomerType::vip, "VIP", 0x9C27B0, 0xF59E0B},
    {CustomerType::wholesale, "Wholesale", 0xFF9800, 0x0D9488}, {CustomerType::corporate, "Corporate", 0x4CAF50, 0x6366F1},
    {CustomerType::employee, "Employee", 0x009688, 0x3B82F6},   {CustomerType::senior, "Senior", 0x3F51B5, 0x8B5CF6},
    {CustomerType::student, "Student", 0xE91E63, 0xEC4899},     {CustomerType::military, "Military", 0x00BCD4, 0x14B8A6},
    {CustomerType::healthcare, "Healthcare", 0xCDDC39, 0x22C55E}, {CustomerType::other, "Other", 0x9E9E9E, 0x2564EB},
};

// A type missing from the table is shown with the first entry's label and colours, so the regular
// entry has to stay first. A new type needs its row here, or it will read "Regular" in the
// distribution.
const TypeLook& lookOf(CustomerType type) {
  for (const auto& look : kTypeLooks) {
    if (look.type == type) return look;
  }
  return kTypeLooks[0];
}

// The order here is the order of the chips on the screen, because _tierCounts puts these names in
// first.
constexpr const char* kStandardTiers[] = {"Bronze", "Silver", "Gold", "Platinum", "Diamond"};

}  // namespace

std::string _getTypeDisplay(CustomerType type) { return lookOf(type).label; }
ui::Color _distributionColor(CustomerType type) { return ui::Color::rgb(lookOf(type).distribution); }
ui::Color _getTypeColor(CustomerType type) { return ui::Color::rgb(lookOf(type).chip); }

// Bronze has no case of its own: it shares the last colour with the empty tier and with any name
// not listed. The comparison is exact, including upper and lower case.
ui::Color _getTierColor(std::string_view tier) {
  if (tier == "Silver") return ui::Color::rgb(0x757575);
  if (tier == "Gold") return ui::Color::rgb(0xF59E0B);
  if (tier == "Platinum") return ui::Color::rgb(0x1976D2);
  if (tier == "Diamond") return ui::Color::rgb(0x0097A7);
  return ui::Color::rgb(0x6D4C41);
}

// Counts each type in order of first appearance, then puts the largest first. Types that no
// customer has give no item, and an empty list gives none at all.
std::vector<_DistributionItem> _getDistribution(const std::vector<CustomerListItem>& customers) {
  std::vector<std::pair<CustomerType, long long>> counts;
  for (const auto& customer : customers) {
    auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == customer.customerType; });
    if (found == counts.end()) {
      counts.emplace_back(customer.customerType, 1);
    } else {
      ++found->second;
    }
  }
  // The stable sort keeps equal counts in order of first appearance, so the bars do not swap
  // places between builds. For vip, regular, regular, vip, student the result is vip 2, regular 2,
  // student 1.
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<_DistributionItem> items;
  for (const auto& [type, count] : counts) items.push_back({_getTypeDisplay(type), count, _distributionColor(type)});
  return items;
}

// Gives text such as "Gold: 1 (33%)" for 1 customer of 3. Each share is rounded on its own, so the
// printed shares may not add up to exactly 100. A total of 0 gives 0% instead of a division by
// zero.
std::string _TierCount::text(long long total) const {
  const double share = total > 0 ? static_cast<double>(count) / static_cast<double>(total) * 100 : 0;
  // Customers the server gives no tier are counted under a name of their own, not under a blank.
  const std::string name = tier.empty() ? std::string("No tier") : tier;
  return fmt::format("{}: {} ({:.0f}%)", name, count, share);
}

// Returns the five standard tiers first, even at a count of 0, followed by other names in order of
// first appearance. Every customer lands in exactly one entry, so the counts add up to the size of
// the list.
std::vector<_TierCount> _tierCounts(const std::vector<CustomerListItem>& customers) {
  std::vector<_TierCount> tiers;
  for (const char* tier : kStandardTiers) tiers.push_back({tier, 0});
  for (const auto& customer : customers) {
    // Blanks name no tier: such customers are counted together with those the server sends none for.
    const std::string tier = trimView(customer.loyaltyTier).empty() ? std::string() : customer.loyaltyTier;
    // Names are compared as they come, since trimming above serves just to detect blanks. "Gold"
    // adds to the standard entry, while "gold" opens an entry of its own at the end.
    auto found = std::find_if(tiers.begin(), tiers.end(), [&](const _TierCount& entry) { return entry.tier == tier; });
    if (found == tiers.end()) {
      tiers.push_back({tier, 1});
    } else {
      ++found->count;
    }
  }
  return tiers;
}

// Sorts a copy, because report still needs the caller's order for the recent customers. Customers
// who spent the same keep their incoming order, and fewer than ten are returned as they are.
std::vector<CustomerListItem> _getTopCustomers(const std::vector<CustomerListItem>& customers) {
  std::vector<CustomerListItem> ranked = customers;
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.totalSpent > b.totalSpent; });
  if (ranked.size() > 10) ranked.resize(10);
  return ranked;
}

// Builds the JSON from which _exportReport makes its ReportDocument. The filter choices are not
// part of it; they travel beside it as the labels from customerReportFilterLabels.
nlohmann::ordered_json customerReportDocumentJson(const std::vector<CustomerListItem>& customers, Timestamp now) {
  const std::string stamp = formatLocalDateTime(now);
  // The first ten characters are taken as the date, which relies on the stamp beginning with a
  // date of that length. Taking it from the stamp keeps generated_at and the period on the same
  // day even around midnight.
  const std::string today = stamp.substr(0, 10);
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto& customer : customers) {
    // The three names written here have to match the "key" entries of the columns below, since
    // those are how a column refers to its field.
    rows.push_back({{"name", customer.fullName}, {"spending", customer.totalSpent}, {"points", customer.loyaltyPoints}});
  }
  // In nlohmann's brace lists, a list made up of pairs that begin with a string becomes an object.
  // The columns and notes are wrapped in array() so that they are arrays whatever their contents
  // look like. The ordered variant keeps the fields in the order written here.
  return {{"id", "customers.overview"},
          {"title", "Customer overview"},
          {"generated_at", stamp},
          {"period", {{"start_date", today}, {"end_date", today}}},
          {"columns",
           nlohmann::ordered_json::array({{{"key", "name"}, {"label", "Customer"}},
                                          {{"key", "spending"}, {"label", "Lifetime spending"}, {"type", "money"}},
                                          {{"key", "points"}, {"label", "Loyalty points"}, {"type", "number"}}})},
          {"rows", std::move(rows)},
          {"notes", nlohmann::ordered_json::array({"Spending and points are lifetime figures for the listed customers."})}};
}

// The period is always named, even when it is "All time"; the loyalty line is added just when that
// filter is on. The result therefore holds one or two pairs.
std::vector<std::pair<std::string, std::string>> customerReportFilterLabels(std::string_view period, bool loyaltyOnly) {
  std::vector<std::pair<std::string, std::string>> labels{{"Last purchase", periodName(period)}};
  if (loyaltyOnly) labels.emplace_back("Loyalty", "Loyalty customers only");
  return labels;
}

}  // namespace customer_report

namespace {

using namespace ui;
using namespace customer_report;

// Nothing below refers to this object: it does its work by being constructed during static
// initialisation.
const ScreenRegistration<CustomerReportScreen> kCustomerReportScreen{ScreenModule::reports};

constexpr Color kCustomerReportScreenBlue = Color::rgb(0x2196F3);
constexpr Color kCustomerReportScreenGreen = Color::rgb(0x4CAF50);
constexpr Color kCustomerReportScreenOrange = Color::rgb(0xFF9800);
constexpr Color kPurple = Color::rgb(0x9C27B0);
// Compared with >=, so a width of exactly 800 gets the wide layout with tables and four cards in a
// row, and 799 the narrow one.
constexpr double kWideWidth = 800;

Node card(const KitTones& tones, Node child, const std::string& key = {}) {
  return Box{.key = key.empty() ? Key() : Key(key), .padding = EdgeInsets::all(16), .width = infinity, .color = tones.surface,
             .border = {.color = tones.border, .width = 1}, .radius = BorderRadius::all(12), .child = std::move(child)};
}

// The common vertical layout of the cards and the dialog: children take the full width and the
// column is as high as its contents. The gap comes first at each call and applies between all
// children alike.
Node stack(double gap, Nodes children) {
  return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

Node heading(const std::string& title, const std::string& icon = {}, std::optional<Color> color = {}) {
  Nodes children;
  if (!icon.empty()) children.push_back(Icon{.name = icon, .size = 20, .color = color});
  children.push_back(Expanded{.child = Text{.text = title, .style = {.size = 16, .weight = 700}, .maxLines = 1}});
  return Row{.gap = 8, .children = std::move(children)};
}

// The key is put on the value's text and not on the card, so looking up "customer-total" finds the
// figure itself.
Node summaryCard(const KitTones& tones, const std::string& key, const std::string& label, const std::string& icon, Color color,
                 const std::string& value) {
  return card(tones,
              stack(10, {Row{.gap = 8, .children = {Icon{.name = icon, .size = 20, .color = color},
                                                    Expanded{.child = Text{.text = label, .style = {.color = tones.muted}, .maxLines = 1}}}},
                         Text{.key = Key(key), .text = value, .style = {.size = 24, .weight = 800}, .maxLines = 1}}));
}

// The wording comes from customerTypeTable and the colour from kTypeLooks, so a change to a type's
// label may have to be made in both places to match the distribution.
Node typeChip(CustomerType type) {
  const Color color = _getTypeColor(type);
  return Box{.padding = EdgeInsets::symmetric(8, 3), .color = color.withOpacity(0.12), .radius = BorderRadius::all(999),
             .child = Text{.text = std::string(customerTypeTable.label(type)), .style = {.size = 12, .weight = 600, .color = color},
                           .maxLines = 1}};
}

// cells is called later with row and column, after report has returned, so a callback passed here
// must own the data it reads instead of referring to report's locals.
Node table(std::vector<DataColumn> columns, int rows, std::function<Node(int, int)> cells, const std::string& key) {
  DataTable data{.columns = std::move(columns), .rowCount = rows, .cells = std::move(cells)};
  // The height follows from the number of rows and has to be worked out before data is moved into
  // the widget on the next line. With 10 rows it is the header, ten row heights and 16 more.
  const double height = data.headerHeight + data.rowHeight * rows + 16;
  return SizedBox{.height = height, .child = AppDataTableScroll{.key = Key(key), .table = std::move(data), .minTableWidth = 760}};
}

Node loyaltyFigure(const KitTones& tones, const std::string& icon, Color color, const std::string& value, const std::string& label,
                   const std::string& key) {
  return Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                .children = {Icon{.name = icon, .size = 24, .color = color},
                             Text{.key = Key(key), .text = value, .style = {.size = 22, .weight = 800}, .maxLines = 1},
                             Text{.text = label, .style = {.size = 12, .color = tones.muted}, .maxLines = 1, .align = TextAlign::center}}};
}

// The filter dialog's face: its own copy of the choices, each change handed on at once.
struct FilterDialogProps {
  // These two are starting values for the dialog, not live ones: the dialog copies them once in
  // initState.
  std::string period = "all";
  bool loyaltyOnly = false;
  std::function<void(std::string)> onPeriod = {};
  std::function<void(bool)> onLoyalty = {};
};

// Keeps its own period_ and loyalty_ because the props hold the values from when the dialog was
// opened. Each change first redraws the dialog and then calls the screen's callback, so the report
// is already filtered before "Apply" is pressed. Closing the dialog in another way therefore keeps
// the choices too.
class FilterDialog final : public StatefulViewOf<FilterDialogProps> {
 public:
  Node build(BuildContext&) override {
    // Copied into locals so that the handlers below own their callbacks by value and do not go
    // through props() when they run.
    const auto onPeriod = props().onPeriod;
    const auto onLoyalty = props().onLoyalty;
    return AlertDialog{
        .title = "Filter Reports",
        .content = stack(16, {Dropdown{.key = "customer-report-period", .value = period_,
                                       .options = {{.value = "all", .label = "All Time"},
                                                   {.value = "today", .label = "Today"},
                                                   {.value = "week", .label = "This Week"},
                                                   {.value = "month", .label = "This Month"},
                                                   {.value = "year", .label = "This Year"}},
                                       .onChanged = [this, onPeriod](const std::optional<std::string>& value) {
                                         // The dropdown may report no value; period_ and the
                                         // screen then keep the last choice.
                                         if (!value) return;
                                         setState([&] { period_ = *value; });
                                         if (onPeriod) onPeriod(*value);
                                       },
                                       .label = "Last purchase"},
                              Switch{.key = "customer-report-loyalty", .value = loyalty_,
                                     .onChanged = [this, onLoyalty](bool on) {
                                       setState([&] { loyalty_ = on; });
                                       if (onLoyalty) onLoyalty(on);
                                     },
                                     .label = "Loyalty Members Only"}}),
        .actions = {Button{.key = "customer-report-reset", .label = "Reset", .variant = ButtonVariant::text,
                           .onPressed = [this, onPeriod, onLoyalty] {
                             // Puts both the dialog and the screen back to the defaults but leaves
                             // the dialog open. Both callbacks are needed, as the screen does not
                             // see the dialog's fields.
                             setState([&] {
                               period_ = "all";
                               loyalty_ = false;
                             });
                             if (onPeriod) onPeriod("all");
                             if (onLoyalty) onLoyalty(false);
                           }},
                    Button{.key = "customer-report-apply", .label = "Apply", .onPressed = [this] { closePopup(context(), true); }}}};
  }

 protected:
  void initState() override {
    period_ = props().period;
    loyalty_ = props().loyaltyOnly;
  }

 private:
  std::string period_;
  bool loyalty_ = false;
};

}  // namespace

// Stores one of the words periodStart knows and asks for a rebuild. Nothing is loaded again: build
// filters the rows it holds once more.
void CustomerReportScreen::_setPeriod(std::string period) { setState([&] { _period = std::move(period); }); }

void CustomerReportScreen::_setLoyaltyOnly(bool on) { setState([&] { _loyaltyOnly = on; }); }

// Opens the dialog with the current choices and waits for it to close. The callbacks can run at
// any time in between, so each checks the lifetime token before using this.
async::Task<void> CustomerReportScreen::_showFilterDialog() {
  const auto alive = lifetime();
  FilterDialogProps props{.period = _period,
                          .loyaltyOnly = _loyaltyOnly,
                          .onPeriod = [this, alive](std::string period) {
                            if (alive) _setPeriod(std::move(period));
                          },
                          .onLoyalty = [this, alive](bool on) {
                            if (alive) _setLoyaltyOnly(on);
                          }};
  // The props are captured by value, so each build of the dialog starts from a copy that does not
  // depend on this coroutine's locals.
  OverlayBuilder content = [props](BuildContext&) -> Node { return view<FilterDialog>(props); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  co_await showResponsiveDialog<bool>(context(), options, std::move(content));
  if (!alive) co_return;
  setState([] {});
}

// Used by the retry button, the toolbar button and the scaffold's onRefresh. It returns when the
// customers have been read, so a caller that awaits it waits for them; the loyalty figures are
// invalidated but not waited for.
async::Task<void> CustomerReportScreen::_refreshData() {
  const auto alive = lifetime();
  auto& providers = container();
  // Invalidating has to come before the read below, which would otherwise be answered with the
  // result already held.
  providers.invalidate(customerReportCustomersProvider);
  providers.invalidate(customer_provider::loyaltyStatsProvider);
  try {
    co_await providers.read(customerReportCustomersProvider.future());
  } catch (const std::exception&) {
    // The error view shows the failure.
  }
  if (!alive) co_return;
}

// Runs in three steps: take the filtered rows, ask for the format, then build and save the
// document. The lifetime token is checked after each of the two waits, before the screen is used
// again.
async::Task<void> CustomerReportScreen::_exportReport() {
  const auto alive = lifetime();
  const auto& loaded = read(customerReportCustomersProvider);
  // A copy of the rows as filtered at this moment, so a reload while the dialog is open does not
  // change what is exported. Rows not loaded yet are treated like an empty list.
  const std::vector<CustomerListItem> customers =
      loaded.valueOrNull() ? _filterCustomers(*loaded.valueOrNull(), _period, _loyaltyOnly, wallClockNow()) : std::vector<CustomerListItem>{};
  // Checked before the dialog opens, so nobody is asked for a format when there is nothing to
  // write. This also covers filters that match no customer.
  if (customers.empty()) {
    showSnackBar(context(), SnackBar{.message = "There are no customers to export.", .duration = std::chrono::seconds(4)});
    co_return;
  }
  // Each button closes the popup with a ReportExportFormat, the type showResponsiveDialog is
  // awaited for below. Another type of value there would not fit the awaited result.
  OverlayBuilder content = [](BuildContext&) -> Node {
    return AlertDialog{.title = "Export customer report",
                       .actions = {Builder{.builder = [](BuildContext& c) -> Node {
                                     return Button{.key = "customer-export-excel", .label = "Excel", .icon = "grid_on",
                                                   .variant = ButtonVariant::outlined,
                                                   .onPressed = [&c] { closePopup(c, ReportExportFormat::excel); }};
                                   }},
                                   Builder{.builder = [](BuildContext& c) -> Node {
                                     return Button{.key = "customer-export-pdf", .label = "PDF", .icon = "picture_as_pdf",
                                                   .onPressed = [&c] { closePopup(c, ReportExportFormat::pdf); }};
                                   }}}};
  };
  ResponsiveDialogOptions options{.desktopMaxWidth = 420};
  const std::optional<ReportExportFormat> format = co_await showResponsiveDialog<ReportExportFormat>(context(), options, std::move(content));
  // Closing the dialog without choosing gives no format; the export then ends without a message.
  if (!alive || !format) co_return;
  // The try block just records the outcome in these two. Messages are shown after it, once the
  // lifetime token has been checked, because saving can take longer than the screen exists.
  std::string failure;
  std::optional<std::string> saved;
  try {
    auto document =
        std::make_shared<const ReportDocument>(ReportDocument::fromJson(customerReportDocumentJson(customers, wallClockNow())));
    reports::ReportFilterLabels labels = customerReportFilterLabels(_period, _loyaltyOnly);
    saved = co_await reports::saveReportDocument(std::move(document), *format, std::move(labels));
  } catch (const std::exception& error) {
    failure = failureText(error);
    // An empty failure means success in the checks below, so an error without a text needs some
    // wording or it would pass unnoticed.
    if (failure.empty()) failure = "Unknown error";
  }
  if (!alive) co_return;
  if (!failure.empty()) {
    showSnackBar(context(), SnackBar{.message = "Could not export the customer report: " + failure, .kind = SnackBarKind::error});
  } else if (saved) {
    showSnackBar(context(), SnackBar{.message = reports::reportExportFormatName(*format) + " report exported.", .kind = SnackBarKind::success});
  }
}

// Lays out the sections for rows that are already filtered. build calls it with at least one
// customer, yet the shares below still guard against a count of 0. Everything is recalculated on
// each build and nothing is stored on the screen.
Node CustomerReportScreen::report(BuildContext& context, const std::vector<CustomerListItem>& customers) {
  const KitTones tones = kitTones(context.theme());
  const bool wide = context.metrics().size.width >= kWideWidth;
  const _ReportSummary summary = _calculateSummary(customers);
  Nodes sections;

  // Summary cards.
  const std::string total = std::to_string(summary.totalCustomers);
  const std::string active = std::to_string(summary.activeCustomers);
  const std::string members = std::to_string(summary.loyaltyMembers);
  const std::string revenue = PriceFormatter::formatCompact(summary.revenue);
  // Both layouts show the same four figures under the same keys; the narrow one puts them in two
  // rows of two and shortens two labels.
  if (wide) {
    sections.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                           .children = {Expanded{.child = summaryCard(tones, "customer-total", "Total Customers", "people", kCustomerReportScreenBlue, total)},
                                        Expanded{.child = summaryCard(tones, "customer-active", "Active Customers", "check_circle", kCustomerReportScreenGreen, active)},
                                        Expanded{.child = summaryCard(tones, "customer-loyalty", "Loyalty Members", "card_giftcard", kCustomerReportScreenOrange, members)},
                                        Expanded{.child = summaryCard(tones, "customer-revenue", "Total Revenue", "attach_money", kPurple, revenue)}}});
  } else {
    sections.push_back(stack(12, {Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                                      .children = {Expanded{.child = summaryCard(tones, "customer-total", "Total Customers", "people", kCustomerReportScreenBlue, total)},
                                                   Expanded{.child = summaryCard(tones, "customer-active", "Active", "check_circle", kCustomerReportScreenGreen, active)}}},
                                  Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                                      .children = {Expanded{.child = summaryCard(tones, "customer-loyalty", "Loyalty Members", "card_giftcard", kCustomerReportScreenOrange, members)},
                                                   Expanded{.child = summaryCard(tones, "customer-revenue", "Revenue", "attach_money", kPurple, revenue)}}}}));
  }

  // Loyalty programme.
  const auto& stats = watch(customer_provider::loyaltyStatsProvider);
  Node loyalty;
  // The spinner is for a first load. While refreshing, the code goes on to the branches below, so
  // the card does not flicker back to a spinner. The error branch must come before value(), which
  // is used only when neither applies.
  if (stats.isLoading() && !stats.isRefreshing()) {
    loyalty = Center{.child = CircularProgress{.size = 28}};
  } else if (stats.hasError()) {
    loyalty = Text{.key = "customer-loyalty-error", .text = "Error loading loyalty stats: " + withoutExceptionPrefix(stats.errorMessage()),
                   .style = {.color = Color::rgb(0xEF4444)}};
  } else {
    const LoyaltyStats& figures = stats.value();
    // The best score comes from the filtered customers, while the issued and average figures come
    // from the provider and do not follow the filters. Starting at 0 makes 0 the lowest score
    // shown.
    std::int64_t top = 0;
    for (const auto& customer : customers) top = std::max(top, customer.loyaltyPoints);
    const std::string issued = std::to_string(figures.totalLoyaltyPoints);
    const std::string average = fmt::format("{:.0f}", figures.avgPointsPerCustomer);
    const std::string best = std::to_string(top) + " pts";
    if (wide) {
      loyalty = Row{.mainAxisAlignment = MainAxisAlignment::spaceEvenly,
                    .children = {loyaltyFigure(tones, "stars", kCustomerReportScreenOrange, issued, "Total Points Issued", "loyalty-issued"),
                                 loyaltyFigure(tones, "trending_up", kCustomerReportScreenBlue, average, "Avg Points/Customer", "loyalty-average"),
                                 loyaltyFigure(tones, "emoji_events", kPurple, best, "Top Customer", "loyalty-top")}};
    } else {
      loyalty = stack(16, {loyaltyFigure(tones, "stars", kCustomerReportScreenOrange, issued, "Total Points Issued", "loyalty-issued"),
                           Row{.mainAxisAlignment = MainAxisAlignment::spaceEvenly,
                               .children = {loyaltyFigure(tones, "trending_up", kCustomerReportScreenBlue, average, "Avg Points", "loyalty-average"),
                                            loyaltyFigure(tones, "emoji_events", kPurple, best, "Top Customer", "loyalty-top")}}});
    }
  }
  sections.push_back(card(tones, stack(16, {heading("Loyalty Program Overview", "card_giftcard", kCustomerReportScreenOrange), loyalty}), "customer-loyalty-card"));

  // Distribution by type and tier.
  Nodes distribution{heading("Customer Distribution")};
  const double count = static_cast<double>(customers.size());
  std::size_t position = 0;
  for (const _DistributionItem& item : _getDistribution(customers)) {
    // Between 0 and 1, as the bar takes it; the text multiplies it by 100. With 3 of 8 customers
    // that is 0.375 for the bar and 37.5 for the text.
    const double share = count > 0 ? static_cast<double>(item.count) / count : 0;
    // Keys go by position in the ranking, so "distribution-0" is the largest group whatever its
    // type. The increment after use makes the first one 0.
    distribution.push_back(stack(6, {Row{.key = Key("distribution-" + std::to_string(position++)), .gap = 8,
                                         .children = {Expanded{.child = Text{.text = item.label, .maxLines = 1}},
                                                      Text{.text = fmt::format("{} ({}%)", countText(static_cast<double>(item.count), "customer"), PriceFormatter::formatWithoutSymbol(share * 100, 1)),
                                                           .style = {.color = tones.muted}}}},
                                     LinearProgress{.value = share, .height = 6, .color = item.color, .background = tones.border}}));
  }
  distribution.push_back(Divider{});
  distribution.push_back(Text{.text = "Loyalty Tiers", .style = {.weight = 700}});
  Nodes chips;
  // The standard tiers get a chip even with no customers. The shares are taken of the filtered
  // total, the same number as in the first summary card.
  for (const _TierCount& tier : _tierCounts(customers)) {
    const Color color = _getTierColor(tier.tier);
    // The key uses the raw tier, so customers without one sit under "tier-" with nothing after it,
    // although the chip's text reads "No tier".
    chips.push_back(Box{.key = Key("tier-" + tier.tier), .padding = EdgeInsets::symmetric(10, 5), .color = color.withOpacity(0.1),
                        .border = {.color = color.withOpacity(0.3), .width = 1}, .radius = BorderRadius::all(999),
                        .child = Text{.text = tier.text(summary.totalCustomers), .style = {.size = 12, .weight = 600, .color = color}}});
  }
  distribution.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  sections.push_back(card(tones, stack(12, std::move(distribution)), "customer-distribution"));

  // Top customers.
  const std::vector<CustomerListItem> topCustomers = _getTopCustomers(customers);
  Node topContent;
  if (wide) {
    // The order of the columns must match the case numbers in the callback below: seven columns
    // are numbered 0 to 6, and default serves the last. Adding a column in the middle means
    // renumbering the cases.
    topContent = table({{.label = "Rank", .width = 70}, {.label = "Customer", .flex = 2}, {.label = "Email", .flex = 2}, {.label = "Phone", .flex = 2},
                        {.label = "Total Spent", .flex = 2, .numeric = true}, {.label = "Points", .numeric = true}, {.label = "Type", .flex = 2}},
                       static_cast<int>(topCustomers.size()),
                       [topCustomers](int row, int column) -> Node {
                         const CustomerListItem& c = topCustomers[static_cast<std::size_t>(row)];
                         switch (column) {
                           // The rank is simply the position plus one, so customers with equal
                           // spending still get different ranks.
                           case 0: return Text{.text = std::to_string(row + 1), .style = {.weight = 700}};
                           case 1: return Text{.text = c.fullName, .style = {.weight = 600}, .maxLines = 1};
                           case 2: return Text{.text = c.email, .maxLines = 1};
                           case 3: return Text{.text = c.phone, .maxLines = 1};
                           case 4: return Text{.text = PriceFormatter::format(c.totalSpent), .maxLines = 1};
                           case 5: return Text{.text = std::to_string(c.loyaltyPoints)};
                           default: return Align{.alignment = alignment::centerLeft, .child = typeChip(c.customerType)};
                         }
                       },
                       "customer-top-table");
  } else {
    Nodes rows;
    // The narrow form of the same ranking: phone and type are left out, and spending is shown in
    // the compact format instead of the full one.
    for (std::size_t i = 0; i < topCustomers.size(); ++i) {
      const CustomerListItem& c = topCustomers[i];
      rows.push_back(Row{.key = Key("top-" + std::to_string(i)), .gap = 12,
                         .children = {Box{.width = 32, .height = 32, .alignment = alignment::center, .color = kCustomerReportScreenBlue.withOpacity(0.12),
                                          .radius = BorderRadius::all(8),
                                          .child = Text{.text = std::to_string(i + 1), .style = {.weight = 700, .color = kCustomerReportScreenBlue}}},
                                      Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                               .children = {Text{.text = c.fullName, .style = {.weight = 700}, .maxLines = 1},
                                                                            Text{.text = c.email, .style = {.size = 12, .color = tones.muted}, .maxLines = 1}}}},
                                      Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                             .children = {Text{.text = PriceFormatter::formatCompact(c.totalSpent), .style = {.weight = 700}},
                                                          Text{.text = std::to_string(c.loyaltyPoints) + " pts", .style = {.size = 12, .color = tones.muted}}}}}});
    }
    topContent = stack(12, std::move(rows));
  }
  sections.push_back(card(tones, stack(12, {heading("Top Customers by Spending"), topContent}), "customer-top"));

  // Recent customers.
  const std::vector<CustomerListItem> recent(customers.begin(), customers.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, customers.size())));
  Node recentContent;
  if (wide) {
    recentContent = table({{.label = "Customer", .flex = 2}, {.label = "Email", .flex = 2}, {.label = "Phone", .flex = 2}, {.label = "Type", .flex = 2},
                           {.label = "Points", .numeric = true}},
                          static_cast<int>(recent.size()),
                          [recent](int row, int column) -> Node {
                            // As in the table above, the captured copy serves calls made after
                            // report returns. The columns are numbered 0 to 4 here, and default
                            // serves the points.
                            const CustomerListItem& c = recent[static_cast<std::size_t>(row)];
                            switch (column) {
                              case 0: return Text{.text = c.fullName, .style = {.weight = 600}, .maxLines = 1};
                              case 1: return Text{.text = c.email, .maxLines = 1};
                              case 2: return Text{.text = c.phone, .maxLines = 1};
                              case 3: return Align{.alignment = alignment::centerLeft, .child = typeChip(c.customerType)};
                              default: return Text{.text = std::to_string(c.loyaltyPoints)};
                            }
                          },
                          "customer-recent-table");
  } else {
    Nodes rows;
    for (std::size_t i = 0; i < recent.size(); ++i) {
      const CustomerListItem& c = recent[i];
      rows.push_back(Row{.key = Key("recent-" + std::to_string(i)), .gap = 12,
                         .children = {Box{.width = 36, .height = 36, .alignment = alignment::center, .color = kCustomerReportScreenBlue.withOpacity(0.12),
                                          .radius = BorderRadius::all(8),
                                          .child = Text{.text = c.initials(), .style = {.weight = 700, .color = kCustomerReportScreenBlue}}},
                                      Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                               .children = {Text{.text = c.fullName, .style = {.weight = 700}, .maxLines = 1},
                                                                            Text{.text = c.email, .style = {.size = 12, .color = tones.muted}, .maxLines = 1}}}},
                                      typeChip(c.customerType)}});
    }
    recentContent = stack(12, std::move(rows));
  }
  sections.push_back(card(tones, stack(12, {heading("Recent Customers"), recentContent}), "customer-recent"));
  return Column{.key = "customer-report", .gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(sections)};
}

// Chooses between four bodies: skeleton, error, empty and report. Rows already held win over both
// loading and failure, so a refresh does not blank a report that is on the screen.
Node CustomerReportScreen::build(BuildContext& context) {
  const auto& loaded = watch(customerReportCustomersProvider);
  // Null while there is no value, so each use below tests the pointer before looking at the rows.
  const std::vector<CustomerListItem>* held = loaded.valueOrNull();
  Node body;
  // Reserved for loading with nothing to show. With an error present it steps aside, so a retry
  // after a failure keeps the error view until the provider's state changes.
  if (loaded.isLoading() && (!held || held->empty()) && !loaded.hasError()) {
    body = SkeletonScreen{.key = "customer-report-loading", .showHeader = false, .statCount = 4, .rowCount = 5};
  } else if (loaded.hasError() && (!held || held->empty())) {
    const KitTones tones = kitTones(context.theme());
    body = Center{.child = Column{.key = "customer-report-error", .gap = 12, .crossAxisAlignment = CrossAxisAlignment::center,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "error_outline", .size = 48, .color = Color::rgb(0xEF4444)},
                                               Text{.text = "Failed to load report data", .style = {.size = 16, .weight = 700}},
                                               Text{.text = withoutExceptionPrefix(loaded.errorMessage()), .style = {.color = tones.muted},
                                                    .align = TextAlign::center},
                                               Button{.key = "customer-report-retry", .label = "Retry", .icon = "refresh",
                                                      .onPressed = [this] { spawnFor(*this, _refreshData(), "reloading the customer report"); }}}}};
  } else {
    // Filtered on every build with the current time, so "today" moves on with the first build
    // after midnight without a new load.
    const std::vector<CustomerListItem> filtered = held ? _filterCustomers(*held, _period, _loyaltyOnly, wallClockNow())
                                                        : std::vector<CustomerListItem>{};
    // Reached both when there are no customers and when the filters leave none; the same message
    // is shown in either case.
    if (filtered.empty()) {
      body = EmptyStateWidget{.key = "customer-report-empty", .icon = "pie_chart", .title = "No Customer Data",
                              .message = "Add customers to view reports and analytics"};
    } else {
      body = report(context, filtered);
    }
  }
  // The bar is built outside the four bodies, so filter, refresh and export stay within reach even
  // on the error or empty view. That way a filter that hides every customer can still be undone.
  return Column{
      .key = "customer-report-screen", .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {AppBar{.title = "Customer Reports",
                          .actions = {IconButton{.key = "customer-report-filter", .icon = "filter_list",
                                                 .onPressed = [this] { spawnFor(*this, _showFilterDialog(), "customer report filters"); },
                                                 .tooltip = "Filter"},
                                      WorkspaceRefreshButton{.key = "customer-report-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                             .onPressed = [this]() -> async::Task<void> { return _refreshData(); }},
                                      PageActionButton{.key = "customer-report-export", .icon = "download", .label = "Export",
                                                       .tooltip = "Export Report",
                                                       .onPressed = [this] { spawnFor(*this, _exportReport(), "exporting the customer report"); }}}},
                   Expanded{.child = TavrinPageScaffold{.child = std::move(body),
                                                        .onRefresh = [this]() -> async::Task<void> { return _refreshData(); }}}}};
}

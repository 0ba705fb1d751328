/*
 * Draws the POS report for a chosen period: headline figures, rankings by cashier and register,
 * payment shares, exceptions, sessions and cash variances. The preset buttons and the custom
 * picker set the period and start a reload, which fetches sessions and sales figures, folds them
 * into one bundle and stores that bundle or an error text. build then draws the error, the
 * skeleton or the panels from what is stored. Reloads may overlap, so each takes a number and the
 * latest one alone may store its result. The panel functions are plain builders that keep no state
 * and share the same card, row and empty-message pieces.
 */
#include "screens/pos_session/pos_reports_screen.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "providers/registers_provider.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/pickers.hpp"

namespace {

using namespace ui;

const ScreenRegistration<PosReportsScreen> kPosReportsScreen{ScreenModule::cashSessions};

using tones::kDeepGreen;
using tones::kDeepAmber;
using tones::kDeepBlue;
using tones::kTeal;
using tones::kDeepRed;
// The room the header keeps for the title and the period beside the buttons.
constexpr double kHeaderTitleMinWidth = 220;

// The month is counted from 1 in a date but from 0 in monthAbbreviation, hence the minus one:
// March is 3 and is looked up as 2.
std::string dayText(Date date) {
  return fmt::format("{} {} {}", static_cast<unsigned>(date.day()),
                     monthAbbreviation(static_cast<int>(static_cast<unsigned>(date.month())) - 1),
                     static_cast<int>(date.year()));
}

// "5 Mar, 14:07" in local time.
std::string _dateTime(Timestamp instant) {
  // The day and the clock time are both taken from local midnight of the instant's own local date.
  // At 847 minutes past it, 847 / 60 gives 14 and 847 % 60 gives 7, printed with leading zeros as
  // "14:07". The % 24 holds the hour to 0-23.
  const Date date = localDateOf(instant);
  const auto minutes =
      std::chrono::duration_cast<std::chrono::minutes>(instant - localMidnight(date)).count();
  return fmt::format("{} {}, {:02d}:{:02d}", static_cast<unsigned>(date.day()),
                     monthAbbreviation(static_cast<int>(static_cast<unsigned>(date.month())) - 1),
                     static_cast<int>((minutes / 60) % 24), static_cast<int>(minutes % 60));
}

// Changes plain a-z and nothing else, whatever the locale. The bytes of accented UTF-8 letters lie
// outside that range, so they pass through unbroken.
std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The common frame of the page's cards. Colours are picked at build time from the theme, so a
// switch to dark needs no new data; dark cards have no shadow and stand out by their border.
struct CardSurface {
  Key key = {};
  EdgeInsets padding = EdgeInsets::all(16);
  Node child = {};
  Node build(BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    return Box{.padding = padding, .width = infinity,
               .color = tones.dark ? Color::rgb(0x111318) : Color::rgb(0xFFFFFF),
               .border = {.color = tones.dark ? Color::rgb(0x2A2E36) : Color::rgb(0xE5E7EB), .width = 1},
               .radius = BorderRadius::all(12),
               .shadows = tones.dark ? std::vector<Shadow>{} : tavrinShadow(false), .child = child};
  }
};

// Secondary text in the theme's muted colour. It holds to one line unless the caller asks for
// more, which keeps list rows at an even height.
struct Muted {
  Key key = {};
  std::string text = {};
  double size = 12;
  TextAlign align = TextAlign::start;
  int maxLines = 1;
  Node build(BuildContext& context) const {
    return Text{.text = text, .style = {.size = size, .color = kitTones(context.theme()).muted},
                .maxLines = maxLines, .align = align};
  }
};

// What one report line shows. An unset caption leaves its line out altogether, and an unset colour
// leaves the value's text colour unset too.
struct ListRow {
  std::string title, subtitle, value;
  std::optional<std::string> caption = {};
  std::optional<Color> valueColor = {};
};

Node listRow(const ListRow& row) {
  Nodes right{Text{.text = row.value, .style = {.weight = 800, .color = row.valueColor}, .maxLines = 1, .align = TextAlign::end}};
  if (row.caption) right.push_back(Muted{.text = *row.caption, .align = TextAlign::end});
  // The left side takes the spare width and the value column keeps its own, so a long name gives
  // way before an amount does. The divider belongs to the row, so the last row has one as well.
  return Column{
      .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
      .children = {Box{.padding = EdgeInsets::symmetric(0, 8),
                       .child = Row{.gap = 12,
                                    .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                          .children = {Text{.text = row.title, .style = {.weight = 700},
                                                                                            .maxLines = 1},
                                                                                       Muted{.text = row.subtitle}}}},
                                                 Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end,
                                                        .mainAxisSize = MainAxisSize::min, .children = std::move(right)}}}},
                   Divider{}}};
}

struct EmptyReportMessage {
  Key key = {};
  std::string message = {};
  Node build(BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    return Box{.padding = EdgeInsets::all(14), .width = infinity, .color = tones.canvas, .radius = BorderRadius::all(8),
               .child = Text{.text = message, .style = {.size = 12, .color = tones.muted}}};
  }
};

// The frame shared by the report panels, filled or empty, so a panel keeps its title, icon and key
// when its content changes to the empty message.
Node reportPanel(const std::string& title, const std::string& subtitle, const std::string& icon, Node content,
                 const std::string& key) {
  return CardSurface{
      .key = Key(key),
      .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {Row{.gap = 12,
                                       .children = {Box{.width = 36, .height = 36, .alignment = alignment::center,
                                                        .color = kDeepBlue.withOpacity(0.12), .radius = BorderRadius::all(8),
                                                        .child = Icon{.name = icon, .size = 20, .color = kDeepBlue}},
                                                    Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                             .children = {Text{.text = title, .style = {.size = 15, .weight = 700}},
                                                                                          Muted{.text = subtitle, .maxLines = 2}}}}}},
                                   std::move(content)}}};
}

// No gap is set between the children because each list row brings its own padding and divider.
Node rows(Nodes children) {
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

// Draws groups in the order they are given and does no sorting, so the bundle's order decides who
// appears. At most the first 8 are shown: with 11 cashiers the last 3 are left out without a note.
Node rankingPanel(const std::string& title, const std::string& subtitle, const std::string& icon,
                  const std::vector<GroupReport>& groups, const std::string& empty, const std::string& key) {
  if (groups.empty()) return reportPanel(title, subtitle, icon, EmptyReportMessage{.message = empty}, key);
  Nodes children;
  for (std::size_t i = 0; i < groups.size() && i < 8; ++i) {
    const GroupReport& group = groups[i];
    children.push_back(listRow({.title = group.name,
                                .subtitle = countText(group.sessionCount, "session") + " • " + countText(group.orderCount, "order"),
                                .value = PriceFormatter::formatCompact(group.sales),
                                .caption = _varianceLabel(group.variance)}));
  }
  return reportPanel(title, subtitle, icon, rows(std::move(children)), key);
}

Node breakdownBar(const std::string& label, double amount, Color color, double total) {
  // The part of the bar that is filled: 25 of 200 gives 0.125. A total of zero would mean dividing
  // by zero, so it gives an empty bar. The clamp concerns the bar alone; the text beside it still
  // prints the real amount.
  const double share = total > 0 ? std::clamp(amount / total, 0.0, 1.0) : 0;
  return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Row{.children = {Expanded{.child = Text{.text = label, .style = {.weight = 700}}},
                                              Text{.text = PriceFormatter::formatCompact(amount)}}},
                             LinearProgress{.key = Key("bar-" + label), .value = share, .height = 6, .color = color,
                                            .background = color.withOpacity(0.14)}}};
}

// Shares are measured against the sum of these four amounts, not against the bundle's total sales.
// With cash 60, card 30, mobile money 10 and other 0 the bars fill 0.6, 0.3, 0.1 and 0, and the
// empty one is still listed.
Node paymentBreakdownPanel(const PosReportsBundle& bundle) {
  const std::vector<std::tuple<std::string, double, Color>> items{{"Cash", bundle.cashSales, kDeepGreen},
                                                                  {"Card", bundle.cardSales, kDeepBlue},
                                                                  {"Mobile money", bundle.mobileMoneySales, kTeal},
                                                                  {"Other", bundle.otherSales, kDeepAmber}};
  double total = 0;
  for (const auto& item : items) total += std::get<1>(item);
  Node content;
  // Negative amounts can enter the sum. Cash 120 and other -20 total 100, so cash would be 1.2 and
  // is clamped to a full bar while other gets an empty one. A sum of zero or less shows the
  // message instead of bars.
  if (total > 0) {
    Nodes bars;
    for (const auto& [label, amount, color] : items) bars.push_back(breakdownBar(label, amount, color, total));
    content = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = std::move(bars)};
  } else {
    content = EmptyReportMessage{.message = "No payment activity yet."};
  }
  return reportPanel("Payment method report", "How sales were paid within the selected period.",
                     "account_balance_wallet", std::move(content), "report-payments");
}

// Has no empty state: a quiet period shows its three rows with zeros. Refunds and discounts are
// given as money, while voids show their count as the value.
Node exceptionsPanel(const PosReportsBundle& bundle) {
  return reportPanel(
      "Void, refund & discount report", "Exceptions that need supervision and audit attention.", "policy",
      rows({listRow({.title = "Refunds", .subtitle = countText(static_cast<double>(bundle.refundCount), "refund transaction"),
                     .value = PriceFormatter::formatCompact(bundle.refundAmount)}),
            listRow({.title = "Voids", .subtitle = countText(static_cast<double>(bundle.voidCount), "voided transaction"),
                     .value = std::to_string(bundle.voidCount)}),
            listRow({.title = "Discounts", .subtitle = "Discount value granted",
                     .value = PriceFormatter::formatCompact(bundle.discountAmount)})}),
      "report-exceptions");
}

Node sessionReportPanel(const std::vector<POSSession>& sessions) {
  const std::string title = "Session report";
  const std::string subtitle = "Each register shift with sales, orders, status and variance.";
  if (sessions.empty()) {
    return reportPanel(title, subtitle, "history", EmptyReportMessage{.message = "No sessions in this period."},
                       "report-sessions");
  }
  Nodes children;
  // The first 12 sessions in the bundle's order; later ones still count in the figures above but
  // are not listed.
  for (std::size_t i = 0; i < sessions.size() && i < 12; ++i) {
    const POSSession& session = sessions[i];
    std::string name = session.sessionNumber;
    // A session without a number is named by its id, as in "Session 17".
    if (name.empty()) name = "Session " + (session.id ? std::to_string(*session.id) : std::string());
    children.push_back(listRow(
        {.title = name,
         .subtitle = (session.registerName.empty() ? "Register" : session.registerName) + " • " +
                     (session.openedByName.empty() ? "Unknown cashier" : session.openedByName) + " • " +
                     _dateTime(session.openedAt),
         .value = PriceFormatter::formatCompact(session.netSales),
         .caption = upperCase(session.status) + " • " + countText(session.orderCount, "order")}));
  }
  return reportPanel(title, subtitle, "history", rows(std::move(children)), "report-sessions");
}

// Lists what it is given and does no filtering, so the bundle's flagged sessions decide what
// counts as a variance. Unlike the session list it has no limit, so each flagged session can be
// followed up.
Node variancePanel(const std::vector<POSSession>& flagged) {
  const std::string title = "Cash variance report";
  const std::string subtitle = "Drawer overages and shortages by session. Zero variance sessions are hidden.";
  if (flagged.empty()) {
    return reportPanel(title, subtitle, "request_quote",
                       EmptyReportMessage{.message = "No cash variance found in this period."}, "report-variance");
  }
  Nodes children;
  for (const POSSession& session : flagged) {
    // A missing variance is taken as 0 and a missing count of the drawer below as 0 as well, so
    // the row can always be drawn.
    const double variance = session.variance.value_or(0);
    children.push_back(listRow({.title = session.sessionNumber,
                                .subtitle = session.registerName + " • Expected " + PriceFormatter::format(session.expectedCash) +
                                            " • Counted " + PriceFormatter::format(session.closingCash.value_or(0)),
                                .value = _varianceLabel(variance),
                                .valueColor = variance >= 0 ? kDeepAmber : kDeepRed}));
  }
  return reportPanel(title, subtitle, "request_quote", rows(std::move(children)), "report-variance");
}

// Each node is moved once, since the wide branch returns before the narrow one. Side by side the
// two share the width equally and align at the top, so a short panel is not stretched to match a
// tall one.
Node twoColumns(bool wide, Node first, Node second) {
  if (wide) {
    return Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
               .children = {Expanded{.child = std::move(first)}, Expanded{.child = std::move(second)}}};
  }
  return Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(first), std::move(second)}};
}

Node metricGrid(const PosReportsBundle& bundle, bool wide) {
  const int columns = wide ? 4 : 2;
  const double spacing = wide ? 16 : 12;
  // Refunds and voids count one by one, but discounts add a single 1 however many were given,
  // because the bundle is read here for their amount alone. With 3 refunds, 2 voids and discounts
  // worth 50 the card shows 6.
  std::int64_t exceptions = bundle.refundCount + bundle.voidCount + (bundle.discountAmount > 0 ? 1 : 0);
  const std::vector<TavrinStatCard> cards{
      {.key = "metric-net-sales", .label = "Net sales", .value = PriceFormatter::formatCompact(bundle.totalSales),
       .icon = "payments", .color = kDeepGreen, .caption = countText(bundle.orderCount, "order")},
      {.key = "metric-variance", .label = "Cash variance", .value = PriceFormatter::formatCompact(bundle.totalVariance),
       .icon = "balance", .color = std::abs(bundle.totalVariance) >= 0.01 ? kDeepAmber : kDeepGreen,
       .caption = countText(static_cast<double>(bundle.flaggedSessions.size()), "session") + " flagged"},
      {.key = "metric-open", .label = "Open sessions", .value = std::to_string(bundle.openCount), .icon = "point_of_sale",
       .color = kDeepBlue, .caption = fmt::format("{} closed", bundle.closedCount)},
      {.key = "metric-exceptions", .label = "Exceptions", .value = std::to_string(exceptions), .icon = "warning",
       .color = kDeepRed, .caption = "Refunds, voids, discounts"}};
  // The builder runs at layout time, after this function has returned, so it captures copies;
  // references to these locals would dangle.
  return LayoutBuilder{.builder = [cards, columns, spacing](BuildContext&, const Constraints& constraints) -> Node {
    const double available = constraints.hasBoundedWidth() ? constraints.maxWidth : 960;
    // Takes the gaps off before dividing, so a full row fits the width exactly. Four columns in
    // 1000 give (1000 - 3 * 16) / 4 = 238, and two in 400 give (400 - 12) / 2 = 194. Where the
    // parent sets no limit, 960 stands in, as an endless width can't be divided.
    const double width = (available - (columns - 1) * spacing) / columns;
    Nodes tiles;
    for (const TavrinStatCard& card : cards) tiles.push_back(SizedBox{.width = width, .child = card});
    return Wrap{.spacing = spacing, .runSpacing = spacing, .children = std::move(tiles)};
  }};
}

// Four placeholder cards for the time before the first result, so the page has its rough shape
// while it waits.
Node reportsSkeleton() {
  Nodes cards;
  for (int i = 0; i < 4; ++i) {
    cards.push_back(CardSurface{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min,
                                                .children = {SkeletonLine{.width = 140}, SkeletonBox{.height = 72}}}});
  }
  return Column{.key = "reports-skeleton", .gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min, .children = std::move(cards)};
}

}  // namespace

std::string _varianceLabel(double variance) {
  // Differences under 0.01 count as none, so rounding remains such as 0.004 or -0.004 read
  // "Balanced".
  if (variance == 0 || std::abs(variance) < 0.01) return "Balanced";
  // The plus is added by hand for an overage; for a shortage nothing is added and the sign is left
  // to the formatter.
  return (variance > 0 ? "+" : "") + PriceFormatter::format(variance);
}

// Both ends are written out even when they are the same day, so a one-day period shows that day
// twice.
std::string reportPeriodText(const PosReportPeriod& period) { return dayText(period.start) + " - " + dayText(period.end); }

// The repository comes as a shared pointer by value, so the coroutine's frame keeps it alive
// through both requests even if the screen closes.
async::Task<PosReportsBundle> loadPosReportsBundle(std::shared_ptr<POSSessionRepository> repository, PosReportPeriod period) {
  // The sessions are the part the report can't do without: an error here is not caught and reaches
  // the caller.
  POSSessionRepository::PeriodSessions sessions = co_await repository->getSessionsForPeriod(period.start, period.end);
  // Starts as an empty object, which is what the bundle is built from when the sales report can't
  // be read.
  nlohmann::json report = nlohmann::json::object();
  try {
    report = co_await repository->getSalesReport(period.start, period.end);
  } catch (const std::exception&) {
    // The figures come from the sessions alone.
  }
  // The partial flag travels with the bundle, so the page can say that the period was not read in
  // full.
  co_return PosReportsBundle::from(sessions.sessions, report, sessions.partial);
}

void PosReportsScreen::initState() {
  // The period must be set before the reload starts, because _reload ends at once without one.
  _range = PosReportPeriod::lastDays(localToday(), 7);
  async::spawn(_reload(), "loading the POS reports");
}

// Fetches the current period and stores either a bundle or an error text. It may be started again
// before an earlier run has finished, as the period buttons stay usable while it loads.
async::Task<void> PosReportsScreen::_reload() {
  if (!_range) co_return;
  const auto alive = lifetime();
  // Numbers this run. If "7 days" starts run 2 and "30 days" starts run 3 before it ends, the late
  // answer of run 2 finds 3 in generation_ and is dropped, so the figures match the period in the
  // header.
  const int generation = ++generation_;
  auto repository = read(posSessionRepositoryProvider);
  // A copy, since _range may be changed by a button while the requests are under way.
  const PosReportPeriod period = *_range;
  // error_ is left as it is, so after a failure the error card stays up during the retry, until a
  // result replaces it.
  setState([&] { loading_ = true; });
  std::optional<PosReportsBundle> bundle;
  std::optional<std::string> failure;
  try {
    bundle = co_await loadPosReportsBundle(repository, period);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // An overtaken run leaves loading_ alone too: the newer run is still busy and clears it itself.
  if (!alive || generation != generation_) co_return;
  setState([&] {
    loading_ = false;
    if (bundle) {
      bundle_ = std::move(bundle);
      error_.reset();
    } else {
      // The previous bundle_ is kept, but build looks at error_ first, so old figures are not
      // shown under a period they don't belong to.
      error_ = failure;
    }
  });
}

// Today is read anew at each press, so a page left open past midnight moves on to the new day.
void PosReportsScreen::_setPreset(int days) {
  _range = PosReportPeriod::lastDays(localToday(), days);
  async::spawn(_reload(), "loading the POS reports");
}

// Opens the range picker on the start of the current period, within the first and last days a
// report may cover. Closing it without a choice changes nothing and loads nothing.
async::Task<void> PosReportsScreen::_pickCustomRange() {
  const auto alive = lifetime();
  const Date now = localToday();
  DatePickerOptions options{.initial = _range ? _range->start : now,
                            .first = reportPeriodFirstDay(),
                            .last = reportPeriodLastDay(now),
                            .title = "Select period"};
  const std::optional<DateRange> picked = co_await showDateRangePicker(context(), options);
  if (!picked || !alive) co_return;
  // The two days are put in order, so the period's start is never after its end, whichever was
  // picked first.
  _range = PosReportPeriod{.start = std::min(picked->start, picked->end), .end = std::max(picked->start, picked->end)};
  co_await _reload();
}

ui::Node PosReportsScreen::build(ui::BuildContext& context) {
  // Judged by the whole window and used for the panels; the header below decides by the width it
  // is given itself.
  const bool wide = context.metrics().size.width >= 1000;
  // The same seven days as in initState, so there is a period to print even when none is set.
  const PosReportPeriod period = _range.value_or(PosReportPeriod::lastDays(localToday(), 7));
  const bool busy = loading_;

  Nodes buttons{
      Button{.key = "reports-today", .label = "Today", .variant = ButtonVariant::outlined, .onPressed = [this] { _setPreset(1); }},
      Button{.key = "reports-7", .label = "7 days", .variant = ButtonVariant::outlined, .onPressed = [this] { _setPreset(7); }},
      Button{.key = "reports-30", .label = "30 days", .variant = ButtonVariant::outlined, .onPressed = [this] { _setPreset(30); }},
      Button{.key = "reports-custom", .label = "Custom", .variant = ButtonVariant::outlined,
             .onPressed = [this] { ui::spawnFor(*this, _pickCustomRange(), "picking a report period"); }},
      busy ? Node(Button{.key = "reports-refresh", .label = "Loading", .enabled = false, .loading = true})
           : Node(Button{.key = "reports-refresh", .label = "Refresh", .icon = "refresh",
                         .onPressed = [this] { async::spawn(_reload(), "loading the POS reports"); }})};
  Node titleBlock = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                           .children = {Text{.text = "POS reports", .style = {.size = 22, .weight = 800}},
                                        Muted{.key = "reports-period", .text = reportPeriodText(period), .size = 13}}};
  Node header = CardSurface{
      .key = "reports-header",
      .child = LayoutBuilder{.builder = [titleBlock, buttons](BuildContext&, const Constraints& constraints) -> Node {
        Node row = TavrinHorizontalScroller{.children = buttons, .spacing = 8};
        // Below 720 the title and the buttons are stacked, each with the full width.
        if (constraints.maxWidth < 720) {
          return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = {titleBlock, row}};
        }
        // The buttons keep their whole width where the title leaves room for it, so that no scroll arrow
        // lies over the last of them; only a narrower header scrolls them.
        const double buttonsWidth = std::max(0.0, constraints.maxWidth - kHeaderTitleMinWidth - 16);
        return Row{.gap = 16, .children = {Expanded{.child = titleBlock}, Box{.maxWidth = buttonsWidth, .child = row}}};
      }}};

  Nodes children{header};
  // The order of these tests matters: an error hides figures from an earlier load, and the
  // skeleton shows just while there is neither an error nor a bundle. A reload over existing
  // figures leaves them in view.
  if (error_) {
    children.push_back(CardSurface{
        .key = "reports-error",
        .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                        .children = {Icon{.name = "error_outline", .size = 36, .color = kDeepRed},
                                     Text{.text = "Could not load POS reports", .style = {.weight = 700}},
                                     Muted{.text = *error_, .align = TextAlign::center, .maxLines = 0},
                                     Button{.key = "reports-retry", .label = "Retry", .icon = "refresh",
                                            .onPressed = [this] { async::spawn(_reload(), "loading the POS reports"); }}}}});
  } else if (!bundle_) {
    children.push_back(reportsSkeleton());
  } else {
    const PosReportsBundle& bundle = *bundle_;
    Nodes body;
    // The warning stands above the figures because they too rest on the sessions that were read;
    // the number it names is the count of those sessions.
    if (bundle.partial) {
      body.push_back(Box{.key = "reports-partial", .padding = EdgeInsets::all(12), .width = infinity,
                         .color = kDeepAmber.withOpacity(0.12), .radius = BorderRadius::all(8),
                         .child = Row{.gap = 8, .children = {Icon{.name = "warning", .size = 18, .color = kDeepAmber},
                                                             Expanded{.child = Text{.text = fmt::format(
                                                                 "This period has more sessions than can be read at once; the report covers the first {}.",
                                                                 bundle.sessions.size())}}}}});
    }
    body.push_back(metricGrid(bundle, wide));
    body.push_back(twoColumns(wide,
                              rankingPanel("Cashier report", "Sales, orders, sessions and drawer variance by cashier.",
                                           "badge", bundle.cashierGroups, "No cashier activity in this period.",
                                           "report-cashiers"),
                              rankingPanel("Register report", "Performance and variance by physical selling register.",
                                           "storefront", bundle.registerGroups, "No register activity in this period.",
                                           "report-registers")));
    body.push_back(twoColumns(wide, paymentBreakdownPanel(bundle), exceptionsPanel(bundle)));
    body.push_back(sessionReportPanel(bundle.sessions));
    body.push_back(variancePanel(bundle.flaggedSessions));
    children.push_back(Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                              .mainAxisSize = MainAxisSize::min, .children = std::move(body)});
  }
  return TavrinPageScaffold{
      .key = "pos-reports",
      .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = std::move(children)},
      .onRefresh = [this]() -> async::Task<void> { return _reload(); }};
}

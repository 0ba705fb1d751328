/*
 * Loads a profit and loss answer as JSON, for one farm when the props carry a farm and for all
 * farms otherwise, and lays it out as cards. The period in range_ drives the loads: a preset or
 * the date picker replaces it, then _reload clears the old answer and stores either a new one or a
 * failure text. build draws the controls and leaves the rest to _report, which picks loading,
 * failure or figures from that state. In the all-farms list a row opens this same screen for its
 * farm through openFarmProfitLoss. Amounts are read through _num, so null counts as zero while a
 * value without a number prints as "-".
 */
#include "screens/verticals/agribusiness/farm_profit_loss_screen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/agri_providers.hpp"
#include "screens/verticals/agribusiness/agribusiness_analysis.hpp"
#include "screens/expenses/expense_form.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "screens/shared/load_failure.hpp"
#include "core/utils/screen_text.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;
using std::chrono::year_month_day;

constexpr Color kPnlRed = Color::rgb(0xEF4444);
constexpr const char* kPnlNote =
    "Revenue is the farm's commodity sales; costs are the expenses tagged with the farm once approved or paid - labour, inputs "
    "used, field work and any expense recorded for the farm. Amounts exclude recoverable tax.";

// Returns a reference, not a copy, so the object passed in must outlive the use of the result.
// _report keeps to this by reading from answer_ and from rows that live as long as their loop.
const json& pnlValue(const json& object, const char* key) { return JsonFields(object).value(key); }
std::string pnlText(const json& object, const char* key) { return agriText(pnlValue(object, key)); }
// Null and values that hold no number count as zero here, so a row showing "-" is not painted as a
// loss, and neither is an exact break-even.
bool pnlBelowZero(const json& value) { return FarmProfitLossScreen::_num(value).value_or(0) < 0; }

Node pnlCardBox(const KitTones& tones, Node child) {
  return Box{.padding = EdgeInsets::all(14), .color = tones.surface, .border = Border{.color = tones.border, .width = 1},
             .radius = BorderRadius::all(12), .child = std::move(child)};
}

// The label side is expanded and takes the spare width, which pushes the amount to the right edge.
// An empty detail adds no second line, and without a colour the amount takes the strong tone.
Node pnlRow(const KitTones& tones, const std::string& label, const json& amount, std::optional<Color> color = std::nullopt,
            const std::string& detail = {}) {
  Nodes left{Text{.text = label, .style = {.weight = 600}}};
  if (!detail.empty()) left.push_back(Text{.text = detail, .style = {.size = 12, .color = tones.muted}});
  return Row{.gap = 12,
             .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(left)}},
                          Text{.text = FarmProfitLossScreen::_money(amount), .style = {.weight = 700, .color = color.value_or(tones.strong)}}}};
}

// Takes the rows by value and moves them into the column, so callers hand theirs over. The key
// comes from the title, so two cards in one report must not share a title. With no rows the card
// still appears, with a note in their place.
Node pnlCard(const KitTones& tones, const std::string& title, Nodes rows) {
  Nodes column{Text{.text = title, .style = {.size = 15, .weight = 700}}};
  if (rows.empty()) column.push_back(Text{.text = "Nothing in this period.", .style = {.color = tones.muted}});
  for (Node& row : rows) column.push_back(std::move(row));
  return pnlCardBox(tones, Column{.key = Key("pnl-" + title), .gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .mainAxisSize = MainAxisSize::min, .children = std::move(column)});
}

// A margin as the business writes decimals; one that holds no number shows what was sent.
std::string pnlMarginText(const json& margin) {
  // Callers test for null before coming here, because _num reads null as 0 and a margin that was
  // never worked out would show as "0%".
  const std::optional<double> number = FarmProfitLossScreen::_num(margin);
  return number ? formatShownNumber(*number, 3) : agriText(margin);
}

// Builds the three summary boxes. The sign of the profit picks both the word and the colour of the
// third one, while the amount itself is passed on with its sign. Without a margin the label stays
// plain; with "12.5" and a profit it reads "Profit (12.5%)".
Node pnlKpis(const json& revenue, const json& costs, const json& profit, const std::optional<std::string>& margin) {
  auto box = [](const std::string& label, const json& amount, Color color, const char* icon) -> Node {
    // The key follows the label, so the third box changes its key along with the result:
    // "pnl-box-Loss" without a margin, "pnl-box-Profit (12.5%)" with one.
    return Box{.key = Key("pnl-box-" + label), .padding = EdgeInsets::all(12), .minWidth = 150, .color = color.withOpacity(0.1),
               .radius = BorderRadius::all(12),
               .child = Row{.gap = 10, .mainAxisSize = MainAxisSize::min,
                            .children = {Icon{.name = icon, .color = color},
                                         Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                .children = {Text{.text = label, .style = {.size = 12}},
                                                             Text{.text = FarmProfitLossScreen::_money(amount),
                                                                  .style = {.size = 17, .weight = 700, .color = color}}}}}}};
  };
  const bool loss = pnlBelowZero(profit);
  std::string third = loss ? "Loss" : "Profit";
  if (margin) third += " (" + *margin + "%)";
  return Wrap{.spacing = 10, .runSpacing = 10,
              .children = {box("Revenue", revenue, Color::rgb(0x10B981), "trending_up"),
                           box("Costs", costs, Color::rgb(0xF59E0B), "trending_down"),
                           box(third, profit, loss ? kPnlRed : Color::rgb(0x2564EB), "account_balance_wallet")}};
}

std::string pnlDate(const json& value) { return agriDate(value); }

// Empty parts are skipped before the separator is added, so a missing field leaves no doubled or
// trailing dot: "5 Mar 2026", "" and "Co-op" give "5 Mar 2026 · Co-op".
std::string pnlJoined(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += " · ";
    joined += part;
  }
  return joined;
}

// Detail line of the crop rows and the farm rows. Those rows carry the profit as their amount, so
// this is where the two figures behind it can be read.
std::string pnlRevenueAndCosts(const json& row) {
  return "Revenue " + FarmProfitLossScreen::_money(pnlValue(row, "revenue")) + " - costs " +
         FarmProfitLossScreen::_money(pnlValue(row, "costs"));
}

}  // namespace

// "month" and "year" run from the first day of the period up to today, not to its end. On 16 Dec
// 2026 they give 1 Dec to 16 Dec and 1 Jan to 16 Dec 2026, while "last_year" gives the whole of
// 2025.
std::optional<AgriDates> FarmProfitLossScreen::_preset(const std::string& key, year_month_day today) {
  using namespace std::chrono;
  if (key == "month") return AgriDates{today.year() / today.month() / 1, today};
  if (key == "year") return AgriDates{today.year() / January / 1, today};
  if (key == "last_year") {
    const year last = today.year() - years(1);
    return AgriDates{last / January / 1, last / December / 31};
  }
  // The "All dates" chip relies on this: it sends the key "all", which matches none of the tests
  // above and so clears the period.
  return std::nullopt;
}

std::string FarmProfitLossScreen::_rangeLabel(const std::optional<AgriDates>& range) {
  if (!range) return "All dates";
  return formatDayMonthYear(range->start) + " - " + formatDayMonthYear(range->end);
}

// Null is taken as zero before agriNumber sees it, so an absent amount differs from one that can't
// be read: the first adds up as 0, the second gives none. Code that merely compares amounts folds
// the second into 0 as well with value_or(0).
std::optional<double> FarmProfitLossScreen::_num(const json& value) {
  if (value.is_null()) return 0.0;
  return agriNumber(value);
}

// A null amount is formatted as a zero price; the dash is kept for values that hold no number.
std::string FarmProfitLossScreen::_money(const json& value) {
  const auto number = _num(value);
  return number ? PriceFormatter::format(*number) : std::string("-");
}

std::string FarmProfitLossScreen::_quantity(const json& value) {
  const auto number = _num(value);
  if (!number) return "-";
  // A number equal to its own floor has no fraction: 12.0 prints as "12". Otherwise two decimals
  // are written, so 2.5 becomes "2.50" before inTypedForm puts it in its final form.
  if (std::floor(*number) == *number) return fmt::format("{:.0f}", *number);
  return inTypedForm(fmt::format("{:.2f}", *number));
}

void FarmProfitLossScreen::initState() {
  // Set before the load starts, because _reload copies range_ for its request; the other way round
  // the first request could go out for all dates.
  range_ = _preset("year", localDateOf(wallClockNow()));
  spawnFor(*this, _reload(), "loading the profit and loss");
}

// Loads the figures for the current farm and period. It doesn't throw for a failed request: the
// failure ends up in failure_ and _report shows it. Callers change range_ first and then call
// this, which also redraws the page with the new period label.
async::Task<void> FarmProfitLossScreen::_reload() {
  const auto alive = lifetime();
  // Numbers the loads so that a slow earlier answer can't overwrite a later one. If load 2 ("This
  // month") is still waiting when load 3 ("Last year") starts, generation_ is 3 by the time load 2
  // returns, and load 2 drops its answer.
  const int generation = ++generation_;
  // The old answer goes at once, so the figures of the previous period never stand under the label
  // of the new one.
  setState([this] { loading_ = true; answer_.reset(); failure_.clear(); });
  auto repository = read(agriRepositoryProvider);
  // Farm and period are copied before the wait, so the request keeps the values it began with even
  // if range_ is changed meanwhile.
  const std::optional<std::int64_t> farm = props().farm;
  const std::optional<AgriDates> range = range_;
  std::optional<json> answer;
  std::string failure;
  try {
    if (farm) {
      answer = co_await repository->farmProfitLoss(*farm, range);
    } else {
      answer = co_await repository->farmsProfitLoss(range);
    }
  } catch (...) {
    // Turned into text inside the handler, since std::current_exception gives the exception only
    // while it is being handled.
    failure = failureReason(std::current_exception());
  }
  // alive is tested first because the page may have gone during the wait, and reading generation_
  // would then touch a destroyed object. A load that has been overtaken leaves loading_ alone too,
  // as the newer one will clear it.
  if (!alive || generation != generation_) co_return;
  setState([&] {
    loading_ = false;
    answer_ = std::move(answer);
    // Covers a load that brought neither an answer nor a reason, so the failure message doesn't
    // end in nothing. The test reads answer_, not the local answer, which the line above has moved
    // from.
    failure_ = failure.empty() && !answer_ ? std::string("Something went wrong.") : failure;
  });
}

// Today is read at the press, so a page left open past midnight uses the new day. No setState is
// needed for range_ here, because _reload calls it when it starts.
void FarmProfitLossScreen::_applyPreset(const std::string& key) {
  range_ = _preset(key, localDateOf(wallClockNow()));
  spawnFor(*this, _reload(), "loading the profit and loss");
}

async::Task<void> FarmProfitLossScreen::_pickRange() {
  using namespace std::chrono;
  const auto alive = lifetime();
  const year_month_day today = localDateOf(wallClockNow());
  // The picker opens on the end of the current period, or on today when all dates are shown. The
  // upper bound goes through sys_days because year_month_day has no arithmetic in days: from 16
  // Dec 2026 the last day offered is 16 Dec 2027.
  DatePickerOptions options{.initial = range_ ? range_->end : today,
                            .first = year(2000) / January / 1,
                            .last = year_month_day(sys_days(today) + days(365)),
                            .initialRange = range_ ? std::optional<DateRange>(DateRange{range_->start, range_->end}) : std::nullopt};
  const std::optional<DateRange> picked = co_await showDateRangePicker(context(), std::move(options));
  // Closing the picker without a choice keeps both the period and the figures already loaded.
  if (!alive || !picked) co_return;
  range_ = AgriDates{picked->start, picked->end};
  co_await _reload();
}

// Needs a farm to tag the expense with, so it does nothing in the all-farms view, where build
// leaves the button out as well. The figures are loaded again only after a save; a cancelled form
// leaves the page as it was.
async::Task<void> FarmProfitLossScreen::_recordExpense() {
  const auto alive = lifetime();
  if (!props().farm) co_return;
  const bool saved = co_await showExpenseFormSheet(*this, props().farm, props().farmName);
  if (!alive || !saved) co_return;
  co_await _reload();
}

Node FarmProfitLossScreen::_report(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  // Tested before the answer: _reload empties answer_ when it starts, so with the two tests
  // swapped each load would first flash the failure text.
  if (loading_) return Box{.padding = EdgeInsets::all(32), .child = Center{.child = CircularProgress{.key = "pnl-loading"}}};
  if (!answer_) {
    return Box{.padding = EdgeInsets::all(24),
               .child = Text{.key = "pnl-failed", .text = "Could not load the profit and loss. " + failure_}};
  }
  // A reference into answer_, good for this build alone because the next _reload resets it.
  // Whatever a callback needs later has to be copied out, as the farm rows do with id and name.
  const json& data = *answer_;
  Nodes column;
  if (props().farm) {
    // A null margin drops the percentage from the profit box instead of showing zero.
    const json& margin = pnlValue(data, "margin_pct");
    column.push_back(pnlKpis(pnlValue(data, "revenue"), pnlValue(data, "costs"), pnlValue(data, "profit"),
                             margin.is_null() ? std::nullopt : std::optional<std::string>(pnlMarginText(margin))));
    Nodes commodities;
    for (const json& row : AgriAnalysisView::_maps(pnlValue(data, "revenue_by_commodity"))) {
      // Builds details such as "120 kg in 3 sales"; the singular is used when the count equals the
      // number 1.
      commodities.push_back(pnlRow(tones, pnlText(row, "commodity"), pnlValue(row, "amount"), std::nullopt,
                                   _quantity(pnlValue(row, "quantity")) + " " + pnlText(row, "unit") + " in " + pnlText(row, "sales") +
                                       (pnlValue(row, "sales") == 1 ? " sale" : " sales")));
    }
    column.push_back(pnlCard(tones, "Revenue by commodity", std::move(commodities)));
    Nodes sources;
    for (const json& row : AgriAnalysisView::_maps(pnlValue(data, "costs_by_source"))) {
      sources.push_back(pnlRow(tones, pnlText(row, "source"), pnlValue(row, "amount")));
    }
    column.push_back(pnlCard(tones, "Costs by kind", std::move(sources)));
    Nodes categories;
    for (const json& row : AgriAnalysisView::_maps(pnlValue(data, "costs_by_category"))) {
      categories.push_back(pnlRow(tones, pnlText(row, "category"), pnlValue(row, "amount")));
    }
    column.push_back(pnlCard(tones, "Costs by category", std::move(categories)));
    Nodes crops;
    for (const json& row : AgriAnalysisView::_maps(pnlValue(data, "by_crop"))) {
      const json& profit = pnlValue(row, "profit");
      // Red marks a loss. A crop that breaks even or holds no readable profit keeps the normal
      // tone.
      crops.push_back(pnlRow(tones, pnlText(row, "name"), profit, pnlBelowZero(profit) ? std::optional<Color>(kPnlRed) : std::nullopt,
                             pnlRevenueAndCosts(row)));
    }
    column.push_back(pnlCard(tones, "By crop", std::move(crops)));
    Nodes sales;
    for (const json& row : AgriAnalysisView::_maps(pnlValue(data, "sales"))) {
      // Trimming removes the space left over when the quantity or the unit is empty. If both are,
      // the text becomes empty and pnlJoined skips it. The quantity is shown as agriText gives it,
      // without the rounding the commodity rows get from _quantity.
      const std::string amount = trimText(pnlText(row, "quantity") + " " + pnlText(row, "unit"));
      const json& buyer = pnlValue(row, "buyer");
      // A buyer that isn't a string is passed as empty text, so the detail ends with the amount.
      sales.push_back(pnlRow(tones, pnlText(row, "commodity"), pnlValue(row, "amount"), std::nullopt,
                             pnlJoined({pnlDate(pnlValue(row, "date")), amount, buyer.is_string() ? buyer.get<std::string>() : ""})));
    }
    column.push_back(pnlCard(tones, "Sales", std::move(sales)));
    Nodes expenses;
    for (const json& row : AgriAnalysisView::_maps(pnlValue(data, "expenses"))) {
      const json& description = pnlValue(row, "description");
      // An expense without a description is labelled with its category, so the row keeps a
      // heading.
      const std::string label = description.is_string() && !description.get<std::string>().empty() ? description.get<std::string>()
                                                                                                   : pnlText(row, "category");
      expenses.push_back(pnlRow(tones, label, pnlValue(row, "amount"), std::nullopt,
                                pnlJoined({pnlDate(pnlValue(row, "date")), pnlText(row, "number"), pnlText(row, "category"),
                                           pnlText(row, "source")})));
    }
    column.push_back(pnlCard(tones, "Expenses", std::move(expenses)));
    column.push_back(Text{.text = kPnlNote, .style = {.size = 12, .color = tones.muted}});
  } else {
    const json& totals = pnlValue(data, "totals");
    // No margin is passed for the totals, so the third box reads just "Profit" or "Loss".
    column.push_back(pnlKpis(pnlValue(totals, "revenue"), pnlValue(totals, "costs"), pnlValue(totals, "profit"), std::nullopt));
    // Sorted as an own copy, since the loaded answer is read through a const reference.
    std::vector<json> farms = AgriAnalysisView::_maps(pnlValue(data, "farms"));
    // Highest profit first, and the stable sort keeps farms with equal profit in the order they
    // were sent. A profit without a number ranks as 0: 500, unreadable and -200 stay in that
    // order.
    std::stable_sort(farms.begin(), farms.end(), [](const json& a, const json& b) {
      return _num(pnlValue(a, "profit")).value_or(0) > _num(pnlValue(b, "profit")).value_or(0);
    });
    Nodes rows;
    for (const json& farm : farms) {
      const json& profit = pnlValue(farm, "profit");
      const json& margin = pnlValue(farm, "margin_pct");
      std::string detail = pnlRevenueAndCosts(farm);
      if (!margin.is_null()) detail += " · " + pnlMarginText(margin) + "%";
      // A farm whose id isn't a whole number still gets its row and figures, but the row is
      // disabled because there is nothing to open.
      const auto id = json_value::wholeInteger(pnlValue(farm, "farm"));
      const std::string name = pnlText(farm, "name");
      // The callback captures copies of id and name, because it runs after this build has ended
      // and the local farms vector is gone.
      rows.push_back(Tappable{.key = Key("pnl-farm-" + name),
                              .onTap = [this, id, name] {
                                if (id) spawnFor(*this, openFarmProfitLoss(*this, *id, name), "opening a farm's profit and loss");
                              },
                              .enabled = id.has_value(),
                              .child = pnlRow(tones, name, profit, pnlBelowZero(profit) ? std::optional<Color>(kPnlRed) : std::nullopt, detail)});
    }
    column.push_back(pnlCard(tones, "Each farm", std::move(rows)));
    const json& unassigned = pnlValue(data, "unassigned");
    // The card appears when either figure is above zero; null and unreadable values count as zero,
    // so a business with everything assigned doesn't see it.
    if (_num(pnlValue(unassigned, "revenue")).value_or(0) > 0 || _num(pnlValue(unassigned, "costs")).value_or(0) > 0) {
      column.push_back(pnlCard(tones, "Not tied to a farm",
                               {pnlRow(tones, "Commodity sales", pnlValue(unassigned, "revenue")),
                                pnlRow(tones, "Expenses", pnlValue(unassigned, "costs")),
                                Text{.text = "Choose the farm on these sales and expenses to see every farm's true result.",
                                     .style = {.size = 12, .color = tones.muted}}}));
    }
  }
  return Column{.key = "pnl-report", .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(column)};
}

Node FarmProfitLossScreen::build(BuildContext& context) {
  // One flag sets the title, the back arrow and the record button; the all-farms view has neither
  // of the last two.
  const bool farmMode = props().farm.has_value();
  Nodes controls{Button{.key = "pnl-range", .label = _rangeLabel(range_), .icon = "date_range", .variant = ButtonVariant::outlined,
                        .onPressed = [this] { spawnFor(*this, _pickRange(), "picking the profit and loss dates"); }}};
  for (const auto& [label, key] : std::vector<std::pair<std::string, std::string>>{
           {"This month", "month"}, {"This year", "year"}, {"Last year", "last_year"}, {"All dates", "all"}}) {
    controls.push_back(Chip{.key = Key("pnl-preset-" + key), .label = label, .onPressed = [this, key] { _applyPreset(key); }});
  }
  // The indicator gets the task of _reload itself, not a spawned load, so it has something to wait
  // on.
  Node list = WorkspaceRefreshIndicator{
      .onRefresh = [this]() -> async::Task<void> { return _reload(); },
      .child = Scroll{.key = "pnl-scroll",
                      .padding = EdgeInsets::only(16, 12, 16, 16),
                      .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = {Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(controls)},
                                                   _report(context)}}}};
  // The list and the button are layers of one stack, which keeps the button in its corner while
  // the list scrolls beneath it.
  Nodes layers{std::move(list)};
  if (farmMode) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = FloatingActionButton{.key = "pnl-record-expense", .icon = "receipt_long", .label = "Record expense",
                                                              .onPressed = [this] { spawnFor(*this, _recordExpense(), "recording a farm expense"); }}});
  }
  Node leading;
  if (farmMode) {
    leading = IconButton{.key = "pnl-back", .icon = "arrow_back", .onPressed = [this] { closePopup(this->context()); }, .tooltip = "Back"};
  }
  const KitTones tones = kitTones(context.theme());
  return Box{.key = "farm-profit-loss", .color = tones.canvas,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = farmMode ? props().farmName + " - profit & loss" : std::string("Farms profit & loss"),
                                                 .leading = std::move(leading),
                                                 .actions = {WorkspaceRefreshButton{.key = "pnl-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                                                    .onPressed = [this]() -> async::Task<void> { return _reload(); }}}},
                                          Expanded{.child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}}}};
}

// The name is taken by value and copied again into the builder, as the page may be built after the
// row that was tapped has been replaced by a new load.
async::Task<void> openFarmProfitLoss(StatefulView& opener, std::int64_t farm, std::string farmName) {
  BuildContext& context = opener.context();
  OverlayBuilder page = withOpenerScopes(context, [farm, farmName](BuildContext&) -> Node {
    return view<FarmProfitLossScreen>(FarmProfitLossScreenProps{.farm = farm, .farmName = farmName});
  });
  co_await openPopup(context, router::PopupKind::dialog, std::move(page));
}

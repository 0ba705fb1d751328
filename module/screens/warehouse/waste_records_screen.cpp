/*
 * Runs a filtered, paged query and draws the newest answer. A filter, page or retry button ends in
 * `_refresh`, which numbers the request and clears the last result; `_fetch` then waits for the
 * repository and stores either `_answer` or `_failure`, and `build` draws the outcome through
 * `_results`. The request number keeps a late reply from replacing a newer one, and the lifetime
 * token keeps it from touching a screen that is gone. `build` also starts the first load, and
 * starts over when the business changes. The free functions turn a record's loosely typed JSON
 * into display text.
 */
#include "screens/warehouse/waste_records_screen.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "core/utils/date_time.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;

namespace {

const ScreenRegistration<WasteRecordsScreen> kWasteRecordsScreen{ScreenModule::warehouse};

// Built on first use and shared by the drop-down and by the labels of records. The entry with the
// empty value stands for no filter, so code that looks up a record's source has to step round it.
const std::vector<WasteSource>& allSources() {
  static const std::vector<WasteSource> sources{{"", "All sources"},
                                                {"stock", "Stock write-offs"},
                                                {"processing", "Processing"},
                                                {"production", "Production"},
                                                {"packaging", "Packaging"},
                                                {"agribusiness", "Agribusiness"}};
  return sources;
}

std::string wasteRecordsScreenTextOf(const json& record, const char* key) { return jsonMemberText(record, key).value_or(""); }

// Parsed from the member's text, not from its JSON type. Callers treat nullopt as "no value" and
// leave the part out or word it differently.
std::optional<double> wasteRecordsScreenNumberOf(const json& record, const char* key) { return plainNumberOf(wasteRecordsScreenTextOf(record, key)); }

// The form in which the repository gets the range's two ends: zero-padded, so 7 March 2024 becomes
// "2024-03-07". Ten characters and the terminator fit the 16-byte buffer.
std::string yearMonthDay(const Date& day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

// The formatter takes a moment and shows it in local time, so the day is passed as its local
// midnight and comes out as the same day.
std::string mediumDay(const Date& day) { return formatLocalMediumDate(localMidnight(day)); }

Date todayLocal() { return localDateOf(wallClockNow()); }

}  // namespace

std::vector<WasteSource> wasteSources(const std::optional<std::set<std::string>>& activeModules) {
  std::vector<WasteSource> sources;
  for (const auto& source : allSources()) {
    // An absent set of modules counts as one without agribusiness, so the entry stays hidden until
    // the modules are there and include it.
    if (source.value == "agribusiness" && !(activeModules && activeModules->contains("agribusiness"))) continue;
    sources.push_back(source);
  }
  return sources;
}

std::string wasteSourceLabel(const std::string& source) {
  // Needed before the loop: the empty value is in the list as "All sources", and a record without
  // a source would otherwise carry that label.
  if (source.empty()) return {};
  // Searches the full list, not the one cut down by active modules, so an agribusiness record
  // keeps its label when the module is off.
  for (const auto& known : allSources()) {
    if (known.value == source) return known.label;
  }
  return {};
}

std::string formatWasteQuantity(double quantity) {
  // Works in whole thousandths of the absolute value, so rounding happens once and a carry reaches
  // the whole part: 1.9996 becomes 2000 thousandths, which is 2 and no fraction. For 1234.5678 it
  // gives 1234568, split below into 1234 and 568.
  const double rounded = std::round(std::fabs(quantity) * 1000.0);
  auto whole = static_cast<long long>(rounded / 1000.0);
  auto fraction = static_cast<int>(rounded - static_cast<double>(whole) * 1000.0);
  std::string digits = std::to_string(whole);
  std::string grouped;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    // A comma goes in where the digits still to come are a multiple of three. "1234567" gets one
    // before the 2 (six left) and one before the 5 (three left): "1,234,567". The test on `at`
    // prevents a leading comma, as in "123".
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  if (fraction > 0) {
    char decimals[16];
    // The padding to three digits keeps the place value: 40 thousandths print as "040" and, once
    // the trailing zero is dropped, as ".04" and not ".4".
    std::snprintf(decimals, sizeof decimals, "%03d", fraction);
    std::string tail = decimals;
    while (!tail.empty() && tail.back() == '0') tail.pop_back();
    grouped += "." + tail;
  }
  // The sign is decided after rounding, so -0.0004, which rounds to nothing, is shown as "0" and
  // not "-0".
  const bool negative = quantity < 0 && (whole > 0 || fraction > 0);
  return negative ? "-" + grouped : grouped;
}

std::string wasteRecordSummary(const json& record) {
  std::vector<std::string> parts{wasteRecordsScreenTextOf(record, "reason")};
  if (const auto quantity = wasteRecordsScreenNumberOf(record, "quantity")) {
    // The trim removes the space left at the end when the record has no unit.
    parts.push_back(trimText(formatWasteQuantity(*quantity) + " " + wasteRecordsScreenTextOf(record, "unit")));
  }
  if (const auto cost = wasteRecordsScreenNumberOf(record, "cost")) {
    const auto estimated = record.find("cost_estimated");
    // Only a JSON `true` marks the cost as an estimate. A missing member or one of another type,
    // even the text "true", shows the cost without "Est.".
    const bool guess = estimated != record.end() && estimated->is_boolean() && estimated->get<bool>();
    parts.push_back(std::string(guess ? "Est. " : "") + PriceFormatter::format(*cost));
  }
  return joinNonEmpty(parts);
}

std::vector<std::string> wasteRecordDetails(const json& record) {
  std::string occurred;
  // A time that can't be parsed leaves `occurred` empty, and the joined line below then holds just
  // the source and the warehouse.
  if (const auto at = parseIsoTimestamp(wasteRecordsScreenTextOf(record, "occurred_at"))) {
    occurred = formatLocalMediumDate(*at) + " " + formatLocalClock(*at);
  }
  std::vector<std::string> lines{joinNonEmpty({wasteSourceLabel(wasteRecordsScreenTextOf(record, "source")), wasteRecordsScreenTextOf(record, "warehouse"), occurred})};
  const std::string by = wasteRecordsScreenTextOf(record, "recorded_by");
  if (!by.empty()) lines.push_back("Recorded by " + by);
  lines.push_back(wasteRecordsScreenTextOf(record, "reference"));
  lines.push_back(joinNonEmpty({wasteRecordsScreenTextOf(record, "accounting_status"), wasteRecordsScreenTextOf(record, "journal_number")}));
  // The summary leaves a missing cost out without a word; the opened record says so.
  if (!wasteRecordsScreenNumberOf(record, "cost")) lines.push_back("Cost unavailable");
  lines.push_back(wasteRecordsScreenTextOf(record, "notes"));
  std::vector<std::string> shown;
  for (auto& line : lines) {
    if (!line.empty()) shown.push_back(std::move(line));
  }
  return shown;
}

void WasteRecordsScreen::_refresh(int page) {
  // Taking a new number makes every earlier request stale at once, even one still waiting for its
  // reply. `_fetch` compares the two when it resumes.
  const std::uint64_t request = ++_request;
  // Dropping the old answer and failure before the request starts makes the progress circle
  // replace the old rows, so rows of the last page or filter are not shown under the new ones.
  setState([&] {
    _page = page;
    _loading = true;
    _answer.reset();
    _failure.reset();
  });
  ui::spawnFor(*this, _fetch(page, request), "waste records");
}

async::Task<void> WasteRecordsScreen::_fetch(int page, std::uint64_t request) {
  const auto alive = lifetime();
  auto repository = read(warehouseRepositoryProvider);
  // Absent values, not empty texts, tell the repository that a filter is off. The filters are
  // copied into locals before the wait, so a later change to the members can't alter this request.
  std::optional<std::string> source;
  if (!_source.empty()) source = _source;
  std::optional<std::string> start;
  std::optional<std::string> end;
  if (_dateRange) {
    start = yearMonthDay(_dateRange->start);
    end = yearMonthDay(_dateRange->end);
  }
  // Declared outside the `try` because the outcome is stored after it, in one place for success
  // and failure. If the call throws, `answer` stays empty and `failure` holds the text.
  std::optional<json> answer;
  std::string failure;
  try {
    json body = co_await repository->getWasteRecords(page, source, start, end);
    answer = std::move(body);
  } catch (const std::exception& error) {
    failure = failureText(error);
  } catch (...) {
    failure = "An unknown error occurred";
  }
  // The order matters: `_request` is a member and may be read only once the screen is known to be
  // alive. A stale reply leaves `_loading` alone too, since that flag now belongs to the newer
  // request.
  if (!alive.alive() || request != _request) co_return;
  setState([&] {
    _loading = false;
    // `_results` looks members up by name, so only a JSON object is accepted as an answer. A reply
    // of another type becomes a failure with its own text, and either way exactly one of `_answer`
    // and `_failure` is set.
    if (answer && answer->is_object()) {
      _answer = std::move(answer);
    } else {
      _failure = answer ? std::string("The answer could not be read") : failure;
    }
  });
}

async::Task<void> WasteRecordsScreen::_pickDates() {
  const auto alive = lifetime();
  const Date today = todayLocal();
  ui::DatePickerOptions options{.initial = _dateRange ? _dateRange->start : today,
                                .first = Date{std::chrono::year(2000), std::chrono::January, std::chrono::day(1)},
                                .last = today,
                                .title = "Select dates"};
  const auto range = co_await ui::showDateRangePicker(context(), options);
  // Closing the picker without a range keeps the present filter and sends no request.
  if (!alive.alive() || !range) co_return;
  ui::DateRange ordered = *range;
  // Puts the earlier day first whichever way round the picker returned them, since the two go out
  // as start and end and are shown as "start to end".
  if (ordered.end < ordered.start) std::swap(ordered.start, ordered.end);
  setState([&] { _dateRange = ordered; });
  _refresh(1);
}

void WasteRecordsScreen::_clearFilters() {
  setState([&] {
    _source.clear();
    _dateRange.reset();
  });
  _refresh(1);
}

ui::Node WasteRecordsScreen::_results(ui::BuildContext& context) {
  using namespace ui;
  const auto& colors = context.theme().colors;
  // The second half covers the first drawing, when the load has only been posted: `_loading` is
  // still false, but there is neither an answer nor a failure to show.
  if (_loading || (!_answer && !_failure)) return Center{.child = CircularProgress{}};
  if (_failure) {
    return Center{.child = Column{.gap = 12,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Text{.key = "waste-failure", .text = "Could not load waste records. " + *_failure,
                                                    .style = {.color = colors.onSurfaceVariant}, .align = TextAlign::center},
                                               Button{.key = "waste-retry", .label = "Retry", .icon = "refresh",
                                                      .onPressed = [this] { _refresh(_page); }}}}};
  }
  // Reached only when not loading and without a failure, and the test above then guarantees that
  // `_answer` holds a value.
  const json& answer = *_answer;
  std::vector<json> records;
  if (const auto found = answer.find("results"); found != answer.end() && found->is_array()) {
    for (const auto& record : *found) {
      // Entries that are not objects are skipped, because the readers of a record look up members
      // by key.
      if (record.is_object()) records.push_back(record);
    }
  }
  // Only an empty first page means that nothing matches. An empty later page goes on to the pager
  // below, so that the user can step back.
  if (records.empty() && _page == 1) {
    return Center{.child = Text{.key = "waste-empty", .text = "No waste records for these filters.",
                                .style = {.color = colors.onSurfaceVariant}}};
  }
  Nodes rows;
  for (std::size_t at = 0; at < records.size(); ++at) {
    const json& record = records[at];
    Nodes details;
    for (auto& line : wasteRecordDetails(record)) {
      details.push_back(Text{.text = std::move(line), .style = {.size = 13, .color = colors.onSurfaceVariant}});
    }
    const std::string product = wasteRecordsScreenTextOf(record, "product");
    if (at > 0) rows.push_back(Divider{.thickness = 1, .space = 1});
    rows.push_back(ExpansionPanel{.key = "waste-row-" + std::to_string(at),
                                  .title = product.empty() ? "Stock item" : product,
                                  .subtitle = wasteRecordSummary(record),
                                  .child = Box{.padding = EdgeInsets::only(16, 0, 16, 12),
                                               .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::start,
                                                               .mainAxisSize = MainAxisSize::min, .children = std::move(details)}}});
  }
  // The total may come as an integer or as text. Text is shown as it stands, with the singular
  // noun only for "1"; without a usable total the records of this page are counted instead.
  const auto count = answer.find("count");
  const std::string counted = count != answer.end() && count->is_number_integer() ? countText(static_cast<double>(count->get<std::int64_t>()), "record")
                              : count != answer.end() && count->is_string()       ? count->get<std::string>() + " " + countNoun(count->get<std::string>() == "1" ? 1 : 2, "record")
                                                                                  : countText(static_cast<double>(records.size()), "record");
  const auto more = answer.find("has_more");
  const bool hasMore = more != answer.end() && more->is_boolean() && more->get<bool>();
  // An empty `onPressed` function marks a direction that can't be taken: back from page 1, or
  // forward when the answer doesn't say there is more.
  Node pager = Row{.gap = 8,
                   .mainAxisAlignment = MainAxisAlignment::center,
                   .children = {IconButton{.key = "waste-previous", .icon = "chevron_left",
                                           .onPressed = _page > 1 ? std::function<void()>([this] { _refresh(_page - 1); })
                                                                  : std::function<void()>(),
                                           .tooltip = "Previous page"},
                                Text{.key = "waste-page", .text = "Page " + std::to_string(_page) + " \u00b7 " + counted},
                                IconButton{.key = "waste-next", .icon = "chevron_right",
                                           .onPressed = hasMore ? std::function<void()>([this] { _refresh(_page + 1); })
                                                                : std::function<void()>(),
                                           .tooltip = "Next page"}}};
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                          .mainAxisSize = MainAxisSize::min,
                                                                          .children = std::move(rows)}}},
                             Box{.padding = EdgeInsets::symmetric(8, 8), .child = pager}}};
}

ui::Node WasteRecordsScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const std::string& business = watch(currentSchemaProvider);
  const auto& modules = watch(activeBusinessModuleKeysProvider);
  if (!_business || *_business != business) {
    // First drawing, or a switch to another business: its own first page, no filters.
    const bool first = !_business.has_value();
    // Stored before the load is posted: `_refresh` calls `setState`, and the drawing that follows
    // must find the same business here, or each drawing would start another load.
    _business = business;
    if (!first) {
      _source.clear();
      _dateRange.reset();
    }
    // `_refresh` changes the state, so it is posted to the loop and not run in the middle of a
    // drawing. The screen may be gone when its turn comes, hence the lifetime check.
    async::Loop::current().post([this, alive = lifetime()] {
      if (alive.alive()) _refresh(1);
    });
  }
  const std::vector<WasteSource> sources = wasteSources(modules);
  std::vector<DropdownOption> options;
  // Tells whether the chosen source is among the options, so that the drop-down is never given a
  // value it doesn't list.
  bool offered = false;
  for (const auto& source : sources) {
    options.push_back(DropdownOption{.value = source.value, .label = source.label});
    offered = offered || source.value == _source;
  }
  Nodes filters{SizedBox{.width = 220,
                         .child = Dropdown{.key = "waste-source",
                                           .value = offered ? _source : std::string(),
                                           .options = std::move(options),
                                           .onChanged = [this](const std::optional<std::string>& value) {
                                             setState([&] { _source = value.value_or(""); });
                                             // Filter changes go back to page 1, since a page
                                             // number belongs to the list it was counted in.
                                             // "Refresh" and "Retry" keep the page.
                                             _refresh(1);
                                           }}},
                Button{.key = "waste-dates",
                       .label = _dateRange ? mediumDay(_dateRange->start) + " to " + mediumDay(_dateRange->end) : "Filter by date",
                       .icon = "date_range",
                       .variant = ButtonVariant::outlined,
                       .onPressed = [this] { ui::spawnFor(*this, _pickDates(), "waste dates"); }}};
  if (_dateRange || !_source.empty()) {
    filters.push_back(Button{.key = "waste-clear", .label = "Clear filters", .variant = ButtonVariant::text,
                             .onPressed = [this] { _clearFilters(); }});
  }
  return Box{.color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Waste Records",
                                                 .leading = IconButton{.key = "waste-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { closePage(this->context()); },
                                                                       .tooltip = "Back"},
                                                 .actions = {WorkspaceRefreshButton{.key = "waste-refresh", .icon = "refresh",
                                                                                    .tooltip = "Refresh",
                                                                                    .onPressed = [this] { _refresh(_page); }}}},
                                          Box{.padding = EdgeInsets::symmetric(16, 12),
                                              .child = Wrap{.spacing = 12, .runSpacing = 8,
                                                            .crossAxisAlignment = CrossAxisAlignment::center,
                                                            .children = std::move(filters)}},
                                          Divider{.thickness = 1, .space = 1},
                                          Expanded{.child = _results(context)}}}};
}

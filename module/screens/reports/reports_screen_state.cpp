/*
 * Turns the chosen category, search, period and filters into a report run request, and holds the
 * rules and state the reports page is drawn from. Free functions work out ranges, effective
 * choices and filter lists from plain values, and the state's methods mostly pass their own fields
 * to them. User actions change fields inside setState; a reload instead invalidates the catalogue
 * and the document of one exact request. The attribution bar keeps its own draft choices and hands
 * them to the state on a button press, while the supplier picker returns its choice as a dialog
 * result. Coroutines that touch the state after a wait check its lifetime first.
 */
#include "screens/reports/reports_screen_state.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "async/log.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "providers/rbac_providers.hpp"
#include "screens/shared/local_today.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;
using std::chrono::days;
using std::chrono::sys_days;

// Ties a category to two texts: `name` is what reportCategoryNamed looks up, `key` is what
// reportCategoryKey gives out and the state stores. They differ only for verticals, whose key is
// "industry".
struct CategoryName {
  ReportCategory category;
  std::string_view name;
  std::string_view key;
};
// A category missing from this table would read as sales in both directions, because both lookups
// fall back to it, so a new enum value needs a row here.
constexpr std::array<CategoryName, 7> kCategories{{{ReportCategory::sales, "sales", "sales"},
                                                   {ReportCategory::inventory, "inventory", "inventory"},
                                                   {ReportCategory::statements, "statements", "statements"},
                                                   {ReportCategory::operations, "operations", "operations"},
                                                   {ReportCategory::finance, "finance", "finance"},
                                                   {ReportCategory::purchases, "purchases", "purchases"},
                                                   {ReportCategory::verticals, "verticals", "industry"}}};

// Reports that accept a supplier even when their definition's filter list does not name
// "supplier"; _takesSupplier checks both sources.
constexpr std::array<std::string_view, 4> kSupplierReports{"purchases.purchase_orders", "purchases.goods_receipts",
                                                           "purchases.supplier_performance", "purchases.by_supplier"};

constexpr Color kSuccessGreen = Color::rgb(0x0E8F5C);


// Counts through sys_days, so month and year ends come out right: 1 March 2024 less one day is 29
// February 2024.
Date daysBefore(Date date, int count) { return Date{sys_days{date} - days{count}}; }

// A null report takes no filter, which lets callers pass the result of a failed lookup straight
// in.
bool takes(const ReportDefinition* report, std::string_view key) {
  return report && std::find(report->filters.begin(), report->filters.end(), key) != report->filters.end();
}

// chrono months run from 1 to 12, while monthAbbreviation is given an index from 0, hence the
// minus one: March is passed as 2.
std::string dayText(Date date) {
  return std::to_string(static_cast<unsigned>(date.day())) + " " +
         monthAbbreviation(static_cast<int>(static_cast<unsigned>(date.month())) - 1) + " " +
         std::to_string(static_cast<int>(date.year()));
}

// A missing key reads as an empty string, which is how the state stores "no filter".
std::string valueOf(const reports::ReportFilterValues& values, const char* key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

// The label of the option with `value`, else the value itself.
std::string optionLabel(const std::vector<ReportFilterOption>* options, const std::string& value) {
  // Null options mean the list is not loaded; the raw value then stands in for the label.
  if (options) {
    for (const ReportFilterOption& option : *options) {
      if (option.value == value) return option.label;
    }
  }
  return value;
}

}  // namespace

std::string_view reportCategoryKey(ReportCategory category) {
  for (const CategoryName& entry : kCategories) {
    if (entry.category == category) return entry.key;
  }
  return "sales";
}

// Matches the name column, not the key: "verticals" gives verticals, while "industry" is no name
// here and falls back to sales.
ReportCategory reportCategoryNamed(std::string_view name) {
  for (const CategoryName& entry : kCategories) {
    if (entry.name == name) return entry.category;
  }
  return ReportCategory::sales;
}

namespace reports {

// ---- Rules

DateRange _defaultRange(std::string_view categoryKey, Date today) {
  // Both ends count, so 29 days back makes a 30-day period: on 30 June it runs from 1 June to 30
  // June. Other categories run from the first of the month, which on the first is a single day.
  if (categoryKey == "purchases") return {daysBefore(today, 29), today};
  return {Date{today.year(), today.month(), std::chrono::day{1}}, today};
}

// `days` counts today as well: 7 on 10 March gives 4 to 10 March. The floor at 0 makes 0 or a
// negative count mean today alone, never a range that starts after it ends.
DateRange _presetRange(int days, Date today) { return {daysBefore(today, std::max(days - 1, 0)), today}; }

Date _yesterday(Date today) { return daysBefore(today, 1); }

std::string _periodLabel(const DateRange& range) {
  if (range.start == range.end) return dayText(range.start);
  return dayText(range.start) + " - " + dayText(range.end);
}

std::string _effectiveCategoryKey(const std::string& chosenKey, const ReportCatalog& catalog) {
  if (chosenKey == "industry") {
    for (const ReportCategoryMeta& category : catalog.categories) {
      if (!category.verticalKey.empty()) return category.key;
    }
  }
  if (!catalog.reportsForCategoryKey(chosenKey).empty()) return chosenKey;
  return catalog.categories.empty() ? "sales" : catalog.categories.front().key;
}

// Keeps the catalogue's order and matches the trimmed, lowercased search anywhere in the title or
// description. A search of blanks only counts as none and returns the whole list.
std::vector<ReportDefinition> _filteredReports(const std::vector<ReportDefinition>& reports, std::string_view search) {
  const std::string query = lowerText(trimText(search));
  if (query.empty()) return reports;
  std::vector<ReportDefinition> kept;
  for (const ReportDefinition& report : reports) {
    if (lowerText(report.title).find(query) != std::string::npos ||
        lowerText(report.description).find(query) != std::string::npos) {
      kept.push_back(report);
    }
  }
  return kept;
}

// The stored id is only a wish: if the search or category hides that report, the first one left is
// shown instead. The id itself is not changed, so clearing the search brings the earlier choice
// back.
std::optional<ReportDefinition> _selectedReport(const std::vector<ReportDefinition>& narrowed,
                                                const std::optional<std::string>& selectedReportId) {
  if (narrowed.empty()) return std::nullopt;
  if (selectedReportId) {
    for (const ReportDefinition& report : narrowed) {
      if (report.id == *selectedReportId) return report;
    }
  }
  return narrowed.front();
}

bool _takesSupplier(const ReportDefinition* report) {
  if (!report) return false;
  return takes(report, "supplier") ||
         std::find(kSupplierReports.begin(), kSupplierReports.end(), report->id) != kSupplierReports.end();
}

bool _takesOrderAttributionFilters(const ReportDefinition* report) {
  return takes(report, "cashier") || takes(report, "session") || takes(report, "register");
}

// Builds the filter pairs of a run, leaving out those the report does not take, so choices made
// for one report can stay in the state while another is shown. The order is fixed (supplier,
// cashier, session, register), so the same choices give the same list, which matters because the
// list is part of the request that picks the document provider.
std::vector<std::pair<std::string, std::string>> _filtersFor(const ReportDefinition* report, const _AppliedReportFilters& applied) {
  std::vector<std::pair<std::string, std::string>> filters;
  if (applied.supplierId && _takesSupplier(report)) filters.emplace_back("supplier", std::to_string(*applied.supplierId));
  const std::pair<const char*, const std::string*> attribution[] = {
      {"cashier", &applied.cashier}, {"session", &applied.session}, {"register", &applied.register_}};
  for (const auto& [key, value] : attribution) {
    // Trimmed before the test, so a value of blanks only is dropped, not sent as a filter.
    std::string trimmed = trimText(*value);
    if (!trimmed.empty() && takes(report, key)) filters.emplace_back(key, std::move(trimmed));
  }
  return filters;
}

// Names the attribution filters for the exported document, using the option labels the user saw
// where they are loaded. With cashier "7" and a loaded option 7 labelled "Ana", the pair is
// "Cashier", "Ana"; without the list it is "Cashier", "7".
ReportFilterLabels _exportFilterLabels(const ReportDefinition* report, const _AppliedReportFilters& applied,
                                       const std::vector<ReportFilterOption>* cashiers,
                                       const std::vector<ReportFilterOption>* sessions,
                                       const std::vector<ReportFilterOption>* registers) {
  ReportFilterLabels labels;
  if (!report) return labels;
  struct Entry {
    const char* key;
    const char* caption;
    // Refers to the caller's filters and copies nothing, so an Entry must not outlive this call.
    const std::string& value;
    const std::vector<ReportFilterOption>* options;
  };
  const Entry entries[] = {{"cashier", "Cashier", applied.cashier, cashiers},
                           {"session", "POS session", applied.session, sessions},
                           {"register", "Register", applied.register_, registers}};
  for (const Entry& entry : entries) {
    if (!takes(report, entry.key) || entry.value.empty()) continue;
    labels.emplace_back(entry.caption, optionLabel(entry.options, entry.value));
  }
  return labels;
}

// Shortens an error for the narrow filter field. One leading prefix at most is removed:
// "Exception: timed out" becomes "timed out", and "Exception: Error: x" becomes "Error: x". If
// nothing is left, "Unavailable" is shown so the field is not blank.
std::string _filterFailureText(std::string_view message) {
  std::string text = trimText(message);
  for (std::string_view prefix : {std::string_view("Exception:"), std::string_view("Error:")}) {
    if (text.starts_with(prefix)) {
      text = trimText(std::string_view(text).substr(prefix.size()));
      break;
    }
  }
  return text.empty() ? "Unavailable" : text;
}

// ---- The state

void _ReportsScreenState::initState() {
  // The key must be set first, because the default range depends on it.
  _selectedCategoryKey = std::string(reportCategoryKey(props().category));
  _range = reports::_defaultRange(_selectedCategoryKey, localToday());
  // When the server can be reached again, the catalogue is reloaded, and so is the document if a
  // report was picked explicitly. With no stored id, _refresh stops after the catalogue.
  serverReturn_.start(lifetime(), [this] { _refresh(_selectedReportId); }, ServerReturnReload::On::serverReturn);
}

void _ReportsScreenState::didUpdateProps(const ReportsScreenProps& old) {
  // Acts only when the incoming category differs from the previous one. Otherwise a rebuild by the
  // parent would undo a category the user picked on the screen.
  if (old.category != props().category) _selectCategory(std::string(reportCategoryKey(props().category)));
}

void _ReportsScreenState::dispose() { serverReturn_.stop(); }

// Drops the chosen report, as it belongs to the category being left, and gives the new category
// its default period only until the user has set a range; after that the user's range is kept.
void _ReportsScreenState::_selectCategory(std::string key) {
  setState([&] {
    _selectedCategoryKey = std::move(key);
    _selectedReportId.reset();
    if (!_rangeTouched) _range = reports::_defaultRange(_selectedCategoryKey, localToday());
  });
}

std::string _ReportsScreenState::_effectiveCategoryKey(const ReportCatalog& catalog) const {
  return reports::_effectiveCategoryKey(_selectedCategoryKey, catalog);
}

std::vector<ReportDefinition> _ReportsScreenState::_filteredReports(const std::vector<ReportDefinition>& reports) const {
  return reports::_filteredReports(reports, _search);
}

std::optional<ReportDefinition> _ReportsScreenState::_selectedReport(const std::vector<ReportDefinition>& narrowed) const {
  return reports::_selectedReport(narrowed, _selectedReportId);
}

// Chains the rules: settle the category, take its reports, then narrow them by the search.
// _selectedReport expects a list narrowed this way.
std::vector<ReportDefinition> _ReportsScreenState::_shownReports(const ReportCatalog& catalog) const {
  return _filteredReports(catalog.reportsForCategoryKey(_effectiveCategoryKey(catalog)));
}

void _ReportsScreenState::_selectReport(std::string reportId) {
  setState([&] { _selectedReportId = std::move(reportId); });
}

void _ReportsScreenState::_setSearch(std::string text) {
  setState([&] { _search = std::move(text); });
}

// Every range the user sets passes through here: presets, yesterday and both pickers. Reversed
// ends are swapped, so 10 to 1 March becomes 1 to 10 March and start never lies after end. Marking
// the range as touched stops _selectCategory from replacing it.
void _ReportsScreenState::_setRange(DateRange range) {
  if (sys_days{range.end} < sys_days{range.start}) std::swap(range.start, range.end);
  setState([&] {
    _rangeTouched = true;
    _range = range;
  });
}

void _ReportsScreenState::_setPreset(int days) { _setRange(_presetRange(days, localToday())); }

void _ReportsScreenState::_setYesterday() {
  const Date day = _yesterday(localToday());
  _setRange({day, day});
}

// Compares with the preset as worked out today instead of remembering which button was pressed. A
// hand-picked range equal to the last 7 days therefore lights that preset, and after midnight
// yesterday's choice no longer does.
bool _ReportsScreenState::_isActivePreset(int days) const { return _range == _presetRange(days, localToday()); }

bool _ReportsScreenState::_isYesterdayActive() const {
  const Date day = _yesterday(localToday());
  return _range.start == day && _range.end == day;
}

async::Task<void> _ReportsScreenState::_pickSingleDay() {
  // Taken before the wait, because the screen may be gone by the time the picker closes; `this`
  // must not be used after the wait until this check has passed.
  const auto alive = lifetime();
  const Date now = localToday();
  const DatePickerOptions options{.initial = _range.start == _range.end ? _range.start : _range.end,
                                  .first = Date{std::chrono::year{2020}, std::chrono::January, std::chrono::day{1}},
                                  .last = Date{sys_days{now} + days{365}},
                                  .title = "Select a day"};
  const std::optional<Date> picked = co_await showDatePicker(context(), options);
  // Closing the picker without a date leaves the range and its touched mark as they were.
  if (!picked || !alive.alive()) co_return;
  _setRange({*picked, *picked});
}

async::Task<void> _ReportsScreenState::_pickRange() {
  const auto alive = lifetime();
  const Date now = localToday();
  const DatePickerOptions options{.initial = _range.start,
                                  .first = Date{std::chrono::year{2020}, std::chrono::January, std::chrono::day{1}},
                                  .last = Date{sys_days{now} + days{365}}};
  const std::optional<DateRange> picked = co_await showDateRangePicker(context(), options);
  if (!picked || !alive.alive()) co_return;
  _setRange(*picked);
}

// The run request, the session choices and the filter bar all use this one period. Building it in
// one place keeps them on the same provider keys.
ReportRequest _ReportsScreenState::_period() const { return {.start = _range.start, .end = _range.end, .limit = 5000}; }

std::string _ReportsScreenState::_periodLabel() const { return reports::_periodLabel(_range); }

std::vector<std::pair<std::string, std::string>> _ReportsScreenState::_filtersFor(const ReportDefinition* report) const {
  return reports::_filtersFor(report, appliedFilters());
}

// Gives no request when no report is chosen, so the caller has nothing to load.
std::optional<ReportRunRequest> _ReportsScreenState::_runRequest(const std::optional<ReportDefinition>& report) const {
  if (!report) return std::nullopt;
  return ReportRunRequest{.reportId = report->id, .period = _period(), .filters = _filtersFor(&*report)};
}

// Returns a copy, empty while no catalogue is loaded. Callers can keep pointers into their copy
// even after the provider is invalidated.
ReportCatalog _ReportsScreenState::_knownCatalog() {
  const auto& catalog = read(reportCatalogProvider);
  const ReportCatalog* known = catalog.valueOrNull();
  return known ? *known : ReportCatalog{};
}

void _ReportsScreenState::_refresh(const std::optional<std::string>& reportId) {
  // Must be read before the invalidation below, since the report's definition is needed to work
  // out which filters belong to the request.
  const ReportCatalog catalog = _knownCatalog();
  invalidate(reportCatalogProvider);
  if (!reportId) return;
  const ReportDefinition* found = nullptr;
  for (const ReportDefinition& report : catalog.reports) {
    if (report.id == *reportId) found = &report;
  }
  // Has to match the request from _runRequest field for field: the document provider is keyed by
  // the whole request, so a different period or filter list would invalidate another document and
  // leave the shown one as it is. A report not found in the catalogue is refreshed without
  // filters.
  const ReportRunRequest run{.reportId = *reportId, .period = _period(),
                             .filters = found ? _filtersFor(found) : std::vector<std::pair<std::string, std::string>>{}};
  invalidate(reportDocumentProvider(run));
}

// Saves the document already on screen, without running the report again. A null document or one
// without rows ends with a message before the exporting mark is set.
async::Task<void> _ReportsScreenState::_export(std::shared_ptr<const ReportDocument> document, ReportExportFormat format) {
  if (!document || document->rows.empty()) {
    _showSnack("There is no report data to export yet.", true);
    co_return;
  }
  const auto alive = lifetime();
  const ReportCatalog catalog = _knownCatalog();
  const ReportDefinition* report = nullptr;
  for (const ReportDefinition& entry : catalog.reports) {
    if (entry.id == document->id && !report) report = &entry;
  }
  // The choices as they are loaded now; a list nobody loaded is not loaded for the export.
  const auto options = [this](const auto& provider) -> const std::vector<ReportFilterOption>* {
    return container().exists(provider) ? read(provider).valueOrNull() : nullptr;
  };
  // The labels are built as copies before the wait. The option lists are pointers into the
  // providers' values, which may change while the file is being saved.
  ReportFilterLabels labels =
      _exportFilterLabels(report, appliedFilters(), options(reportCashierOptionsProvider),
                          options(reportSessionOptionsProvider(_period())), options(reportRegisterOptionsProvider));
  setState([&] { _exporting = true; });
  std::optional<std::string> saved;
  std::string failure;
  try {
    saved = co_await saveReportDocument(std::move(document), format, std::move(labels));
  } catch (const std::exception&) {
    failure = failureText(std::current_exception());
    // An empty `failure` means success further down, so an error without text needs some wording
    // here.
    if (failure.empty()) failure = "Unknown error";
  }
  // The save may outlast the screen; past this point the snack bar and setState need it alive.
  if (!alive.alive()) co_return;
  if (!failure.empty()) {
    _showSnack("Could not export report: " + failure, true);
  } else if (saved) {
    // Shown only if the save gave a result. With neither a result nor a failure, no message
    // appears and only the exporting mark is cleared.
    _showSnack(reportExportFormatName(format) + " report exported. Open it from the folder you selected.", false);
  }
  setState([&] { _exporting = false; });
}

// Replaces all three filters at once. A key missing from `values` clears its filter, so the bar's
// clear action simply passes an empty map.
void _ReportsScreenState::_applyOrderAttributionFilters(const ReportFilterValues& values) {
  setState([&] {
    _cashierFilter = valueOf(values, "cashier");
    _sessionFilter = valueOf(values, "session");
    _registerFilter = valueOf(values, "register");
  });
}

// Jumps from a cashier's row of choices to the order list with the same filters. It sets the
// category directly because _selectCategory would drop the chosen report and could reset the
// period; here the period carries over.
void _ReportsScreenState::_viewUserOrders(const ReportFilterValues& values) {
  setState([&] {
    _cashierFilter = valueOf(values, "cashier");
    _sessionFilter = valueOf(values, "session");
    _registerFilter = valueOf(values, "register");
    _selectedCategoryKey = "sales";
    _selectedReportId = std::string(kOrdersDetailReport);
  });
}

// Opens the supplier dialog and stores its result. The loader from the props wins when there is
// one; else loadReportSuppliers is used. Leaving the dialog without a choice keeps the current
// supplier.
async::Task<void> _ReportsScreenState::_pickSupplier() {
  const auto alive = lifetime();
  SupplierListLoader load = props().loadSuppliers ? props().loadSuppliers : SupplierListLoader(loadReportSuppliers);
  const ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  OverlayBuilder builder = [load](BuildContext&) -> Node { return ui::view<_SupplierPicker>({.load = load}); };
  const std::optional<_SupplierChoice> choice = co_await showResponsiveDialog<_SupplierChoice>(context(), options, builder);
  if (!choice || !alive.alive()) co_return;
  setState([&] {
    _supplierId = choice->id;
    _supplierName = choice->name;
  });
}

void _ReportsScreenState::_clearSupplier() {
  setState([&] {
    _supplierId.reset();
    _supplierName.clear();
  });
}

void _ReportsScreenState::_showSnack(const std::string& message, bool error) {
  showSnackBar(context(), SnackBar{.message = message, .kind = error ? SnackBarKind::error : SnackBarKind::success,
                                   .background = error ? context().theme().colors.error : kSuccessGreen});
}

// Returns an empty node for reports that take none of the three filters. The stored values stay in
// the state and _filtersFor leaves them out of the request.
Node _ReportsScreenState::_orderAttributionFilterBar(const ReportDefinition& report) {
  if (!_takesOrderAttributionFilters(&report)) return {};
  _OrderAttributionFilterBarProps bar{
      .cashier = _cashierFilter, .session = _sessionFilter, .register_ = _registerFilter, .period = _period(),
      .onApply = [this](const ReportFilterValues& values) { _applyOrderAttributionFilters(values); },
      .onClear = [this] { _applyOrderAttributionFilters({}); }};
  // The bar draws its orders button only when this callback is set, so setting it here is what
  // limits the button to the by-cashier report.
  if (report.id == kByCashierReport) bar.onViewOrders = [this](const ReportFilterValues& values) { _viewUserOrders(values); };
  return ui::view<_OrderAttributionFilterBar>(std::move(bar), "report-attribution-filters");
}

Node _ReportsScreenState::_supplierFilterBar() {
  // The bar takes an empty name as "all suppliers", so the name is passed only together with an
  // id.
  return _SupplierFilterBar{.key = "report-supplier-filter", .supplierName = _supplierId ? _supplierName : std::string(),
                            .onPick = [this] { ui::spawnFor(*this, _pickSupplier(), "choosing a supplier"); },
                            .onClear = [this] { _clearSupplier(); }};
}

// ---- Attribution filter bar

void _OrderAttributionFilterBar::initState() {
  // These are drafts: edits stay in the bar and reach the screen's state only through onApply,
  // onViewOrders or onClear.
  _cashier = props().cashier;
  _session = props().session;
  _register = props().register_;
}

// Compares old props with new ones, not with the drafts. A rebuild with unchanged filters keeps
// what the user is still editing; a filter changed from outside replaces its own draft and leaves
// the other two alone.
void _OrderAttributionFilterBar::didUpdateProps(const _OrderAttributionFilterBarProps& old) {
  if (old.cashier != props().cashier) _cashier = props().cashier;
  if (old.session != props().session) _session = props().session;
  if (old.register_ != props().register_) _register = props().register_;
}

// Leaves out empty choices; valueOf turns a missing key back into an empty string on the other
// side.
ReportFilterValues _OrderAttributionFilterBar::_currentFilters() const {
  ReportFilterValues values;
  if (!_cashier.empty()) values["cashier"] = _cashier;
  if (!_session.empty()) values["session"] = _session;
  if (!_register.empty()) values["register"] = _register;
  return values;
}

// Draws one filter in one of three forms: an error with a retry button, a spinner, or the
// dropdown. The error shows only when there is no list to offer. `choice` must be a member of this
// bar, because the dropdown's callback keeps its address beyond this call.
Node _OrderAttributionFilterBar::field(const std::string& caption,
                                       const state::AsyncValue<std::vector<ReportFilterOption>>& options, std::string& choice,
                                       std::function<void()> retry) {
  const Theme& theme = context().theme();
  const auto frame = [&](Nodes children) -> Node {
    return Box{.key = Key("report-filter-" + caption), .padding = EdgeInsets::symmetric(8, 12), .width = 176, .minHeight = 48,
               .border = {.color = theme.colors.outline, .width = 1}, .radius = BorderRadius::all(10),
               .child = Row{.gap = 8, .children = std::move(children)}};
  };
  const std::vector<ReportFilterOption>* loaded = options.valueOrNull();
  if (!loaded && options.hasError()) {
    const std::string message = options.errorMessage();
    return frame({Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                           .children = {Text{.text = "Load failed",
                                                             .style = {.size = 12, .weight = 700, .color = theme.colors.error}},
                                                        Tooltip{.message = message,
                                                                .child = Text{.text = _filterFailureText(message),
                                                                              .style = {.size = 11}, .maxLines = 2}}}}},
                  IconButton{.key = Key("report-filter-retry-" + caption), .icon = "refresh",
                             .onPressed = std::move(retry), .tooltip = "Retry loading " + caption + " choices"}});
  }
  if (!loaded) {
    return frame({Text{.text = caption, .style = {.size = 12}}, Spacer{}, CircularProgress{.size = 16, .strokeWidth = 2}});
  }
  std::vector<DropdownOption> entries;
  bool listed = false;
  for (const ReportFilterOption& option : *loaded) {
    entries.push_back({.value = option.value, .label = option.label, .searchText = option.label});
    listed = listed || option.value == choice;
  }
  // A choice absent from the loaded list, such as a session outside the new period, gets an entry
  // of its own: "42" shows as "Selected value (42)". Without it the field would hold a value none
  // of its options has, and the user could not see the filter in force.
  if (!choice.empty() && !listed) {
    entries.push_back({.value = choice, .label = "Selected value (" + choice + ")", .searchText = "Selected value (" + choice + ")"});
  }
  std::string* target = &choice;
  return SizedBox{.width = 176,
                  .child = SearchableDropdownField{
                      .key = Key("report-filter-" + caption), .options = std::move(entries),
                      .value = choice.empty() ? std::nullopt : std::optional<std::string>(choice),
                      .onChanged = [this, target](const std::optional<std::string>& value) {
                        // Clearing the dropdown gives no value, stored as the empty string that
                        // means "All".
                        setState([&] { *target = value.value_or(std::string()); });
                      },
                      .labelText = caption, .hintText = "All", .searchHintText = "Search " + lowerText(caption),
                      .clearable = true}};
}

Node _OrderAttributionFilterBar::build(BuildContext&) {
  // Copied so that the session retry invalidates the same provider this build watches, even if the
  // props change later.
  const ReportRequest period = props().period;
  Nodes children{
      field("Cashier", watch(reportCashierOptionsProvider), _cashier,
            [this] {
              // The choices are made from the user list, which keeps its failure until it is loaded again.
              invalidate(rbacUsersProvider);
              invalidate(reportCashierOptionsProvider);
            }),
      field("POS session", watch(reportSessionOptionsProvider(period)), _session,
            [this, period] { invalidate(reportSessionOptionsProvider(period)); }),
      field("Register", watch(reportRegisterOptionsProvider), _register, [this] { invalidate(reportRegisterOptionsProvider); }),
      Button{.key = "report-apply-filters", .label = "Apply filters", .onPressed = [this] {
               if (props().onApply) props().onApply(_currentFilters());
             }}};
  if (props().onViewOrders) {
    // Sends the drafts, applied or not, and stays disabled until a cashier is picked.
    children.push_back(Button{.key = "report-view-user-orders", .label = "View user's orders", .variant = ButtonVariant::outlined,
                              .onPressed = [this] { props().onViewOrders(_currentFilters()); }, .enabled = !_cashier.empty()});
  }
  if (!_cashier.empty() || !_session.empty() || !_register.empty()) {
    children.push_back(Button{.key = "report-clear-filters", .label = "Clear", .variant = ButtonVariant::text, .onPressed = [this] {
                                // The drafts are emptied here as well as in the parent. If nothing
                                // had been applied, the parent's values do not change, and
                                // didUpdateProps would leave the drafts standing.
                                setState([&] {
                                  _cashier.clear();
                                  _session.clear();
                                  _register.clear();
                                });
                                if (props().onClear) props().onClear();
                              }});
  }
  return Wrap{.spacing = 10, .runSpacing = 10, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(children)};
}

// ---- Supplier bar and picker

Node _SupplierFilterBar::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  // The name alone decides the look: the border colour, the label and whether the button back to
  // all suppliers appears.
  const bool chosen = !supplierName.empty();
  Nodes children{Box{.border = {.color = chosen ? theme.colors.primary : theme.colors.outline, .width = 1},
                     .radius = BorderRadius::all(10),
                     .child = Button{.key = "report-supplier-pick",
                                     .label = chosen ? "Supplier: " + supplierName : "Supplier: all suppliers",
                                     .icon = "local_shipping", .variant = ButtonVariant::text, .onPressed = onPick}}};
  if (chosen) {
    children.push_back(Button{.key = "report-supplier-all", .label = "All suppliers", .variant = ButtonVariant::text, .onPressed = onClear});
  }
  return Wrap{.key = key, .spacing = 10, .runSpacing = 10, .crossAxisAlignment = CrossAxisAlignment::center,
              .children = std::move(children)};
}

async::Task<std::vector<SupplierListItem>> loadReportSuppliers() {
  // The purchasing store's list: the device's copy first, refreshed from the server when it can be.
  PurchasesRepository repository;
  // Asks for a single page, so at most the first 1000 suppliers are requested and no further page
  // is fetched.
  const SuppliersQuery query{.page = 1, .pageSize = 1000};
  co_return co_await repository.getSuppliers(query);
}

void _SupplierPicker::initState() {
  if (!props().load) {
    // Without a loader the list counts as loaded and empty, so the dialog shows "No supplier
    // matches." and not an endless spinner.
    _suppliers.emplace();
    return;
  }
  ui::spawnFor(
      *this,
      [](SupplierListLoader load) -> async::Task<std::pair<std::vector<SupplierListItem>, std::string>> {
        try {
          std::vector<SupplierListItem> suppliers = co_await load();
          co_return std::make_pair(std::move(suppliers), std::string());
        } catch (const std::exception&) {
          co_return std::make_pair(std::vector<SupplierListItem>(), failureText(std::current_exception()));
        }
      }(props().load),
      [this](std::pair<std::vector<SupplierListItem>, std::string> result) {
        setState([&] {
          _failure = std::move(result.second);
          // `_suppliers` stays unset after a failure. The build relies on this order: failure text
          // first, then an unset list as loading, then the rows.
          if (_failure.empty()) _suppliers = std::move(result.first);
        });
      },
      "loading suppliers");
}

Node _SupplierPicker::build(BuildContext& context) {
  const Theme& theme = context.theme();
  Node list;
  if (!_failure.empty()) {
    list = Text{.text = "Could not load suppliers: " + _failure, .style = {.color = theme.colors.error}};
  } else if (!_suppliers) {
    list = Center{.child = CircularProgress{.size = 28}};
  } else {
    Nodes rows;
    for (const SupplierListItem& supplier : *_suppliers) {
      // `_query` is stored in lowercase by the search field, so only the name is converted here.
      // An empty query keeps every supplier.
      if (!_query.empty() && lowerText(supplier.name).find(_query) == std::string::npos) continue;
      const _SupplierChoice choice{.id = supplier.id, .name = supplier.name};
      // A tap closes the dialog with this choice, which becomes the result _pickSupplier is
      // waiting for. The choice is captured by value because the loop variable is gone by then.
      rows.push_back(Tappable{.key = Key("report-supplier-" + std::to_string(supplier.id)),
                              .onTap = [&context, choice] { closePopup(context, choice); }, .label = supplier.name,
                              .child = Box{.padding = EdgeInsets::symmetric(10, 8),
                                           .child = Row{.gap = 12, .children = {Icon{.name = "local_shipping", .size = 20},
                                                                                Expanded{.child = Text{.text = supplier.name,
                                                                                                       .maxLines = 1}}}}}});
    }
    if (rows.empty()) {
      list = Text{.text = "No supplier matches.", .style = {.color = orFallback(theme.colors.onSurfaceVariant, theme.colors.onSurface)}};
    } else {
      list = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(rows)}};
    }
  }
  // The height is capped and the list sits in a Flexible, so a long list scrolls inside the dialog
  // while the title and search field stay in view.
  return Box{.padding = EdgeInsets::all(16), .maxHeight = 560,
             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {Text{.text = "Choose a supplier", .style = {.size = 17, .weight = 800}},
                                          TextField{.key = "report-supplier-search", .hint = "Search suppliers",
                                                    .prefixIcon = "search", .autofocus = true,
                                                    .onChanged = [this](const std::string& text) {
                                                      setState([&] { _query = lowerText(text); });
                                                    }},
                                          Flexible{.child = std::move(list)}}}};
}

}  // namespace reports

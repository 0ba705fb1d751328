#pragma once
// The report library's state and every operation on it: the category and report in force, the period with
// its presets and pickers, the filters each report is run with (supplier; cashier, POS session and register),
// the run request of the document shown, refresh, export, and the jump from a cashier to that user's orders;
// with the two filter bars and the supplier picker. The screen derives from `_ReportsScreenState` and lays
// these out.
//
//   class ReportsScreen : public reports::_ReportsScreenState {
//     ui::Node build(ui::BuildContext& context) override;  // toolbar, navigator, document pane
//   };
//   ui::view<ReportsScreen>({.category = ReportCategory::purchases});
//
// Periods are calendar dates of the local calendar: the presets count calendar days back from today, so a
// period across a change of summer time still starts at a midnight.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/models/reports/report_records.hpp"
#include "providers/modules/report_provider.hpp"
#include "screens/shared/report_export.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

// The report areas a route opens the library on.
enum class ReportCategory { sales, inventory, statements, operations, finance, purchases, verticals };

// "sales", "inventory", ..., and "industry" for `verticals`.
std::string_view reportCategoryKey(ReportCategory category);
// The member a route names by its own name ("sales" ... "verticals"); `sales` for any other name.
ReportCategory reportCategoryNamed(std::string_view name);

namespace reports {

// Filter values by key ("cashier", "session", "register"), empty ones left out.
using ReportFilterValues = std::map<std::string, std::string>;

// ---- The rules the state applies (today is the current local date)

// From the first of the month to today; for "purchases" the last 30 days.
ui::DateRange _defaultRange(std::string_view categoryKey, Date today);
// The last `days` calendar days up to today (today alone for 1 or less).
ui::DateRange _presetRange(int days, Date today);
// The calendar day before today.
Date _yesterday(Date today);
// "1 May 2024", or "1 May 2024 - 31 May 2024".
std::string _periodLabel(const ui::DateRange& range);

// The category in force: for "industry" the first category with a vertical key; the chosen one while it has
// reports; else the catalogue's first category ("sales" without categories).
std::string _effectiveCategoryKey(const std::string& chosenKey, const ReportCatalog& catalog);
// The reports whose title or description holds the trimmed search text, ignoring case.
std::vector<ReportDefinition> _filteredReports(const std::vector<ReportDefinition>& reports, std::string_view search);
// The chosen report in the narrowed list, else its first report; none for an empty list.
std::optional<ReportDefinition> _selectedReport(const std::vector<ReportDefinition>& narrowed,
                                                const std::optional<std::string>& selectedReportId);

bool _takesSupplier(const ReportDefinition* report);
bool _takesOrderAttributionFilters(const ReportDefinition* report);

// The filters the user applied; each reaches only the reports that take it.
struct _AppliedReportFilters {
  std::string cashier = {};
  std::string session = {};
  std::string register_ = {};
  std::optional<std::int64_t> supplierId = {};
};
// "supplier", "cashier", "session", "register", in that order, each only when set and taken by the report.
std::vector<std::pair<std::string, std::string>> _filtersFor(const ReportDefinition* report, const _AppliedReportFilters& applied);

// The (caption, option label) pairs an export prints for the attribution filters the report takes; an
// applied value whose option is not loaded is printed as it is.
ReportFilterLabels _exportFilterLabels(const ReportDefinition* report, const _AppliedReportFilters& applied,
                                       const std::vector<ReportFilterOption>* cashiers,
                                       const std::vector<ReportFilterOption>* sessions,
                                       const std::vector<ReportFilterOption>* registers);

// A failure's message as a filter field shows it: without a leading "Exception:" or "Error:", trimmed;
// "Unavailable" when nothing is left.
std::string _filterFailureText(std::string_view message);

// ---- The state

// The suppliers the supplier picker lists.
using SupplierListLoader = std::function<async::Task<std::vector<SupplierListItem>>()>;

struct ReportsScreenProps {
  ReportCategory category = ReportCategory::sales;
  // Where the supplier picker reads its list; none: `loadReportSuppliers`.
  SupplierListLoader loadSuppliers = {};
};

class _ReportsScreenState : public ui::ConsumerStatefulViewOf<ReportsScreenProps> {
 public:
  static constexpr std::string_view kByCashierReport = "sales.by_cashier";
  static constexpr std::string_view kOrdersDetailReport = "sales.orders_detail";

  const std::string& selectedCategoryKey() const { return _selectedCategoryKey; }
  const ui::DateRange& range() const { return _range; }
  bool rangeTouched() const { return _rangeTouched; }
  const std::optional<std::string>& selectedReportId() const { return _selectedReportId; }
  const std::string& search() const { return _search; }
  bool exporting() const { return _exporting; }
  _AppliedReportFilters appliedFilters() const {
    return {.cashier = _cashierFilter, .session = _sessionFilter, .register_ = _registerFilter, .supplierId = _supplierId};
  }
  const std::string& supplierName() const { return _supplierName; }

  // ---- Category, report and search
  void _selectCategory(std::string key);
  std::string _effectiveCategoryKey(const ReportCatalog& catalog) const;
  std::vector<ReportDefinition> _filteredReports(const std::vector<ReportDefinition>& reports) const;
  std::optional<ReportDefinition> _selectedReport(const std::vector<ReportDefinition>& narrowed) const;
  // The reports of the category in force, narrowed by the search.
  std::vector<ReportDefinition> _shownReports(const ReportCatalog& catalog) const;
  void _selectReport(std::string reportId);
  void _setSearch(std::string text);

  // ---- Period
  void _setRange(ui::DateRange range);
  void _setPreset(int days);
  void _setYesterday();
  bool _isActivePreset(int days) const;
  bool _isYesterdayActive() const;
  async::Task<void> _pickSingleDay();
  async::Task<void> _pickRange();
  ReportRequest _period() const;
  std::string _periodLabel() const;

  // ---- Filters and the run
  bool _takesSupplier(const ReportDefinition* report) const { return reports::_takesSupplier(report); }
  bool _takesOrderAttributionFilters(const ReportDefinition* report) const {
    return reports::_takesOrderAttributionFilters(report);
  }
  std::vector<std::pair<std::string, std::string>> _filtersFor(const ReportDefinition* report) const;
  // The run of the document shown; none while no report is chosen.
  std::optional<ReportRunRequest> _runRequest(const std::optional<ReportDefinition>& report) const;
  // Reloads the catalogue and, for a report id, that report's document.
  void _refresh(const std::optional<std::string>& reportId);
  async::Task<void> _export(std::shared_ptr<const ReportDocument> document, ReportExportFormat format);
  void _applyOrderAttributionFilters(const ReportFilterValues& values);
  void _viewUserOrders(const ReportFilterValues& values);
  async::Task<void> _pickSupplier();
  void _clearSupplier();

  // ---- The filter bars for a report (nothing when it takes none)
  ui::Node _orderAttributionFilterBar(const ReportDefinition& report);
  ui::Node _supplierFilterBar();

 protected:
  void initState() override;
  void didUpdateProps(const ReportsScreenProps& old) override;
  void dispose() override;

  void _showSnack(const std::string& message, bool error);
  ReportCatalog _knownCatalog();

  std::string _selectedCategoryKey;
  ui::DateRange _range;
  bool _rangeTouched = false;
  std::optional<std::string> _selectedReportId;
  std::string _search;
  bool _exporting = false;
  std::string _cashierFilter;
  std::string _sessionFilter;
  std::string _registerFilter;
  std::optional<std::int64_t> _supplierId;
  std::string _supplierName;
  ServerReturnReload serverReturn_;
};

// ---- The filter bars and the supplier picker

struct _OrderAttributionFilterBarProps {
  std::string cashier = {};
  std::string session = {};
  std::string register_ = {};
  ReportRequest period = {};
  std::function<void(const ReportFilterValues&)> onApply = {};
  std::function<void()> onClear = {};
  std::function<void(const ReportFilterValues&)> onViewOrders = {};  // only for the orders-by-cashier report
};

class _OrderAttributionFilterBar : public ui::ConsumerStatefulViewOf<_OrderAttributionFilterBarProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  // The local choices that are not empty.
  ReportFilterValues _currentFilters() const;

 protected:
  void initState() override;
  void didUpdateProps(const _OrderAttributionFilterBarProps& old) override;

 private:
  ui::Node field(const std::string& caption, const state::AsyncValue<std::vector<ReportFilterOption>>& options,
                 std::string& choice, std::function<void()> retry);

  std::string _cashier;
  std::string _session;
  std::string _register;
};

struct _SupplierFilterBar {
  ui::Key key = {};
  std::string supplierName = {};  // empty for all suppliers
  std::function<void()> onPick = {};
  std::function<void()> onClear = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _SupplierChoice {
  std::int64_t id = 0;
  std::string name;
};

// The business's suppliers from the purchasing store (the device's copy, refreshed when online), at most 1000.
async::Task<std::vector<SupplierListItem>> loadReportSuppliers();

struct _SupplierPickerProps {
  SupplierListLoader load = {};
};

class _SupplierPicker : public ui::StatefulViewOf<_SupplierPickerProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  std::optional<std::vector<SupplierListItem>> _suppliers;
  std::string _failure;
  std::string _query;  // lower-cased
};

}  // namespace reports

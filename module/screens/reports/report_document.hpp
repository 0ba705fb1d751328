#pragma once
// The document pane of the report library: the prompt to choose a report, the loading placeholder, the
// error card with "Try again", and the generated report: a header card with its facts, a strip of summary
// tickets and the data explorer, which shows the rows as a paginated table (a grid, a list on a phone-wide
// window, or one card per order or purchase document) or as the chart panel, with the export menu in its
// toolbar. The views only read the document they are given.
//
//   _ReportDocumentPane{.report = chosen, .document = watch(reportDocumentProvider(run)), .exporting = busy,
//                       .onExport = exportFn, .desktop = true, .onRetry = retryFn}

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/async_value.hpp"
#include "data/models/reports/report_records.hpp"
#include "screens/reports/report_cards.hpp"
#include "screens/shared/report_export.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace reports {

enum class _ReportViewMode { table, chart };

// The page sizes the table offers, and the one it starts with.
inline constexpr std::size_t kReportPageSizes[] = {10, 25, 50, 100};
inline constexpr std::size_t kReportDefaultPageSize = 25;

// The slice of `total` items a page shows: the stored page index clamped to the last page.
struct _ReportPageRange {
  std::size_t page = 0;      // shown, from 0
  std::size_t lastPage = 0;
  std::size_t start = 0;     // from 0
  std::size_t end = 0;       // not included
  std::size_t total = 0;
  bool hasPrevious() const { return page > 0; }
  bool hasNext() const { return page < lastPage; }
  // "Showing 1-25 of 26".
  std::string text() const;
};
_ReportPageRange _reportPageRange(std::size_t total, std::size_t pageSize, std::size_t pageIndex);

// Another report or period: the explorer goes back to the table.
bool _isAnotherRun(const ReportDocument& previous, const ReportDocument& next);
// Another period or number of rows: the table goes back to its first page.
bool _resetsTablePage(const ReportDocument& previous, const ReportDocument& next);

// The accent of the summary card at `position`: blue, green, amber, violet, teal, repeating.
ui::Color _ticketAccent(std::size_t position);

// The header's chips: "<start> to <end>", "<n> rows", "Generated <time>" (none without a time).
std::vector<std::string> _reportMetaTexts(const ReportDocument& document);

// A row list entry of a phone-wide window: the first column's value, and "Label value" for each other
// column whose value is not empty (labels as the document gives them).
struct _ReportRowEntry {
  std::string title;
  std::vector<std::string> parts;
};
_ReportRowEntry _reportRowEntry(const ReportDocument& document, const ordered_json& row);

// The table's width per column, from the heading and the page's values: at most 280 (220 for headings).
std::vector<double> _reportGridWidths(const ReportDocument& document, std::size_t start, std::size_t end);

using ReportExportAction = std::function<void(std::shared_ptr<const ReportDocument>, ReportExportFormat)>;

// ---- Views

struct _ReportMetaChip {
  ui::Key key = {};
  std::string icon = {};
  std::string text = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _TicketStatCard {
  ui::Key key = {};
  ReportSummaryItem item = {};
  ui::Color accent = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _TicketStatStrip {
  ui::Key key = {};
  std::vector<ReportSummaryItem> summary = {};
  bool scrollsSideways = false;
  double inset = 0;  // the scrolling row's margin at both ends
  ui::Node build(ui::BuildContext& context) const;
};

struct _ReportPaginationBar {
  ui::Key key = {};
  std::string unitWord = "Rows";
  std::size_t first = 0;  // from 1
  std::size_t last = 0;
  std::size_t total = 0;
  std::size_t pageSize = kReportDefaultPageSize;
  bool hasPrevious = false;
  bool hasNext = false;
  std::function<void(std::size_t)> onPageSize = {};
  std::function<void()> onPrevious = {};
  std::function<void()> onNext = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ReportTableProps {
  std::shared_ptr<const ReportDocument> document = {};
  std::shared_ptr<_ReportCardOpenState> openState = {};
};

class _ReportTable : public ui::StatefulViewOf<_ReportTableProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  std::size_t pageIndex() const { return _pageIndex; }
  std::size_t pageSize() const { return _pageSize; }

 protected:
  void initState() override;
  void didUpdateProps(const _ReportTableProps& old) override;

 private:
  void group();
  ui::Node grid(ui::BuildContext& context, const _ReportPageRange& range, std::optional<double> available);
  ui::Node rowList(ui::BuildContext& context, const _ReportPageRange& range);

  std::size_t _pageIndex = 0;
  std::size_t _pageSize = kReportDefaultPageSize;
  ui::ScrollController _horizontal;
  bool _purchases = false;
  std::vector<_PurchaseReportGroup> _groups;  // of the purchase document reports, once per document
};

struct _ReportExportActionsProps {
  bool exporting = false;
  bool hasRows = false;
  std::function<void(ReportExportFormat)> onExport = {};
};

class _ReportExportActions : public ui::StatefulViewOf<_ReportExportActionsProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> open();
};

struct _ReportExplorerToolbar {
  ui::Key key = {};
  _ReportViewMode mode = _ReportViewMode::table;
  std::function<void(_ReportViewMode)> onMode = {};
  bool exporting = false;
  bool hasRows = false;
  std::function<void(ReportExportFormat)> onExport = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ReportDataExplorerProps {
  std::shared_ptr<const ReportDocument> document = {};
  bool exporting = false;
  std::function<void(ReportExportFormat)> onExport = {};
  std::shared_ptr<_ReportCardOpenState> openState = {};
};

class _ReportDataExplorer : public ui::StatefulViewOf<_ReportDataExplorerProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  _ReportViewMode mode() const { return _mode; }

 protected:
  void didUpdateProps(const _ReportDataExplorerProps& old) override;

 private:
  _ReportViewMode _mode = _ReportViewMode::table;
};

struct _ReportDocumentView {
  ui::Key key = {};
  std::shared_ptr<const ReportDocument> document = {};
  bool exporting = false;
  ReportExportAction onExport = {};
  bool desktop = true;
  double inset = 0;
  std::shared_ptr<_ReportCardOpenState> openState = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ReportDocumentPane {
  ui::Key key = {};
  std::optional<ReportDefinition> report = {};
  std::optional<state::AsyncValue<ReportDocument>> document = {};
  bool exporting = false;
  ReportExportAction onExport = {};
  bool desktop = true;
  double inset = 0;
  std::function<void()> onRetry = {};
  std::shared_ptr<_ReportCardOpenState> openState = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A failure as the pages show it: "Exception: " and the message.

}  // namespace reports

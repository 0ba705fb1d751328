#pragma once
// The chart panel of a generated report: one numeric column drawn across the report's first 18 rows as
// columns, a smoothed trend line or a share donut, with a header to choose the metric and the chart kind, a
// strip of four statistics and a legend. Everything is computed from the rows the document already holds;
// the panel keeps the chosen metric and kind until it is given a run of another report or period.
//
//   _ReportChartPanel{.document = document}   // std::shared_ptr<const ReportDocument>
//
// The pieces are exposed for the document view (the compact value texts of its summary cards) and for
// tests: the choice of metric and label column, the points, the statistics and the drawing geometry.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/models/reports/report_records.hpp"
#include "ui/canvas.hpp"
#include "ui/ui.hpp"

namespace reports {

enum class _ReportChartType { column, line, donut };

// The tab label ("Column", "Trend", "Share") and the icon of a chart kind.
std::string _chartTypeLabel(_ReportChartType type);
std::string _chartTypeIcon(_ReportChartType type);

// One chart point.
struct _ReportChartDatum {
  std::string label;
  double value = 0;
  std::string displayValue;
  ui::Color color;
  bool operator==(const _ReportChartDatum&) const = default;
};

// The most rows that become points, and the most legend chips.
inline constexpr std::size_t kChartRowLimit = 18;
inline constexpr std::size_t kChartLegendLimit = 12;

// Palette colour of a row position: the category's accent first, then seven fixed colours, repeating.
ui::Color _chartPaletteColor(ui::Color accent, std::size_t position);

// The metric column's key: the selected key when it is one of the numeric columns; else the first numeric
// column whose lower-case key holds a preferred word (words ranked before columns); else the first one.
// `numeric` must not be empty.
std::string _validMetricKey(const std::vector<ReportColumn>& numeric, const std::optional<std::string>& selected);
// The first other column that is not numeric; else the first other column; else the first column.
ReportColumn _labelColumnFor(const ReportDocument& document, const ReportColumn& metric);
// One point per readable metric value of the first 18 rows; an unreadable row keeps its position (its
// fallback label and colour), so the points after it follow the row positions.
std::vector<_ReportChartDatum> _chartDataFor(ui::Color accent, const ReportDocument& document, const ReportColumn& labelColumn,
                                             const ReportColumn& metric);
// A row value as a point label (`value` null when absent): trimmed; `fallback` when empty; cut to 35
// characters and "..." beyond 38.
std::string _chartLabel(const ordered_json* value, std::string_view fallback);
// A value in short form (`value` null when absent): a money value in the compact money form, any other
// kind as `_formatValue` writes it.
std::string _formatValueCompact(const ordered_json* value, std::string_view kind);
// Axis and centre texts: money with the currency code and a compact number, percent with one decimal.
std::string _formatCompactMetric(std::string_view kind, double value);
// The compact decimal form: "950", "12.5", "1.2K", "34K", "5.6M", "1.1B" (with "-" for negatives).
std::string _compactNumber(double value);

struct _ReportChartStats {
  double total = 0;    // signed
  double average = 0;
  std::size_t highest = 0;  // the earliest point of the greatest value
  std::size_t lowest = 0;   // the earliest point of the smallest value
};
// `points` must not be empty.
_ReportChartStats _chartStats(const std::vector<_ReportChartDatum>& points);

// ---- Drawing

// Where the cartesian chart draws in an area of `size`.
struct _CartesianGeometry {
  ui::Rect plot;
  double lo = 0, hi = 4;  // the value range, always holding 0, both ends on a tick
  double step = 1;        // between two grid lines
  double slot = 0;        // the width each point takes
  double barWidth = 0;
  double zeroY = 0;
  std::vector<ui::Offset> points;  // each point's centre at its value
  std::vector<ui::Rect> bars;      // from the value to the zero line
  std::size_t labelStep = 1;       // every step-th point is labelled (at most six labels)

  double yOf(double value) const;
};
_CartesianGeometry _cartesianGeometry(const std::vector<_ReportChartDatum>& points, ui::Size size);

struct _DonutArc {
  std::size_t point = 0;
  double start = 0;  // radians, clockwise from the right; the first arc starts at the top
  double sweep = 0;  // as drawn, less the gap
};
struct _DonutGeometry {
  ui::Offset centre;
  double radius = 0;
  double thickness = 0;
  double total = 0;  // of the absolute values
  std::vector<_DonutArc> arcs;
};
_DonutGeometry _donutGeometry(const std::vector<_ReportChartDatum>& points, ui::Size size);

struct _ReportChartPainter {
  std::vector<_ReportChartDatum> points;
  _ReportChartType type = _ReportChartType::column;
  std::string valueKind;
  ui::Color accent, grid, muted, text;

  void paint(ui::CanvasContext& canvas, ui::Size size) const;
  bool shouldRepaint(const _ReportChartPainter& previous) const;
  bool operator==(const _ReportChartPainter&) const = default;

 private:
  void _drawCartesian(ui::CanvasContext& canvas, ui::Size size, bool bars) const;
  void _drawDonut(ui::CanvasContext& canvas, ui::Size size) const;
};

// A painter's text from its top-left point: at most two lines within `maxWidth`, cut with an ellipsis; a
// text that fits on one line takes only its own width, so the alignment moves only wrapped lines.
void _drawText(ui::CanvasContext& canvas, const std::string& text, ui::Offset topLeft, ui::TextAlign align,
               const ui::TextStyle& style, double maxWidth);

struct _ReportChartPanelProps {
  std::shared_ptr<const ReportDocument> document = {};
};

// The panel; its state is the selected metric key and chart kind.
class _ReportChartPanel : public ui::StatefulViewOf<_ReportChartPanelProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  const std::optional<std::string>& selectedMetricKey() const { return _selectedMetricKey; }
  _ReportChartType chartType() const { return _chartType; }
  void selectMetric(std::string key);
  void selectChartType(_ReportChartType type);

 protected:
  void didUpdateProps(const _ReportChartPanelProps& old) override;

 private:
  std::optional<std::string> _selectedMetricKey;
  _ReportChartType _chartType = _ReportChartType::column;
};

inline ui::Node reportChartPanel(std::shared_ptr<const ReportDocument> document, ui::Key key = {}) {
  return ui::view<_ReportChartPanel>({.document = std::move(document)}, std::move(key));
}

}  // namespace reports

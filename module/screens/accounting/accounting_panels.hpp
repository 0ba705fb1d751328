#pragma once
// The frame and the small pieces every tab of the ledger workspace is built from: the page header, the tab
// strip (and its pinned band), the workflow panel of the overview, the bordered panel, the section header,
// the loading, error and empty panels, the amber inline warning, the figure card, the trial-balance and
// posting-failure banners, and the titled chart card with its legend and report axis titles. None of them
// keeps state; callbacks come from the screen.
//
//   _Panel{.child = _SectionHeader{.title = "Chart of Accounts", .actionLabel = "New", .onAction = add}}
//   _AccountingChartCard{.title = "Cash position", .subtitle = "Now 12K", .icon = "show_chart", .body = chart}

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/models/accounting/report_records.hpp"
#include "screens/accounting/accounting_chart_style.hpp"
#include "screens/accounting/nice_axis.hpp"
#include "screens/shared/framed_panels.hpp"
#include "ui/ui.hpp"

namespace accounting {

using tones::kGreen;
using tones::kRed;
using tones::kAmber;
inline constexpr ui::Color kBlue = ui::Color::argb(0xFF2564EB);
inline constexpr ui::Color kSky = ui::Color::argb(0xFF3B82F6);
using tones::kSlate;
inline constexpr ui::Color kGrey = ui::Color::argb(0xFF94A3B8);
inline constexpr ui::Color kOrange = ui::Color::argb(0xFFEA580C);

using accounting_charts::_borderColor;
using accounting_charts::_mutedColor;

// Strong figures and titles; panel and card background; bars that are not highlighted.
ui::Color _textColor(const ui::Theme& theme);
ui::Color _surfaceColor(const ui::Theme& theme);
ui::Color _barNeutral(const ui::Theme& theme);

struct _AccountingTabItem {
  const char* label;
  const char* icon;
  const char* description;
};
// The nine tabs in their index order.
extern const std::array<_AccountingTabItem, 9> kAccountingTabs;

// The ledger's panels: full width on the surface colour, a thin border and rounded corners; the section
// header leaves 8 below it.
struct AccountingPanelStyle {
  static framed_panels::PanelStyle of(const ui::Theme& theme);
};
using _Panel = framed_panels::Panel<AccountingPanelStyle>;
using _SectionHeader = framed_panels::SectionHeader<AccountingPanelStyle>;
using _LoadingPanel = framed_panels::LoadingPanel;
using _ErrorPanel = framed_panels::ErrorPanel<AccountingPanelStyle>;
using _EmptyPanel = framed_panels::EmptyPanel<AccountingPanelStyle>;
using _InlineWarning = framed_panels::InlineWarning<AccountingPanelStyle>;

struct _MetricCard {
  ui::Key key = {};
  std::string icon = {};
  std::string label = {};
  std::string value = {};
  std::string caption = {};
  ui::Color accent = kBlue;
  ui::Node build(ui::BuildContext& context) const;
};

struct _TrialBalanceBanner {
  ui::Key key = {};
  TrialBalanceSummary summary = {};
  static std::string titleOf(const TrialBalanceSummary& summary);
  static std::string subtitleOf(const TrialBalanceSummary& summary);
  ui::Node build(ui::BuildContext& context) const;
};

struct _PostingFailuresBanner {
  ui::Key key = {};
  std::size_t count = 0;
  std::function<void()> onReview = {};
  static std::string textOf(std::size_t count);
  ui::Node build(ui::BuildContext& context) const;
};

// "General Ledger" over the tab's label and description, with the refresh button at the end.
struct _AccountingPageHeader {
  ui::Key key = {};
  _AccountingTabItem tab = kAccountingTabs[0];
  RefreshAction onRefresh = {};
  static std::string subtitleOf(const _AccountingTabItem& tab);
  ui::Node build(ui::BuildContext& context) const;
};

struct _AccountingTabs {
  ui::Key key = {};
  int selectedIndex = 0;
  std::function<void(int)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The band that stays at the top while the page scrolls: the tab strip on the page background.
struct _AccountingTabHeaderDelegate {
  static constexpr double kExtent = 82;
  ui::Key key = {};
  int selectedIndex = 0;
  std::function<void(int)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _WorkflowAction {
  ui::Key key = {};
  std::string icon = {};
  std::string label = {};
  std::function<void()> onPressed = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _AccountingWorkflowPanel {
  ui::Key key = {};
  std::function<void()> onCreateJournal = {};
  std::function<void()> onAddAccount = {};
  std::function<void()> onAddPeriod = {};
  ui::Node build(ui::BuildContext& context) const;
};

// ---- charts ----

// The titled card of every chart: a header tile, the title and subtitle on one line each, and the body in
// a box exactly 240 high.
struct _AccountingChartCard {
  static constexpr double kBodyHeight = 240;
  ui::Key key = {};
  std::string title = {};
  std::string subtitle = {};
  std::string icon = {};
  ui::Node body = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A 10 x 10 swatch and its label; a legend is a centred row of them, 16 apart.
ui::Node _legend(ui::Color color, std::string label);
ui::Node _legendRow(std::vector<std::pair<ui::Color, std::string>> entries);

// The axis titles of a report bar chart.
struct ReportAxisTitles {
  accounting_charts::AxisTitles left;
  accounting_charts::AxisTitles bottom;
  bool showTop = false;
  bool showRight = false;
};
// The money ticks on the left; below, the label of bar i at exactly i (0 <= i < count), nothing elsewhere.
ReportAxisTitles _reportTitles(const ui::Theme& theme, const NiceAxis& axis, int count, std::function<std::string(int)> label);

}  // namespace accounting

#pragma once
// The overview tab's dashboard: four figure cards from the server's dashboard, the spending trend line,
// the status donut with its legend and the category bars, and the top categories as relative bars; and
// the skeleton shown while it loads. Every figure is the server's; the client lays them out.
//
//   _ExpenseDashboardPanel{.dashboard = dashboard}

#include <string>
#include <vector>

#include "data/models/expenses/expense_records.hpp"
#include "ui/ui.hpp"

struct _ExpenseDashboardPanel {
  ui::Key key = {};
  ExpenseDashboard dashboard = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ExpenseChartsPanel {
  ui::Key key = {};
  ExpenseDashboard dashboard = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ExpenseChartCard {
  ui::Key key = {};
  std::string title = {};
  std::string subtitle = {};
  std::string icon = {};
  ui::Node chart = {};
  double chartHeight = 220;
  ui::Node build(ui::BuildContext& context) const;
};

struct _ExpenseTrendChart {
  ui::Key key = {};
  std::vector<nlohmann::json> rows = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ExpenseStatusDonutChart {
  ui::Key key = {};
  std::vector<nlohmann::json> rows = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ExpenseCategoryBarChart {
  ui::Key key = {};
  std::vector<nlohmann::json> rows = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ChartLegendRow {
  ui::Key key = {};
  ui::Color color = {};
  std::string label = {};
  std::string value = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _TopCategories {
  ui::Key key = {};
  std::vector<nlohmann::json> rows = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _DashboardSkeleton {
  ui::Key key = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The donut's colour of the row at `position`.
ui::Color expenseDonutColor(std::size_t position);

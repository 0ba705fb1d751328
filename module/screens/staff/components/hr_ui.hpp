#pragma once
// The HR component kit of the staff, payroll, leave and attendance pages (also the invoice detail and
// owner-tax pages): a tabbed page, a tab bar with count badges, an action bar that folds what does not
// fit into "More", status pills, KPI tiles, sections, fact lists, filter chips, a stepper, an empty view
// and the text helpers for codes, amounts, dates and periods.
//
//   HrTabbedPage{.title = "Leave", .tabs = {{.label = "Requests", .icon = "event_note", .body = requests, .count = 3},
//                                           {.label = "Balances", .icon = "account_balance_wallet", .body = balances}},
//                .actionsBuilder = [this](int tab) { return ui::Nodes{HrActionBar{.actions = actionsFor(tab)}}; }}

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/action_bar.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

// "on_leave" → "On Leave": split at "_", empty parts dropped, first letter of each part upper-cased.
std::string hrTitle(const std::string& code);
// The amount in the business's money format.
std::string hrMoney(double amount);
// "1 - 31 Jan 2026" within one month, "28 Dec - 3 Jan 2026" otherwise, "-" when a date is missing.
std::string hrPeriod(std::optional<std::chrono::year_month_day> start, std::optional<std::chrono::year_month_day> end);
// A date as "5 Mar 2026"; no date gives "-".
std::string hrDate(std::optional<std::chrono::year_month_day> date);
// An ISO date or time stamp as "5 Mar 2026"; any other text unchanged.
std::string hrDateText(const std::string& text);
// The padding of an HR tab body: 12 at the sides below a 640-wide window, else 20; 8 above, 96 below.
ui::EdgeInsets hrTabPadding(ui::BuildContext& context);
// Green, amber, red, blue or slate for a lower-case status code.
ui::Color hrStatusColor(const std::string& status);

struct HrTab {
  std::string label = {};
  std::string icon = {};
  ui::Node body = {};
  std::optional<int> count = {};  // a badge when above 0
};

struct HrTabBar {
  ui::Key key = {};
  ui::TabController* controller = nullptr;
  std::vector<HrTab> tabs = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A staff page whose body is a tab bar over the tab bodies (tap a tab or swipe the body); the header
// actions and the floating button follow the selected tab once a change has settled.
struct HrTabbedPage {
  ui::Key key = {};
  std::string title = {};
  std::optional<std::string> subtitle = {};
  std::vector<HrTab> tabs = {};
  int initialIndex = 0;
  std::function<ui::Nodes(int tab)> actionsBuilder = {};
  std::function<ui::Node(int tab)> floatingButtonBuilder = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The action bar is the toolkit's (ui/action_bar.hpp): primary actions first, as many buttons as the width
// allows, the rest behind "More".
using HrAction = ui::BarAction;
using HrActionLayout = ui::ActionBarLayout;
inline HrActionLayout hrActionLayout(double width, const std::vector<HrAction>& actions, int maxVisible) {
  return ui::actionBarLayout(width, actions, maxVisible);
}
using HrAlignment = ui::BarAlignment;
using HrActionBar = ui::ActionBar;

struct HrStatusChip {
  ui::Key key = {};
  std::string status = {};
  std::string label = {};  // empty: hrTitle of the status
  ui::Node build(ui::BuildContext& context) const;
};

struct HrStepper {
  ui::Key key = {};
  std::vector<std::string> steps = {"Draft", "Approval", "Approved", "Paid"};
  int current = 0;
  ui::Node build(ui::BuildContext& context) const;
};

struct HrKpi {
  std::string label = {};
  std::string value = {};
  std::string icon = {};
  std::optional<ui::Color> color = {};
  std::string hint = {};
  std::function<void()> onTap = {};
};

// Tiles per row of a KPI grid `width` wide: 2 below 520, 3 below 900, else `columns`.
int hrKpiColumns(double width, int columns);

struct HrKpiGrid {
  ui::Key key = {};
  std::vector<HrKpi> items = {};
  int columns = 4;
  ui::Node build(ui::BuildContext& context) const;
};

struct HrSection {
  ui::Key key = {};
  std::string title = {};
  std::string subtitle = {};
  ui::Node trailing = {};
  ui::Node child = {};
  ui::EdgeInsets padding = ui::EdgeInsets::all(16);
  ui::Node build(ui::BuildContext& context) const;
};

// Label and value rows: two columns when wider than 560, else one; an empty value reads "-".
struct HrFacts {
  ui::Key key = {};
  std::vector<std::pair<std::string, std::string>> facts = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Choice chips of (value, label) options; tapping any chip, the selected one too, calls `onChanged`.
struct HrFilterChips {
  ui::Key key = {};
  std::vector<std::pair<std::string, std::string>> options = {};
  std::string selected = {};
  std::function<void(const std::string&)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct HrEmpty {
  ui::Key key = {};
  std::string icon = "inbox";
  std::string title = {};
  std::string message = {};
  ui::Node action = {};
  ui::Node build(ui::BuildContext& context) const;
};

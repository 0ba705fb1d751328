#pragma once
// The staff, payroll, leave and attendance pages' kit over the shared page parts
// (screens/shared/page_sections.hpp): a tabbed page whose actions follow its tab, a stepper, and the texts
// of amounts, dates and periods.
//
//   HrTabbedPage{.title = "Leave", .tabs = {{.label = "Requests", .icon = "event_note", .body = requests, .count = 3},
//                                           {.label = "Balances", .icon = "account_balance_wallet", .body = balances}},
//                .actionsBuilder = [this](int tab) { return ui::Nodes{ui::ActionBar{.actions = actionsFor(tab)}}; }}

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screens/shared/page_sections.hpp"
#include "ui/action_bar.hpp"
#include "ui/ui.hpp"

// The amount in the business's money format.
std::string hrMoney(double amount);
// "1 - 31 Jan 2026" within one month, "28 Dec - 3 Jan 2026" otherwise, "-" when a date is missing.
std::string hrPeriod(std::optional<std::chrono::year_month_day> start, std::optional<std::chrono::year_month_day> end);
// A date as "5 Mar 2026"; no date gives "-".
std::string hrDate(std::optional<std::chrono::year_month_day> date);
// The padding of an HR tab body: 12 at the sides below a 640-wide window, else 20; 8 above, 16 below (a
// floating button over the tab makes its scroll view keep room for the button itself).
ui::EdgeInsets hrTabPadding(ui::BuildContext& context);

// A staff page whose body is a tab bar over the tab bodies (tap a tab or swipe the body); the header
// actions and the floating button follow the selected tab once a change has settled.
struct HrTabbedPage {
  ui::Key key = {};
  std::string title = {};
  std::optional<std::string> subtitle = {};
  std::vector<CountedTab> tabs = {};
  int initialIndex = 0;
  std::function<ui::Nodes(int tab)> actionsBuilder = {};
  std::function<ui::Node(int tab)> floatingButtonBuilder = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct HrStepper {
  ui::Key key = {};
  std::vector<std::string> steps = {"Draft", "Approval", "Approved", "Paid"};
  int current = 0;
  ui::Node build(ui::BuildContext& context) const;
  // The marks and connectors, with every label or with step `onlyLabel`'s alone.
  ui::Node row(ui::BuildContext& context, std::optional<int> onlyLabel) const;
};

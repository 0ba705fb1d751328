#pragma once
// The parts a record page is laid out with (the staff pages, the order and invoice details, the owner-tax
// and online store pages): a tab bar with count badges, status pills, KPI tiles, sections, fact lists,
// choice chips, an empty view, and the texts of codes and ISO dates.
//
//   DetailSection{.title = "Contract", .trailing = editButton,
//                 .child = FactList{.facts = {{"Start", isoDateAsText(start)}}}}

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

// "on_leave" → "On Leave": split at "_", empty parts dropped, first letter of each part upper-cased.
std::string codeTitle(const std::string& code);
// An ISO date or time stamp as "5 Mar 2026"; any other text unchanged.
std::string isoDateAsText(const std::string& text);
// Green, amber, red, blue or slate for a lower-case status code.
ui::Color statusPillColor(const std::string& status);

struct CountedTab {
  std::string label = {};
  std::string icon = {};
  ui::Node body = {};
  std::optional<int> count = {};  // a badge when above 0
};

struct CountedTabBar {
  ui::Key key = {};
  ui::TabController* controller = nullptr;
  std::vector<CountedTab> tabs = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct StatusPill {
  ui::Key key = {};
  std::string status = {};
  std::string label = {};  // empty: codeTitle of the status
  ui::Node build(ui::BuildContext& context) const;
};

// The mark of a record kept on the device whose write has not reached the server yet: "Pending sync" in
// amber, beside its status.
struct PendingSyncPill {
  ui::Key key = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct KpiTile {
  std::string label = {};
  std::string value = {};
  std::string icon = {};
  std::optional<ui::Color> color = {};
  std::string hint = {};
  std::function<void()> onTap = {};
};

// Tiles per row of a KPI grid `width` wide: 2 below 520, 3 below 900, else `columns`.
int kpiGridColumns(double width, int columns);

struct KpiGrid {
  ui::Key key = {};
  std::vector<KpiTile> items = {};
  int columns = 4;
  ui::Node build(ui::BuildContext& context) const;
};

struct DetailSection {
  ui::Key key = {};
  std::string title = {};
  std::string subtitle = {};
  ui::Node trailing = {};
  ui::Node child = {};
  ui::EdgeInsets padding = ui::EdgeInsets::all(16);
  ui::Node build(ui::BuildContext& context) const;
};

// Label and value rows: two columns when wider than 560, else one; an empty value reads "-".
struct FactList {
  ui::Key key = {};
  std::vector<std::pair<std::string, std::string>> facts = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Choice chips of (value, label) options; tapping any chip, the selected one too, calls `onChanged`.
struct ChoiceChipRow {
  ui::Key key = {};
  std::vector<std::pair<std::string, std::string>> options = {};
  std::string selected = {};
  std::function<void(const std::string&)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct EmptyView {
  ui::Key key = {};
  std::string icon = "inbox";
  std::string title = {};
  std::string message = {};
  ui::Node action = {};
  ui::Node build(ui::BuildContext& context) const;
};


#pragma once
// The pieces every console page is drawn from: the page frame (heading, loading skeleton, error card,
// pull-to-refresh), section cards, metric tiles, the search bar with its segmented filter, the data table
// that turns into cards on compact screens with its pagination bar, status chips, the empty, loading,
// error and access-denied states, snack bars and the typed confirmation of permanent deletions. The
// console is compact below 1200 wide (`isPlatformCompact`); the frame switches on the same test.
//
//   PlatformPageShell{.title = "Platform overview", .loading = loading_, .error = error_,
//                     .onRefresh = [this] { reload(); }, .children = {PlatformMetricGrid{...}}}

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "screens/settings/platform_management/platform_values.hpp"
#include "ui/controls.hpp"
#include "ui/ui.hpp"

bool isPlatformCompact(ui::BuildContext& context);

// The console's surfaces for the theme's brightness.
struct PlatformSurfaces {
  ui::Color page;
  ui::Color card;
  ui::Color border;
  ui::Color muted;
};
PlatformSurfaces platformSurfaces(bool dark);

struct PlatformPageShell {
  ui::Key key = {};
  std::string title = {};
  std::string subtitle = {};
  std::string icon = {};
  bool loading = false;
  std::optional<std::string> error = {};
  std::function<void()> onRefresh = {};
  ui::Nodes actions = {};
  ui::Nodes children = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformSectionCard {
  ui::Key key = {};
  std::string title = {};
  std::string subtitle = {};
  std::string icon = {};
  ui::Node child = {};
  ui::Nodes actions = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformMetric {
  std::string label;
  std::string value;  // already formatted
  std::string caption = {};
  std::string icon = {};
  ui::Color color = platform_colors::blue;
};

struct PlatformMetricCard {
  ui::Key key = {};
  PlatformMetric metric = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Desktop columns for the width the grid gets: 4 from 1180, 3 from 820, 2 from 560, else 1.
int platformMetricColumns(double width);

struct PlatformMetricGrid {
  ui::Key key = {};
  std::vector<PlatformMetric> metrics = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformSegmentedFilter {
  ui::Key key = {};
  std::string selected = {};
  std::vector<std::pair<std::string, std::string>> options = {};  // key, label; in order
  std::function<void(const std::string& key)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformSearchBar {
  ui::Key key = {};
  std::string hint = {};
  std::function<void(const std::string&)> onChanged = {};
  std::optional<PlatformSegmentedFilter> filter = {};
  ui::TextController* controller = nullptr;
  ui::Node build(ui::BuildContext& context) const;
};

// One cell of a console table: what it shows and what a tap on it does.
struct PlatformCell {
  ui::Node content = {};
  std::function<void()> onTap = {};
};
PlatformCell platformTextCell(const nlohmann::json& value, int weight = 400);

struct PlatformRow {
  std::vector<PlatformCell> cells = {};
  std::function<void(bool)> onSelect = {};
};

struct PlatformPaginationBar {
  ui::Key key = {};
  int total = 0;
  int page = 0;  // from 0
  int pageSize = 10;
  std::function<void(int)> onPageSize = {};
  std::function<void()> onPrevious = {};
  std::function<void()> onNext = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformDataTableCard {
  ui::Key key = {};
  std::vector<std::string> columns = {};
  std::vector<PlatformRow> rows = {};
  int total = 0;
  int page = 0;
  int pageSize = 10;
  std::function<void(int)> onPageSize = {};
  std::function<void()> onPrevious = {};
  std::function<void()> onNext = {};
  std::string emptyTitle = {};
  std::string emptyMessage = {};
  std::string emptyIcon = "inbox";
  bool pagination = true;
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformStatusChip {
  ui::Key key = {};
  std::string status = {};
  std::optional<ui::Color> color = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformTwoLineCell {
  ui::Key key = {};
  std::string title = {};
  std::string subtitle = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformEmptyState {
  ui::Key key = {};
  std::string icon = "inbox";
  std::string title = {};
  std::string message = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformLoadingState {
  ui::Key key = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct PlatformErrorState {
  ui::Key key = {};
  std::string message = {};
  std::function<void()> onRetry = {};
  ui::Node build(ui::BuildContext& context) const;
};

// What a console page shows to anyone who is not a signed-in platform administrator.
struct PlatformAccessDenied {
  ui::Key key = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Runs one action of a page at a time: while `busy` is set a press does nothing; `busy` is set while the
// action runs and cleared when it ends, unless the page (`alive`) has gone by then.
void platformRunAction(bool& busy, async::LifetimeToken alive, const char* name,
                       const std::function<async::Task<void>()>& action);

// A floating snack bar: red when `error`, else green.
void showPlatformSnack(ui::BuildContext& context, std::string message, bool error = false);

// Whether `typed`, trimmed, is exactly `value` (letter case counts).
bool platformConfirmationMatches(std::string_view typed, std::string_view value);
// Asks for `value` to be typed before a permanent deletion: true only when it was typed and confirmed.
async::Task<bool> showPlatformForceDeleteDialog(ui::BuildContext& context, std::string title, std::string message,
                                                std::string value, std::string fieldLabel, std::string confirmLabel);

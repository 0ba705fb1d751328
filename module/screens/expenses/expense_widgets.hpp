#pragma once
// The pieces the expenses screens share: the bordered panel, a section header with its action, the empty,
// error and loading panels, the amber inline warning, a small labelled amount,
// the status pill and dot of an expense, and two small functions: the label of a machine key and the
// lenient number reader. They hold no state; each is drawn from the values it is given and the theme.
//
//   _SectionHeader{.title = "Claims", .actionLabel = "New", .onAction = [this] { newClaim(); }}
//   _ExpenseStatusPill{.status = expense.status, .statusDisplay = expense.statusDisplay}

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "async/task.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "screens/shared/framed_panels.hpp"
#include "state/async_value.hpp"
#include "ui/ui.hpp"

// The label of a machine key: trimmed, each run of "_" or "-" a blank, each blank-separated piece with its
// first character in upper case; "Other" when nothing is left ("bank_transfer" gives "Bank Transfer").
std::string _humanLabel(std::string_view key);
// A number as a double; any other value read as decimal text (blanks around it ignored), 0 when it is none.
double _asDouble(const nlohmann::json& value);

// The colour of a status key in the pill and the status filter chips, and in the status dot.
ui::Color _statusPillColor(std::string_view status);
ui::Color _statusDotColor(std::string_view status);

// The panels of the expenses screens: as wide as their content, on the theme's surface, thinly bordered.
struct ExpensePanelStyle {
  static framed_panels::PanelStyle of(const ui::Theme& theme);
};
using _Panel = framed_panels::Panel<ExpensePanelStyle>;
using _SectionHeader = framed_panels::SectionHeader<ExpensePanelStyle>;
using _EmptyPanel = framed_panels::EmptyPanel<ExpensePanelStyle>;
using _ErrorPanel = framed_panels::ErrorPanel<ExpensePanelStyle>;
// The placeholder of a list that loads: a circle beside two lines, 96 high.
using _LoadingPanel = framed_panels::LoadingPanel;
using _InlineWarning = framed_panels::InlineWarning<ExpensePanelStyle>;

// The label small and muted above the compact amount in heavy type.
struct _MiniAmount {
  ui::Key key = {};
  std::string label = {};
  double amount = 0;
  ui::Node build(ui::BuildContext& context) const;
};

// The status in upper case on a pill of its colour: the display text, else the key's label.
struct _ExpenseStatusPill {
  ui::Key key = {};
  std::string status = {};
  std::string statusDisplay = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A round receipt badge in the status's dot colour.
struct _StatusDot {
  ui::Key key = {};
  std::string status = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A workspace page's scrolled column under its bar: pulled down it refreshes; at most 1360 wide at the top
// centre, with room below for the floating button.
struct _WorkspaceScroll {
  ui::Key key = {};
  RefreshAction onRefresh = {};
  ui::Nodes children = {};
  ui::Node build(ui::BuildContext& context) const;
};

// What a provider's value shows: `data` of it once loaded, the error panel with "Retry" after a failure,
// else `loading` (the list placeholder when none is given). The panels' keys are `key` + "-error" and
// `key` + "-loading".
template <typename T, typename Data>
ui::Node _asyncPanel(const state::AsyncValue<T>& value, const std::string& key, std::function<void()> onRetry, Data data,
                     ui::Node loading = {}) {
  if (const T* loaded = value.valueOrNull()) return data(*loaded);
  if (value.hasError()) {
    return _ErrorPanel{.key = ui::Key(key + "-error"), .message = withoutExceptionPrefix(value.errorMessage()),
                       .onRetry = std::move(onRetry)};
  }
  if (loading) return loading;
  return _LoadingPanel{.key = ui::Key(key + "-loading")};
}

// Whether a form sheet saved: waits for `sheet` to close, then reads the flag its Save set.
async::Task<bool> savedWhenClosed(async::Task<std::any> sheet, std::shared_ptr<bool> saved);

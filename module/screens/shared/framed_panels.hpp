#pragma once
// The framed panels of the ledger pages (accounting, expenses): a bordered box on the surface colour, a
// section header with an optional add button, the empty, error and loading panels and the amber warning.
// Each area draws them in its own style; an area names its widgets once:
//
//   struct ExpensePanelStyle { static framed_panels::PanelStyle of(const ui::Theme& theme); };
//   using _Panel = framed_panels::Panel<ExpensePanelStyle>;

#include <functional>
#include <optional>
#include <string>

#include "ui/ui.hpp"

namespace framed_panels {

// How an area draws its panels, for the theme in use.
struct PanelStyle {
  ui::Color surface;
  ui::Color border;
  ui::Color strong;  // titles and messages
  ui::Color muted;   // the empty panel's message
  double borderWidth = 1;
  double radius = 10;
  bool fullWidth = false;  // the panel and the warning take their parent's whole width
  double headerGap = 0;    // the space under a section header
  double emptyIconSize = 32;
  ui::Color emptyIcon;
  double warningFill = 0.08;  // the warning's tint and edge, as the opacity of amber
  double warningEdge = 0.45;
  double warningIconSize = 20;
  double warningTextSize = 13;
};

ui::Node panelBox(const PanelStyle& style, ui::Node child, ui::EdgeInsets padding, ui::EdgeInsets margin);
// The title in bold; a text button with a plus icon only when both the label and the action are given.
ui::Node sectionHeader(const PanelStyle& style, const std::string& title, const std::string& actionLabel,
                       const std::function<void()>& onAction);
ui::Node emptyPanel(const PanelStyle& style, const std::string& icon, const std::string& message);
// The message (two lines at most) beside a red error icon, and "Retry".
ui::Node errorPanel(const PanelStyle& style, const std::string& message, const std::function<void()>& onRetry);
ui::Node inlineWarning(const PanelStyle& style, const std::string& message);

// `Area::of(theme)` gives the area's PanelStyle.
template <typename Area>
struct Panel {
  ui::Key key = {};
  ui::Node child = {};
  ui::EdgeInsets padding = ui::EdgeInsets::all(16);
  ui::EdgeInsets margin = {};
  ui::Node build(ui::BuildContext& context) const { return panelBox(Area::of(context.theme()), child, padding, margin); }
};

template <typename Area>
struct SectionHeader {
  ui::Key key = {};
  std::string title = {};
  std::string actionLabel = {};
  std::function<void()> onAction = {};
  ui::Node build(ui::BuildContext& context) const { return sectionHeader(Area::of(context.theme()), title, actionLabel, onAction); }
};

template <typename Area>
struct EmptyPanel {
  ui::Key key = {};
  std::string icon = "inbox";
  std::string message = {};
  ui::Node build(ui::BuildContext& context) const { return emptyPanel(Area::of(context.theme()), icon, message); }
};

template <typename Area>
struct ErrorPanel {
  ui::Key key = {};
  std::string message = {};
  std::function<void()> onRetry = {};
  ui::Node build(ui::BuildContext& context) const { return errorPanel(Area::of(context.theme()), message, onRetry); }
};

template <typename Area>
struct InlineWarning {
  ui::Key key = {};
  std::string message = {};
  ui::Node build(ui::BuildContext& context) const { return inlineWarning(Area::of(context.theme()), message); }
};

// A placeholder panel of `height`: a circle beside two lines up to 130, a taller layout above it.
struct LoadingPanel {
  ui::Key key = {};
  double height = 96;
  static bool isCompact(double height) { return height <= 130; }
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace framed_panels

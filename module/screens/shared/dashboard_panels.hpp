#pragma once
// The pieces of the module dashboards (purchasing, inventory): their light and dark palette, the header
// with its status chips and refresh button, the metric cards, the quick-action tiles, the insight tiles,
// the warning shown over partial figures and the scrolling page pulled to refresh.

#include <functional>
#include <string>
#include <vector>

#include "core/components/standard_page.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "ui/ui.hpp"

namespace dashboard_panels {

struct Palette {
  bool dark = false;
  ui::Color card, tile, border, title, secondary;
};
Palette paletteFor(bool dark);

// A rounded chip of an icon and one line in `color`.
ui::Node statusChip(const std::string& key, const std::string& icon, const std::string& text, ui::Color color);
// An icon centred on a square tinted with its colour.
ui::Node tintedSquare(double size, const std::string& icon, ui::Color color);
// `content` on the tile colour, framed.
ui::Node tile(const Palette& palette, ui::Node content);

// A tile of an icon, a title and a caption (keyed `key` + `captionSuffix`), and a text button.
struct InsightTile {
  std::string key, icon;
  ui::Color color;
  std::string title, caption, button;
  std::function<void()> onGo;
  std::string captionSuffix = "-caption";
};
ui::Node insightTile(const Palette& palette, InsightTile tile);

// The header's content: title and line, the chips and the refresh button in one line from 720 wide,
// else stacked and centred. The button shows "Refreshing..." and does nothing while `loading`.
struct Header {
  std::string title, line;
  std::vector<ui::Node> chips;
  std::string refreshKey;
  ui::ButtonVariant refreshVariant = ui::ButtonVariant::filled;
  bool loading = false;
  std::function<void()> onRefresh;
};
ui::Node header(const Palette& palette, const Header& header, bool wide);

// The amber note that some figures are missing.
ui::Node partialWarning(const Palette& palette, const std::string& key, const std::string& text);

// The stat cards in `columns` columns.
ui::Node metricGrid(const std::string& key, std::vector<TavrinStatCard> cards, int columns, double gap);

// A quick action: an icon over its label on a tile tinted with `color`.
ui::Node quickActionTile(const Palette& palette, const std::string& key, const std::string& icon, const std::string& label,
                         ui::Color color, std::function<void()> onTap);

// The page: `children` in a column with `gap` between them, scrolling, pulled to refresh.
ui::Node page(const std::string& key, RefreshAction onRefresh, ui::Color color, bool desktop, double gap, ui::Nodes children);

}  // namespace dashboard_panels

#pragma once
// The building blocks both portal pages draw with: the hero, sections, info tiles, the profile panel,
// count strips, simple rows, the empty, failure, loading and not-linked states, and one asynchronous
// block (placeholder while loading, the failure's text, else its content). Keys name the portal they
// belong to by `prefix` ("customer-portal", "supplier-portal").

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/utils/date_time.hpp"
#include "core/widgets/tones.hpp"
#include "state/async_value.hpp"
#include "ui/ui.hpp"

namespace portal_kit {

using tones::kAmber;
using tones::kGreen;
using tones::kGrey;
using tones::kRed;
using tones::kSlate;
using tones::kViolet;
// The portals' blue is the theme's primary.
inline constexpr ui::Color kBlue = tones::kPrimaryBlue;

// "total_orders" → "Total Orders": underscores become spaces, empty words go, each word's first letter up.
std::string title(std::string_view key);
// "—" for none; else the time stamp's calendar date as it holds it, year-month-day.
std::string date(std::optional<Timestamp> stamp);

// Tile widths of the profile panel and the count strip at a screen width.
double profileTileWidth(double screenWidth);
// None: the tile takes the full width.
std::optional<double> countTileWidth(double screenWidth);

struct InfoRow {
  std::string label;
  std::string value;
};

ui::Color muted(ui::BuildContext& context);

ui::Node portalHero(ui::Key key, std::string icon, std::string heading, std::string subtitle, ui::Nodes actions);
ui::Node portalSection(std::string heading, std::string subtitle, ui::Node action, ui::Node child, ui::Key key = {});
ui::Node surface(ui::Node child, ui::Key key = {});
// A blank value shows "—".
ui::Node infoTile(ui::BuildContext& context, const std::string& label, const std::string& value, std::optional<double> width);
ui::Node profilePanel(ui::BuildContext& context, const std::string& heading, const std::string& subtitle,
                      const std::vector<InfoRow>& rows, ui::Key key = {});
ui::Node countStrip(ui::BuildContext& context, const std::vector<InfoRow>& facts);
// A section's figures over its rows.
ui::Node countsOverRows(ui::BuildContext& context, const std::vector<InfoRow>& facts, ui::Node rows);
// Title, optional subtitle and `preview` line under it; the trailing text and `buttons` on the right.
ui::Node simpleRow(ui::BuildContext& context, const std::string& heading, const std::string& subtitle, const std::string& trailing,
                   ui::Nodes buttons = {}, ui::Key key = {}, ui::Node preview = {});
ui::Node rowsColumn(ui::Nodes rows);
ui::Node emptyText(ui::BuildContext& context, const std::string& text);
ui::Node errorCard(const std::string& message);
ui::Node iconBubble(const std::string& icon, ui::Color color, double size);
// Keyed `prefix`-not-linked; the action shows only with a label and a callback.
ui::Node notLinkedState(ui::BuildContext& context, std::string_view prefix, const std::string& heading, const std::string& message,
                        const std::string& actionLabel = {}, std::function<void()> action = {});
ui::Node cardSkeleton(double height);
// Keyed `prefix`-loading.
ui::Node portalLoading(std::string_view prefix);
ui::Node textButton(std::string label, std::function<void()> onPressed);
ui::Node compactOutlined(std::string label, std::function<void()> onPressed, ui::Key key = {}, std::string icon = {},
                         std::optional<ui::Color> color = std::nullopt);

// One asynchronous block: the placeholder of its height while loading, the failure's message on error.
template <typename T, typename F>
ui::Node block(const state::AsyncValue<T>& source, double height, F&& onData) {
  return source.when([&](const T& value) { return ui::Node(onData(value)); },
                     [](std::exception_ptr, const std::string& message) { return errorCard(message); },
                     [height] { return cardSkeleton(height); });
}

}  // namespace portal_kit

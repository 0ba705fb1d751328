#pragma once
// The building blocks both portal pages draw with: the hero, sections, info tiles, the profile panel,
// count strips, simple rows, the empty, failure, loading and not-linked states, and one asynchronous
// block (placeholder while loading, the failure's text, else its content); the portal's sections by path and
// the account a portal shows. Keys name the portal they belong to by `prefix` ("customer-portal",
// "supplier-portal").

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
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
// A figure the server sends as its card's value: a text as it is, a number as written, "—" for none; a
// nested object as its named figures ("On Time: 9 • Late: 1", names by `title`), a list as its values
// joined by ", ". Never the figure's JSON text.
std::string figureText(const nlohmann::ordered_json& value);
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

// One tab of a portal: its section (an enumeration with an `overview`), path, label and icon.
template <typename Section>
struct SectionInfo {
  Section section;
  std::string_view path;
  std::string_view label;
  std::string_view icon;
};

// The first section but the overview whose path begins `path` (its query left out); else the overview.
template <typename Section>
Section sectionAt(const std::vector<SectionInfo<Section>>& sections, std::string_view path) {
  if (const auto query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
  for (const SectionInfo<Section>& info : sections) {
    if (info.section != Section::overview && path.starts_with(info.path)) return info.section;
  }
  return Section::overview;
}

// The section's path, with `?<idKey>=<id>` when an identifier is given.
template <typename Section>
std::string sectionPath(const std::vector<SectionInfo<Section>>& sections, Section section, std::string_view idKey,
                        std::optional<std::int64_t> id) {
  std::string route;
  for (const SectionInfo<Section>& info : sections) {
    if (info.section == section) route = std::string(info.path);
  }
  if (id) route += "?" + std::string(idKey) + "=" + std::to_string(*id);
  return route;
}

// The first account (an entry with an `id` and an `email`) of that id; otherwise the first whose e-mail
// matches `userEmail` (trimmed, any case); none for a blank e-mail.
template <typename Account>
std::optional<Account> accountFor(const std::vector<Account>& accounts, std::string_view userEmail, std::optional<std::int64_t> id) {
  if (id) {
    for (const Account& account : accounts) {
      if (account.id == *id) return account;
    }
  }
  const std::string wanted = lowerText(trimView(userEmail));
  if (wanted.empty()) return std::nullopt;
  for (const Account& account : accounts) {
    if (lowerText(trimView(account.email)) == wanted) return account;
  }
  return std::nullopt;
}

}  // namespace portal_kit

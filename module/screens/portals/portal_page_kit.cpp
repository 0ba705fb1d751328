/*
 * Builds the pieces of interface the portal pages are put together from, plus the text helpers
 * that turn raw values into words. The text helpers return plain strings, with a dash standing for
 * a missing value. profilePanel and countStrip take label and value strings as InfoRow pairs and
 * draw them through infoTile, at widths worked out from the screen width with 640 as the break.
 * The panel, the error card and the not-linked state share surface as their outer card. Nothing is
 * kept between calls: a node is built from the arguments and from the theme and metrics of the
 * context.
 */
#include "screens/portals/portal_page_kit.hpp"

#include <algorithm>

#include <glib.h>

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"

namespace portal_kit {

// Walks the text from space to space and drops empty stretches. "on__time" becomes "on  time" with
// two spaces: "On" is taken from 0 to 2, the stretch at 3 is empty and skipped, and "Time" runs
// from 4 to 8. When no space is left, find gives npos and the min cuts it to the text's size, so
// the last word ends there and the loop stops.
std::string title(std::string_view key) {
  std::string spaced(key);
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  std::string out;
  std::size_t at = 0;
  while (at < spaced.size()) {
    const std::size_t end = std::min(spaced.find(' ', at), spaced.size());
    if (end > at) {
      std::string word = spaced.substr(at, end - at);
      // Touches the first byte alone, so "VIP" keeps its capitals. g_ascii_toupper leaves bytes
      // outside ASCII as they are, so a word that begins with a multi-byte UTF-8 letter is not
      // damaged, but its first letter is not raised either.
      word[0] = static_cast<char>(g_ascii_toupper(word[0]));
      if (!out.empty()) out += ' ';
      out += word;
    }
    at = end + 1;
  }
  return out;
}

// Recursive: objects and arrays call it again for their entries, so a list inside an object is
// written by the same rules. The order of the tests matters, since dump at the end would put
// quotes round a string and write null as a word.
std::string figureText(const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "—";
  if (value.is_boolean()) return value.get<bool>() ? "Yes" : "No";
  std::string out;
  if (value.is_object()) {
    // ordered_json keeps the order in which the entries were added, so {"on_time": 9, "late": 1}
    // gives "On Time: 9 • Late: 1" and not an alphabetical list. An entry that is null still shows
    // its name, as in "Late: —".
    for (auto entry = value.begin(); entry != value.end(); ++entry) {
      if (!out.empty()) out += " • ";
      out += title(entry.key()) + ": " + figureText(entry.value());
    }
    return out.empty() ? "—" : out;
  }
  if (value.is_array()) {
    for (const auto& element : value) {
      if (!out.empty()) out += ", ";
      out += figureText(element);
    }
    return out.empty() ? "—" : out;
  }
  return value.dump();
}

std::string date(std::optional<Timestamp> stamp) {
  if (!stamp) return "—";
  // floor rounds towards the earlier day, also for stamps before 1970: one second before the epoch
  // is 1969-12-31, where a plain cast that cuts towards zero would give 1970-01-01.
  return formatIsoDate(Date{std::chrono::floor<std::chrono::days>(*stamp)});
}

// Below 640 the tile takes the screen less 64, so a 400 wide screen gives 336. A 250 wide screen
// would give 186, which is raised to the floor of 220.
double profileTileWidth(double screenWidth) {
  if (screenWidth >= 640) return 230;
  return std::clamp(screenWidth - 64, 220.0, 720.0);
}

// The missing value does double duty: infoTile gets no fixed width, and countStrip reads it as the
// sign to stack its tiles in a column instead of wrapping them.
std::optional<double> countTileWidth(double screenWidth) {
  if (screenWidth >= 640) return 190.0;
  return std::nullopt;
}

namespace {
bool isDark(ui::BuildContext& context) { return context.theme().isDark(); }
double screenWidth(ui::BuildContext& context) { return context.metrics().size.width; }
}  // namespace

ui::Color muted(ui::BuildContext& context) {
  return isDark(context) ? ui::Color::rgb(0x94A3B8) : ui::Color::rgb(0x64748B);
}

ui::Node portalHero(ui::Key key, std::string icon, std::string heading, std::string subtitle, ui::Nodes actions) {
  ui::Nodes trailing;
  // The buttons go into one Wrap, so the header gets a single action that can break over several
  // lines. With no buttons the list stays empty and the header is not handed an empty wrapper.
  if (!actions.empty()) trailing.push_back(ui::Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(actions)});
  return TavrinPageHeader{.key = std::move(key),
                          .icon = std::move(icon),
                          .title = std::move(heading),
                          .subtitle = std::move(subtitle),
                          .eyebrow = "Self-service workspace",
                          .actions = std::move(trailing)};
}

ui::Node portalSection(std::string heading, std::string subtitle, ui::Node action, ui::Node child, ui::Key key) {
  return TavrinSectionCard{.key = std::move(key),
                           .child = std::move(child),
                           .title = std::move(heading),
                           .subtitle = std::move(subtitle),
                           .trailing = std::move(action)};
}

ui::Node surface(ui::Node child, ui::Key key) { return TavrinSectionCard{.key = std::move(key), .child = std::move(child)}; }

ui::Node infoTile(ui::BuildContext& context, const std::string& label, const std::string& value, std::optional<double> width) {
  // Trimming serves only the test for blankness; a value with text is shown with its own spaces. A
  // value of "  " becomes the dash, so the tile keeps its second line.
  const std::string shown = trimView(value).empty() ? std::string("—") : value;
  return ui::Box{.padding = ui::EdgeInsets::all(12),
                 .width = width,
                 .color = isDark(context) ? ui::Color::rgb(0x1E293B) : ui::Color::rgb(0xF1F5F9),
                 .radius = ui::BorderRadius::all(12),
                 .child = ui::Column{.gap = 4,
                                     .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .mainAxisSize = ui::MainAxisSize::min,
                                     .children = {ui::Text{.text = label, .style = {.size = 12, .color = muted(context)}, .maxLines = 1},
                                                  ui::Text{.text = shown, .style = {.size = 14, .weight = 700}, .maxLines = 2}}}};
}

ui::Node profilePanel(ui::BuildContext& context, const std::string& heading, const std::string& subtitle,
                      const std::vector<InfoRow>& rows, ui::Key key) {
  // Worked out once and handed to all the tiles, which gives them equal widths, so the Wrap below
  // lines them up in columns whatever their texts are.
  const double width = profileTileWidth(screenWidth(context));
  ui::Nodes tiles;
  for (const auto& row : rows) tiles.push_back(infoTile(context, row.label, row.value, width));
  return surface(ui::Column{.gap = 12,
                            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                            .mainAxisSize = ui::MainAxisSize::min,
                            .children = {ui::Text{.text = heading, .style = {.size = 20, .weight = 800}},
                                         ui::Text{.text = subtitle, .style = {.color = muted(context)}},
                                         ui::Wrap{.spacing = 10, .runSpacing = 10, .children = std::move(tiles)}}},
                 std::move(key));
}

ui::Node countStrip(ui::BuildContext& context, const std::vector<InfoRow>& facts) {
  const auto width = countTileWidth(screenWidth(context));
  ui::Nodes tiles;
  for (const auto& fact : facts) tiles.push_back(infoTile(context, fact.label, fact.value, width));
  // Without a width the column's stretch makes the tiles fill the line. The same test decides tile
  // width and layout, so the break at 640 is kept in countTileWidth alone.
  if (!width) {
    return ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                      .children = std::move(tiles)};
  }
  return ui::Wrap{.spacing = 10, .runSpacing = 10, .children = std::move(tiles)};
}

ui::Node countsOverRows(ui::BuildContext& context, const std::vector<InfoRow>& facts, ui::Node rows) {
  return ui::Column{.gap = 12,
                    .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                    .mainAxisSize = ui::MainAxisSize::min,
                    .children = {countStrip(context, facts), std::move(rows)}};
}

ui::Node simpleRow(ui::BuildContext& context, const std::string& heading, const std::string& subtitle, const std::string& trailing,
                   ui::Nodes buttons, ui::Key key, ui::Node preview) {
  ui::Nodes left{ui::Text{.text = heading, .style = {.weight = 700}, .maxLines = 1}};
  // A default node counts as empty and is left out, so callers without a preview get no gap for
  // it. The preview stands between heading and subtitle.
  if (preview) left.push_back(std::move(preview));
  if (!subtitle.empty()) left.push_back(ui::Text{.text = subtitle, .style = {.size = 12, .color = muted(context)}, .maxLines = 1});
  ui::Nodes right{ui::Text{.text = trailing, .style = {.weight = 800}, .maxLines = 1}};
  for (auto& button : buttons) right.push_back(std::move(button));
  // The left column is expanded and the right row takes its least width, so a long heading is cut
  // to one line before it can push the trailing text or the buttons away.
  return ui::Box{.key = std::move(key),
                 .padding = ui::EdgeInsets::symmetric(0, 10),
                 .child = ui::Row{.gap = 12,
                                  .children = {ui::Expanded{.child = ui::Column{.gap = 2,
                                                                                .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                                .mainAxisSize = ui::MainAxisSize::min,
                                                                                .children = std::move(left)}},
                                               ui::Row{.gap = 8, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(right)}}}};
}

ui::Node rowsColumn(ui::Nodes rows) {
  return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(rows)};
}

ui::Node emptyText(ui::BuildContext& context, const std::string& text) {
  return ui::Box{.padding = ui::EdgeInsets::all(16),
                 .child = ui::Center{.child = ui::Text{.text = text, .style = {.color = muted(context)}, .align = ui::TextAlign::center}}};
}

ui::Node errorCard(const std::string& message) { return surface(ui::Text{.text = message, .style = {.color = kRed}}); }

// Corner and icon follow the size: at 56 the icon is 28 and the corner radius about 18.7. The
// background is the icon's own colour at 14 percent, so one colour argument sets both.
ui::Node iconBubble(const std::string& icon, ui::Color color, double size) {
  return ui::Box{.width = size,
                 .height = size,
                 .alignment = ui::alignment::center,
                 .color = color.withOpacity(0.14),
                 .radius = ui::BorderRadius::all(size / 3),
                 .child = ui::Icon{.name = icon, .size = size / 2, .color = color}};
}

ui::Node notLinkedState(ui::BuildContext& context, std::string_view prefix, const std::string& heading, const std::string& message,
                        const std::string& actionLabel, std::function<void()> action) {
  ui::Nodes column{iconBubble("link_off", kAmber, 56),
                   ui::Text{.text = heading, .style = {.size = 20, .weight = 800}, .align = ui::TextAlign::center},
                   ui::Text{.text = message, .style = {.color = muted(context)}, .align = ui::TextAlign::center}};
  // Both parts are tested because a label without a callback would draw a button that does
  // nothing. PortalScreen passes neither in own mode, and in preview mode passes both or neither,
  // depending on the right to view the directory.
  if (!actionLabel.empty() && action) {
    column.push_back(ui::Button{.label = actionLabel, .icon = "open_in_new", .onPressed = std::move(action)});
  }
  return surface(ui::Center{.child = ui::Column{.gap = 12,
                                                .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                .mainAxisSize = ui::MainAxisSize::min,
                                                .children = std::move(column)}},
                 std::string(prefix) + "-not-linked");
}

ui::Node cardSkeleton(double height) { return SkeletonBox{.height = height}; }

ui::Node portalLoading(std::string_view prefix) {
  return ui::Column{.key = std::string(prefix) + "-loading",
                    .gap = 12,
                    .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                    .mainAxisSize = ui::MainAxisSize::min,
                    .children = {SkeletonBox{.height = 56}, SkeletonBox{.height = 120}, SkeletonBox{.height = 220}}};
}

ui::Node textButton(std::string label, std::function<void()> onPressed) {
  return ui::Button{.label = std::move(label), .variant = ui::ButtonVariant::text, .onPressed = std::move(onPressed)};
}

// A smaller outlined button for use inside rows, with a minimum height of 30 and tight padding.
// With no color given, foreground stays unset and the button's own default applies.
ui::Node compactOutlined(std::string label, std::function<void()> onPressed, ui::Key key, std::string icon,
                         std::optional<ui::Color> color) {
  return ui::Button{.key = std::move(key),
                    .label = std::move(label),
                    .icon = std::move(icon),
                    .variant = ui::ButtonVariant::outlined,
                    .onPressed = std::move(onPressed),
                    .foreground = color,
                    .padding = ui::EdgeInsets::symmetric(10, 4),
                    .minHeight = 30};
}

}  // namespace portal_kit

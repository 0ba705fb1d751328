/*
 * Turns plain values and callbacks into widget trees for an import: choosing a file, looking over
 * its rows, waiting for the run and reading the problems. The upload step draws its column names
 * through chipsFlow(), which makes an ImportFieldChip of each, and the problem list is framed by
 * ImportPanel. Sizes and arrangement come from the theme and the width in the context's metrics.
 * The inputs also pick the look: an empty callback disables the import button, and a total of zero
 * leaves the progress bar without a value.
 */
#include "core/utils/screen_text.hpp"
#include "core/widgets/import_steps.hpp"

#include <algorithm>

#include "core/components/standard_page.hpp"
#include "ui/scroll.hpp"

namespace {

using namespace ui;
using import_colors::kAccent;
using import_colors::kProblem;

Color mutedText(const Theme& theme) { return theme.colors.onSurfaceVariant; }

// Chips keep the order of the names, and a duplicate name gives a second chip. The one flag
// applies to the whole group, so required and optional columns need a call each.
Node chipsFlow(const std::vector<std::string>& names, bool required) {
  Nodes chips;
  for (const auto& name : names) chips.push_back(ImportFieldChip{.name = name, .required = required});
  return Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)};
}

}  // namespace

Node ImportFieldChip::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color grey = theme.isDark() ? Color::rgb(0x94A3B8) : Color::rgb(0x64748B);
  // The tone colours the fill and the border. The label of an optional chip takes the theme's
  // muted text colour instead, so only a required chip has label and frame in the same colour.
  const Color tone = required ? kProblem : grey;
  return Box{.padding = EdgeInsets::symmetric(10, 4),
             .color = tone.withOpacity(theme.isDark() ? 0.18 : 0.1),
             .border = {.color = tone.withOpacity(0.45), .width = 1},
             .radius = BorderRadius::all(14),
             .child = Text{.text = name,
                           .style = theme.text.labelMedium.merge({.weight = 600, .color = required ? kProblem : mutedText(theme)}),
                           .maxLines = 1}};
}

Node ImportUploadStep::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  // The test is strict: a width of 599 gets the compact sizes, while 600 already gets the wide
  // ones. The preview header further down has its own limit of 700, so at 650 this step is wide
  // and that header narrow.
  const bool narrow = context.metrics().size.width < 600;
  const double gap = narrow ? 12 : 18;
  Node dropContent = Column{
      .gap = 8,
      .crossAxisAlignment = CrossAxisAlignment::center,
      .mainAxisSize = MainAxisSize::min,
      .children = {reading ? Node(CircularProgress{.size = 32, .strokeWidth = 3, .color = kAccent})
                           : Node(Icon{.name = "folder_open", .size = narrow ? 32.0 : 40.0, .color = kAccent}),
                   Text{.text = reading ? "Reading file..." : "Click to select a file",
                        .style = theme.text.titleSmall.merge({.weight = 600, .color = kAccent}),
                        .align = TextAlign::center},
                   Text{.text = "Supports .xlsx, .xls and .csv",
                        .style = theme.text.bodySmall.merge({.color = mutedText(theme)}),
                        .align = TextAlign::center}}};
  // The key sits on the box itself, not on the tap wrapper added below, so the box carries it in
  // both states, while reading and while waiting for a tap.
  Node dropZone = Box{.key = Key("import-drop-zone"),
                      .padding = EdgeInsets::all(narrow ? 20 : 32),
                      .color = kAccent.withOpacity(theme.isDark() ? 0.12 : 0.05),
                      .border = {.color = kAccent.withOpacity(0.6), .width = 1.5},
                      .radius = BorderRadius::all(14),
                      .child = Center{.child = dropContent}};
  // While a file is being read the box stays without its tap handler, so a second pick cannot
  // start from here. The spinner and the "Reading file..." text above follow the same flag, and
  // the two must change together.
  if (!reading) {
    dropZone = Tappable{.onTap = onPickFile, .label = "Click to select a file", .radius = BorderRadius::all(14),
                        .child = dropZone};
  }
  // The card's content is collected before the tree below because its length varies. The required
  // heading is added even when there are no required columns, whereas the optional heading and its
  // chips appear only when there is a name to show.
  Nodes columns{Text{.text = "Required Columns", .style = theme.text.titleSmall.merge({.weight = 700})},
                chipsFlow(requiredColumns, true)};
  if (!optionalColumns.empty()) {
    columns.push_back(Text{.text = "Optional Columns", .style = theme.text.titleSmall.merge({.weight = 700})});
    columns.push_back(chipsFlow(optionalColumns, false));
  }
  // The whole step scrolls, so it can still be reached on a low window, and the inner box stops
  // growing at 560. The template button depends on savingTemplate alone: while that is set it is
  // disabled, loses its icon and shows "Saving...", but a file can still be picked.
  return Scroll{
      .padding = EdgeInsets::all(narrow ? 16 : 24),
      .child = Center{.child = Box{
          .maxWidth = 560,
          .child = Column{
              .gap = gap,
              .crossAxisAlignment = CrossAxisAlignment::stretch,
              .mainAxisSize = MainAxisSize::min,
              .children = {
                  Center{.child = Box{.width = narrow ? 56.0 : 72.0, .height = narrow ? 56.0 : 72.0,
                                      .alignment = alignment::center,
                                      .color = kAccent.withOpacity(theme.isDark() ? 0.2 : 0.1),
                                      .radius = BorderRadius::all(18),
                                      .child = Icon{.name = "upload_file", .size = narrow ? 28.0 : 36.0, .color = kAccent}}},
                  Text{.text = title,
                       .style = (narrow ? theme.text.titleLarge : theme.text.headlineSmall).merge({.weight = 700}),
                       .align = TextAlign::center},
                  Text{.text = description, .style = {.color = mutedText(theme)}, .align = TextAlign::center},
                  dropZone,
                  Button{.label = savingTemplate ? "Saving..." : "Download Template",
                         .icon = savingTemplate ? "" : "download",
                         .variant = ButtonVariant::outlined,
                         .onPressed = onDownloadTemplate,
                         .enabled = !savingTemplate,
                         .loading = savingTemplate,
                         .expand = true},
                  Box{.padding = EdgeInsets::all(16),
                      .color = theme.cardColor,
                      .border = {.color = theme.dividerColor, .width = 1},
                      .radius = BorderRadius::all(12),
                      .child = Column{.gap = 10,
                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(columns)}},
              }}}}};
}

Node ImportPreviewHeader::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const bool narrow = context.metrics().size.width < 700;
  Node texts = Column{.gap = 2,
                      .mainAxisSize = MainAxisSize::min,
                      .children = {Text{.text = title, .style = theme.text.titleMedium.merge({.weight = 700}), .maxLines = 1},
                                   Text{.text = subtitle, .style = theme.text.bodySmall.merge({.color = mutedText(theme)})}}};
  Node back = IconButton{.icon = "arrow_back", .onPressed = onBack, .tooltip = "Back"};
  // Whether the button works is derived from the callback, so a screen blocks the import by
  // leaving onImport empty and needs no separate flag. The button fills the width only in the
  // narrow layout, where it has a line to itself.
  Node button = Button{.label = buttonLabel, .icon = "upload", .onPressed = onImport, .enabled = static_cast<bool>(onImport),
                       .expand = narrow};
  // Narrow puts the back button and the texts on one line and the import button under them; wide
  // keeps all three on one line. In both, Expanded gives the texts the space left over, which
  // keeps a long title from pushing the buttons out.
  Node content = narrow ? Node(Column{.gap = 10,
                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .children = {Row{.gap = 8, .children = {back, Expanded{.child = texts}}}, button}})
                        : Node(Row{.gap = 8, .children = {back, Expanded{.child = texts}, button}});
  return Box{.padding = EdgeInsets::symmetric(16, 10),
             .color = theme.cardColor,
             .border = {.color = theme.dividerColor, .width = 1},
             .child = content};
}

Node ImportProgressStep::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  std::optional<double> value;
  // The cast comes before the division, since 30 / 120 in integers would be 0 instead of 0.25. The
  // clamp keeps a count that runs past the total, such as 130 of 120, at 1.0. With a total of zero
  // or less the value stays empty, which also avoids dividing by zero.
  if (total > 0) value = std::clamp(static_cast<double>(processed) / total, 0.0, 1.0);
  return Center{.child = Box{.padding = EdgeInsets::all(24),
                             .maxWidth = 420,
                             .child = Column{.gap = 12,
                                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = {LinearProgress{.key = Key("import-progress"), .value = value, .height = 6},
                                                          Text{.text = message, .style = {.color = mutedText(theme)},
                                                               .align = TextAlign::center}}}}};
}

Node ImportPanel::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  // Only the border can be changed by the owner; ImportIssues uses this to frame its list in a
  // faded problem colour. The fill always follows the theme's card colour.
  return Box{.padding = EdgeInsets::all(14),
             .color = theme.cardColor,
             .border = {.color = borderColor.value_or(theme.dividerColor), .width = 1},
             .radius = BorderRadius::all(12),
             .child = child};
}

Node ImportIssues::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  constexpr size_t kShown = 20;
  Nodes lines{Row{.gap = 8,
                  .children = {Icon{.name = "error_outline", .size = 20, .color = kProblem},
                               Expanded{.child = Text{.text = title, .style = theme.text.titleSmall.merge({.weight = 700, .color = kProblem})}}}}};
  // Both limits are needed: the first stops at the end of a short list, the second at the cap.
  // With 23 problems this adds 20 lines and the block below adds "+ 3 more"; with exactly 20 there
  // is no extra line.
  for (size_t i = 0; i < problems.size() && i < kShown; ++i) lines.push_back(Text{.text = "- " + problems[i]});
  // The comparison also guards the subtraction. Sizes are unsigned, so with 5 problems 5 - 20
  // would wrap round to a huge number instead of going negative.
  if (problems.size() > kShown) {
    lines.push_back(Text{.text = "+ " + std::to_string(problems.size() - kShown) + " more",
                         .style = {.color = mutedText(theme)}});
  }
  // An empty problem list still gives the panel with its title, so a screen that wants nothing
  // shown must leave the widget out. The lines are moved into the column and must not be used
  // after this.
  return ImportPanel{.child = Column{.gap = 4,
                                     .crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .children = std::move(lines)},
                     .borderColor = kProblem.withOpacity(0.4)};
}

Node ImportNotice::build(BuildContext& context) const {
  const bool dark = context.theme().isDark();
  // The notice passes its own key on to the box, so the key given by a screen ends up on the
  // visible element. One colour drives everything: faded for fill and border, at full strength for
  // icon and text.
  return Box{.key = key,
             .padding = EdgeInsets::all(12),
             .color = color.withOpacity(dark ? 0.18 : 0.08),
             .border = {.color = color.withOpacity(0.4), .width = 1},
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 10,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = icon, .size = 18, .color = color},
                                       Expanded{.child = Text{.text = text, .style = {.size = 13, .color = color}}}}}};
}

Node ImportMappingChip::build(BuildContext& context) const {
  constexpr Color kGreen = Color::rgb(0x10B981);
  constexpr Color kGrey = Color::rgb(0x64748B);
  const bool matched = fieldLabel.has_value();
  // The match is tested before the required flag, so an unmatched header is grey even when
  // required is true. A matched one is then coloured by whether its field is required.
  const Color color = !matched ? kGrey : required ? kProblem : kGreen;
  std::string text = header;
  // The label is read only when there is one, as dereferencing an empty optional is undefined. A
  // header "Name" matched to "Full name" reads "Name - Full name"; unmatched, it reads just
  // "Name".
  if (matched) text += " - " + *fieldLabel;
  return Box{.padding = EdgeInsets::symmetric(10, 4),
             .color = color.withOpacity(context.theme().isDark() ? 0.18 : 0.1),
             .border = {.color = color.withOpacity(0.45), .width = 1},
             .radius = BorderRadius::all(14),
             .child = Row{.gap = 4,
                          .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = matched ? "check" : "help_outline", .size = 14, .color = color},
                                       Text{.text = text, .style = {.size = 12, .weight = 600, .color = color}, .maxLines = 1}}}};
}

Node ImportPreviewTable::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const Color strong = tones.strong;
  const Color muted = tones.muted;
  // A null rows pointer counts as no rows. Together with a limit of zero and an empty list it ends
  // in the early return below, so the code after that can dereference the pointer freely.
  const std::size_t count = rows ? rows->size() : 0;
  // With a limit of 5 and 12 rows, 5 are shown and the closing note speaks of the 7 left over.
  // With 3 rows all are shown and the note is dropped.
  const std::size_t shown = std::min<std::size_t>(limit, count);
  if (shown == 0) return SizedBox{};
  // The fixed width is what lines the columns up. Each line of the table is a Row of its own that
  // knows nothing of the others, so cells sized by their text would drift apart.
  auto cell = [&](const std::string& text, bool header) -> Node {
    return Box{.padding = EdgeInsets::symmetric(8, 6),
               .width = 150.0,
               .child = Text{.text = text,
                             .style = {.size = 12, .weight = header ? 700.0 : 400.0, .color = header ? strong : muted},
                             .maxLines = 1, .softWrap = false}};
  };
  Nodes lines;
  Nodes head;
  for (const auto& header : headers) head.push_back(cell(header, true));
  lines.push_back(Box{.color = tones.border.withOpacity(0.4),
                      .child = Row{.mainAxisSize = MainAxisSize::min, .children = std::move(head)}});
  for (std::size_t r = 0; r < shown; ++r) {
    const auto& row = (*rows)[r];
    Nodes line;
    // The headers decide the number of columns, not the row. With 4 headers, a row of 3 cells gets
    // an empty fourth one, and a row of 6 loses its last two. The bounds check comes first, so a
    // short row is never read past its end.
    for (std::size_t c = 0; c < headers.size(); ++c) line.push_back(cell(c < row.size() ? row[c] : std::string(), false));
    lines.push_back(Row{.mainAxisSize = MainAxisSize::min, .children = std::move(line)});
  }
  Nodes items;
  if (heading) {
    items.push_back(Text{.text = "Preview (first " + countText(static_cast<double>(shown), "row") + ")",
                         .style = {.size = 15, .weight = 700, .color = strong}});
  }
  // The lines can be wider than the page, so they scroll sideways inside the frame while the
  // heading and the note stay in place. Clipping keeps the header's tinted fill inside the rounded
  // corners.
  items.push_back(Box{.border = {.color = tones.border, .width = 1},
                      .radius = BorderRadius::all(8),
                      .clip = true,
                      .child = Scroll{.axes = ScrollAxes::horizontal,
                                      .child = Column{.mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}});
  if (moreNote && count > shown) {
    items.push_back(Text{.text = "... and " + countText(static_cast<double>(count - shown), "more row"), .style = {.size = 12, .color = muted}});
  }
  return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(items)};
}

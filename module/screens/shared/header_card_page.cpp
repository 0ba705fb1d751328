/*
 * Builds a page as two layers over the scaffold background: a centred column with the header card
 * above the body, and an optional floating button on top. One width test picks the compact or the
 * roomy sizes, and the theme's light or dark mode picks the card's colours through
 * headerCardDecoration. The header row is put together from tintedIconBubble, the titles and, when
 * there are any, the actions.
 */
#include "screens/shared/header_card_page.hpp"

#include "core/components/standard_page.hpp"
#include "ui/theme.hpp"

HeaderCardDecoration headerCardDecoration(bool dark) {
  const ModuleTones tones = moduleTones(dark);
  return {.color = tones.card, .border = {tones.line, 1}, .radius = ui::BorderRadius::all(8)};
}

ui::Node tintedIconBubble(ui::BuildContext& context, const std::string& icon, std::optional<ui::Color> color, double iconSize,
                           double size) {
  // Without a colour the bubble follows the theme's primary, which is how the page header below
  // calls it.
  const ui::Color tone = color.value_or(context.theme().colors.primary);
  return ui::Box{.width = size, .height = size, .alignment = ui::alignment::center, .color = tone.withOpacity(0.10), .circle = true,
                 .child = ui::Icon{.name = icon, .size = iconSize, .color = tone}};
}

ui::Node HeaderCardPage::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  const bool compact = context.metrics().size.width < 640;
  const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
  // A long title (a record's number and name) wraps onto a second line rather than being cut short.
  ui::Nodes titles{ui::Text{.text = title,
                            .style = {.size = compact ? 18.0 : 22.0, .weight = 800, .color = theme.colors.onSurface},
                            .maxLines = 2}};
  // A compact page drops the subtitle even when one is given. On a wider page only an unset
  // subtitle brings in the default: an empty string counts as given.
  if (!compact) {
    titles.push_back(ui::Text{.text = subtitle.value_or(headerCardDefaultSubtitle),
                              .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                              .maxLines = 1});
  }
  ui::Nodes header{tintedIconBubble(context, "badge", {}, compact ? 18 : 20, compact ? 34 : 40),
                   ui::Expanded{.child = ui::Column{.gap = 2, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(titles)}}};
  if (!actions.empty()) {
    // At the end of the room the actions may take, however few they are.
    header.push_back(ui::Flexible{.child = ui::Align{.alignment = ui::alignment::centerRight,
                                                     .child = ui::Wrap{.spacing = compact ? 6.0 : 8.0,
                                                                       .runSpacing = compact ? 6.0 : 8.0,
                                                                       .alignment = ui::WrapAlignment::end,
                                                                       .children = actions}}});
  }
  const double margin = compact ? 10 : 16;
  ui::Node page = ui::Column{
      .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
      .children = {ui::Box{.key = "staff-page-header",
                           .padding = ui::EdgeInsets::all(compact ? 12 : 16),
                           .margin = ui::EdgeInsets::only(margin, margin, margin, compact ? 6 : 10),
                           .color = card.color,
                           .border = card.border,
                           .radius = card.radius,
                           .child = ui::Row{.gap = compact ? 10.0 : 14.0, .children = std::move(header)}},
                   ui::Expanded{.child = body}}};
  // The width is asked for as infinite and then capped, so a 1000 wide window gives a 1000 wide
  // page, and a 1600 wide one a 1280 wide page with 160 free on either side.
  ui::Nodes layers{ui::Align{.alignment = ui::alignment::topCenter,
                             .child = ui::Box{.width = ui::infinity, .maxWidth = 1280, .child = std::move(page)}}};
  // Pushed after the page so that it lies over it, and placed against the whole stack rather than
  // the 1280 column, so on a wide window it stands in the outer corner.
  if (floatingButton) layers.push_back(ui::Positioned{.right = 16, .bottom = 16, .child = floatingButton});
  return ui::Box{.color = theme.scaffoldBackground,
                 .child = ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)}};
}

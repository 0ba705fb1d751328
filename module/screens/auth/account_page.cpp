/*
 * Builds stateless pieces of account pages from the fields their caller fills in. Colours and text
 * styles come from the theme of the build context, apart from the green of the done face. Nothing
 * here remembers a press or a toggle: each button calls back into the owner, which changes its own
 * state and builds the piece again with new values.
 */
#include "screens/auth/account_page.hpp"

#include "core/widgets/tones.hpp"

namespace {

using tones::kGreen;

}  // namespace

// Two nested boxes: the outer one paints the page's ground and scrolls, the inner one is the card.
// The card asks for infinite width and is capped by maxWidth, so it fills a narrow screen and
// stays centred on a wide one.
ui::Node AccountCard::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  // The comparison is strict, so a width of exactly 390 still gets the wide margins. On a screen
  // 360 wide the margins are 12 outside and 20 inside on either side, which leaves 296 for the
  // children.
  const bool compact = context.metrics().size.width < kAccountCompactWidth;
  return ui::Box{
      .key = key,
      .color = theme.scaffoldBackground,
      .child = ui::Scroll{
          .padding = ui::EdgeInsets::all(compact ? 12 : 24),
          .child = ui::Center{.child = ui::Box{
              .padding = ui::EdgeInsets::all(compact ? 20 : 32),
              .width = ui::infinity,
              .maxWidth = maxWidth,
              .color = theme.cardColor,
              .radius = ui::BorderRadius::all(16),
              .shadows = {ui::Shadow{.color = theme.cardShadow, .offset = {0, 4}, .blur = 16}},
              .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                  .mainAxisSize = ui::MainAxisSize::min,
                                  .children = children}}}}};
}

ui::Node TitledPage::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  ui::Nodes bar;
  // Without a callback there is no arrow at all; with backEnabled false the arrow stays in place
  // but takes no taps, so the title does not shift while a page is busy.
  if (onBack) bar.push_back(ui::IconButton{.key = "page-back", .icon = "arrow_back", .onPressed = onBack, .enabled = backEnabled,
                                                     .tooltip = "Back"});
  bar.push_back(ui::SizedBox{.width = 8});
  bar.push_back(ui::Expanded{.child = ui::Text{.text = title, .style = theme.text.titleLarge, .maxLines = 1}});
  // The body is expanded into the height left under the bar and the divider, so it has a bounded
  // height to scroll or centre in.
  return ui::Box{.key = key,
                 .color = theme.scaffoldBackground,
                 .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .children = {ui::Box{.padding = ui::EdgeInsets::only(8, 8, 16, 8),
                                                          .minHeight = 56,
                                                          .color = theme.colors.surface,
                                                          .child = ui::Row{.children = std::move(bar)}},
                                                  ui::Divider{},
                                                  ui::Expanded{.child = body}}}};
}

// The field only draws `hidden`; onToggle has to flip the owner's flag and rebuild, otherwise the
// eye button changes nothing. `enabled` governs the text and the eye together.
ui::Node HiddenTextField::build(ui::BuildContext&) const {
  return ui::TextField{.controller = controller,
                       .label = label,
                       .helper = helper,
                       .error = error,
                       .suffix = ui::IconButton{.icon = hidden ? "visibility_off" : "visibility",
                                                .onPressed = onToggle,
                                                .enabled = enabled,
                                                .tooltip = hidden ? "Show password" : "Hide password",
                                                .size = 36},
                       .prefixIcon = "lock_outline",
                       .obscured = hidden,
                       .enabled = enabled,
                       .onSubmitted = onSubmitted};
}

// The column takes its minimum height, which lets the outer centre place it in the middle of the
// page; stretching makes the button as wide as the 460 cap allows.
ui::Node DoneFace::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  return ui::Center{.key = key,
                    .child = ui::Box{
                        .padding = ui::EdgeInsets::all(24),
                        .maxWidth = 460,
                        .child = ui::Column{
                            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                            .mainAxisSize = ui::MainAxisSize::min,
                            .children = {
                                ui::Center{.child = ui::Icon{.name = "check_circle", .size = 80, .color = kGreen}},
                                ui::SizedBox{.height = 24},
                                ui::Text{.text = title, .style = theme.text.headlineSmall.merge({.weight = 700}),
                                         .align = ui::TextAlign::center},
                                ui::SizedBox{.height = 12},
                                ui::Text{.text = text, .style = {.color = theme.colors.onSurfaceVariant},
                                         .align = ui::TextAlign::center},
                                ui::SizedBox{.height = 32},
                                ui::Button{.key = "done-button", .label = buttonLabel, .onPressed = onPressed,
                                           .minHeight = 50, .expand = true},
                            }}}};
}

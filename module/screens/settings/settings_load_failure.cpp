/*
 * Keeps no state of its own: each call builds a fresh row of icon, message and button from what
 * the caller passes in, so the section that failed to load decides both the text and what reading
 * again means.
 */
#include "screens/settings/settings_load_failure.hpp"

#include <utility>

#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "ui/controls.hpp"

using namespace ui;
using tones::kRed;

// The message column takes the spare width, and text passes through withoutExceptionPrefix first,
// so a caller can hand over the error as it caught it. Whatever refresh captures must stay valid
// for as long as the button can be pressed.
Node settingsLoadFailure(BuildContext& context, const std::string& key, const std::string& text, std::function<void()> refresh) {
  const Theme& theme = context.theme();
  return Box{.key = key, .padding = EdgeInsets::all(12), .color = kRed.withOpacity(0.08),
             .border = Border{.color = kRed.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(8),
             .child = Row{.gap = 10,
                          .children = {Icon{.name = "error_outline", .color = kRed},
                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = "These settings could not be loaded, so they cannot be saved yet.",
                                                                                  .style = {.size = 13, .weight = 600}},
                                                                             Text{.text = withoutExceptionPrefix(text),
                                                                                  .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                       Button{.key = key + "-refresh", .label = "Refresh", .icon = "refresh",
                                              .variant = ButtonVariant::outlined, .onPressed = std::move(refresh)}}}};
}

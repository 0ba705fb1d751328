/*
 * Builds the shared blocks as plain nodes from their arguments, and runs the two steps around a
 * deletion as coroutines. The node builders keep no state, so anything that changes has to come in
 * through a new call. The coroutines turn what can go wrong into ordinary values: a question gives
 * a bool, and a failed action gives a text. A caller can therefore ask first, pass the removing
 * task on only after a yes, and show the returned text without a try block of its own.
 */
#include "screens/customers/crm_widgets.hpp"

#include <optional>
#include <utility>

#include "core/widgets/tones.hpp"
#include "data/repositories/crm_segmentation_repository.hpp"
#include "data/services/write_outcome.hpp"
#include "ui/overlay.hpp"

namespace crm_widgets {

namespace {

using tones::kRed;
using tones::kPrimaryBlue;
using tones::kSlate;
const ui::Color kLightSlate = ui::Color::rgb(0x94A3B8);

}  // namespace

// The width is known only during layout, so the choice between row and column is made inside the
// builder. The lambda runs after this function has returned and may run again, so it holds copies
// of the texts and actions and copies the actions into the Wrap instead of moving them out.
ui::Node sectionHeader(const std::string& title, const std::string& subtitle, ui::Nodes actions) {
  using namespace ui;
  return LayoutBuilder{.builder = [title, subtitle, actions](BuildContext& c, const Constraints& constraints) -> Node {
    const Theme& theme = c.theme();
    Node heading = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = {Text{.text = title, .style = theme.text.titleLarge}, Text{.text = subtitle, .style = theme.text.bodySmall}}};
    // Without actions the heading stands alone, with no empty Wrap and no gap beside it.
    if (actions.empty()) return heading;
    Node buttons = Wrap{.spacing = 8, .runSpacing = 8, .children = actions};
    // At 560 the Expanded heading takes the width the buttons leave; at 559 the buttons go below.
    if (constraints.maxWidth >= 560) {
      return Row{.gap = 12, .children = {Expanded{.child = std::move(heading)}, std::move(buttons)}};
    }
    return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {std::move(heading), std::move(buttons)}};
  }};
}

ui::Node emptyState(const std::string& icon, const std::string& message) {
  using namespace ui;
  return Box{.padding = EdgeInsets::all(32),
             .child = Center{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = icon, .size = 48, .color = kLightSlate},
                                                          Text{.text = message, .style = {.color = kSlate}}}}}};
}

ui::Node emptyCta(const std::string& icon, const std::string& title, const std::string& message, ui::Node action) {
  using namespace ui;
  Nodes column{Icon{.name = icon, .size = 48, .color = kLightSlate}, Text{.text = title, .style = {.size = 16, .weight = 600}},
               Text{.text = message, .style = {.color = kSlate}, .align = TextAlign::center}};
  // The action may be a null node; it is left out then, so the column never holds an empty child.
  if (action) column.push_back(std::move(action));
  return Box{.padding = EdgeInsets::all(32),
             .child = Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(column)}}};
}

ui::Node errorBox(const std::string& message, std::function<void()> onRetry) {
  using namespace ui;
  return Box{.padding = EdgeInsets::all(24),
             .child = Center{.child = Column{
                                 .gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                 .children = {Icon{.name = "cloud_off", .size = 40, .color = kRed}, Text{.text = message, .align = TextAlign::center},
                                              Button{.key = "crm-try-again", .label = "Try again", .variant = ButtonVariant::outlined,
                                                     .onPressed = std::move(onRetry)}}}}};
}

ui::Node ruleChip(const std::string& text) {
  using namespace ui;
  // The radius is far larger than half the chip's height, which gives fully round ends.
  return Box{.padding = EdgeInsets::symmetric(10, 4), .color = kPrimaryBlue.withOpacity(0.08), .radius = BorderRadius::all(999),
             .child = Text{.text = text, .style = {.size = 12, .color = kPrimaryBlue}, .maxLines = 1}};
}

// The task is awaited inside the try, so an exception it ends with becomes a text here and does
// not reach the caller.
async::Task<std::optional<std::string>> failureOf(async::Task<void> action) {
  std::optional<std::string> failure;
  try {
    co_await std::move(action);
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
  } catch (...) {
    // Reached for thrown values not derived from std::exception. std::current_exception() has a
    // value only while a handler is running, so this call has to stay inside the catch.
    failure = crm::_errorText(std::current_exception());
  }
  co_return failure;
}

// The texts are taken by value because a coroutine outlives the call that started it. The context
// is only a reference and must stay valid until the dialog has opened.
async::Task<bool> confirmDelete(ui::BuildContext& context, std::string title, std::string message) {
  ui::OverlayBuilder builder = [title, message](ui::BuildContext& c) -> ui::Node {
    using namespace ui;
    return AlertDialog{.title = title,
                       .content = Text{.text = message},
                       .actions = {Button{.key = "crm-confirm-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = "crm-confirm-delete", .label = "Delete", .onPressed = [&c] { closePopup(c, true); },
                                          .background = kRed, .foreground = ui::Color::rgb(0xFFFFFF)}}};
  };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  const std::optional<bool> answer = co_await ui::showResponsiveDialog<bool>(context, options, builder);
  // Cancel gives false and a dismissal gives no value; both end as false.
  co_return answer.value_or(false);
}

}  // namespace crm_widgets

/*
 * Asks why a record is being corrected and draws the banner that tells of it afterwards.
 * askCorrectionReason() shows its own view and returns the reason for the caller to act on, while
 * sendWithCorrectionReason() configures the shared reason dialog, which is given the `send`
 * callback. Both ask with the same label and helper text and the same width, so a change to the
 * wording belongs in both places.
 */
#include "screens/shared/correction_dialog.hpp"

#include "core/utils/text.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "ui/overlay.hpp"

namespace {

// Filled by position in askCorrectionReason(). The first three fields are all strings, so
// reordering them would still compile and would show the texts in the wrong places.
struct ReasonProps {
  std::string confirmLabel;
  std::string message;
  std::string title;
  bool destructive = true;
};

class CorrectionReasonView final : public ui::StatefulViewOf<ReasonProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& p = props();
    const Theme& theme = context.theme();
    // Worked out afresh in each build, and the field's onChanged calls setState() to cause one.
    // That is how the confirm button turns on with the first visible character and off again when
    // just spaces remain.
    const std::string reason = trimText(reason_.text());
    // The handler reads the controller again when pressed instead of using the `reason` of this
    // build, and trims it the same way, so the caller gets no surrounding spaces.
    Button confirm{.label = p.confirmLabel,
                   .onPressed = [this] { closePopup(this->context(), trimText(reason_.text())); },
                   .enabled = !reason.empty()};
    if (p.destructive) {
      confirm.background = theme.colors.error;
      confirm.foreground = Color::rgb(0xFFFFFF);
    }
    return dialogBody(14, {
                Text{.text = p.title, .style = theme.text.titleMedium.merge({.weight = 700})},
                Text{.text = p.message},
                TextField{.controller = &reason_,
                          .label = "What was wrong?",
                          .helper = "Kept on record with your name and the time.",
                          .autofocus = true,
                          .multiline = true,
                          .minLines = 1,
                          .maxLines = 3,
                          .onChanged = [this](const std::string&) { setState(); }},
                Row{.gap = 8,
                    .mainAxisAlignment = MainAxisAlignment::end,
                    .children = {Button{.label = "Back", .variant = ButtonVariant::text,
                                        .onPressed = [this] { closePopup(this->context()); }},
                                 confirm}},
            });
  }

 private:
  ui::TextController reason_;
};

}  // namespace

async::Task<std::optional<std::string>> askCorrectionReason(ui::BuildContext& context, std::string confirmLabel,
                                                            std::string message, std::string title,
                                                            bool destructive) {
  ReasonProps props{std::move(confirmLabel), std::move(message), std::move(title), destructive};
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  auto builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<CorrectionReasonView>(props); };
  // "Back" closes the popup without a value, which reaches the caller as an empty optional.
  co_return co_await ui::showResponsiveDialog<std::string>(context, options, builder);
}

async::Task<bool> sendWithCorrectionReason(ui::BuildContext& context, std::string keyPrefix, std::string confirmLabel,
                                           std::string message, std::string title, bool destructive,
                                           SaveOf<std::string> send) {
  // A prefix of "void" keys the field "void-reason" and the message of a failed send
  // "void-failure". `keyPrefix` is copied here, not moved, because the options below still need
  // it.
  ReasonDialogProps props{.title = std::move(title), .fieldKey = keyPrefix + "-reason", .fieldLabel = "What was wrong?",
                          .backKey = keyPrefix + "-back", .backLabel = "Back", .confirmKey = keyPrefix + "-confirm",
                          .confirmLabel = std::move(confirmLabel), .failureKey = keyPrefix + "-failure",
                          .empty = EmptyReason::waits, .minLines = 1, .maxLines = 3, .autofocus = true,
                          .message = std::move(message), .destructive = destructive, .send = std::move(send),
                          .fieldHelper = "Kept on record with your name and the time."};
  const ReasonDialogOptions options{.maxWidth = 460, .key = keyPrefix + "-dialog"};
  co_return co_await askReasonAndSend(context, std::move(props), options);
}

ui::Node CorrectionBanner::build(ui::BuildContext& context) const {
  using namespace ui;
  const Theme& theme = context.theme();
  // One tone colours the whole banner: full strength for the icon, 35% for the border and 10% for
  // the background.
  const Color tone = voided ? Color::rgb(0xEF4444) : Color::rgb(0x3B82F6);
  return Box{.padding = EdgeInsets::all(12),
             .color = tone.withOpacity(0.1),
             .border = {tone.withOpacity(0.35), 1},
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 10,
                          .children = {Icon{.name = voided ? "block" : "history", .size = 20, .color = tone},
                                       Expanded{.child = Text{.text = text, .style = {.size = 13, .color = theme.colors.onSurface}}}}}};
}

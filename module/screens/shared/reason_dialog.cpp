/*
 * Shows a dialog with one text field and sends the trimmed reason while the dialog is open.
 * askWithReason derives the widget keys from one prefix and goes on to askReasonAndSend, which
 * opens a ReasonDialogView and turns its result into a bool. Within the view, `build` decides
 * whether the confirm button takes a press, and `send` applies the rule for an empty reason again
 * before it starts the save.
 */
#include "screens/shared/reason_dialog.hpp"

#include <utility>

#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "screens/shared/dialog_body.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

class ReasonDialogView final : public SaveSheet<ReasonDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const ReasonDialogProps& p = props();
    const bool typed = !trimText(reason_.text()).empty();
    // Only EmptyReason::waits ties the button to the text; under `refused` it stays enabled, since
    // the press is what brings up the error. Spaces alone do not count as typed.
    const bool ready = p.empty != EmptyReason::waits || typed;
    Nodes actions{Button{.key = p.backKey, .label = p.backLabel, .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = p.confirmKey, .label = p.confirmLabel, .onPressed = [this] { send(); }, .enabled = ready && !saving_,
                         .loading = saving_, .background = p.destructive ? std::optional<Color>(tones::kRed) : std::nullopt}};
    Node field = TextField{.key = p.fieldKey, .controller = &reason_, .label = p.fieldLabel, .hint = p.fieldHint,
                           .helper = p.fieldHelper,
                           .error = missing_ ? p.emptyError : std::string(), .autofocus = p.autofocus,
                           .multiline = p.maxLines > 1, .minLines = p.minLines, .maxLines = p.maxLines,
                           .onChanged = [this](const std::string&) { setState([] {}); }};
    Nodes above;
    if (!p.message.empty()) above.push_back(Text{.text = p.message});
    if (!p.suggestions.empty()) {
      Nodes chips;
      for (std::size_t i = 0; i < p.suggestions.size(); ++i) {
        // Each chip owns a copy of its text, so a later press does not depend on the loop or on
        // the props reference. A press during a save is ignored, which keeps the field in line
        // with what is being sent.
        chips.push_back(Chip{.key = Key(p.suggestionKey + std::to_string(i)), .label = p.suggestions[i],
                             .onPressed = [this, text = p.suggestions[i]] {
                               if (!saving_) setState([&] { reason_.setText(text); });
                             }});
      }
      above.push_back(Wrap{.spacing = 8, .runSpacing = 6, .children = std::move(chips)});
    }
    if (!above.empty()) {
      above.push_back(std::move(field));
      field = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = std::move(above)};
    }
    return formDialogBody(context, "", p.title, std::move(field), std::move(actions), failureNotice(context, p.failureKey, failure_),
                          [this] { send(); });
  }

 private:
  void send() {
    // The checks are made here as well as on the button because the callback given to
    // formDialogBody also leads here.
    if (saving_) return;
    std::string reason = trimText(reason_.text());
    const bool refused = props().empty == EmptyReason::refused && reason.empty();
    // Set on every attempt, so an error from an earlier empty press goes away once a reason is
    // given.
    setState([&] { missing_ = refused; });
    if (refused || (props().empty == EmptyReason::waits && reason.empty())) return;
    ui::spawnFor(*this, saveWhileOpen(props().send, std::move(reason), true), "reason dialog");
  }

  ui::TextController reason_;
  bool missing_ = false;
};

}  // namespace

async::Task<bool> askReasonAndSend(ui::BuildContext& context, ReasonDialogProps props, ReasonDialogOptions options) {
  const ui::ResponsiveDialogOptions dialog{.barrierDismissible = options.barrierDismissible, .desktopMaxWidth = options.maxWidth};
  std::optional<ui::Key> key;
  if (options.key) key = ui::Key(*options.key);
  // The props are captured by value and copied into each view, so the builder can be run again and
  // still has them whole.
  auto builder = withOpenerScopes(context, [props, key](ui::BuildContext&) -> ui::Node {
    return key ? ui::view<ReasonDialogView>(props, *key) : ui::view<ReasonDialogView>(props);
  });
  // A dialog closed without a result counts as not sent.
  co_return (co_await ui::showResponsiveDialog<bool>(context, dialog, builder)).value_or(false);
}

async::Task<bool> askWithReason(ui::BuildContext& context, ReasonQuestion question) {
  // A reference into `question`, read again for the dialog key after the other members were moved
  // out; keyPrefix itself must therefore not be moved. With "rfq-cancel" the field is keyed
  // "rfq-cancel-field".
  const std::string& prefix = question.keyPrefix;
  ReasonDialogProps props{.title = std::move(question.title), .fieldKey = prefix + "-field", .fieldLabel = std::move(question.fieldLabel),
                          .backKey = prefix + "-keep", .backLabel = std::move(question.keep), .confirmKey = prefix + "-confirm",
                          .confirmLabel = std::move(question.confirm), .failureKey = prefix + "-failure", .maxLines = question.maxLines,
                          .message = std::move(question.message), .fieldHint = std::move(question.fieldHint),
                          .destructive = question.destructive, .send = std::move(question.send)};
  const ReasonDialogOptions options{.maxWidth = question.maxWidth, .key = prefix + "-dialog"};
  co_return co_await askReasonAndSend(context, std::move(props), options);
}

#include "screens/shared/confirm_dialog.hpp"

#include "core/utils/text.hpp"
#include "ui/overlay.hpp"

namespace {

class ReasonQuestionDialog final : public ui::StatefulViewOf<ReasonQuestion> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const ReasonQuestion& q = props();
    return AlertDialog{
        .title = q.title,
        .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = {Text{.text = q.message},
                                       TextField{.key = q.keyPrefix + "-field", .controller = &reason_, .label = q.fieldLabel, .hint = q.fieldHint,
                                                 .multiline = q.maxLines > 1, .minLines = 1, .maxLines = q.maxLines}}},
        .actions = {Button{.key = q.keyPrefix + "-keep", .label = q.keep, .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }},
                    Button{.key = q.keyPrefix + "-confirm", .label = q.confirm,
                           .onPressed = [this] { closePopup(this->context(), trimText(reason_.text())); },
                           .background = q.destructive ? std::optional<Color>(Color::rgb(0xEF4444)) : std::nullopt}}};
  }

 private:
  ui::TextController reason_;
};

}  // namespace

async::Task<bool> askToConfirm(ui::BuildContext& context, std::string keyPrefix, std::string title, std::string message,
                               std::string keep, std::string confirm, bool destructive, double maxWidth) {
  using namespace ui;
  OverlayBuilder builder = [keyPrefix, title, message, keep, confirm, destructive](BuildContext& c) -> Node {
    return AlertDialog{.title = title,
                       .content = Text{.text = message},
                       .actions = {Button{.key = keyPrefix + "-keep", .label = keep, .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = keyPrefix + "-confirm", .label = confirm, .onPressed = [&c] { closePopup(c, true); },
                                          .background = destructive ? std::optional<Color>(Color::rgb(0xEF4444)) : std::nullopt}}};
  };
  const ResponsiveDialogOptions options{.desktopMaxWidth = maxWidth};
  const std::optional<bool> answer = co_await showResponsiveDialog<bool>(context, options, builder);
  co_return answer.value_or(false);
}

async::Task<std::optional<std::string>> askWithReason(ui::BuildContext& context, ReasonQuestion question) {
  using namespace ui;
  const ResponsiveDialogOptions options{.desktopMaxWidth = question.maxWidth};
  OverlayBuilder builder = [question](BuildContext&) -> Node { return view<ReasonQuestionDialog>(question, Key(question.keyPrefix + "-dialog")); };
  co_return co_await showResponsiveDialog<std::string>(context, options, std::move(builder));
}

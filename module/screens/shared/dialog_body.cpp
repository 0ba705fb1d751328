/*
 * Shows a dialog's failure message in a tinted box that scrolls itself into sight. The view is
 * stateful only for that: it reacts when it first appears and when its message changes.
 */
#include "screens/shared/dialog_body.hpp"

#include <utility>

#include "ui/scroll.hpp"
#include "ui/view.hpp"

namespace {

struct DialogFailureProps {
  ui::Color color;
  ui::Color fill;
  std::string message;
};

class DialogFailureView final : public ui::StatefulViewOf<DialogFailureProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Box{.padding = ui::EdgeInsets::all(12), .color = props().fill, .radius = ui::BorderRadius::all(8),
                   .child = ui::Text{.text = props().message, .style = {.color = props().color}}};
  }

 protected:
  void initState() override { bringIntoView(); }
  // Only the message is compared, so a rebuild with the same text leaves the user's scroll
  // position alone.
  void didUpdateProps(const DialogFailureProps& old) override {
    if (old.message != props().message) bringIntoView();
  }

 private:
  // Once laid out: the fields may have scrolled it away (the keyboard walked down to the buttons).
  void bringIntoView() {
    // Before the frame ends a new box has no position to scroll to.
    afterFrame([this] { ui::ensureVisible(context()); });
  }
};

}  // namespace

ui::Node dialogFailure(const ui::Theme& theme, ui::Key key, std::string message) {
  // The key keeps the same view across rebuilds, which makes a new message arrive as an update.
  return ui::view<DialogFailureView>(DialogFailureProps{.color = theme.colors.error,
                                                        .fill = theme.colors.error.withOpacity(theme.colors.dark ? 0.2 : 0.1),
                                                        .message = std::move(message)},
                                     std::move(key));
}

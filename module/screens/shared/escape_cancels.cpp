#include "screens/shared/escape_cancels.hpp"

#include "ui/controls.hpp"
#include "ui/focus.hpp"

using namespace ui;

Node escapeCancels(Node child, bool busy, std::function<void()> onCancel) {
  KeyHandler escape = [busy, onCancel = std::move(onCancel)](const KeyEvent& event) {
    if (event.key != keys::escape || event.modifiers != Modifiers{}) return KeyResult::ignored;
    if (event.kind == KeyEventKind::down && !busy) onCancel();
    return KeyResult::handled;
  };
  return Focus{.canRequestFocus = false, .skipTraversal = true, .onKey = std::move(escape), .child = std::move(child)};
}

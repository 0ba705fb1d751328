#include "screens/shared/escape_cancels.hpp"

#include "ui/controls.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

using namespace ui;

Node escapeCancels(Node child, bool busy, std::function<void()> onCancel) {
  // Set on the pop-up itself, so that Escape cancels also before anything inside has the focus (the
  // pop-up's scope holds it when it opens).
  return Builder{.builder = [child = std::move(child), busy, onCancel = std::move(onCancel)](BuildContext& context) -> Node {
    onPopupEscape(context, busy ? std::function<void()>{} : onCancel);
    return child;
  }};
}

Node heldWhileSaving(bool saving, Node page, std::function<async::Task<bool>()> mayLeave) {
  return LeaveGuard{.mayLeave = [saving, mayLeave = std::move(mayLeave)] {
                      if (saving) return async::ready(false);
                      return mayLeave ? mayLeave() : async::ready(true);
                    },
                    .child = std::move(page)};
}

#include "screens/shared/escape_cancels.hpp"

#include <optional>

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

namespace {

struct Held {
  bool saving = false;
  Node child;
  std::function<async::Task<bool>()> mayLeave;
};

// A page's guard of the back action, or, inside a pop-up (as it is from the first build on), the pop-up's
// hold for as long as `saving` holds.
class HeldView final : public StatefulViewOf<Held> {
 public:
  Node build(BuildContext& context) override {
    if (!inPopup_) {
      return LeaveGuard{.mayLeave = [saving = props().saving, mayLeave = props().mayLeave] {
                          if (saving) return async::ready(false);
                          return mayLeave ? mayLeave() : async::ready(true);
                        },
                        .child = props().child};
    }
    if (!props().saving) {
      hold_.reset();
    } else if (!hold_) {
      hold_.emplace(context);
    }
    return props().child;
  }

 protected:
  void initState() override { inPopup_ = popupOf(context()).isOpen(); }

 private:
  bool inPopup_ = false;
  std::optional<PopupHold> hold_;
};

}  // namespace

Node heldWhileSaving(bool saving, Node page, std::function<async::Task<bool>()> mayLeave) {
  return view<HeldView>(Held{.saving = saving, .child = std::move(page), .mayLeave = std::move(mayLeave)});
}

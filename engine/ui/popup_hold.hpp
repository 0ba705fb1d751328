#pragma once
// Keeping a pop-up open while its content finishes something it must not be torn from (a write that
// would otherwise be sent a second time from a new pop-up).
//
//   holdPopup(context(), true);  co_await save();  holdPopup(context(), false);
//   const PopupHold hold(context());  co_await save();   // held until the coroutine ends

#include <functional>
#include <memory>

namespace ui {

class BuildContext;
struct PopupState;

// While held, a tap outside the pop-up around `context`, Escape or a drag does not close it; closing it
// from code still does.
void holdPopup(BuildContext& context, bool held);

// Holds the pop-up around `context` (as `holdPopup`) for as long as it lives: the scope of a write the
// content sends, which outlasts the content itself when the pop-up is closed from code meanwhile. Holds
// add up: the pop-up is free again once the last one went.
class PopupHold {
 public:
  explicit PopupHold(BuildContext& context);
  ~PopupHold();
  PopupHold(const PopupHold&) = delete;
  PopupHold& operator=(const PopupHold&) = delete;

 private:
  std::shared_ptr<PopupState> state_;
};
// Whether the pop-up around `context` is held: a close button of its own is off meanwhile.
bool isPopupHeld(BuildContext& context);
// What a tap outside, Escape or a drag asks for: closes the pop-up around `context` unless it is held.
bool dismissPopup(BuildContext& context);
// What Escape does in the pop-up around `context` that a tap outside does not close (by default nothing):
// it runs whether or not a control inside has the focus, unless the pop-up is held. The content sets it
// anew on each build; an empty action makes Escape do nothing again.
void onPopupEscape(BuildContext& context, std::function<void()> action);

}  // namespace ui

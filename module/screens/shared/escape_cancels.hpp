#pragma once

#include <functional>

#include "async/task.hpp"
#include "ui/ui.hpp"

// The content of a dialog that a tap outside does not close, where Escape still does what `onCancel` does
// (nothing while `busy`).
ui::Node escapeCancels(ui::Node child, bool busy, std::function<void()> onCancel);

// A pushed page while its save is on its way: Escape and the back action leave it only once `saving` is
// over, so that what the save does after its answer, and what it says, is not torn from the page. A page
// that asks before it is left (a draft to keep) passes its question as `mayLeave`: asked when not saving.
// The content of a sheet or dialog is held the same way: while `saving`, its pop-up is held (a tap outside,
// Escape, a drag, the back action and its title bar's close button leave it open; see `PopupHold`), and it
// closes from code once the save is answered. A close button or Cancel of the sheet's own is off while
// `saving`.
ui::Node heldWhileSaving(bool saving, ui::Node page, std::function<async::Task<bool>()> mayLeave = {});

#pragma once

#include <functional>

#include "ui/ui.hpp"

// The content of a dialog that a tap outside does not close, where Escape still does what `onCancel` does
// (nothing while `busy`).
ui::Node escapeCancels(ui::Node child, bool busy, std::function<void()> onCancel);

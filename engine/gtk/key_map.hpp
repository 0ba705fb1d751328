#pragma once
// GDK key events to the toolkit's key events.

#include <gdk/gdk.h>

#include "ui/keys.hpp"

namespace engine::gtk {

// The key, its typed text and modifiers (kind and time stamp are set by the caller).
ui::KeyEvent translateKey(const GdkEventKey* event);
ui::LogicalKey logicalKey(guint keyval);

}  // namespace engine::gtk

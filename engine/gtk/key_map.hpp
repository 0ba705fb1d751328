#pragma once
// GDK key events to the toolkit's key events.

#include <gdk/gdk.h>

#include "async/loop.hpp"
#include "ui/keys.hpp"

namespace engine::gtk {

// The key, its typed text and modifiers (kind and time stamp are set by the caller).
ui::KeyEvent translateKey(const GdkEventKey* event);
ui::LogicalKey logicalKey(guint keyval);

// The time stamps of GDK events (milliseconds of the display server's clock, wrapping at 2^32) placed on
// the loop's monotonic clock, so the spacing of key events survives a busy UI thread: keys that waited in
// the queue keep the times they were pressed at. Anchored on the event delivered with the least delay;
// an event without a time (0), or one that would land in the future or more than a minute back, is
// stamped with the time it is handled and becomes the anchor.
class EventTimeline {
 public:
  async::TimePoint stamp(guint32 eventTime, async::TimePoint handledAt);

 private:
  bool anchored_ = false;
  guint32 anchorTime_ = 0;
  async::TimePoint anchorAt_{};
};

}  // namespace engine::gtk

/*
 * Turns GDK key events into the toolkit's and places their times on the loop's clock. translateKey
 * takes the key from logicalKey and the typed text from the same keyval. EventTimeline stands
 * apart from both and carries state from one event to the next.
 */
#include "gtk/key_map.hpp"

#include <chrono>

namespace engine::gtk {

ui::LogicalKey logicalKey(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return: return ui::keys::enter;
    case GDK_KEY_KP_Enter: return ui::keys::numpadEnter;
    case GDK_KEY_Escape: return ui::keys::escape;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab: return ui::keys::tab;
    case GDK_KEY_BackSpace: return ui::keys::backspace;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return ui::keys::deleteKey;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return ui::keys::arrowUp;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return ui::keys::arrowDown;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return ui::keys::arrowLeft;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return ui::keys::arrowRight;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return ui::keys::home;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return ui::keys::end;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return ui::keys::pageUp;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return ui::keys::pageDown;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return ui::keys::shift;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return ui::keys::control;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R: return ui::keys::alt;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R: return ui::keys::meta;
    default: break;
  }
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return ui::LogicalKey::function(int(keyval - GDK_KEY_F1) + 1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return ui::LogicalKey::character(U'0' + (keyval - GDK_KEY_KP_0));
  // Lowering the case first makes a and Shift+a the same key; the shift shows only in the
  // modifiers and the typed text.
  const gunichar c = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval));
  if (c) return ui::LogicalKey::character(c);
  // A key without a character still gets a value of its own, derived from its keyval, so two
  // unknown keys never compare equal.
  return {ui::LogicalKey::special + 1000 + keyval};
}

ui::KeyEvent translateKey(const GdkEventKey* event) {
  ui::KeyEvent out;
  out.key = logicalKey(event->keyval);
  out.modifiers = {.shift = (event->state & GDK_SHIFT_MASK) != 0,
                   .control = (event->state & GDK_CONTROL_MASK) != 0,
                   .alt = (event->state & GDK_MOD1_MASK) != 0,
                   .meta = (event->state & (GDK_SUPER_MASK | GDK_META_MASK)) != 0};
  const gunichar c = gdk_keyval_to_unicode(event->keyval);
  // Return and BackSpace map to control characters, and shortcuts with Control or Alt type
  // nothing, so these leave the text empty. The keyval keeps its case here: Shift+a gives the text
  // A.
  if (c >= 0x20 && c != 0x7F && !out.modifiers.control && !out.modifiers.alt) {
    char buffer[8] = {};
    const int n = g_unichar_to_utf8(c, buffer);
    out.character.assign(buffer, std::size_t(n));
  }
  return out;
}

async::TimePoint EventTimeline::stamp(guint32 eventTime, async::TimePoint handledAt) {
  // An event without a time leaves the anchor as it was.
  if (eventTime == GDK_CURRENT_TIME) return handledAt;
  if (anchored_) {
    // Differences of the wrapping clock, read as signed, stay right across the wrap.
    const auto since = std::chrono::milliseconds(static_cast<gint32>(eventTime - anchorTime_));
    const async::TimePoint at = anchorAt_ + since;
    // With the anchor at 1000 ms handled at T, an event of 1080 handled at T+200 is stamped T+80.
    // Handled at T+50 it would lie in the future, so it waited less than the anchor did and
    // replaces it below.
    if (at <= handledAt && handledAt - at <= std::chrono::minutes(1)) return at;
  }
  anchored_ = true;
  anchorTime_ = eventTime;
  anchorAt_ = handledAt;
  return handledAt;
}

}  // namespace engine::gtk

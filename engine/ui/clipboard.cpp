/*
 * Copies and pastes through the registered backend, or through one process-wide string while none
 * is set.
 */
#include "ui/clipboard.hpp"

namespace ui {

namespace {

struct ClipboardState {
  ClipboardBackend* backend = nullptr;
  std::string slot;
};

ClipboardState& state() {
  static ClipboardState instance;
  return instance;
}

}  // namespace

void Clipboard::setText(const std::string& text) {
  if (state().backend) {
    state().backend->setText(text);
  } else {
    state().slot = text;
  }
}

async::Task<std::string> Clipboard::text() {
  if (state().backend) return state().backend->text();
  return async::ready(state().slot);
}

// The backend is borrowed, not owned, so it must outlive its registration; any text in the slot is
// dropped.
void Clipboard::setBackend(ClipboardBackend* backend) {
  state().backend = backend;
  state().slot.clear();
}

}  // namespace ui

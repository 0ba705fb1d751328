#pragma once
// The system clipboard for screens (copy a reference, paste a code). The GTK view connects it to the
// desktop's clipboard; without one (tests) it is a plain text slot.
//
//   ui::Clipboard::setText(order.reference);
//   std::string pasted = co_await ui::Clipboard::text();

#include <string>

#include "async/task.hpp"

namespace ui {

class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  virtual void setText(const std::string& text) = 0;
  virtual async::Task<std::string> text() = 0;
};

class Clipboard {
 public:
  static void setText(const std::string& text);
  static async::Task<std::string> text();
  // The renderer's clipboard, or null for the plain slot.
  static void setBackend(ClipboardBackend* backend);
};

}  // namespace ui

#pragma once
// The field a barcode is typed or scanned into. A code arrives by Enter in the box, from the keyboard
// scanner while the field has focus, or from the manual entry sheet; each is normalised, a repeat within
// 500 ms counts once, and an accepted code replaces the box's text and goes to `onScanned`.

#include <functional>
#include <string>

#include "ui/ui.hpp"

struct BarcodeInputField {
  ui::Key key = {};
  ui::TextController* controller = nullptr;  // the form's; each accepted code is written into it
  std::function<void(const std::string&)> onScanned = {};
  std::string hintText = "Scan or enter barcode";
  bool showHidHint = false;  // "USB scanner ready" where there is room

  ui::Node build(ui::BuildContext& context) const;
};

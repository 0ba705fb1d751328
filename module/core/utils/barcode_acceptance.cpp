/*
 * Filters the codes of one field and tracks its focus: accept remembers the last code taken and
 * its time, while focusChanged and released tell the caller when to attach or detach the scanner
 * listener.
 */
#include "core/utils/barcode_acceptance.hpp"

#include "core/utils/text.hpp"

std::string BarcodeAcceptance::normalize(std::string_view code) {
  std::string kept;
  for (const char c : code)
    if (c != '\r' && c != '\n' && c != '\t') kept += c;
  return trimText(kept);
}

std::optional<std::string> BarcodeAcceptance::accept(std::string_view code, TimePoint now) {
  std::string normalized = normalize(code);
  if (normalized.empty()) return std::nullopt;
  // A refused repeat does not restart the window, which runs from the last accepted code: the same
  // code at 0, 400 and 600 ms is taken, refused and taken.
  if (lastCode_ == normalized && now - lastTime_ < repeatWindow) return std::nullopt;
  lastCode_ = normalized;
  lastTime_ = now;
  return normalized;
}

BarcodeAcceptance::Attachment BarcodeAcceptance::focusChanged(bool focused) {
  focused_ = focused;
  if (focused && !attached_) {
    attached_ = true;
    return Attachment::attach;
  }
  if (!focused && attached_) {
    attached_ = false;
    return Attachment::detach;
  }
  return Attachment::none;
}

BarcodeAcceptance::Attachment BarcodeAcceptance::released() {
  focused_ = false;
  if (!attached_) return Attachment::none;
  attached_ = false;
  return Attachment::detach;
}

#pragma once
// The rules of a barcode field for the codes that reach it: typed and submitted, published by the
// keyboard scanner, or returned by the manual entry sheet. A code is normalised, an empty one ignored,
// and the same code again within 500 ms counts once (a scan can arrive both through the text box's Enter
// and through the scanner's stream). Scanner codes are taken only while the field has focus, so one scan
// fills one field however many barcode fields a screen shows. The field holds one attachment of the
// scanner listener while focused.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class BarcodeAcceptance {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds repeatWindow{500};

  // Carriage returns, line feeds and tabs removed; blanks trimmed.
  static std::string normalize(std::string_view code);

  // A code typed, submitted or entered by hand: the code to take, or none.
  std::optional<std::string> accept(std::string_view code, TimePoint now);
  // A code the keyboard scanner published: taken only while the field has focus.
  std::optional<std::string> acceptScanned(std::string_view code, TimePoint now) {
    if (!focused_) return std::nullopt;
    return accept(code, now);
  }

  enum class Attachment { none, attach, detach };
  // The change of the scanner attachment that a focus change asks for; at most one attachment is held.
  Attachment focusChanged(bool focused);
  // The detach owed when the field goes away.
  Attachment released();
  bool attached() const { return attached_; }
  bool focused() const { return focused_; }

 private:
  bool focused_ = false;
  bool attached_ = false;
  std::optional<std::string> lastCode_;
  TimePoint lastTime_{};
};

#pragma once
// The one barcode input service: the stream of codes the keyboard scanner captures, the count of the
// components that hold its keyboard listener attached, code normalisation, and the manual entry sheet.
// The capture of the scanner's key bursts publishes through `publish`.

#include <optional>
#include <string>
#include <string_view>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "ui/ui.hpp"

class BarcodeService {
 public:
  static BarcodeService& instance();
  // A fresh service (tests).
  static void reset();

  // Normalised, non-empty codes of the keyboard scanner.
  async::Broadcast<std::string>& stream() { return stream_; }
  // Counted: each attach is matched by one detach; a detach with none held does nothing.
  void attachHidListener() { ++attached_; }
  void detachHidListener() {
    if (attached_ > 0) --attached_;
  }
  int attachedListeners() const { return attached_; }
  bool capturing() const { return attached_ > 0; }

  // Carriage returns, line feeds and tabs removed; blanks trimmed.
  static std::string normalize(std::string_view code);
  // Announces a captured code on the stream (normalised; an empty one is dropped).
  void publish(std::string_view code);

  // The manual entry sheet: the normalised code submitted, none when it was closed without one.
  async::Task<std::optional<std::string>> showManualScanner(ui::BuildContext& context);
  // The desktop has no camera scanning: the manual entry sheet.
  async::Task<std::optional<std::string>> showCameraScanner(ui::BuildContext& context);

 private:
  async::Broadcast<std::string> stream_;
  int attached_ = 0;
};

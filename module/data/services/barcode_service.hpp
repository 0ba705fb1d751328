#pragma once
// The one barcode input service. Keyboard-wedge scanners type each code as a fast burst of keys ended by
// Enter (or Tab); while at least one screen holds an attachment (and the settings allow it), a handler on
// the engine's keyboard sees every key before the focused control, collects the characters of the burst
// in progress and, at the submit key, publishes the normalised code when it is long enough and its keys
// came at scanner speed. Speed is measured on the events' own time stamps, so keys a person typed that
// reached the program together after a busy moment are still seen as typing.
//
// A published code goes to the one caller waiting in `captureNextHidScan`, else to every subscriber of
// `stream` (after the key handler has returned). The characters of a recognised burst that a focused
// text field received are taken out of it again, so a scan does not also type into the field.
//
//   BarcodeService::instance().attachHidListener();           // a screen that wants scans, when it opens
//   auto scans = BarcodeService::instance().stream().listen(onCode);
//   BarcodeService::instance().detachHidListener();           // when it closes
//
// A routed page that stays open under the pages pushed over it (the till, the catalogue, a stock take)
// listens with `listenOnPage` instead: the keyboard is read for it, and its scans reach it, only while no
// page is pushed over it, so the keys typed on the page above (a dialog's Enter) stay that page's.
//
//   scans_ = BarcodeService::instance().listenOnPage(&context(), onCode);   // until the subscription ends
//
// The settings are a `BarcodeScannerConfig` in the preferences ("tavrin_barcode_scanner_config_v1"),
// loaded once per run on first use; the device settings sheet saves them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "async/coordination.hpp"
#include "async/loop.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/devices/barcode_scanner_config.hpp"
#include "ui/ui.hpp"

class BarcodeService {
 public:
  static constexpr const char* kConfigKey = "tavrin_barcode_scanner_config_v1";
  static constexpr async::Duration kCaptureLimit = std::chrono::seconds(15);

  static BarcodeService& instance();
  // A fresh service (tests). The keyboard of the old one keeps a handler that does nothing.
  static void reset();

  BarcodeService() = default;
  BarcodeService(const BarcodeService&) = delete;
  BarcodeService& operator=(const BarcodeService&) = delete;

  // The keyboard whose events are watched (the engine's focus manager); none stops watching.
  void useKeyboard(ui::FocusManager* keyboard);

  // Normalised, non-empty codes, to the subscribers of the moment.
  async::Broadcast<std::string>& stream() { return stream_; }
  const BarcodeScannerConfig& config() const { return config_; }

  // Counted: each attach is matched by one detach; a detach with none held does nothing.
  void attachHidListener();
  void detachHidListener();
  int attachedListeners() const { return listeners_; }
  // The page of `context` listens until the subscription ends: the keyboard is watched while it lasts and
  // read for scans while the page is shown (no page pushed over it; its own pop-ups may be open), and
  // `onScan` has the scans published while it is shown. Outside the router's pages (or without a context)
  // it is always shown.
  async::Subscription listenOnPage(ui::BuildContext* context, std::function<void(const std::string&)> onScan);
  bool handlerInstalled() const { return handler_ >= 0; }
  // Characters of the scan in progress.
  const std::string& buffer() const { return buffer_; }

  // The next published code, claimed for this caller for at most 15 seconds: none when the time runs
  // out, when a newer capture takes over, or at once when handheld input is off.
  async::Task<std::optional<std::string>> captureNextHidScan();

  // Loads the stored settings on the first call of the run; later calls return at once.
  async::Task<void> loadSavedScannerConfig();
  // Puts the settings in force at once and stores them; a failing write is passed on.
  async::Task<void> saveScannerConfig(BarcodeScannerConfig config);

  // Carriage returns, line feeds and tabs removed; blanks trimmed.
  static std::string normalize(std::string_view code);
  // Hands a code to the pending capture, else to the stream (normalised; an empty one is dropped).
  void publish(std::string_view code);

  // The keyboard handler: whether the event was handled (only a published scan's submit key is).
  ui::KeyResult onHardwareKey(const ui::KeyEvent& event);

  // The manual entry sheet: the normalised first code submitted in it, none when it closes without one
  // (or manual entry is off, or the calling screen is gone).
  async::Task<std::optional<std::string>> showManualScanner(ui::BuildContext& context);
  // The desktop has no camera scanning: the manual entry sheet.
  async::Task<std::optional<std::string>> showCameraScanner(ui::BuildContext& context);

 private:
  struct PendingCapture {
    async::Completer<std::optional<std::string>> done;
    async::TimerHandle timer;
  };
  // What the focused text field held when the first character of the burst arrived.
  struct FieldBefore {
    const ui::FocusNode* node = nullptr;
    std::string text;
    int selectionStart = 0;
    int selectionEnd = 0;
    std::string typed;  // the burst's characters as the field received them
  };

  void ensureLoaded();
  void syncHidHandler();
  // An attachment of the counted kind, or a listening page that is shown now.
  bool readsKeysNow() const;
  bool isSubmitKey(ui::LogicalKey key) const;
  bool isLikelyScannerInput(async::TimePoint now) const;
  void clearHidBuffer();
  void noteFieldBefore();
  void takeBurstOutOfField(const FieldBefore& before);

  BarcodeScannerConfig config_;
  async::Broadcast<std::string> stream_;
  ui::FocusManager* keyboard_ = nullptr;
  int handler_ = -1;
  int listeners_ = 0;
  // The listening pages, each with whether it is shown now.
  std::map<int, std::function<bool()>> pages_;
  int nextPage_ = 0;
  bool loaded_ = false;

  std::string buffer_;
  std::size_t bufferCharacters_ = 0;
  std::optional<async::TimePoint> firstKeyTime_;
  std::optional<async::TimePoint> lastKeyTime_;
  async::ScopedTimer clearTimer_;
  std::optional<FieldBefore> fieldBefore_;

  std::shared_ptr<PendingCapture> capture_;
  async::Lifetime lifetime_;
};

/*
 * Turns bursts of key presses into barcodes and hands each code to one receiver or to the stream.
 * Keys enter through a pre-handler that is installed only while someone listens, gather in a
 * buffer with their time stamps, and are judged for length and speed when a submit key arrives. An
 * accepted burst is first taken out of the focused text field, then published: a pending capture
 * has first claim, the stream gets the rest. Manual entry goes around the key path and answers its
 * caller through a shared completer. Callbacks and coroutines that can outlast the service test a
 * lifetime token before touching its members.
 */
#include "data/services/barcode_service.hpp"

#include <algorithm>
#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include "async/log.hpp"
#include "core/utils/barcode_acceptance.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "data/services/storage_service.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/utf8.hpp"

namespace {

using std::chrono::milliseconds;

// The service lives in a function-local static, so it is made on first use, and `reset` can
// replace the object behind the same slot.
std::unique_ptr<BarcodeService>& barcodeServiceSlot() {
  static std::unique_ptr<BarcodeService> service;
  return service;
}

// The editable text that has the keyboard focus, if any.
ui::EditableElement* focusedField(ui::FocusManager& keyboard) {
  // The focus node's element may only wrap the editable one, so the tree below it is searched for
  // a field whose own focus node is the focused one. The result is null when something other than
  // a text field has the focus.
  ui::FocusNode* node = keyboard.primaryFocus();
  if (!node || !node->element()) return nullptr;
  ui::EditableElement* found = nullptr;
  ui::visitTree(*node->element(), [&](ui::Element& element) {
    auto* field = dynamic_cast<ui::EditableElement*>(&element);
    if (!found && field && field->props().focusNode == node) found = field;
  });
  return found;
}

// The sheet's only link to its caller is `onSubmit`: it returns no code through the overlay's own
// result.
struct ManualScannerSheet {
  ui::Key key = {};
  std::function<void(std::string)> onSubmit = {};
};

class ManualScannerSheetView final : public ui::StatefulViewOf<ManualScannerSheet> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    return Box{.padding = EdgeInsets::only(20, 8, 20, 20),
               .child = Column{
                   .gap = 12,
                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .children = {
                       Row{.gap = 10,
                           .children = {Icon{.name = "keyboard", .size = 22, .color = theme.colors.primary},
                                        Expanded{.child = Text{.text = "Enter Barcode",
                                                               .style = theme.text.titleMedium.merge({.weight = 700})}},
                                        IconButton{.icon = "close", .onPressed = [this] { closePopup(this->context()); },
                                                   .tooltip = "Close"}}},
                       Text{.text = "Use this on desktops without a camera, or when the camera cannot access the barcode.",
                            .style = {.color = theme.colors.onSurfaceVariant}},
                       Row{.gap = 8,
                           .children = {Expanded{.child = TextField{.controller = &code_,
                                                                    .hint = "Or type barcode manually",
                                                                    .prefixIcon = "keyboard",
                                                                    .autofocus = true,
                                                                    .onSubmitted = [this](const std::string& text) {
                                                                      if (!trimView(text).empty()) submit(trimText(text));
                                                                    }}},
                                        IconButton{.icon = "search",
                                                   .onPressed = [this] {
                                                     // Both ways of submitting end in the same form,
                                                     // because the callback given by `showManualScanner`
                                                     // normalises the code again.
                                                     auto code = BarcodeService::normalize(code_.text());
                                                     if (!code.empty()) submit(std::move(code));
                                                   },
                                                   .tooltip = "Search"}}},
                   }}};
  }

 private:
  // The first code is handed over at once; the sheet stays open until the user closes it.
  void submit(std::string code) {
    // `onSubmit` may be empty, and calling an empty `std::function` throws, hence the test.
    if (props().onSubmit) props().onSubmit(std::move(code));
  }
  // Shared by the text field and the search button, so the button reads what has been typed so
  // far.
  ui::TextController code_;
};

// Completes the manual entry with none once its sheet has closed without a code.
async::Task<void> settleWhenClosed(async::Task<std::optional<std::any>> sheet,
                                   std::shared_ptr<async::Completer<std::optional<std::string>>> result) {
  try {
    co_await std::move(sheet);
  } catch (...) {
    // The waiting caller is settled before the failure is passed on; otherwise it would wait
    // forever for a sheet that is gone. The test is needed because a submitted code may already
    // have completed the result.
    if (!result->isCompleted()) result->complete(std::nullopt);
    throw;
  }
  if (!result->isCompleted()) result->complete(std::nullopt);
}

}  // namespace

BarcodeService& BarcodeService::instance() {
  if (!barcodeServiceSlot()) barcodeServiceSlot() = std::make_unique<BarcodeService>();
  return *barcodeServiceSlot();
}

// The new service is built before the assignment destroys the old one, whose lifetime tokens then
// turn its remaining callbacks into no-ops.
void BarcodeService::reset() { barcodeServiceSlot() = std::make_unique<BarcodeService>(); }

void BarcodeService::useKeyboard(ui::FocusManager* keyboard) {
  if (keyboard == keyboard_) return;
  // The handler number belongs to the old keyboard, so it is removed there before the pointer
  // changes. Setting it to -1 lets `syncHidHandler` install a new one, and the buffer is dropped
  // because its noted focus node belongs to the old keyboard too.
  if (handler_ >= 0 && keyboard_) keyboard_->removePreHandler(handler_);
  handler_ = -1;
  clearHidBuffer();
  keyboard_ = keyboard;
  syncHidHandler();
}

std::string BarcodeService::normalize(std::string_view code) { return BarcodeAcceptance::normalize(code); }

// ---- attachments and settings ----

void BarcodeService::attachHidListener() {
  // Loading comes first so that the decision to install the handler rests on the stored settings,
  // not on the defaults.
  ensureLoaded();
  ++listeners_;
  syncHidHandler();
}

void BarcodeService::detachHidListener() {
  if (listeners_ <= 0) return;
  --listeners_;
  syncHidHandler();
}

async::Subscription BarcodeService::listenOnPage(ui::BuildContext* context, std::function<void(const std::string&)> onScan) {
  // Without a routed page this default stays in place, and the listener gets every code that
  // reaches the stream.
  std::function<bool()> shown = [] { return true; };
  if (const auto* page = context ? context->find<ui::RoutePageInfo>() : nullptr; page && page->router) {
    // The router may go before the subscription ends (signing out, a switch of business, the window
    // closed): its back dispatcher, held weakly, says whether it is still there to be asked.
    shown = [page = *page, back = std::weak_ptr<router::BackDispatcher>(page->router->backDispatcherPointer())] {
      return !back.expired() && page.isShown();
    };
  }
  // Numbers are not reused after a page leaves, so ending an old subscription cannot remove a
  // newer page's entry.
  const int id = nextPage_++;
  pages_.emplace(id, shown);
  ensureLoaded();
  syncHidHandler();
  auto scans = std::make_shared<async::Subscription>(
      stream_.listen([shown, onScan = std::move(onScan)](const std::string& code) {
        // Asked again at delivery, since the page may have been covered between the key press and
        // the announcement.
        if (shown()) onScan(code);
      }));
  return async::Subscription([this, alive = lifetime_.token(), id, scans] {
    scans->cancel();
    // The page entry belongs to the service, so it is erased only while the service still exists.
    if (!alive) return;
    pages_.erase(id);
    syncHidHandler();
  });
}

bool BarcodeService::readsKeysNow() const {
  if (listeners_ >= 1) return true;
  return std::any_of(pages_.begin(), pages_.end(), [](const auto& page) { return page.second(); });
}

void BarcodeService::syncHidHandler() {
  // A covered page still counts here: nothing calls this method when a page is covered or shown
  // again, so the handler stays installed and `readsKeysNow` decides at each key. The method can
  // be called at any time, because it acts only when the wanted state differs from the present
  // one.
  const bool wanted = (listeners_ >= 1 || !pages_.empty()) && config_.hidEnabled && keyboard_;
  if (wanted && handler_ < 0) {
    handler_ = keyboard_->addPreHandler([this, alive = lifetime_.token()](const ui::KeyEvent& event) {
      return alive ? onHardwareKey(event) : ui::KeyResult::ignored;
    });
  } else if (!wanted && handler_ >= 0) {
    if (keyboard_) keyboard_->removePreHandler(handler_);
    handler_ = -1;
    // A half-collected burst must not be joined by keys that arrive after a later installation.
    clearHidBuffer();
  }
}

// The preferences are held in memory, so the stored settings are read at once; the load happens once a
// run, also when the stored text cannot be read.
void BarcodeService::ensureLoaded() {
  if (loaded_) return;
  loaded_ = true;
  try {
    const auto stored = StorageService::getString(kConfigKey);
    if (stored && !trimView(*stored).empty()) {
      const auto json = nlohmann::json::parse(*stored);
      if (!json.is_object()) throw std::runtime_error("the stored value is not a JSON object");
      // Assigned only after parsing has succeeded, so text that cannot be read leaves the settings
      // as they were.
      config_ = BarcodeScannerConfig::fromJson(json);
    }
  } catch (const std::exception& error) {
    async::logWarning("[BarcodeService] Could not load scanner settings: {}", error.what());
  }
  // The loaded settings may have turned handheld input on or off, which decides whether the
  // handler is wanted.
  syncHidHandler();
}

async::Task<void> BarcodeService::loadSavedScannerConfig() {
  ensureLoaded();
  co_return;
}

async::Task<void> BarcodeService::saveScannerConfig(BarcodeScannerConfig config) {
  const auto alive = lifetime_.token();
  // In force before the write is awaited, so keys that arrive during the write are already judged
  // by the new settings.
  config_ = config;
  std::string text = config.toJson().dump();
  co_await StorageService::saveStringDurably(kConfigKey, std::move(text));
  if (!alive) co_return;
  loaded_ = true;
  syncHidHandler();
}

// ---- keys ----

bool BarcodeService::isSubmitKey(ui::LogicalKey key) const {
  if (key == ui::keys::enter || key == ui::keys::numpadEnter) return config_.submitOnEnter;
  if (key == ui::keys::tab) return config_.submitOnTab;
  return false;
}

bool BarcodeService::isLikelyScannerInput(async::TimePoint now) const {
  if (buffer_.empty() || !firstKeyTime_) return false;
  // The average time per character decides, not each single gap. With a limit of 50 ms, 13
  // characters submitted 260 ms after the first key average 20 ms and pass, while 4 characters
  // over 600 ms average 150 ms and fail. The lower bound of 1 rules out a division by zero.
  const auto n = std::clamp<std::size_t>(bufferCharacters_, 1, 9999);
  const auto elapsed = std::chrono::duration_cast<milliseconds>(now - *firstKeyTime_).count();
  return double(elapsed) / double(n) <= double(config_.interKeyTimeoutMs);
}

void BarcodeService::clearHidBuffer() {
  clearTimer_.cancel();
  buffer_.clear();
  bufferCharacters_ = 0;
  firstKeyTime_.reset();
  lastKeyTime_.reset();
  fieldBefore_.reset();
}

ui::KeyResult BarcodeService::onHardwareKey(const ui::KeyEvent& event) {
  // Key releases and other kinds are left alone, so a press is counted once.
  if (event.kind != ui::KeyEventKind::down || !config_.hidEnabled) return ui::KeyResult::ignored;
  // The keys typed while every listening page is covered are the covering page's.
  if (!readsKeysNow()) {
    clearHidBuffer();
    return ui::KeyResult::ignored;
  }
  const async::TimePoint now = event.timestamp;
  // The quiet time is also measured on the events' stamps: keys that arrive together after a busy
  // moment, before the clear timer could run, do not join a burst that had long gone quiet.
  if (lastKeyTime_ && now - *lastKeyTime_ > milliseconds(config_.bufferClearMs)) clearHidBuffer();

  if (isSubmitKey(event.key)) {
    // Text, speed and the field's earlier state are all taken before the buffer is cleared,
    // because clearing wipes each of them.
    const std::string text = normalize(buffer_);
    const bool fast = isLikelyScannerInput(now);
    const auto before = std::move(fieldBefore_);
    clearHidBuffer();
    // Length is counted in characters after normalising, so stripped blanks do not help a short
    // code reach the minimum.
    if (characterCount(text) >= std::size_t(config_.minLength) && (!config_.requireFastInput || fast)) {
      // The field is restored before publishing, so receivers of the code do not find the burst
      // still in it.
      if (before) takeBurstOutOfField(*before);
      publish(text);
      return config_.consumeSubmitKey ? ui::KeyResult::handled : ui::KeyResult::ignored;
    }
    // A rejected burst lets the submit key through, so Enter or Tab typed by a person keeps its
    // usual effect.
    return ui::KeyResult::ignored;
  }
  if (event.character.empty()) return ui::KeyResult::ignored;

  if (firstKeyTime_) {
    // This key is counted in the average, hence `n + 1`. With a limit of 50 ms and three
    // characters held, a fourth key 240 ms after the first averages 60 ms, so the three are
    // dropped and the fourth begins a new burst. With one or two characters held the average is
    // not yet judged.
    const std::size_t n = bufferCharacters_;
    const auto elapsed = std::chrono::duration_cast<milliseconds>(now - *firstKeyTime_).count();
    // Too slow for a scanner: the keys so far are dropped and this one starts afresh.
    if (double(elapsed) / double(n + 1) > double(config_.interKeyTimeoutMs) && n > 2) clearHidBuffer();
  }
  if (!firstKeyTime_) {
    firstKeyTime_ = now;
    // Must happen on the first key, before the focused field has received it; later the field's
    // text would already contain part of the burst.
    noteFieldBefore();
  }
  buffer_ += event.character;
  bufferCharacters_ += ui::utf8::length(event.character);
  if (fieldBefore_) fieldBefore_->typed += event.character;
  lastKeyTime_ = now;
  // Restarted with each character, so the buffer is cleared only after a full quiet period.
  clearTimer_ = async::Loop::current().startTimer(milliseconds(config_.bufferClearMs), [this, alive = lifetime_.token()] {
    if (alive) clearHidBuffer();
  });
  // Characters are passed on even in a likely scan, since only the submit key shows whether it was
  // one. That is why `takeBurstOutOfField` has to undo them afterwards.
  return ui::KeyResult::ignored;
}

void BarcodeService::noteFieldBefore() {
  fieldBefore_.reset();
  if (!keyboard_) return;
  ui::EditableElement* field = focusedField(*keyboard_);
  if (!field) return;
  const ui::TextController& controller = field->controller();
  fieldBefore_ = FieldBefore{.node = keyboard_->primaryFocus(),
                             .text = controller.text(),
                             .selectionStart = controller.selectionStart(),
                             .selectionEnd = controller.selectionEnd(),
                             .typed = {}};
}

// The field keeps what it held before the burst, but only when it holds exactly that with the burst's
// characters typed over its selection: anything else was changed by someone else and stays as it is.
void BarcodeService::takeBurstOutOfField(const FieldBefore& before) {
  if (!keyboard_ || keyboard_->primaryFocus() != before.node) return;
  ui::EditableElement* field = focusedField(*keyboard_);
  if (!field) return;
  ui::TextController& controller = field->controller();
  const std::string& was = before.text;
  // Selection positions count characters and are converted to byte positions for cutting. If the
  // field held "abcd" with "bc" selected (1 to 3) and the burst typed "99", the expected text is
  // "a" + "99" + "d"; only then does "abcd" come back with its selection.
  const std::string expected = ui::utf8::prefix(was, std::size_t(before.selectionStart)) + before.typed +
                               was.substr(ui::utf8::byteOffset(was, std::size_t(before.selectionEnd)));
  if (controller.text() != expected) return;
  controller.setText(was);
  controller.setSelection(before.selectionStart, before.selectionEnd);
  // The callback is copied before the call, so it stays alive even if it leads to the field's
  // props being replaced.
  const auto onChanged = field->props().onChanged;
  if (onChanged) onChanged(was);
}

// ---- publishing and capture ----

void BarcodeService::publish(std::string_view code) {
  std::string text = normalize(code);
  if (text.empty()) return;
  if (capture_ && !capture_->done.isCompleted()) {
    // The slot is emptied before the capture completes, so one capture takes one code and the next
    // goes to the stream. A captured code does not reach the stream's subscribers.
    const auto capture = std::exchange(capture_, nullptr);
    capture->timer.cancel();
    capture->done.complete(std::optional<std::string>(std::move(text)));
    return;
  }
  stream_.announce(std::move(text));
}

async::Task<std::optional<std::string>> BarcodeService::captureNextHidScan() {
  const auto alive = lifetime_.token();
  co_await loadSavedScannerConfig();
  if (!alive || !config_.hidEnabled) co_return std::nullopt;
  if (capture_) {
    // The older caller gets none and wakes to release its own attachment; the newer capture takes
    // its own below.
    if (!capture_->done.isCompleted()) capture_->done.complete(std::nullopt);
    capture_->timer.cancel();
  }
  auto capture = std::make_shared<PendingCapture>();
  capture_ = capture;
  // The capture counts as a listener itself, so keys are read even when no screen is attached. The
  // matching detach follows the wait.
  attachHidListener();
  // The timer is owned by the capture, so its callback holds the capture weakly; a strong pointer
  // would make the two keep each other alive.
  capture->timer = async::Loop::current().startTimer(kCaptureLimit, [this, alive, weak = std::weak_ptr(capture)] {
    const auto expired = weak.lock();
    if (!expired) return;
    if (!expired->done.isCompleted()) expired->done.complete(std::nullopt);
    if (alive && capture_ == expired) capture_.reset();
  });
  auto waiting = capture->done.task();
  auto result = co_await std::move(waiting);
  // With the service gone the result is still handed over, but no member may be touched.
  if (!alive) co_return result;
  // A newer capture may hold the slot by now and must not be dropped by the older one's clean-up.
  if (capture_ == capture) capture_.reset();
  capture->timer.cancel();
  detachHidListener();
  co_return result;
}

// ---- manual entry ----

async::Task<std::optional<std::string>> BarcodeService::showManualScanner(ui::BuildContext& context) {
  // The settings are in memory once loaded, so nothing is awaited before the context is used.
  ensureLoaded();
  if (!context.mounted() || !config_.manualEntryEnabled) co_return std::nullopt;
  // Shared by the sheet's callback and the closing task, because the sheet may stay open long
  // after the caller has its code.
  auto result = std::make_shared<async::Completer<std::optional<std::string>>>();
  ui::SheetOptions options{};
  ui::OverlayBuilder builder = [result](ui::BuildContext&) -> ui::Node {
    return ui::view<ManualScannerSheetView>({.onSubmit = [result](std::string code) {
      // Only the first code counts; further submissions from the open sheet are ignored.
      if (!result->isCompleted()) result->complete(std::optional<std::string>(normalize(code)));
    }});
  };
  // Runs beside this coroutine, which waits for the code rather than for the sheet to close.
  async::spawn(settleWhenClosed(ui::showBottomSheet(context, options, std::move(builder)), result), "manual barcode entry");
  auto waiting = result->task();
  co_return co_await std::move(waiting);
}

async::Task<std::optional<std::string>> BarcodeService::showCameraScanner(ui::BuildContext& context) {
  auto manual = showManualScanner(context);
  co_return co_await std::move(manual);
}

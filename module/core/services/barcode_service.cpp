/*
 * Hands barcodes to the rest of the program by two paths. Captured codes go through publish, which
 * normalises them and announces them on the shared stream; typed codes come from a bottom sheet
 * whose result showManualScanner awaits and returns to its caller alone, without touching the
 * stream. The camera entry point forwards to the same sheet. The service itself is a single
 * object, made on first use and held in a function-local slot.
 */
#include "core/services/barcode_service.hpp"

#include <memory>

#include "core/utils/barcode_acceptance.hpp"
#include "core/utils/text.hpp"
#include "ui/overlay.hpp"

namespace {

std::unique_ptr<BarcodeService>& slot() {
  static std::unique_ptr<BarcodeService> service;
  return service;
}

// Closes itself with the code as the popup's result, or with no value when the close button is
// used, so the awaiting caller can tell the two apart. The text controller is a member because the
// field is handed a pointer to it on each build and typed text must outlast a rebuild.
class ManualScannerSheet final : public ui::StatefulView {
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
                                                                      // Enter on a blank field does nothing and leaves the
                                                                      // sheet open. Only the ends are trimmed here;
                                                                      // showManualScanner removes inner tabs and line
                                                                      // breaks once the sheet has closed.
                                                                      if (!trimView(text).empty()) submit(trimText(text));
                                                                    }}},
                                        IconButton{.icon = "search",
                                                   .onPressed = [this] {
                                                     auto code = BarcodeService::normalize(code_.text());
                                                     if (!code.empty()) submit(std::move(code));
                                                   },
                                                   .tooltip = "Search"}}},
                   }}};
  }

 private:
  void submit(std::string code) { closePopup(context(), std::move(code)); }
  ui::TextController code_;
};

}  // namespace

BarcodeService& BarcodeService::instance() {
  if (!slot()) slot() = std::make_unique<BarcodeService>();
  return *slot();
}

void BarcodeService::reset() { slot() = std::make_unique<BarcodeService>(); }

std::string BarcodeService::normalize(std::string_view code) { return BarcodeAcceptance::normalize(code); }

void BarcodeService::publish(std::string_view code) {
  auto normalized = normalize(code);
  if (!normalized.empty()) stream_.announce(std::move(normalized));
}

async::Task<std::optional<std::string>> BarcodeService::showManualScanner(ui::BuildContext& context) {
  // The options and the builder are locals of the coroutine, so they stay alive while it is
  // suspended and the sheet is open.
  ui::SheetOptions options{};
  auto builder = [](ui::BuildContext&) -> ui::Node { return ui::view<ManualScannerSheet>(); };
  auto code = co_await ui::showBottomSheet<std::string>(context, options, builder);
  if (!code) co_return std::nullopt;
  co_return normalize(*code);
}

async::Task<std::optional<std::string>> BarcodeService::showCameraScanner(ui::BuildContext& context) {
  co_return co_await showManualScanner(context);
}

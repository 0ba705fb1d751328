/*
 * Brings codes from three sources, the text box, the scanner's stream and the manual sheet,
 * through one `BarcodeAcceptance`; what it lets through reaches `offer`, which fills the box and
 * then calls the owner. Focus changes go through the same object, which answers whether the
 * service's scanner listener is to be attached or detached. The view sets up its focus listener
 * and scan subscription in `initState` and undoes both in `dispose`.
 */
#include "screens/shared/widgets/barcode_input_field.hpp"

#include <optional>

#include "async/loop.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/barcode_service.hpp"
#include "core/utils/barcode_acceptance.hpp"

namespace {

using tones::kDeepBlue;

// Holds what must outlive a rebuild: the focus node, the acceptance state and the scan
// subscription. `BarcodeInputField` is just the description handed in as props.
class BarcodeInputFieldView final : public ui::StatefulViewOf<BarcodeInputField> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    return LayoutBuilder{.builder = [this](BuildContext& context, const Constraints& constraints) -> Node {
      const Theme& theme = context.theme();
      const auto& p = props();
      Nodes row{Expanded{.child = TextField{.controller = &text(),
                                            .focusNode = &focus_,
                                            .hint = p.hintText,
                                            .prefixIcon = "qr_code",
                                            .onSubmitted = [this](const std::string& typed) {
                                              if (!typed.empty()) offer(acceptance_.accept(typed, now()));
                                            }}},
                SizedBox{.width = 8},
                Box{.width = 48,
                    .height = 48,
                    .color = theme.colors.surface,
                    .border = {theme.colors.outline.withOpacity(0.6), 1},
                    .radius = BorderRadius::all(8),
                    .child = Center{.child = IconButton{.icon = "keyboard",
                                                        .onPressed = [this] { ui::spawnFor(*this, manual()); },
                                                        .tooltip = "Enter barcode manually",
                                                        .size = 46,
                                                        .iconSize = 22,
                                                        .color = kDeepBlue,
                                                        .radius = 8}}}};
      // The width is the space given to this field, not the window's: at 519 the hint is left out,
      // at 520 it is shown.
      if (p.showHidHint && constraints.maxWidth >= 520) {
        row.push_back(SizedBox{.width = 8});
        row.push_back(Box{.padding = EdgeInsets::all(12),
                          .border = {theme.colors.outline.withOpacity(0.5), 1},
                          .radius = BorderRadius::all(8),
                          .child = Row{.gap = 6,
                                       .mainAxisSize = MainAxisSize::min,
                                       .children = {Icon{.name = "usb", .size = 16, .color = theme.colors.onSurfaceVariant},
                                                    Text{.text = "USB scanner ready",
                                                         .style = {.size = 11, .color = theme.colors.onSurfaceVariant}}}}});
      }
      return Row{.children = std::move(row)};
    }};
  }

 protected:
  void initState() override {
    focusListener_ = focus_.addListener([this] { focusChanged(); });
    // The listener captures `this`, so it tests the lifetime token before it touches the view.
    const auto alive = lifetime();
    scans_ = BarcodeService::instance().stream().listen([this, alive](const std::string& code) {
      if (alive) offer(acceptance_.acceptScanned(code, now()));
    });
  }
  void dispose() override {
    // The focus listener goes first, so a loss of focus during teardown cannot come back through
    // `focusChanged`; `released` then answers whether an attachment still has to be given up.
    focus_.removeListener(focusListener_);
    apply(acceptance_.released());
    scans_.cancel();
  }

 private:
  // Looked up in the props at each use, so a controller swapped by the owner is followed; `own_`
  // serves when the owner gives none.
  ui::TextController& text() { return props().controller ? *props().controller : own_; }
  static async::TimePoint now() { return async::Loop::current().now(); }

  void focusChanged() { apply(acceptance_.focusChanged(focus_.hasFocus())); }

  static void apply(BarcodeAcceptance::Attachment change) {
    if (change == BarcodeAcceptance::Attachment::attach) BarcodeService::instance().attachHidListener();
    if (change == BarcodeAcceptance::Attachment::detach) BarcodeService::instance().detachHidListener();
  }

  // An empty optional means the code was not accepted: the text stays and the owner hears nothing.
  void offer(const std::optional<std::string>& code) {
    if (!code) return;
    text().setText(*code);
    // A copy, so the function stays alive through the call even if the owner's handler causes the
    // props to be replaced.
    const auto onScanned = props().onScanned;
    if (onScanned) onScanned(*code);
  }

  async::Task<void> manual() {
    // The sheet can outlast the field, so the token is tested before the acceptance state or the
    // text is touched.
    const auto alive = lifetime();
    auto code = co_await BarcodeService::instance().showManualScanner(context());
    if (!alive || !code || code->empty()) co_return;
    offer(acceptance_.accept(*code, now()));
  }

  ui::TextController own_;
  ui::FocusNode focus_{"barcode"};
  int focusListener_ = -1;
  BarcodeAcceptance acceptance_;
  async::Subscription scans_;
};

}  // namespace

ui::Node BarcodeInputField::build(ui::BuildContext&) const { return ui::view<BarcodeInputFieldView>(*this, key); }

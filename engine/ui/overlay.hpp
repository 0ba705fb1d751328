#pragma once
// Overlays: layers drawn above the content of one Overlay (the engine puts one around the whole app, the
// root overlay), and the pop-ups built on them — dialogs, bottom sheets, anchored menus — which stack on
// the router's navigator so the back action closes the top one first and which complete with a typed
// result:
//
//   auto picked = co_await ui::showDialog<int>(context, options, [](ui::BuildContext& c) {
//     return ui::Button{.label = "Four", .onPressed = [&c] { ui::closePopup(c, 4); }};
//   });
//
// Name the options (`ui::DialogOptions options{...}`) instead of bracing them inside a `co_await`
// expression: GCC 12 destroys such temporaries twice (see async/task.hpp).

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "async/task.hpp"
#include "router/router.hpp"
#include "ui/element.hpp"
#include "ui/gesture.hpp"
#include "ui/layout.hpp"

namespace ui {

class Engine;
class OverlayElement;
class OverlayLayerElement;
struct SnackBarChannel;

using OverlayBuilder = std::function<Node(BuildContext&)>;

// One layer of an overlay, from `OverlayElement::insert`. The layer stays until `remove` (or until its
// overlay leaves the tree); `markNeedsBuild` runs its builder again.
class OverlayEntry {
 public:
  OverlayEntry(OverlayBuilder builder, bool opaque) : builder_(std::move(builder)), opaque_(opaque) {}
  void remove();
  void markNeedsBuild();
  bool mounted() const { return overlay_ != nullptr; }
  // An opaque layer takes every pointer event over the window (a modal barrier); a clear one only
  // where it draws something.
  bool opaque() const { return opaque_; }
  // Called once when the layer leaves, however it leaves.
  std::function<void()> onRemoved = {};
  // Set by a layer that covers what lies under it (a dialog, a sheet): the snack bar host in which the bars
  // asked for under it are shown, so they are seen; none while it has no host or is closing.
  std::function<std::shared_ptr<SnackBarChannel>()> snackBars = {};

 private:
  friend class OverlayElement;
  friend class OverlayLayerElement;
  OverlayBuilder builder_;
  bool opaque_;
  OverlayElement* overlay_ = nullptr;
  OverlayLayerElement* element_ = nullptr;
  Node node_;
};

// Content with layers above it. Every layer is laid out over the whole overlay and places its own
// content (Align, Positioned inside a Stack, AnchoredBox).
struct Overlay {
  Key key = {};
  Node child = {};
};

std::unique_ptr<Element> createElement(const Overlay&);

class OverlayElement final : public ElementOf<Overlay> {
 public:
  std::shared_ptr<OverlayEntry> insert(OverlayBuilder builder, bool opaque = true);
  std::size_t entryCount() const { return entries_.size(); }
  // The nearest overlay above `context`, and the outermost one (above every route).
  static OverlayElement* of(BuildContext& context);
  static OverlayElement* root(BuildContext& context);
  // The layers above the one that holds `inside` (above the content when it lies there), topmost first.
  std::vector<std::shared_ptr<OverlayEntry>> entriesAbove(const Element& inside) const;

 protected:
  void mount() override { sync(); }
  void didUpdate(const Node&) override { sync(); }
  void rebuild() override { sync(); }
  void unmount() override;
  Size performLayout(const Constraints& c) override;

 private:
  friend class OverlayEntry;
  void sync();
  void remove(OverlayEntry& entry);
  std::vector<std::shared_ptr<OverlayEntry>> entries_;
  std::int64_t nextId_ = 1;
};

// Lays its child out loosely and places it next to `anchor` (window coordinates): below it, or above
// when there is no room below, shifted by `offset` and kept inside the window.
struct AnchoredBox {
  Key key = {};
  Rect anchor = {};
  Offset offset = {};
  double margin = 8;  // kept free at the window's edges
  bool alignEnd = false;  // lines the child's end up with the anchor's end instead of its start
  Node child = {};
};

std::unique_ptr<Element> createElement(const AnchoredBox&);

// ---- pop-ups ----

struct PopupState;

// What the content of a pop-up finds above it: `closePopup(context, value)` closes it.
struct PopupScope {
  std::shared_ptr<PopupState> state = {};
  bool operator==(const PopupScope&) const = default;
};

// Opens a pop-up layer of `kind` in the root overlay: on the router of the calling page (or of the
// pop-up it is opened from) when there is one, so back closes it; else on its own. Completes with the
// value it was closed with, empty when it was dismissed. It takes the focus while open (what is under it
// takes none) and gives it back when it closes; Escape closes it when `dismissible`.
async::Task<std::any> openPopup(BuildContext& context, router::PopupKind kind, OverlayBuilder layer,
                                bool dismissible = true);
// Closes the pop-up around `context` with `result`; false when there is none (or it already closed).
bool closePopup(BuildContext& context, std::any result = {});

// A hold on the pop-up around a context that outlives the pop-up's content: what closes it after an
// await, when the content (and its context) may be gone. Closing one that already closed does nothing.
class PopupHandle {
 public:
  PopupHandle() = default;
  bool close(std::any result = {}) const;
  // False once closing was asked for (the layer may still be on screen) and for a handle of no pop-up.
  bool isOpen() const;

 private:
  friend PopupHandle popupOf(BuildContext& context);
  std::shared_ptr<PopupState> state_;
};
// The pop-up around `context`; a handle that closes nothing when there is none.
PopupHandle popupOf(BuildContext& context);

// The typed result of a pop-up: the value when it was closed with a T, else none.
template <typename T>
async::Task<std::optional<T>> typedResult(async::Task<std::any> pending) {
  std::any value = co_await pending;
  if (auto* typed = std::any_cast<T>(&value)) co_return std::move(*typed);
  co_return std::nullopt;
}

// ---- dialogs ----

struct DialogOptions {
  bool barrierDismissible = true;  // a tap on the scrim closes it
  std::optional<double> width = {};  // exact width (still inside the window)
  double minWidth = 280;
  double maxWidth = 560;
  double heightFactor = 0.92;  // largest height as a fraction of the window's
  double margin = 32;           // kept free around it
  std::optional<Color> background = {};
  double radius = 16;
};

async::Task<std::any> openDialog(BuildContext& context, DialogOptions options, OverlayBuilder builder);

template <typename T = std::any>
async::Task<std::optional<T>> showDialog(BuildContext& context, DialogOptions options, OverlayBuilder builder) {
  return typedResult<T>(openDialog(context, std::move(options), std::move(builder)));
}

// ---- bottom sheets ----

struct SheetOptions {
  bool barrierDismissible = true;  // a tap on the scrim (or dragging the sheet down) closes it
  bool showHandle = true;
  std::optional<double> initialHeightFactor = {};  // none: as tall as its content
  double maxHeightFactor = 0.92;
  std::optional<Color> background = {};
  double radius = 24;
};

async::Task<std::any> openBottomSheet(BuildContext& context, SheetOptions options, OverlayBuilder builder);

template <typename T = std::any>
async::Task<std::optional<T>> showBottomSheet(BuildContext& context, SheetOptions options, OverlayBuilder builder) {
  return typedResult<T>(openBottomSheet(context, std::move(options), std::move(builder)));
}

// The bar at the top of a sheet.
struct SheetHandle {
  Key key = {};
  Node build(BuildContext& context) const;
};

// ---- dialog faces ----

// An alert: optional icon, a title, content and actions at the end. On its own surface in a dialog; in
// a responsive dialog's sheet form its parts are laid out for the sheet.
struct AlertDialog {
  Key key = {};
  std::string icon = {};
  std::string title = {};
  Node content = {};
  Nodes actions = {};
  Node build(BuildContext& context) const;
};

// A plain dialog surface around `child`; in a sheet, the child alone in a scroll view.
struct Dialog {
  Key key = {};
  Node child = {};
  Node build(BuildContext& context) const;
};

// ---- responsive dialogs: a dialog from 480 wide, a bottom sheet below ----

struct ResponsiveDialogOptions {
  bool barrierDismissible = true;
  std::optional<double> desktopMaxWidth = {};
  std::optional<double> desktopMinWidth = {};
  double desktopHeightFactor = 0.92;
  double mobileHeightFactor = 0.92;
};

// The box a responsive dialog gets in a window: widths minWidth..maxWidth (it is maxWidth wide) and a
// height up to maxHeight.
struct ModalFrame {
  double minWidth = 0;
  double maxWidth = 0;
  double maxHeight = 0;
  bool operator==(const ModalFrame&) const = default;
};

ModalFrame desktopModalFrame(Size window, const ResponsiveDialogOptions& options);
// Height factors are used within 0.5 .. 0.98.
double clampModalHeightFactor(double factor);

// The content sits on a transparent surface in the dialog box (content that is no `Dialog` or
// `AlertDialog` gets a dialog surface); in a sheet, an `AlertDialog` shows its parts, a `Dialog` its
// child, anything else is shown with the dialog chrome removed.
async::Task<std::any> openResponsiveDialog(BuildContext& context, ResponsiveDialogOptions options,
                                           OverlayBuilder builder);
// The sheet body made from a responsive dialog's content (handle included).
Node responsiveSheetBody(const Node& content);

template <typename T = std::any>
async::Task<std::optional<T>> showResponsiveDialog(BuildContext& context, ResponsiveDialogOptions options,
                                                   OverlayBuilder builder) {
  return typedResult<T>(openResponsiveDialog(context, std::move(options), std::move(builder)));
}

// ---- menus ----

struct MenuEntry {
  std::string value = {};
  std::string label = {};
  std::string icon = {};
  bool checked = false;
  bool enabled = true;
  bool destructive = false;
  bool divider = false;  // a separator line instead of an entry
};

struct MenuOptions {
  Rect anchor = {};  // window coordinates; `anchorOf(context)` gives an element's
  Offset offset = {0, 4};
  bool alignEnd = false;
  double minWidth = 180;
  double maxWidth = 320;
  std::vector<MenuEntry> entries = {};
};

Rect anchorOf(BuildContext& context);

// Completes with the chosen entry's value, none when the menu was dismissed.
async::Task<std::optional<std::string>> showMenu(BuildContext& context, MenuOptions options);

// ---- navigation drawer ----

struct DrawerOptions {
  double width = 304;
  bool barrierDismissible = true;
  std::optional<Color> background = {};
};

async::Task<std::any> openDrawer(BuildContext& context, DrawerOptions options, OverlayBuilder builder);

// ---- snack bars ----

enum class SnackBarKind { plain, success, error, warning, info };

struct SnackBar {
  std::string message = {};
  SnackBarKind kind = SnackBarKind::plain;
  async::Duration duration = std::chrono::seconds(4);
  // Stays, whatever the duration, until its action or its close button is pressed, it is hidden, or
  // another bar takes its place.
  bool persistent = false;
  std::string actionLabel = {};
  std::function<void()> onAction = {};
  std::optional<Color> background = {};
  std::string icon = {};  // none: the kind's
  double maxWidth = 560;
};

// The background and icon of a kind.
Color snackBarColor(SnackBarKind kind);
std::string snackBarIcon(SnackBarKind kind);

// One per page: shows the snack bars asked for below it at its bottom, one at a time. While a dialog or a
// sheet covers it, it shows them above that pop-up instead (in the pop-up's own host when its content has
// one, else at the bottom of the pop-up's layer, over its scrim), where they are seen and reached; such a
// bar goes with the pop-up.
struct SnackBarHost {
  Key key = {};
  Node child = {};
  Node build(BuildContext& context) const;
};

// Shows `bar` in the nearest host; it replaces the one shown.
void showSnackBar(BuildContext& context, SnackBar bar);
// Hides the shown snack bar of the nearest host.
void hideSnackBar(BuildContext& context);

// ---- tooltips ----

// Shows `message` near the child after the pointer rests on it for `wait`.
struct Tooltip {
  Key key = {};
  std::string message = {};
  async::Duration wait = std::chrono::milliseconds(500);
  Node child = {};
  Node build(BuildContext& context) const;
};

// The tooltip of the control under a resting pointer (a button's `tooltip`), drawn in the root overlay
// and kept inside the window. The engine feeds it every pointer event; a press or leaving hides it.
class HoverTooltips {
 public:
  explicit HoverTooltips(Engine& engine) : engine_(engine) {}
  ~HoverTooltips();
  HoverTooltips(const HoverTooltips&) = delete;
  HoverTooltips& operator=(const HoverTooltips&) = delete;
  void pointer(const PointerEvent& event);
  void hide();
  static constexpr async::Duration wait = std::chrono::milliseconds(500);

 private:
  // The element with a tooltip under `position` (deepest first) and its text.
  std::pair<const Element*, std::string> under(Offset position) const;
  void show();
  Engine& engine_;
  const Element* target_ = nullptr;
  std::string text_;
  Offset position_;
  async::ScopedTimer timer_;
  std::shared_ptr<OverlayEntry> entry_;
};

// ---- in-page modal panel ----

// The child, and over it while `open` a scrim and the panel (aligned by `alignment`); a tap on the
// scrim calls onDismiss.
struct ModalPanel {
  Key key = {};
  bool open = false;
  std::function<void()> onDismiss = {};
  Alignment alignment = alignment::centerRight;
  Color scrim = Color::argb(0x66000000);
  Node panel = {};
  Node child = {};
  Node build(BuildContext& context) const;
};

// ---- spotlight ----

// Darkens the whole window but the rectangle of `target` (an element with a global key), for a guided
// walk-through; `card` is placed under (or above) the hole. Shown in the root overlay by the caller.
struct Spotlight {
  Key key = {};
  GlobalKey target = {};
  double padding = 6;
  double radius = 12;
  Color scrim = Color::argb(0xB3000000);
  std::function<void()> onTapOutside = {};
  Node card = {};
};

std::unique_ptr<Element> createElement(const Spotlight&);

// ---- leave guard ----

// Asks `mayLeave` before the page it is on is popped by the back action; the page stays when the
// answer is false. Pop-ups above the page are closed first without asking.
struct LeaveGuard {
  Key key = {};
  std::function<async::Task<bool>()> mayLeave = {};
  Node child = {};
  Node build(BuildContext& context) const;
};

}  // namespace ui

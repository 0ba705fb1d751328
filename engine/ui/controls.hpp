#pragma once
// Controls: buttons, text fields, check boxes, switches, radios, progress indicators and images.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/backend.hpp"
#include "ui/element.hpp"
#include "ui/focus.hpp"
#include "ui/layout.hpp"
#include "ui/text_style.hpp"

namespace ui {

// ---- buttons ----

enum class ButtonVariant { filled, tonal, outlined, text };

struct Button {
  Key key = {};
  std::string label = {};
  std::string icon = {};  // leading icon name
  ButtonVariant variant = ButtonVariant::filled;
  std::function<void()> onPressed = {};  // none: disabled
  bool enabled = true;
  bool loading = false;  // shows an inline spinner and ignores presses
  std::string tooltip = {};
  std::optional<Color> background = {};
  std::optional<Color> foreground = {};
  std::optional<EdgeInsets> padding = {};
  std::optional<double> minHeight = {};
  std::optional<double> radius = {};
  bool expand = false;  // as wide as allowed
  Node build(BuildContext& context) const;
};

struct IconButton {
  Key key = {};
  std::string icon = {};
  std::function<void()> onPressed = {};
  bool enabled = true;
  std::string tooltip = {};
  double size = 40;  // the square target
  std::optional<double> iconSize = {};
  std::optional<Color> color = {};
  std::optional<Color> background = {};
  Border outline = {};
  double radius = 20;
  Node build(BuildContext& context) const;
};

// ---- text entry ----

// The text of a text field, kept by the view that owns it. Setting it from code does not call the
// field's `onChanged`; edits by the user do.
class TextController {
 public:
  explicit TextController(std::string text = {});
  TextController(const TextController&) = delete;
  TextController& operator=(const TextController&) = delete;

  const std::string& text() const { return text_; }
  // Replaces the text and puts the cursor at its end.
  void setText(std::string text);
  void clear() { setText({}); }
  // Cursor and selection, in characters.
  int selectionStart() const { return selectionStart_; }
  int selectionEnd() const { return selectionEnd_; }
  void setSelection(int start, int end);
  void selectAll();

  int addListener(std::function<void()> listener);
  void removeListener(int id);

 private:
  friend class EditableElement;
  void set(std::string text, int cursor);
  void notify();
  std::string text_;
  int selectionStart_ = 0;
  int selectionEnd_ = 0;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int nextListener_ = 0;
};

// Decides what an edit leaves: gets the text before and the proposed text, returns the text to keep.
using InputFilter = std::function<std::string(const std::string& before, const std::string& proposed)>;

namespace filters {
InputFilter digitsOnly();
// Digits with at most one decimal separator (`separator`, '.' unless given) and `decimals` places.
InputFilter decimal(int decimals = 2, std::string separator = ".");
InputFilter maxLength(int characters);
}  // namespace filters

enum class TextInputAction { done, next, newline };

// The bare editable text (a native entry on screen). TextField adds the decoration.
struct EditableText {
  Key key = {};
  TextController* controller = nullptr;
  FocusNode* focusNode = nullptr;
  std::string hint = {};
  TextStyle style = {};
  TextStyle hintStyle = {};
  bool obscured = false;
  bool readOnly = false;
  bool multiline = false;
  // Taking the focus (by a press or the keyboard) selects the whole text, so what is typed replaces it.
  bool selectAllOnFocus = false;
  int minLines = 1;
  int maxLines = 1;
  int maxLength = 0;
  std::vector<InputFilter> filters = {};
  TextInputAction action = TextInputAction::done;
  std::function<void(const std::string&)> onChanged = {};
  std::function<void(const std::string&)> onSubmitted = {};
};

// What Enter in a one-line field of a form does when the field has no `onSubmitted` of its own: the form's
// submit (`Form::onSubmit`), as its submit button does.
struct FormSubmit {
  std::function<void()> submit;
  // Set once per form and never changed: nothing below depends on its identity.
  bool operator==(const FormSubmit&) const { return true; }
};

struct TextField {
  Key key = {};
  TextController* controller = nullptr;  // none: the field keeps its own
  FocusNode* focusNode = nullptr;
  std::string label = {};
  std::string hint = {};
  std::string helper = {};
  std::string error = {};  // shown instead of the helper, with the error border
  Node prefix = {};
  Node suffix = {};
  std::string prefixIcon = {};
  bool clearButton = false;
  bool obscured = false;
  bool readOnly = false;
  bool enabled = true;
  bool autofocus = false;
  bool multiline = false;
  // For a prefilled value (an amount due): taking the focus selects it, so typing replaces it. A press on
  // the field once it has the focus places the caret as usual.
  bool selectAllOnFocus = false;
  int minLines = 1;
  int maxLines = 1;
  int maxLength = 0;
  std::vector<InputFilter> filters = {};
  TextInputAction action = TextInputAction::done;
  TextStyle style = {};
  std::function<void(const std::string&)> onChanged = {};
  // None: in a one-line field of a form with a submit, Enter submits the form (`FormSubmit`).
  std::function<void(const std::string&)> onSubmitted = {};
  KeyHandler onKey = {};
  Node build(BuildContext& context) const;
};

std::unique_ptr<Element> createElement(const EditableText&);

class EditableElement final : public ElementOf<EditableText> {
 public:
  ~EditableElement() override;
  TextController& controller() const { return *controller_; }
  bool focused() const { return props().focusNode && props().focusNode->hasPrimaryFocus(); }
  // A user edit: runs the filters and the length limit, updates the controller and calls onChanged.
  void userEdit(const std::string& proposed, int cursor = -1);
  // Enter: calls onSubmitted and moves focus on "next".
  void submit();
  // A press at `position` (window coordinates) anywhere in the field's box: the field takes the focus. Over
  // the text's width (on its line, or above or below it in the padding) the caret goes to the character
  // nearest to the press; beside it (a prefix, a suffix, the side padding, the outline) to the end of the
  // text, where typing goes on; a multi-line field's caret to its end.
  void pressAt(Offset position);
  void paint(Painter& painter, Offset origin) override;
  std::string describe() const override;
  std::string textContent() const override { return controller_->text(); }
  NativeEntry* native() const { return native_.get(); }
  // Places the native entry at its window rectangle (the renderer calls it after each layout).
  void placeNative();

 protected:
  void mount() override;
  void didUpdate(const Node& old) override;
  void unmount() override;
  void dependencyChanged() override;
  Size performLayout(const Constraints& c) override;

 private:
  void bind();
  void pushConfig();
  // The position nearest to `x` (in this element's coordinates) in the text as laid out here.
  int positionNear(double x);
  EntryConfig config();
  std::optional<EntryConfig> pushed_;
  std::unique_ptr<TextController> own_;
  TextController* controller_ = nullptr;
  FocusNode* focus_ = nullptr;
  int controllerListener_ = -1;
  int focusListener_ = -1;
  bool hadFocus_ = false;
  std::unique_ptr<NativeEntry> native_;
  bool syncing_ = false;
  TextLayout shown_;
};

// ---- toggles ----

struct Checkbox {
  Key key = {};
  bool value = false;
  std::function<void(bool)> onChanged = {};  // none: disabled
  bool enabled = true;
  std::string label = {};  // text to the right, also tappable
  Node build(BuildContext& context) const;
};

struct Switch {
  Key key = {};
  bool value = false;
  std::function<void(bool)> onChanged = {};
  bool enabled = true;
  std::string label = {};
  Node build(BuildContext& context) const;
};

struct Radio {
  Key key = {};
  bool selected = false;
  std::function<void()> onSelected = {};
  bool enabled = true;
  std::string label = {};
  Node build(BuildContext& context) const;
};

enum class ToggleKind { checkbox, switchToggle, radio };

// The painted mark of a check box, switch or radio.
struct ToggleMark {
  Key key = {};
  ToggleKind kind = ToggleKind::checkbox;
  bool on = false;
  bool enabled = true;
};

// ---- progress ----

struct CircularProgress {
  Key key = {};
  std::optional<double> value = {};  // 0..1; none: indeterminate (spins)
  double size = 36;
  double strokeWidth = 4;
  std::optional<Color> color = {};
};

struct LinearProgress {
  Key key = {};
  std::optional<double> value = {};
  double height = 4;
  std::optional<Color> color = {};
  std::optional<Color> background = {};
};

// ---- images ----

// An image file or encoded bytes. It is decoded on the image worker at the size it is shown at (in
// device pixels) and painted from the decoded-image cache; `placeholder` shows while it decodes (none: a
// plain box), `errorFace` when it cannot be shown (none: a box with a broken-image icon).
struct Image {
  Key key = {};
  std::string file = {};
  std::shared_ptr<const std::vector<std::uint8_t>> bytes = {};
  std::optional<double> width = {};
  std::optional<double> height = {};
  ImageFit fit = ImageFit::contain;
  std::string semanticLabel = {};
  Node placeholder = {};
  Node errorFace = {};
};

std::unique_ptr<Element> createElement(const ToggleMark&);
std::unique_ptr<Element> createElement(const CircularProgress&);
std::unique_ptr<Element> createElement(const LinearProgress&);
std::unique_ptr<Element> createElement(const Image&);

}  // namespace ui

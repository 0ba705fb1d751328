#include "ui/controls.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "ui/engine.hpp"
#include "ui/form_errors.hpp"
#include "ui/gesture.hpp"
#include "ui/native_reach.hpp"
#include "ui/offstage.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/utf8.hpp"
#include "ui/view.hpp"

namespace ui {

// ---- buttons ----

namespace {

const ButtonStyle& styleFor(const Theme& theme, ButtonVariant variant) {
  switch (variant) {
    case ButtonVariant::filled: return theme.filledButton;
    case ButtonVariant::tonal: return theme.tonalButton;
    case ButtonVariant::outlined: return theme.outlinedButton;
    case ButtonVariant::text: return theme.textButton;
  }
  return theme.filledButton;
}

}  // namespace

Node Button::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const ButtonStyle& style = styleFor(theme, variant);
  const bool active = enabled && !loading && onPressed;
  const Color fg = foreground.value_or(style.foreground);
  const Color bg = background.value_or(style.background);
  const double r = radius.value_or(style.radius);
  const double fontSize = style.text.size.value_or(14);

  Nodes content;
  if (loading) {
    content.push_back(CircularProgress{.size = fontSize + 2, .strokeWidth = 2, .color = fg});
  } else if (!icon.empty()) {
    content.push_back(Icon{.name = icon, .size = fontSize + 4, .color = fg});
  }
  if (!label.empty()) {
    // A label longer than the room the button is given wraps onto more lines (and is cut short only
    // past three) instead of running past the button's edge; one that fits stays on one line, as wide as
    // before. A button given unbounded room (a row that sizes to its children) keeps its label whole.
    content.push_back(Flexible{.child = Text{.text = label, .style = style.text.merge({.color = fg}), .maxLines = 3}});
  }
  Node body = Box{.padding = padding.value_or(style.padding),
                  .width = expand ? std::optional<double>(infinity) : std::nullopt,
                  .minHeight = minHeight.value_or(style.minHeight),
                  .alignment = alignment::center,
                  .color = bg,
                  .border = style.outline.width > 0 ? Border{.color = style.outline.color.transparent() ? fg : style.outline.color,
                                                             .width = style.outline.width}
                                                    : Border{},
                  .radius = BorderRadius::all(r),
                  .opacity = active || loading ? 1.0 : 0.38,
                  .child = Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::center,
                               .mainAxisSize = MainAxisSize::min, .children = std::move(content)}};
  auto press = onPressed;
  return Focus{.canRequestFocus = active,
               .skipTraversal = !active,
               .onKey = active ? activateOn(press) : KeyHandler{},
               .debugLabel = label,
               .ring = BorderRadius::all(r),
               // On a filled button the theme's ring colour may be the fill itself: the ring takes the
               // label's colour, which the fill is chosen to show.
               .ringColor = bg.transparent() ? std::nullopt : std::optional<Color>(fg),
               .child = GestureDetector{.onTap = active ? press : std::function<void()>{},
                                        .hoverColor = fg.withOpacity(0.08),
                                        .pressedColor = fg.withOpacity(0.16),
                                        .overlayRadius = BorderRadius::all(r),
                                        .enabled = active,
                                        .tooltip = tooltip,
                                        .child = body}};
}

Node IconButton::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const bool active = enabled && onPressed;
  const Color fg = color.value_or(theme.iconColor);
  auto press = onPressed;
  return Focus{.canRequestFocus = active,
               .skipTraversal = !active,
               .onKey = active ? activateOn(press) : KeyHandler{},
               // Named by its tooltip alone: an icon's name is no word a user reads.
               .debugLabel = tooltip,
               .ring = BorderRadius::all(radius),
               .child = GestureDetector{
                   .onTap = active ? press : std::function<void()>{},
                   .hoverColor = fg.withOpacity(0.08),
                   .pressedColor = fg.withOpacity(0.16),
                   .overlayRadius = BorderRadius::all(radius),
                   .enabled = active,
                   .tooltip = tooltip,
                   .child = Box{.width = size,
                                .height = size,
                                .alignment = alignment::center,
                                .color = background.value_or(Color{}),
                                .border = outline,
                                .radius = BorderRadius::all(radius),
                                .opacity = active ? 1.0 : 0.38,
                                .child = Icon{.name = icon, .size = iconSize.value_or(theme.iconSize), .color = fg}}}};
}

// ---- text controller and filters ----

TextController::TextController(std::string text) : text_(std::move(text)) {
  selectionStart_ = selectionEnd_ = int(utf8::length(text_));
}

void TextController::setText(std::string text) {
  const int end = int(utf8::length(text));
  set(std::move(text), end);
}

void TextController::set(std::string text, int cursor) {
  if (text == text_ && cursor == selectionStart_ && cursor == selectionEnd_) return;
  text_ = std::move(text);
  const int length = int(utf8::length(text_));
  selectionStart_ = selectionEnd_ = std::clamp(cursor, 0, length);
  notify();
}

void TextController::setSelection(int start, int end) {
  const int length = int(utf8::length(text_));
  selectionStart_ = std::clamp(start, 0, length);
  selectionEnd_ = std::clamp(end, selectionStart_, length);
  notify();
}

void TextController::selectAll() { setSelection(0, int(utf8::length(text_))); }

int TextController::addListener(std::function<void()> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void TextController::removeListener(int id) {
  std::erase_if(listeners_, [id](const auto& e) { return e.first == id; });
}

void TextController::notify() {
  auto copy = listeners_;
  for (auto& [id, fn] : copy) fn();
}

namespace filters {

InputFilter digitsOnly() {
  return [](const std::string& before, const std::string& proposed) {
    return std::all_of(proposed.begin(), proposed.end(), [](char c) { return c >= '0' && c <= '9'; }) ? proposed
                                                                                                      : before;
  };
}

InputFilter decimal(int decimals, std::string separator) {
  if (separator.empty()) separator = ".";
  return [decimals, separator](const std::string& before, const std::string& proposed) {
    int dots = 0;
    int after = 0;
    for (std::size_t at = 0; at < proposed.size();) {
      const char c = proposed[at];
      if (proposed.compare(at, separator.size(), separator) == 0) {
        ++dots;
        at += separator.size();
        continue;
      }
      if (c < '0' || c > '9') return before;
      if (dots) ++after;
      ++at;
    }
    return dots <= 1 && after <= decimals ? proposed : before;
  };
}

InputFilter maxLength(int characters) {
  return [characters](const std::string&, const std::string& proposed) {
    return utf8::length(proposed) <= std::size_t(characters) ? proposed : utf8::prefix(proposed, std::size_t(characters));
  };
}

}  // namespace filters

// ---- editable text ----

std::unique_ptr<Element> createElement(const EditableText&) { return makeElement<EditableElement>(); }

EditableElement::~EditableElement() = default;

EntryConfig EditableElement::config() {
  const auto& p = props();
  const Theme& t = theme();
  TextStyle style = resolveTextStyle(*this, p.style);
  return EntryConfig{.multiline = p.multiline,
                     .obscured = p.obscured,
                     .readOnly = p.readOnly,
                     .selectAllOnFocus = p.selectAllOnFocus,
                     .maxLength = p.maxLength,
                     .hint = p.hint,
                     .style = style,
                     .hintStyle = style.merge(t.input.hint).merge(p.hintStyle),
                     .cursorColor = t.colors.primary,
                     .textScale = metrics().textScale};
}

void EditableElement::bind() {
  const auto& p = props();
  TextController* wanted = p.controller;
  if (!wanted) {
    if (!own_) own_ = std::make_unique<TextController>();
    wanted = own_.get();
  }
  if (wanted != controller_) {
    if (controller_ && controllerListener_ >= 0) controller_->removeListener(controllerListener_);
    controller_ = wanted;
    controllerListener_ = controller_->addListener([this] {
      if (syncing_) return;
      if (native_) {
        native_->setText(controller_->text(), controller_->selectionEnd());
        if (controller_->selectionStart() != controller_->selectionEnd()) {
          native_->setSelection(controller_->selectionStart(), controller_->selectionEnd());
        }
      }
      markNeedsLayout();
      engine().requestPaint();
    });
    if (native_) native_->setText(controller_->text(), controller_->selectionEnd());
  }
  if (p.focusNode != focus_) {
    if (focus_ && focusListener_ >= 0) focus_->removeListener(focusListener_);
    focus_ = p.focusNode;
    focusListener_ = -1;
    hadFocus_ = focus_ && focus_->hasPrimaryFocus();
    // A node that holds the focus already (asked for before this field was built) hands it to the native
    // entry, which would otherwise never hear of it and drop what is typed.
    if (hadFocus_ && native_) native_->focus();
    if (focus_) {
      focusListener_ = focus_->addListener([this] {
        const bool focused = focus_->hasPrimaryFocus();
        const bool gained = focused && !hadFocus_;
        hadFocus_ = focused;
        if (native_) {
          if (focused) {
            native_->focus();
          } else {
            native_->blur();
          }
        }
        // After the native entry took the focus, so that its own placing of the caret does not undo it.
        if (gained && props().selectAllOnFocus) controller_->selectAll();
      });
    }
  }
  pushConfig();
}

void EditableElement::pushConfig() {
  if (!native_) return;
  EntryConfig next = config();
  if (pushed_ && next == *pushed_) return;  // only changes reach the native entry
  native_->configure(next);
  pushed_ = std::move(next);
}

void EditableElement::mount() {
  native_ = engine().backend().createEntry();
  if (native_) {
    native_->setCallbacks({
        .onEdited = [this](const std::string& text, int cursor) { userEdit(text, cursor); },
        .onActivate = [this] { submit(); },
        .onFocusChanged =
            [this](bool focused) {
              if (focused && focus_ && !focus_->hasPrimaryFocus()) focus_->requestFocus();
            },
    });
  }
  bind();
  if (native_) native_->setText(controller_->text(), controller_->selectionEnd());
  engine().registerNative(*this);
}

void EditableElement::didUpdate(const Node&) { bind(); }

void EditableElement::dependencyChanged() {
  pushConfig();
  markNeedsLayout();
}

void EditableElement::unmount() {
  engine().unregisterNative(*this);
  if (controller_ && controllerListener_ >= 0) controller_->removeListener(controllerListener_);
  if (focus_ && focusListener_ >= 0) focus_->removeListener(focusListener_);
  controllerListener_ = focusListener_ = -1;
  native_.reset();
}

namespace {

// The part of the element that the clipping views around it leave in sight.
Rect inSight(const Element& element) {
  Rect visible = element.globalRect();
  for (const Element* e = element.parent(); e; e = e->parent()) {
    if (e->clipsHits()) visible = visible.intersect(e->globalRect());
  }
  return visible;
}

bool outOfSight(const Element& element) {
  const Rect visible = inSight(element);
  return !(visible.width > 0 && visible.height > 0) && !hiddenByOffstage(element);
}

}  // namespace

void EditableElement::userEdit(const std::string& proposed, int cursor) {
  const auto& p = props();
  if (p.readOnly) {
    if (native_) native_->setText(controller_->text(), controller_->selectionEnd());
    return;
  }
  const std::string before = controller_->text();
  std::string next = proposed;
  if (!p.multiline) next.erase(std::remove(next.begin(), next.end(), '\n'), next.end());
  for (const auto& filter : p.filters) next = filter(before, next);
  if (p.maxLength > 0 && utf8::length(next) > std::size_t(p.maxLength)) next = utf8::prefix(next, std::size_t(p.maxLength));
  const int length = int(utf8::length(next));
  const int at = cursor < 0 || next != proposed ? length : std::min(cursor, length);
  syncing_ = next == proposed;  // the native entry already shows it
  controller_->set(next, at);
  syncing_ = false;
  if (next != proposed && native_) native_->setText(next, at);
  markNeedsLayout();
  if (focused() && outOfSight(*this)) {
    // Typing into a field out of sight brings it back into view, as the caret is kept on screen.
    engine().afterLayout(*this, [this] {
      if (focused()) ensureVisible(*this);
    });
    engine().scheduleLayout();
  }
  if (next != before && p.onChanged) {
    auto callback = p.onChanged;
    callback(next);
  }
}

void EditableElement::submit() {
  const auto& p = props();
  if (p.onSubmitted) {
    auto callback = p.onSubmitted;
    callback(controller_->text());
  }
  if (mounted() && p.action == TextInputAction::next) engine().focus().focusNext();
}

void EditableElement::pressAt(Offset position) {
  const auto& p = props();
  if (!focus_) return;
  const bool had = focus_->hasPrimaryFocus();
  const bool selectAll = p.selectAllOnFocus;
  if (!had) focus_->requestFocus();
  if (!mounted() || !focus_->hasPrimaryFocus()) return;  // refused: a covered page, a disabled field
  if (!had && selectAll) {
    controller_->selectAll();  // the press that gives the focus keeps the whole text selected
    return;
  }
  const int length = int(utf8::length(controller_->text()));
  int at = length;
  const Rect own = globalRect();
  if (!p.multiline && position.x >= own.x && position.x < own.right()) {
    if (native_) {
      at = native_->positionAt(position.x).value_or(length);
    } else {
      at = positionNear(position.x - own.x);
    }
  }
  controller_->setSelection(at, at);
}

int EditableElement::positionNear(double x) {
  const std::string& text = controller_->text();
  const int length = int(utf8::length(text));
  if (x <= 0 || length == 0) return 0;
  const EntryConfig cfg = config();
  auto widthOf = [&](int n) {
    std::string shown = props().obscured ? std::string(std::size_t(n), '*') : utf8::prefix(text, std::size_t(n));
    return engine().backend().layoutText({.runs = {{shown, cfg.style}}, .maxLines = 1, .textScale = cfg.textScale}, infinity).size.width;
  };
  if (x >= widthOf(length)) return length;
  // The last position whose left part ends before x, then whichever of it and the next is nearer.
  int low = 0, high = length;
  while (high - low > 1) {
    const int middle = (low + high) / 2;
    (widthOf(middle) <= x ? low : high) = middle;
  }
  return x - widthOf(low) <= widthOf(high) - x ? low : high;
}

Size EditableElement::performLayout(const Constraints& c) {
  const auto& p = props();
  const EntryConfig cfg = config();
  const double width = c.hasBoundedWidth() ? c.maxWidth : 200;
  double lineHeight = cfg.style.resolvedSize() * cfg.style.resolvedHeight() * cfg.textScale;
  if (native_) lineHeight = std::max(lineHeight, native_->naturalHeight());
  int lines = std::max(1, p.minLines);
  if (p.multiline) {
    // Grows with its text up to maxLines.
    ParagraphRequest request{.runs = {{controller_->text().empty() ? std::string(" ") : controller_->text(), cfg.style}},
                             .textScale = cfg.textScale};
    const TextLayout measured = engine().backend().layoutText(request, width);
    lines = std::clamp(measured.lines, lines, std::max(lines, p.maxLines));
  }
  if (native_ && p.multiline) {
    // The native text view has no placeholder of its own: the hint is drawn over it while it is empty.
    shown_ = controller_->text().empty() && !p.hint.empty()
                 ? engine().backend().layoutText({.runs = {{p.hint, cfg.hintStyle}}, .maxLines = p.maxLines,
                                                  .textScale = cfg.textScale},
                                                 width)
                 : TextLayout{};
  } else if (!native_) {
    const std::string shown = controller_->text().empty() ? p.hint
                              : p.obscured ? std::string(utf8::length(controller_->text()), '*')
                                           : controller_->text();
    ParagraphRequest request{.runs = {{shown, controller_->text().empty() ? cfg.hintStyle : cfg.style}},
                             .maxLines = p.multiline ? p.maxLines : 1, .textScale = cfg.textScale};
    shown_ = engine().backend().layoutText(request, width);
  }
  return c.constrain({width, lineHeight * lines});
}

void EditableElement::placeNative() {
  if (!native_) return;
  Rect rect = globalRect();
  const Rect visible = inSight(*this);
  const bool shown = visible.width > 0 && visible.height > 0 && !hiddenByOffstage(*this);
  // A focused field that a layout moved out of its scroll view's sight (a banner put up above it) keeps
  // the keyboard: a hidden native entry would lose the window's focus, and what is typed next with it.
  // It waits outside the window until an edit brings it back into view.
  if (!shown && focused() && outOfSight(*this)) {
    native_->place({-rect.width - 10000, -rect.height - 10000, rect.width, rect.height}, true);
  } else {
    native_->place(rect, shown);
  }
  updateReach(engine(), *this, visible, shown, *native_);
}

void EditableElement::paint(Painter& painter, Offset origin) {
  if (native_) {
    painter.drawNative(*native_);
    if (props().multiline && controller_->text().empty() && !props().hint.empty()) {
      painter.drawText(shown_, origin, config().hintStyle.color.value_or(black));
    }
    return;
  }
  const EntryConfig cfg = config();
  painter.drawText(shown_, origin, controller_->text().empty() ? cfg.hintStyle.color.value_or(black)
                                                               : cfg.style.color.value_or(black));
}

std::string EditableElement::describe() const {
  const auto& p = props();
  std::string out = fmt::format("text: \"{}\"", p.obscured ? std::string(utf8::length(controller_->text()), '*')
                                                           : controller_->text());
  if (!p.hint.empty()) out += fmt::format(" hint: \"{}\"", p.hint);
  if (focused()) out += " focused";
  if (p.readOnly) out += " read-only";
  return out;
}

// ---- text field ----

namespace {

class TextFieldView final : public StatefulViewOf<TextField> {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    const Theme& theme = context.theme();
    const InputStyle& in = theme.input;
    const bool focused = focusNode().hasPrimaryFocus();
    const bool hasError = !p.error.empty();
    Border border = hasError ? (focused ? in.focusedErrorBorder : in.errorBorder) : (focused ? in.focusedBorder : in.border);

    // The label sits where the text goes while the field is empty and unfocused, and floats onto the
    // top border once the field is focused or filled.
    const bool hasLabel = !p.label.empty();
    // A label that the text's room would cut short at rest (icons beside it, a narrow column) floats
    // too, where it has the field's whole width.
    const bool atRest = !focused && controller().text().empty();
    const bool floating = !atRest || labelFloats_;
    // The field is named for the keyboard and screen readers by its label, else by its hint (its node
    // takes the name when it is placed; a node the view passes in keeps the name the view gave it).
    const std::string name = hasLabel ? p.label : !p.hint.empty() ? p.hint : std::string("text field");
    Node editable = EditableText{.controller = &controller(),
                                 .focusNode = &focusNode(),
                                 .hint = hasLabel && !floating ? std::string() : p.hint,
                                 .style = p.style,
                                 .obscured = p.obscured,
                                 .readOnly = p.readOnly || !p.enabled,
                                 .multiline = p.multiline,
                                 .selectAllOnFocus = p.selectAllOnFocus,
                                 .minLines = p.minLines,
                                 .maxLines = p.maxLines,
                                 .maxLength = p.maxLength,
                                 .filters = p.filters,
                                 .action = p.action,
                                 .onChanged = p.onChanged,
                                 .onSubmitted = submitted(context)};
    // Always a stack, so the editable text (and its native entry, with the keyboard focus) stays the same
    // element when the label moves.
    Nodes inner{std::move(editable)};
    if (hasLabel && !floating) inner.push_back(Text{.key = restingLabel_, .text = p.label, .style = in.label, .maxLines = 1});
    editable = Stack{.key = textRoom_, .alignment = alignment::centerLeft, .children = std::move(inner)};
    if (hasLabel && atRest) afterFrame([this] { placeLabel(); });

    // The border's width changes with focus; the padding makes up for it so the text does not move.
    const double extra = std::max(0.0, 2 - border.width);
    Nodes row;
    if (!p.prefixIcon.empty()) row.push_back(Icon{.name = p.prefixIcon, .color = in.label.color});
    if (p.prefix) row.push_back(p.prefix);
    // The vertical padding goes around the text only, so a prefix or suffix (an eye button, a clear
    // button) up to the text's padded height leaves every field of a kind the same height.
    row.push_back(Expanded{.child = Box{.padding = {0, std::max(0.0, in.padding.top - 1), 0, std::max(0.0, in.padding.bottom - 1)},
                                        .child = editable}});
    if (p.clearButton && !controller().text().empty() && p.enabled && !p.readOnly) {
      row.push_back(IconButton{.icon = "close",
                               .onPressed = [this] { clearText(); },
                               .tooltip = "Clear",
                               .size = 24,
                               .iconSize = 18,
                               .radius = 12});
    }
    if (p.suffix) row.push_back(p.suffix);

    Node field = Box{.padding = {in.padding.left + extra - 1, extra, in.padding.right + extra - 1, extra},
                     .color = in.fill,
                     .border = border,
                     .radius = BorderRadius::all(in.radius),
                     .opacity = p.enabled ? 1.0 : 0.6,
                     .child = Row{.gap = 8, .children = std::move(row)}};
    // Always a stack around the field for the same reason: only the floating label comes and goes.
    Nodes layers{std::move(field)};
    if (hasLabel && floating) {
      const Color labelColor = hasError ? in.error.color.value_or(theme.colors.error)
                               : focused ? theme.colors.primary
                                         : in.label.color.value_or(theme.colors.onSurfaceVariant);
      layers.push_back(Positioned{.left = in.padding.left - 4, .top = -8,
                                  .child = Box{.padding = {4, 0, 4, 0}, .color = in.fill,
                                               .child = Text{.text = p.label,
                                                             .style = in.label.merge({.size = 12, .color = labelColor}),
                                                             .maxLines = 1}}});
    }
    // A press anywhere in the box (a prefix, the padding, the outline, the floating label) is the field's.
    field = GestureDetector{.onDown = [this](Offset at) { pressed(at); },
                            .enabled = p.enabled,
                            .child = Stack{.clip = false, .children = std::move(layers)}};
    Nodes column{std::move(field)};
    if (hasError) {
      column.push_back(Text{.text = p.error, .style = in.error, .maxLines = in.helperMaxLines});
    } else if (!p.helper.empty()) {
      column.push_back(Text{.text = p.helper, .style = in.helper, .maxLines = in.helperMaxLines});
    }
    // Room above the border for the floating label, whether it floats yet or not, so nothing jumps.
    return ErrorMark{.showing = hasError,
                     .child = Focus{.node = &focusNode(),
                                    .autofocus = p.autofocus,
                                    .canRequestFocus = p.enabled,
                                    .onKey = p.onKey,
                                    .debugLabel = name,
                                    .child = Box{.padding = {0, hasLabel ? 8.0 : 0.0, 0, 0},
                                                 .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                 .mainAxisSize = MainAxisSize::min, .children = std::move(column)}}}};
  }

 protected:
  void initState() override { listen(); }
  void didUpdateProps(const TextField& old) override {
    if (old.controller != props().controller || old.focusNode != props().focusNode) {
      unlisten(old);
      listen();
    }
  }
  void dispose() override { unlisten(props()); }

 private:
  TextController& controller() { return props().controller ? *props().controller : own_; }
  FocusNode& focusNode() { return props().focusNode ? *props().focusNode : ownFocus_; }
  // The field's own Enter, else, for a one-line field, that of the form it is in.
  std::function<void(const std::string&)> submitted(BuildContext& context) {
    const auto& p = props();
    if (p.onSubmitted || p.multiline || p.action != TextInputAction::done) return p.onSubmitted;
    const FormSubmit* form = context.find<FormSubmit>();
    if (!form || !form->submit) return {};
    return [submit = form->submit](const std::string&) { submit(); };
  }
  void listen() {
    focusListener_ = focusNode().addListener([this] { setState(); });
    bool empty = controller().text().empty();
    wasEmpty_ = empty;
    controllerListener_ = controller().addListener([this] {
      // Rebuild only when the clear button comes or goes.
      const bool empty = controller().text().empty();
      if (empty != wasEmpty_) {
        wasEmpty_ = empty;
        setState();
      }
    });
  }
  void unlisten(const TextField& p) {
    (p.focusNode ? *p.focusNode : ownFocus_).removeListener(focusListener_);
    (p.controller ? *p.controller : own_).removeListener(controllerListener_);
  }
  void pressed(Offset at) {
    EditableElement* editable = nullptr;
    visitTree(static_cast<Element&>(context()), [&](Element& e) {
      auto* field = dynamic_cast<EditableElement*>(&e);
      if (field && !editable && field->props().focusNode == &focusNode()) editable = field;
    });
    if (editable) editable->pressAt(at);
  }
  // Once laid out: a label cut short at rest floats from then on; once the text's room has grown, it is
  // tried at rest again.
  void placeLabel() {
    const Element* room = textRoom_.currentElement();
    if (!room) return;
    const double width = room->laidOutSize().width;
    if (!labelFloats_) {
      const auto* label = dynamic_cast<const TextElement*>(restingLabel_.currentElement());
      if (label && label->textLayout().truncated) {
        setState([&] {
          labelFloats_ = true;
          floatedAt_ = width;
        });
      }
    } else if (width > floatedAt_ + 0.5) {
      setState([&] { labelFloats_ = false; });
    }
  }
  void clearText() {
    const bool changed = !controller().text().empty();
    controller().clear();
    if (changed && props().onChanged) props().onChanged("");
  }

  TextController own_;
  FocusNode ownFocus_;  // named by the field when it is placed
  int focusListener_ = -1;
  int controllerListener_ = -1;
  bool wasEmpty_ = true;
  GlobalKey textRoom_;
  GlobalKey restingLabel_;
  bool labelFloats_ = false;
  double floatedAt_ = 0;  // the text's room when the label was cut short at rest
};

}  // namespace

Node TextField::build(BuildContext&) const { return view<TextFieldView>(*this); }

// ---- toggles ----

namespace {

Node labelled(BuildContext& context, Node mark, const std::string& label, bool active, std::function<void()> toggle) {
  Nodes row{std::move(mark)};
  // The words of a toggle that takes no press fade with its mark, so it does not look as if it could be ticked.
  TextStyle style = context.theme().text.bodyMedium;
  if (!active) {
    const Color ink = style.color.value_or(context.theme().colors.onSurface);
    style.color = ink.withOpacity(ink.opacity() * 0.38);
  }
  // A label longer than the room beside the mark wraps instead of running past the edge.
  if (!label.empty()) row.push_back(Flexible{.child = Text{.text = label, .style = std::move(style)}});
  return Focus{.canRequestFocus = active,
               .skipTraversal = !active,
               .onKey = active ? activateOn(toggle) : KeyHandler{},
               .debugLabel = label,
               // Without a label of its own, its row's words name it.
               .namedByWordsBeside = true,
               .ring = BorderRadius::all(6),
               .child = GestureDetector{.onTap = active ? toggle : std::function<void()>{},
                                        .enabled = active,
                                        .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(row)}}};
}

}  // namespace

Node Checkbox::build(BuildContext& context) const {
  const bool active = enabled && onChanged;
  auto change = onChanged;
  const bool now = value;
  return labelled(context, ToggleMark{.kind = ToggleKind::checkbox, .on = value, .enabled = active}, label, active,
                  [change, now] { change(!now); });
}

Node Switch::build(BuildContext& context) const {
  const bool active = enabled && onChanged;
  auto change = onChanged;
  const bool now = value;
  return labelled(context, ToggleMark{.kind = ToggleKind::switchToggle, .on = value, .enabled = active}, label, active,
                  [change, now] { change(!now); });
}

Node Radio::build(BuildContext& context) const {
  const bool active = enabled && onSelected;
  return labelled(context, ToggleMark{.kind = ToggleKind::radio, .on = selected, .enabled = active}, label, active,
                  onSelected);
}

namespace {

class ToggleMarkElement final : public ElementOf<ToggleMark> {
 public:
  std::string describe() const override {
    const auto& p = props();
    const char* kind = p.kind == ToggleKind::checkbox ? "checkbox" : p.kind == ToggleKind::radio ? "radio" : "switch";
    return fmt::format("{} {}{}", kind, p.on ? "on" : "off", p.enabled ? "" : " disabled");
  }
  void paint(Painter& painter, Offset o) override {
    const auto& p = props();
    const Theme& t = theme();
    const Color on = t.selectedControl;
    const Color off = t.colors.onSurfaceVariant;
    if (!p.enabled) painter.beginOpacity(0.38);
    const Size s = laidOutSize();
    switch (p.kind) {
      case ToggleKind::checkbox: {
        const Rect r{o.x + 3, o.y + 3, s.width - 6, s.height - 6};
        if (p.on) {
          painter.drawBox(r, BoxDecoration{.color = on, .radius = BorderRadius::all(3)});
          painter.strokePolyline({{r.x + r.width * 0.22, r.y + r.height * 0.52},
                                  {r.x + r.width * 0.42, r.y + r.height * 0.72},
                                  {r.x + r.width * 0.8, r.y + r.height * 0.3}},
                                 2, t.colors.onPrimary);
        } else {
          painter.drawBox(r, BoxDecoration{.border = {off, 2}, .radius = BorderRadius::all(3)});
        }
        break;
      }
      case ToggleKind::radio: {
        const Offset c{o.x + s.width / 2, o.y + s.height / 2};
        painter.strokeArc(c, s.width / 2 - 3, 0, 2 * std::numbers::pi, 2, p.on ? on : off);
        if (p.on) {
          const double r = s.width / 2 - 7;
          painter.drawBox({c.x - r, c.y - r, 2 * r, 2 * r}, BoxDecoration{.color = on, .circle = true});
        }
        break;
      }
      case ToggleKind::switchToggle: {
        const Rect track{o.x, o.y, s.width, s.height};
        // With a track colour of its own the thumb of a switch that is on takes the selection colour.
        const Color onTrack = orFallback(t.selection.switchTrack, on);
        const Color onThumb = t.selection.switchTrack.transparent() ? t.colors.onPrimary : on;
        painter.drawBox(track, BoxDecoration{.color = p.on ? onTrack : t.colors.surfaceContainerHighest,
                                             .border = p.on ? Border{} : Border{off, 2},
                                             .radius = BorderRadius::all(s.height / 2)});
        const double knob = p.on ? s.height - 8 : s.height - 12;
        const double x = p.on ? o.x + s.width - 4 - knob : o.x + 6;
        painter.drawBox({x, o.y + (s.height - knob) / 2, knob, knob},
                        BoxDecoration{.color = p.on ? onThumb : off, .circle = true});
        break;
      }
    }
    if (!p.enabled) painter.endOpacity();
  }

 protected:
  void mount() override { (void)theme(); }
  void dependencyChanged() override { engine().requestPaint(); }
  Size performLayout(const Constraints& c) override {
    return c.constrain(props().kind == ToggleKind::switchToggle ? Size{52, 32} : Size{24, 24});
  }
};

// ---- progress ----

// A progress indicator: without a value it runs an animation, and the renderer repaints while it does.
template <typename P>
class ProgressElement : public ElementOf<P> {
 public:
  std::string describe() const override {
    return this->props().value ? fmt::format("value: {:g}", *this->props().value) : std::string("indeterminate");
  }

 protected:
  void mount() override {
    (void)this->theme();
    follow();
  }
  void didUpdate(const Node&) override { follow(); }
  void unmount() override { this->engine().stopAnimating(*this); }

 private:
  void follow() {
    if (this->props().value) {
      this->engine().stopAnimating(*this);
    } else {
      this->engine().startAnimating(*this);
    }
  }
};

class CircularProgressElement final : public ProgressElement<CircularProgress> {
 public:
  void paint(Painter& painter, Offset o) override {
    const auto& p = props();
    const Color color = p.color.value_or(theme().progressColor);
    const double r = (std::min(laidOutSize().width, laidOutSize().height) - p.strokeWidth) / 2;
    const Offset c{o.x + laidOutSize().width / 2, o.y + laidOutSize().height / 2};
    constexpr double pi = std::numbers::pi;
    if (p.value) {
      painter.strokeArc(c, r, 0, 2 * pi, p.strokeWidth, color.withOpacity(0.2));
      painter.strokeArc(c, r, -pi / 2, -pi / 2 + 2 * pi * std::clamp(*p.value, 0.0, 1.0), p.strokeWidth, color);
    } else {
      const double t = std::chrono::duration<double>(async::Loop::current().now().time_since_epoch()).count();
      const double start = std::fmod(t * 2 * pi * 0.8, 2 * pi);
      const double sweep = pi * (0.6 + 0.5 * std::sin(t * 3));
      painter.strokeArc(c, r, start, start + sweep, p.strokeWidth, color);
    }
  }

 protected:
  Size performLayout(const Constraints& c) override { return c.constrain({props().size, props().size}); }
};

class LinearProgressElement final : public ProgressElement<LinearProgress> {
 public:
  void paint(Painter& painter, Offset o) override {
    const auto& p = props();
    const Theme& t = theme();
    const Color color = p.color.value_or(t.progressColor);
    const Size s = laidOutSize();
    const BorderRadius radius = BorderRadius::all(s.height / 2);
    painter.drawBox({o.x, o.y, s.width, s.height},
                    BoxDecoration{.color = p.background.value_or(color.withOpacity(0.2)), .radius = radius});
    if (p.value) {
      painter.drawBox({o.x, o.y, s.width * std::clamp(*p.value, 0.0, 1.0), s.height},
                      BoxDecoration{.color = color, .radius = radius});
    } else {
      const double t = std::chrono::duration<double>(async::Loop::current().now().time_since_epoch()).count();
      const double phase = std::fmod(t / 1.5, 1.0);
      const double x = (phase * 1.4 - 0.4) * s.width;
      const double left = std::max(0.0, x), right = std::min(s.width, x + s.width * 0.4);
      if (right > left) painter.drawBox({o.x + left, o.y, right - left, s.height}, BoxDecoration{.color = color, .radius = radius});
    }
  }

 protected:
  Size performLayout(const Constraints& c) override {
    return c.constrain({c.hasBoundedWidth() ? c.maxWidth : 100, props().height});
  }
};

}  // namespace

std::unique_ptr<Element> createElement(const ToggleMark&) { return makeElement<ToggleMarkElement>(); }
std::unique_ptr<Element> createElement(const CircularProgress&) { return makeElement<CircularProgressElement>(); }
std::unique_ptr<Element> createElement(const LinearProgress&) { return makeElement<LinearProgressElement>(); }

}  // namespace ui

/*
 * Implements the elements behind text, icons and the inherited default text style. A text or icon
 * element first settles its style, then has the backend lay out its runs, and painting draws that
 * stored layout, so layout has to come before painting. Selectable text is also mirrored in a
 * native object that takes over the drawing, and that object is created, registered and released
 * along with the element.
 */
#include "ui/text.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ui/engine.hpp"
#include "ui/native_reach.hpp"
#include "ui/offstage.hpp"
#include "ui/theme.hpp"

namespace ui {

namespace {

class DefaultTextStyleElement final : public InheritedElementBase {
 public:
  const std::type_info& valueType() const override { return typeid(DefaultTextStyle); }
  const void* value() const override { return &node_.as<DefaultTextStyle>(); }

 protected:
  void mount() override { setSingleChild(node_.as<DefaultTextStyle>().child); }
  void didUpdate(const Node& old) override {
    // Only a changed style is announced to dependents; a new child alone goes through the ordinary
    // child update below.
    if (!(old.as<DefaultTextStyle>().style == node_.as<DefaultTextStyle>().style)) notifyDependents();
    setSingleChild(node_.as<DefaultTextStyle>().child);
  }
};

}  // namespace

std::unique_ptr<Element> createElement(const Text&) { return makeElement<TextElement>(); }
std::unique_ptr<Element> createElement(const DefaultTextStyle&) { return makeElement<DefaultTextStyleElement>(); }
std::unique_ptr<Element> createElement(const Icon&) { return makeElement<IconElement>(); }

// Layers four styles, with later ones going over earlier ones: the built-in family, the theme's
// default, the nearest DefaultTextStyle if there is one, and the caller's own.
TextStyle resolveTextStyle(BuildContext& context, const TextStyle& own) {
  TextStyle style = TextStyle{.family = interFamily}.merge(context.theme().defaultTextStyle());
  if (const auto* inherited = context.inherit<DefaultTextStyle>()) style = style.merge(inherited->style);
  return style.merge(own);
}

void TextElement::resolve() { style_ = resolveTextStyle(*this, props().style); }

void TextElement::mount() {
  resolve();
  syncNative();
}

void TextElement::didUpdate(const Node&) {
  resolve();
  syncNative();
}

void TextElement::unmount() {
  // Unregistered before the native object is released, so the engine lets go of the element while
  // the object still exists.
  if (native_) engine().unregisterNative(*this);
  native_.reset();
}

// Brings the native object in line with `selectable`. The backend may return none; then nothing is
// registered, paint draws the text itself, and the next update tries again.
void TextElement::syncNative() {
  const bool wanted = props().selectable;
  if (wanted && !native_) {
    native_ = engine().backend().createSelectableText();
    if (native_) engine().registerNative(*this);
  } else if (!wanted && native_) {
    engine().unregisterNative(*this);
    native_.reset();
  }
}

// Cuts the element's rectangle by every ancestor that clips hits. The native object gets the full
// rectangle plus a shown flag, while updateReach gets the visible remainder.
void TextElement::placeNative() {
  if (!native_) return;
  Rect visible = globalRect();
  for (Element* e = parent(); e; e = e->parent()) {
    if (e->clipsHits()) visible = visible.intersect(e->globalRect());
  }
  const bool shown = visible.width > 0 && visible.height > 0 && !hiddenByOffstage(*this);
  native_->place(globalRect(), shown);
  updateReach(engine(), *this, visible, shown, *native_);
}

// An inherited style can change the text's measurements, so a repaint alone would leave the old
// layout in use.
void TextElement::dependencyChanged() {
  resolve();
  markNeedsLayout();
}

// Lays `request` out smaller, a step at a time down to `minSize`, until it is no longer cut short at
// `maxWidth`; each run keeps its size in proportion to the others.
void TextElement::shrinkToFit(ParagraphRequest& request, double minSize, double maxWidth) {
  // Sizes are scaled from this untouched copy, so rounding doesn't build up. With runs of 20 and
  // 10 and a minimum of 12, the first step gives 19 and 9.5, the last 12 and 6: the minimum binds
  // the largest run, and smaller ones may go below it.
  const ParagraphRequest full = request;
  double largest = 0;
  for (const auto& run : full.runs) largest = std::max(largest, run.style.resolvedSize());
  if (largest <= minSize) return;
  for (double size = std::max(minSize, largest - 1); layout_.truncated; size = std::max(minSize, size - 1)) {
    for (std::size_t i = 0; i < request.runs.size(); ++i) {
      request.runs[i].style.size = full.runs[i].style.resolvedSize() * size / largest;
    }
    layout_ = engine().backend().layoutText(request, maxWidth);
    // At the minimum the next size would be the same again, so text that still doesn't fit would
    // loop forever without this.
    if (size <= minSize) break;
  }
}

Size TextElement::performLayout(const Constraints& c) {
  const auto& p = props();
  ParagraphRequest request{.maxLines = p.maxLines, .ellipsis = p.ellipsis, .softWrap = p.softWrap,
                           .align = p.align, .textScale = metrics().textScale};
  if (p.spans.empty()) {
    request.runs.push_back({p.text, style_});
  } else {
    for (const auto& span : p.spans) request.runs.push_back({span.text, style_.merge(span.style)});
  }
  layout_ = engine().backend().layoutText(request, c.maxWidth);
  if (p.minSize && layout_.truncated) shrinkToFit(request, *p.minSize, c.maxWidth);
  // Comes after shrinking, which changes the request in place, so the native text has the same run
  // sizes as layout_.
  if (native_) native_->show(request, style_.color.value_or(black));
  Size size = layout_.size;
  if (p.minLines > 0 && layout_.lines < p.minLines) {
    ParagraphRequest room{.softWrap = false, .textScale = request.textScale};
    // Measures a paragraph of the wanted line count to find its height: three lines become two
    // line breaks and a space. Only the height is raised, not the width.
    room.runs.push_back({std::string(std::size_t(p.minLines - 1), '\n') + " ", style_});
    size.height = std::max(size.height, engine().backend().layoutText(room, infinity).size.height);
  }
  // Aligned text fills the width it is given so the alignment shows.
  if (p.align != TextAlign::start && c.hasBoundedWidth()) size.width = c.maxWidth;
  return c.constrain(size);
}

namespace {

// The rectangle a laid-out paragraph covers when drawn at `at` (a pixel more below for descenders), with
// the element's own rectangle.
Rect textBounds(Size box, const TextLayout& layout, Offset at) {
  return Rect{0, 0, box.width, box.height}.united({at.x, at.y, layout.size.width, layout.size.height + 1});
}

}  // namespace

// Centred text 60 wide in a box of 100 starts at 20, and end-aligned text at 40.
Offset TextElement::textOffset() const {
  const auto& p = props();
  Offset at;
  if (p.align == TextAlign::center) at.x = (laidOutSize().width - layout_.size.width) / 2;
  if (p.align == TextAlign::end) at.x = laidOutSize().width - layout_.size.width;
  return at;
}

// Includes the text's own extent because a layout can be larger than the box its constraints
// allowed.
Rect TextElement::ownPaintBounds() const { return textBounds(laidOutSize(), layout_, textOffset()); }

void TextElement::paint(Painter& painter, Offset origin) {
  if (native_) {
    painter.drawNative(*native_);
    return;
  }
  painter.drawText(layout_, origin + textOffset(), style_.color.value_or(black));
}

std::string TextElement::textContent() const {
  const auto& p = props();
  if (p.spans.empty()) return p.text;
  std::string out;
  for (const auto& span : p.spans) out += span.text;
  return out;
}

std::string TextElement::describe() const {
  std::string out = fmt::format("\"{}\"", textContent());
  if (props().maxLines > 0) out += fmt::format(" maxLines: {}", props().maxLines);
  if (layout_.truncated) out += " (truncated)";
  if (props().selectable) out += " selectable";
  return out;
}

// For size and colour separately, the icon's own value wins, then the nearest IconTheme's if set,
// then the theme's.
void IconElement::resolve() {
  const Theme& t = theme();
  const IconTheme* scope = inherit<IconTheme>();
  size_ = props().size.value_or(scope && scope->size ? *scope->size : t.iconSize);
  color_ = props().color.value_or(scope && scope->color ? *scope->color : t.iconColor);
}

Size IconElement::performLayout(const Constraints& c) {
  const double size = size_;  // icons keep their size whatever the text scale
  ParagraphRequest request{.maxLines = 1, .ellipsis = false, .softWrap = false};
  request.runs.push_back({props().name, TextStyle{.family = iconFamily, .size = size_, .height = 1.0}});
  layout_ = engine().backend().layoutText(request, infinity);
  return c.constrain({size, size});
}

// Centres the glyph in the square; one larger than the square gets a negative offset and overhangs
// evenly, which ownPaintBounds takes into account.
Offset IconElement::glyphOffset() const {
  const Size box = laidOutSize();
  return {(box.width - layout_.size.width) / 2, (box.height - layout_.size.height) / 2};
}

Rect IconElement::ownPaintBounds() const { return textBounds(laidOutSize(), layout_, glyphOffset()); }

void IconElement::paint(Painter& painter, Offset origin) { painter.drawText(layout_, origin + glyphOffset(), color_); }

}  // namespace ui

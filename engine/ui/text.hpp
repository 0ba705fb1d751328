#pragma once
// Text and icons.

#include <optional>
#include <string>
#include <vector>

#include "ui/backend.hpp"
#include "ui/element.hpp"
#include "ui/text_style.hpp"

namespace ui {

// A run of a rich text: its text and the style changes it makes to the paragraph's style.
struct TextSpan {
  std::string text = {};
  TextStyle style = {};
};

struct Text {
  Key key = {};
  std::string text = {};
  std::vector<TextSpan> spans = {};  // used instead of `text` when given
  TextStyle style = {};
  int maxLines = 0;  // 0: no limit
  // At least this many lines high, however short the text (empty included): room kept for a line that
  // comes and goes, so what lies below it does not move.
  int minLines = 0;
  bool ellipsis = true;
  bool softWrap = true;
  TextAlign align = TextAlign::start;
  bool selectable = false;
  // Given, a text cut short at its size is laid out smaller, down to this size, until it shows whole (a
  // figure in a narrow tile); below it, it is cut short as usual.
  std::optional<double> minSize = {};
};

// Sets the style Text inherits below it (merged over the theme's default text style).
struct DefaultTextStyle {
  Key key = {};
  TextStyle style = {};
  Node child = {};
};

// A glyph of the bundled icon font, by its name ("search", "add_shopping_cart").
struct Icon {
  Key key = {};
  std::string name = {};
  std::optional<double> size = {};
  std::optional<Color> color = {};
};

std::unique_ptr<Element> createElement(const Text&);
std::unique_ptr<Element> createElement(const DefaultTextStyle&);
std::unique_ptr<Element> createElement(const Icon&);

// The style Text resolves to at `context`: theme default, enclosing DefaultTextStyle, then `own`.
TextStyle resolveTextStyle(BuildContext& context, const TextStyle& own);

class TextElement final : public ElementOf<Text> {
 public:
  void paint(Painter& painter, Offset origin) override;
  std::string describe() const override;
  std::string textContent() const override;
  const TextLayout& textLayout() const { return layout_; }
  const TextStyle& resolvedStyle() const { return style_; }
  void placeNative() override;

 protected:
  Rect ownPaintBounds() const override;
  void mount() override;
  void unmount() override;
  void didUpdate(const Node& old) override;
  void dependencyChanged() override;
  Size performLayout(const Constraints& c) override;

 private:
  void resolve();
  void syncNative();
  void shrinkToFit(ParagraphRequest& request, double minSize, double maxWidth);
  // Where the paragraph is drawn inside the element (aligned text moves within its width).
  Offset textOffset() const;
  TextStyle style_;
  TextLayout layout_;
  std::unique_ptr<NativeText> native_;
};

class IconElement final : public ElementOf<Icon> {
 public:
  void paint(Painter& painter, Offset origin) override;
  std::string describe() const override { return "icon: " + props().name; }
  Color resolvedColor() const { return color_; }

 protected:
  Rect ownPaintBounds() const override;
  void mount() override { resolve(); }
  void didUpdate(const Node&) override { resolve(); }
  void dependencyChanged() override {
    resolve();
    markNeedsLayout();
  }
  Size performLayout(const Constraints& c) override;

 private:
  void resolve();
  Offset glyphOffset() const;
  double size_ = 20;
  Color color_;
  TextLayout layout_;
};

// What an Icon inside this subtree uses unless it says otherwise (buttons set it for their icons).
struct IconTheme {
  std::optional<double> size = {};
  std::optional<Color> color = {};
  bool operator==(const IconTheme&) const = default;
};

}  // namespace ui

/*
 * Turns a tree of blocks into the bytes of a PDF, with Pango shaping the text and cairo drawing
 * the pages. Layouter measures a block at a given width into a Laid, an object of fixed size that
 * can paint itself anywhere. Flow cuts the body into pieces between which a page may end, and
 * `build` spreads the pieces over pages, working out headers and footers along the way. Drawing
 * starts once the pagination has settled, because headers and footers may show the page count. One
 * LayoutContext supplies the Pango context and fonts to a whole build, so it has to outlive the
 * Layouter and Flow that refer to it.
 */
#include "docs/pdf_document.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

#include <cairo-pdf.h>
#include <fmt/format.h>
#include <pango/pangocairo.h>

#include "docs/error.hpp"
#include "docs/fonts.hpp"

namespace docs {

// The content of a block: exactly one of the block kinds. The constructors below each put their
// value into a node that is const from then on. Rows, columns and boxes hold further blocks, which
// makes the tree.
struct Block::Node {
  std::variant<Text, Spacer, Divider, Row, Column, Expanded, Align, Box, Image, QrCode, Barcode, Opacity, PageBreak,
               Table>
      value;
};

// A default block has no node. The code below takes that as an empty block: it measures 0 wide,
// lays out to nothing and adds no piece to the flow.
Block::Block() = default;
Block::Block(Text value) : node_(std::make_shared<const Node>(Node{std::move(value)})) {}
Block::Block(Spacer value) : node_(std::make_shared<const Node>(Node{value})) {}
Block::Block(Divider value) : node_(std::make_shared<const Node>(Node{value})) {}
Block::Block(Row value) : node_(std::make_shared<const Node>(Node{std::move(value)})) {}
Block::Block(Column value) : node_(std::make_shared<const Node>(Node{std::move(value)})) {}
Block::Block(Expanded value) : node_(std::make_shared<const Node>(Node{std::move(value)})) {}
Block::Block(Align value) : node_(std::make_shared<const Node>(Node{std::move(value)})) {}
Block::Block(Box value) : node_(std::make_shared<const Node>(Node{std::move(value)})) {}
Block::Block(Image value) : node_(std::make_shared<const Node>(Node{std::move(value)})) {}
Block::Block(QrCode value) : node_(std::make_shared<const Node>(Node{std::move(value)})) {}
Block::Block(Barcode value) : node_(std::make_shared<const Node>(Node{std::move(value)})) {}
Block::Block(Opacity value) : node_(std::make_shared<const Node>(Node{std::move(value)})) {}
Block::Block(PageBreak value) : node_(std::make_shared<const Node>(Node{value})) {}
Block::Block(Table value) : node_(std::make_shared<const Node>(Node{std::move(value)})) {}

namespace {

// Slack in points for rounding. Pango counts in whole units of 1/1024 point, so a width measured
// and then handed back could come out a unit short and break a line that fits.
constexpr double epsilon = 0.01;

// Joins several lambdas into one callable, so that `std::visit` picks the lambda by the type the
// variant holds. A block kind added to the variant without a lambda in each visit does not
// compile.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Lets a `unique_ptr` give back the one reference that `pango_layout_new` hands to its caller.
struct GObjectDelete {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectDelete>;

// A text style with every field decided.
struct Style {
  std::string font;
  double size = 12;
  bool bold = false;
  bool italic = false;
  Color color = colors::black;
  double lineSpacing = 0;
};

// A field of `over` counts only when it is set: an empty font, a size or line spacing of 0 and an
// absent colour keep the value of `base`. Bold and italic can be switched on but not off again. A
// 12 point bold base with an `over` of size 8 gives 8 point bold.
Style merge(const Style& base, const TextStyle& over) {
  Style style = base;
  if (!over.font.empty()) style.font = over.font;
  if (over.size > 0) style.size = over.size;
  style.bold = base.bold || over.bold;
  style.italic = base.italic || over.italic;
  if (over.color) style.color = *over.color;
  if (over.lineSpacing > 0) style.lineSpacing = over.lineSpacing;
  return style;
}

void setSource(cairo_t* cr, const Color& color) {
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

// Pango takes only valid UTF-8. Invalid bytes, a zero byte inside the text among them, become the
// replacement character, so the repaired text may be longer than the original and can be passed on
// as a C string.
std::string validUtf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(fixed);
  g_free(fixed);
  return result;
}

PangoAlignment pangoAlignment(HAlign align) {
  switch (align) {
    case HAlign::left: return PANGO_ALIGN_LEFT;
    case HAlign::center: return PANGO_ALIGN_CENTER;
    case HAlign::right: return PANGO_ALIGN_RIGHT;
  }
  return PANGO_ALIGN_LEFT;
}

// With 30 points free, centre gives 15 and right gives 30. A child wider than its place has
// negative free room and starts at the left edge.
double alignOffset(HAlign align, double free) {
  if (free <= 0) return 0;
  return align == HAlign::center ? free / 2 : align == HAlign::right ? free : 0;
}

// What every layout of one build shares: the pango context and the font descriptions.
class LayoutContext {
 public:
  explicit LayoutContext(Style base) : base_(std::move(base)), pango_(createDocumentContext()) {}
  // The layouts made from the context keep their own reference to it and their own copy of the
  // font description, so releasing both here leaves them usable.
  ~LayoutContext() {
    for (Face& face : fonts_) pango_font_description_free(face.description);
    g_object_unref(pango_);
  }
  // A copy would free the same font descriptions and drop the same Pango reference a second time.
  LayoutContext(const LayoutContext&) = delete;
  LayoutContext& operator=(const LayoutContext&) = delete;

  const Style& base() const { return base_; }

  // A document uses a handful of faces: a short list searched in order beats building a key per text.
  const PangoFontDescription* font(const Style& style) {
    // The numbers and flags are compared before the font name, which costs the most to compare.
    for (const Face& face : fonts_) {
      if (face.size == style.size && face.bold == style.bold && face.italic == style.italic && face.font == style.font)
        return face.description;
    }
    PangoFontDescription* description = createFontDescription(style.font, style.size, style.bold, style.italic);
    // When the list grows, the entries move but the descriptions they point to stay where they
    // are. Pointers returned earlier therefore stay valid until the context is destroyed, which
    // `emptyLineHeight` relies on.
    fonts_.push_back({style.font, style.size, style.bold, style.italic, description});
    return description;
  }

  // The height of an empty line in the style's face: what a blank table cell takes, without a layout of
  // its own.
  double emptyLineHeight(const Style& style) {
    // `font` returns the same pointer for the same face, so the pointer itself serves as the key
    // of the remembered heights. Colour and line spacing are not part of it, since neither changes
    // the height of a single line.
    const PangoFontDescription* face = font(style);
    for (const auto& [known, height] : emptyHeights_) {
      if (known == face) return height;
    }
    // A layout without text still has one line, as high as its font asks for.
    LayoutPtr blank(pango_layout_new(pango_));
    pango_layout_set_font_description(blank.get(), face);
    int width = 0, height = 0;
    pango_layout_get_size(blank.get(), &width, &height);
    emptyHeights_.emplace_back(face, static_cast<double>(height) / PANGO_SCALE);
    return emptyHeights_.back().second;
  }

  // An unwrapped layout of the text; give it a width with `wrap`.
  LayoutPtr layout(const std::string& text, const Style& style, HAlign align, const std::vector<Span>* spans = nullptr,
                   int maxLines = 0) {
    LayoutPtr layout(pango_layout_new(pango_));
    pango_layout_set_font_description(layout.get(), font(style));
    pango_layout_set_alignment(layout.get(), pangoAlignment(align));
    // Breaks between words, and inside a word only when the word alone is wider than the line.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    if (style.lineSpacing > 0) pango_layout_set_spacing(layout.get(), static_cast<int>(style.lineSpacing * PANGO_SCALE));
    if (maxLines > 0) {
      // A negative height is a number of lines to Pango, not a length: -2 allows two lines for
      // each paragraph of the text. It takes effect together with the ellipsis mode below and a
      // width, which `wrap` sets later.
      pango_layout_set_height(layout.get(), -maxLines);
      pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    }
    // Spans, when there are any, replace `text` altogether. Without them the text is checked in
    // place first, so that valid text reaches Pango without a copy.
    if (!spans || spans->empty()) {
      if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
      } else {
        const std::string valid = validUtf8(text);
        pango_layout_set_text(layout.get(), valid.data(), static_cast<int>(valid.size()));
      }
      return layout;
    }
    std::string joined;
    PangoAttrList* attributes = pango_attr_list_new();
    for (const Span& span : *spans) {
      const std::string piece = validUtf8(span.text);
      // Pango attributes cover byte ranges of the whole text. The offsets are taken from the
      // repaired pieces, because a repair can change the length: the spans "Total " and "12" cover
      // bytes 0 to 6 and 6 to 8.
      const auto start = static_cast<guint>(joined.size());
      joined += piece;
      const auto end = static_cast<guint>(joined.size());
      const Style spanStyle = merge(style, span.style);
      auto add = [&](PangoAttribute* attribute) {
        attribute->start_index = start;
        attribute->end_index = end;
        // The list takes ownership of the attribute, so it is not freed here.
        pango_attr_list_insert(attributes, attribute);
      };
      add(pango_attr_font_desc_new(font(spanStyle)));
      // Only a colour the span itself sets becomes an attribute. Other spans are drawn in the
      // source colour that the painting code sets before it shows the layout.
      if (span.style.color) {
        const Color& c = *span.style.color;
        // Pango wants 16-bit channels where cairo uses 0 to 1: a red of 0.5 becomes 32767. An
        // opaque colour needs no alpha attribute.
        add(pango_attr_foreground_new(static_cast<guint16>(c.red * 65535), static_cast<guint16>(c.green * 65535),
                                      static_cast<guint16>(c.blue * 65535)));
        if (c.alpha < 1) add(pango_attr_foreground_alpha_new(static_cast<guint16>(c.alpha * 65535)));
      }
    }
    pango_layout_set_text(layout.get(), joined.data(), static_cast<int>(joined.size()));
    pango_layout_set_attributes(layout.get(), attributes);
    // The layout holds its own reference to the list by now, so this one is given up.
    pango_attr_list_unref(attributes);
    return layout;
  }

 private:
  struct Face {
    std::string font;
    double size;
    bool bold;
    bool italic;
    PangoFontDescription* description;
  };

  Style base_;
  PangoContext* pango_;
  std::vector<Face> fonts_;
  std::vector<std::pair<const PangoFontDescription*, double>> emptyHeights_;
};

// The width of the longest line, from the logical extents, which include side bearings and spaces.
// The slack makes sure that a layout wrapped to this width breaks nowhere new.
double naturalWidth(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE + epsilon;
}

// The width is kept at 0 or above because Pango reads -1 as "do not wrap". A width of 100 points
// is set as 100.01 × 1024, cut to 102410 units.
void wrap(PangoLayout* layout, double width) {
  pango_layout_set_width(layout, static_cast<int>(std::max(0.0, width + epsilon) * PANGO_SCALE));
}

double layoutHeight(PangoLayout* layout) {
  int width = 0, height = 0;
  pango_layout_get_size(layout, &width, &height);
  return static_cast<double>(height) / PANGO_SCALE;
}

// ---------------------------------------------------------------------------------------------------
// Laid-out blocks: a size and a way to paint at a position.

class Laid {
 public:
  Laid(double width, double height) : width(width), height(height) {}
  virtual ~Laid() = default;
  // `x` and `y` are the top left corner, in points from the top left of the page. Painting changes
  // nothing in the object, so one object may be painted on several pages, as a repeated table
  // header is.
  virtual void paint(cairo_t* cr, double x, double y) const = 0;
  double width;
  double height;
};
using LaidPtr = std::unique_ptr<Laid>;

// Takes up room without drawing: spacers, page breaks and absent headers and footers use it.
class EmptyLaid final : public Laid {
 public:
  EmptyLaid(double width = 0, double height = 0) : Laid(width, height) {}
  void paint(cairo_t*, double, double) const override {}
};

class TextLaid final : public Laid {
 public:
  // The layout must be wrapped before it comes here, since its height is read once and then kept.
  // The base class is initialised before the members, so the height is read before the layout is
  // moved away. `width` is the whole width offered, within which Pango aligns the lines.
  TextLaid(LayoutPtr layout, Color color, double width)
      : Laid(width, layoutHeight(layout.get())), layout_(std::move(layout)), color_(color) {}
  void paint(cairo_t* cr, double x, double y) const override {
    setSource(cr, color_);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout_.get());
  }

 private:
  LayoutPtr layout_;
  Color color_;
};

// One line of a text that flows across pages; the lines share the layout.
class TextLineLaid final : public Laid {
 public:
  TextLineLaid(std::shared_ptr<LayoutPtr> layout, int line, double x, double baseline, double width, double height,
               Color color)
      : Laid(width, height), layout_(std::move(layout)), line_(line), x_(x), baseline_(baseline), color_(color) {}
  void paint(cairo_t* cr, double x, double y) const override {
    setSource(cr, color_);
    // Pango draws a single line from its baseline, not from its top, so the distance from the top
    // of the line to the baseline is added. `x_` is where alignment put the line within the
    // layout.
    cairo_move_to(cr, x + x_, y + baseline_);
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout_->get(), line_));
  }

 private:
  std::shared_ptr<LayoutPtr> layout_;
  int line_;
  double x_;
  double baseline_;
  Color color_;
};

class GroupLaid final : public Laid {
 public:
  // `x` and `y` count from the top left corner of the group, which lets a group be painted
  // anywhere without touching its children.
  struct Child {
    LaidPtr laid;
    double x;
    double y;
  };
  GroupLaid(double width, double height, std::vector<Child> children)
      : Laid(width, height), children_(std::move(children)) {}
  void paint(cairo_t* cr, double x, double y) const override {
    for (const Child& child : children_) child.laid->paint(cr, x + child.x, y + child.y);
  }

 private:
  std::vector<Child> children_;
};

class RectLaid final : public Laid {
 public:
  // `height` is the whole room taken and `thickness` the part that is drawn, `top` below the upper
  // edge. A divider with 4 points above, 1 thick and 4 below is 9 high and is painted from 4 to 5.
  RectLaid(double width, double height, double top, double thickness, Color color)
      : Laid(width, height), top_(top), thickness_(thickness), color_(color) {}
  void paint(cairo_t* cr, double x, double y) const override {
    if (thickness_ <= 0 || width <= 0) return;
    setSource(cr, color_);
    cairo_rectangle(cr, x, y + top_, width, thickness_);
    cairo_fill(cr);
  }

 private:
  double top_;
  double thickness_;
  Color color_;
};

// Only adds to the current path; the caller fills or strokes it. The radius is held to half the
// shorter side, so that opposite corners cannot overlap: a rectangle of 20 by 10 with radius 8
// gets 5.
void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
  radius = std::min({radius, width / 2, height / 2});
  if (radius <= 0) {
    cairo_rectangle(cr, x, y, width, height);
    return;
  }
  // Without a new sub-path cairo would draw a line from the last point to the first arc. The arcs
  // go clockwise from the top right corner, and cairo joins them with the straight sides.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

class BoxLaid final : public Laid {
 public:
  BoxLaid(double width, double height, const Box& box, LaidPtr child, double childX, double childY)
      : Laid(width, height), box_(box), child_(std::move(child)), childX_(childX), childY_(childY) {}
  // The order sets what lies on top: the fill first, the border over it, then the child.
  void paint(cairo_t* cr, double x, double y) const override {
    if (box_.fill) {
      setSource(cr, *box_.fill);
      roundedRectangle(cr, x, y, width, height, box_.radius);
      cairo_fill(cr);
    }
    paintBorder(cr, x, y);
    if (child_) child_->paint(cr, x + childX_, y + childY_);
  }

 private:
  void paintBorder(cairo_t* cr, double x, double y) const {
    const Border& b = box_.border;
    const bool uniform = b.left.width == b.top.width && b.top.width == b.right.width &&
                         b.right.width == b.bottom.width && b.left.color == b.top.color &&
                         b.top.color == b.right.color && b.right.color == b.bottom.color;
    // A rounded border is one stroked line, which has a single width and colour, so it needs four
    // equal sides. With differing sides the radius shapes the fill alone and the border is drawn
    // as straight bars.
    if (uniform && b.top.width > 0 && box_.radius > 0) {
      const double w = b.top.width;
      setSource(cr, b.top.color);
      cairo_set_line_width(cr, w);
      // A stroke lies half on each side of its path, so the path is moved in by half the width to
      // keep the line within the box. In a box 100 wide, a border of 2 runs from 1 to 99 and
      // covers 0 to 100; a radius of 6 becomes 5 on the path and stays 6 at the outer edge.
      roundedRectangle(cr, x + w / 2, y + w / 2, width - w, height - w, box_.radius - w / 2);
      cairo_stroke(cr);
      return;
    }
    auto side = [&](const BorderSide& s, double sx, double sy, double sw, double sh) {
      if (s.width <= 0) return;
      setSource(cr, s.color);
      cairo_rectangle(cr, sx, sy, sw, sh);
      cairo_fill(cr);
    };
    // The bars lie inside the box, so its size includes the border. Left and right come last and
    // therefore cover the corners where the colours differ.
    side(b.top, x, y, width, b.top.width);
    side(b.bottom, x, y + height - b.bottom.width, width, b.bottom.width);
    side(b.left, x, y, b.left.width, height);
    side(b.right, x + width - b.right.width, y, b.right.width, height);
  }

  Box box_;
  LaidPtr child_;
  double childX_;
  double childY_;
};

class ImageLaid final : public Laid {
 public:
  // The size in points is pixels times scale: 800 pixels at 0.25 take 200 points. The base class
  // reads it before the image is moved into its member.
  ImageLaid(ImageData image, double scale)
      : Laid(image.width() * scale, image.height() * scale), image_(std::move(image)), scale_(scale) {}
  void paint(cairo_t* cr, double x, double y) const override {
    // A scale of 0 cannot be inverted and would put the cairo context into an error state, which
    // would fail the whole document.
    if (scale_ <= 0) return;
    cairo_save(cr);
    // From here on coordinates are image pixels, so the rectangle below is given in pixels. Saving
    // and restoring keeps the shift and the scale away from what is drawn next.
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale_, scale_);
    cairo_set_source_surface(cr, image_.surface(), 0, 0);
    // The filter belongs to the source pattern, which the line above has just created, so it has
    // to be set after it.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, image_.width(), image_.height());
    cairo_fill(cr);
    cairo_restore(cr);
  }

 private:
  ImageData image_;
  double scale_;
};

class QrLaid final : public Laid {
 public:
  QrLaid(QrMatrix matrix, double size, Color color) : Laid(size, size), matrix_(std::move(matrix)), color_(color) {}
  void paint(cairo_t* cr, double x, double y) const override {
    const int n = matrix_.size();
    // The modules share the side evenly: a code of 21 modules at 84 points has modules of 4
    // points.
    const double module = width / n;
    setSource(cr, color_);
    for (int row = 0; row < n; ++row) {
      int column = 0;
      // Neighbouring dark modules of a row become one rectangle. This keeps the path short and
      // leaves no edge within a run where a viewer could show a hairline.
      while (column < n) {
        if (!matrix_.dark(column, row)) {
          ++column;
          continue;
        }
        const int start = column;
        while (column < n && matrix_.dark(column, row)) ++column;
        cairo_rectangle(cr, x + start * module, y + row * module, (column - start) * module, module);
      }
    }
    // The whole code is a single path, filled once.
    cairo_fill(cr);
  }

 private:
  QrMatrix matrix_;
  Color color_;
};

class BarcodeLaid final : public Laid {
 public:
  // The height counts the bars and, when there is text, 1 point of gap and the text: bars of 40
  // and text of 10 make 51. `paint` uses the same gap. `text` is still readable here because the
  // base class is initialised before it is moved.
  BarcodeLaid(BarPattern pattern, double width, double barHeight, Color color, LaidPtr text)
      : Laid(width, barHeight + (text ? text->height + 1 : 0)),
        pattern_(std::move(pattern)),
        barHeight_(barHeight),
        color_(color),
        text_(std::move(text)) {}
  void paint(cairo_t* cr, double x, double y) const override {
    // The lower bound of 1 avoids dividing by zero when the pattern is empty.
    const double module = width / std::max(1, pattern_.totalModules);
    setSource(cr, color_);
    int position = 0;
    for (size_t i = 0; i < pattern_.widths.size(); ++i) {
      const int w = pattern_.widths[i];
      // The widths alternate between bar and space, starting with a bar, so the even entries are
      // the ones drawn. The widths 2, 1, 3 give bars over modules 0 to 2 and 3 to 6. An entry of 0
      // draws nothing but keeps the alternation.
      if (i % 2 == 0 && w > 0) cairo_rectangle(cr, x + position * module, y, w * module, barHeight_);
      position += w;
    }
    cairo_fill(cr);
    if (text_) text_->paint(cr, x, y + barHeight_ + 1);
  }

 private:
  BarPattern pattern_;
  double barHeight_;
  Color color_;
  LaidPtr text_;
};

class OpacityLaid final : public Laid {
 public:
  OpacityLaid(LaidPtr child, double opacity)
      : Laid(child->width, child->height), child_(std::move(child)), opacity_(opacity) {}
  void paint(cairo_t* cr, double x, double y) const override {
    if (opacity_ >= 1) {
      child_->paint(cr, x, y);
      return;
    }
    // The child is drawn into a group of its own and that group is then painted with the alpha.
    // Applying the alpha to every shape instead would let overlapping parts show through one
    // another. Full opacity needs no group and takes the short way above.
    cairo_push_group(cr);
    child_->paint(cr, x, y);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, std::max(0.0, opacity_));
  }

 private:
  LaidPtr child_;
  double opacity_;
};

// One row of a table, header or body.
class TableRowLaid final : public Laid {
 public:
  struct Cell {
    LayoutPtr layout;  // none for a blank cell
    Color color;
  };
  // Column positions and widths are copied into each row, because the vectors they come from live
  // only as long as the call that lays out the table.
  TableRowLaid(double width, double height, std::vector<Cell> cells, const std::vector<double>& columnX,
               const std::vector<double>& columnWidth, EdgeInsets padding, std::optional<Color> fill,
               std::optional<TableLines> lines)
      : Laid(width, height),
        cells_(std::move(cells)),
        columnX_(columnX),
        columnWidth_(columnWidth),
        padding_(padding),
        fill_(fill),
        lines_(lines) {}

  // The fill comes first, then the texts, then the lines, so that neither text nor lines are
  // covered by the fill. Each text starts at its column's left edge plus the padding; Pango aligns
  // it within the width set earlier.
  void paint(cairo_t* cr, double x, double y) const override {
    if (fill_) {
      setSource(cr, *fill_);
      cairo_rectangle(cr, x, y, width, height);
      cairo_fill(cr);
    }
    for (size_t i = 0; i < cells_.size(); ++i) {
      if (!cells_[i].layout) continue;  // a blank cell
      setSource(cr, cells_[i].color);
      cairo_move_to(cr, x + columnX_[i] + padding_.left, y + padding_.top);
      pango_cairo_show_layout(cr, cells_[i].layout.get());
    }
    if (!lines_ || lines_->width <= 0) return;
    setSource(cr, lines_->color);
    cairo_set_line_width(cr, lines_->width);
    // Reading the first and last column is possible because `layoutTable` makes no rows for a
    // table without columns. Without vertical lines a row gets a single rule along its lower edge.
    if (lines_->vertical) {
      // The row's frame and one rule between each two cells: each line once, not a frame per cell.
      const double right = columnX_.back() + columnWidth_.back();
      cairo_rectangle(cr, x + columnX_.front(), y, right - columnX_.front(), height);
      for (size_t i = 1; i < columnX_.size(); ++i) {
        cairo_move_to(cr, x + columnX_[i], y);
        cairo_line_to(cr, x + columnX_[i], y + height);
      }
    } else {
      cairo_move_to(cr, x, y + height);
      cairo_line_to(cr, x + width, y + height);
    }
    cairo_stroke(cr);
  }

 private:
  std::vector<Cell> cells_;
  std::vector<double> columnX_;
  std::vector<double> columnWidth_;
  EdgeInsets padding_;
  std::optional<Color> fill_;
  std::optional<TableLines> lines_;
};

// ---------------------------------------------------------------------------------------------------
// Layout of blocks.

class Layouter {
 public:
  explicit Layouter(LayoutContext& context) : context_(context) {}

  // The width a block would take with no limit (text on one line per paragraph).
  double intrinsicWidth(const Block& block, const Style& style) {
    const Block::Node* node = block.node();
    if (!node) return 0;
    return std::visit(
        Overloaded{
            [&](const Text& text) {
              // The layout is given no width and so does not wrap; spans are passed along because
              // they can change the font and with it the width.
              LayoutPtr layout = context_.layout(text.text, merge(style, text.style), text.align, &text.spans);
              return naturalWidth(layout.get());
            },
            [&](const Spacer& spacer) { return spacer.width; },
            [&](const Divider&) { return 0.0; },
            [&](const Row& row) {
              // Gaps lie between children, so three children with a gap of 5 add 10. The empty row
              // is handled apart because the unsigned size minus 1 would wrap round to a huge
              // number.
              double sum = row.children.empty() ? 0 : row.gap * static_cast<double>(row.children.size() - 1);
              for (const Block& child : row.children) sum += intrinsicWidth(child, style);
              return sum;
            },
            [&](const Column& column) {
              double widest = 0;
              for (const Block& child : column.children) widest = std::max(widest, intrinsicWidth(child, style));
              return widest;
            },
            [&](const Expanded& expanded) { return intrinsicWidth(expanded.child, style); },
            [&](const Align& align) { return intrinsicWidth(align.child, style); },
            [&](const Box& box) {
              // A set width already includes padding and border, so nothing is added to it.
              if (box.width) return *box.width;
              return intrinsicWidth(box.child, style) + box.padding.horizontal() + box.border.left.width +
                     box.border.right.width;
            },
            [&](const Image& image) { return imageScale(image, 1e9) * image.image.width(); },
            [&](const QrCode& qr) { return qr.size; },
            [&](const Barcode& barcode) { return barcode.width; },
            [&](const Opacity& opacity) { return intrinsicWidth(opacity.child, style); },
            [&](const PageBreak&) { return 0.0; },
            [&](const Table& table) {
              // Only fixed columns count here; content and flex columns add 0.
              double sum = 0;
              for (const TableColumn& column : table.columns)
                sum += column.width.kind == ColumnWidth::Kind::fixed ? column.width.value : 0;
              return sum;
            },
        },
        node->value);
  }

  // The narrowest width a block takes without breaking a word: the widest word of a text.
  double minContentWidth(const Block& block, const Style& style) {
    const Block::Node* node = block.node();
    if (!node) return 0;
    if (const auto* text = std::get_if<Text>(&node->value)) {
      LayoutPtr layout = context_.layout(text->text, merge(style, text->style), HAlign::left, &text->spans);
      // Breaks between words only, unlike the mode `layout` sets, which would also split words at
      // so small a width.
      pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);
      // The width is 1 Pango unit, not 1 point. No word fits it, so each stands on a line of its
      // own and the widest line is the widest word.
      pango_layout_set_width(layout.get(), 1);  // a line break at every break opportunity
      return naturalWidth(layout.get());
    }
    if (const auto* row = std::get_if<Row>(&node->value)) {
      double sum = row->children.empty() ? 0 : row->gap * static_cast<double>(row->children.size() - 1);
      for (const Block& child : row->children) sum += minContentWidth(child, style);
      return sum;
    }
    if (const auto* column = std::get_if<Column>(&node->value)) {
      double widest = 0;
      for (const Block& child : column->children) widest = std::max(widest, minContentWidth(child, style));
      return widest;
    }
    if (const auto* expanded = std::get_if<Expanded>(&node->value)) return minContentWidth(expanded->child, style);
    if (const auto* align = std::get_if<Align>(&node->value)) return minContentWidth(align->child, style);
    if (const auto* opacity = std::get_if<Opacity>(&node->value)) return minContentWidth(opacity->child, style);
    // A box with a set width goes to the last line of this method instead, since its content does
    // not decide its width.
    if (const auto* box = std::get_if<Box>(&node->value); box && !box->width) {
      return minContentWidth(box->child, style) + box->padding.horizontal() + box->border.left.width +
             box->border.right.width;
    }
    // What does not wrap, such as a picture, a QR code or a box of set width, has no narrower form
    // and answers with its intrinsic width.
    return intrinsicWidth(block, style);
  }

  // Lays a block out within `width` and goes down into its children with what is left for them.
  // The result may be narrower than `width`, as with a picture or a box of set width, so callers
  // that align use the width of the result. `style` is what the block inherits; texts merge their
  // own style over it.
  LaidPtr layout(const Block& block, double width, const Style& style) {
    const Block::Node* node = block.node();
    if (!node) return std::make_unique<EmptyLaid>();
    // Padding and borders wider than the room offered make the width negative; it then counts as
    // 0.
    width = std::max(0.0, width);
    return std::visit(
        Overloaded{
            [&](const Text& text) -> LaidPtr {
              const Style textStyle = merge(style, text.style);
              LayoutPtr layout = context_.layout(text.text, textStyle, text.align, &text.spans, text.maxLines);
              wrap(layout.get(), width);
              return std::make_unique<TextLaid>(std::move(layout), textStyle.color, width);
            },
            [&](const Spacer& spacer) -> LaidPtr {
              return std::make_unique<EmptyLaid>(std::min(spacer.width, width), spacer.height);
            },
            [&](const Divider& divider) -> LaidPtr {
              return std::make_unique<RectLaid>(width, divider.spaceAbove + divider.thickness + divider.spaceBelow,
                                                divider.spaceAbove, divider.thickness, divider.color);
            },
            [&](const Row& row) -> LaidPtr { return layoutRow(row, width, style); },
            [&](const Column& column) -> LaidPtr {
              std::vector<GroupLaid::Child> children;
              double y = 0;
              for (const Block& child : column.children) {
                if (!children.empty()) y += column.gap;
                LaidPtr laid = layout(child, width, style);
                // The height is read before the child is moved into the list, after which `laid`
                // is empty.
                const double height = laid->height;
                children.push_back({std::move(laid), 0, y});
                y += height;
              }
              return std::make_unique<GroupLaid>(width, y, std::move(children));
            },
            [&](const Expanded& expanded) -> LaidPtr { return layout(expanded.child, width, style); },
            [&](const Align& align) -> LaidPtr {
              // The child gets no more than its natural width, which is what leaves room to shift
              // it. A text 80 wide in 200 points has 120 free, so right alignment puts it at 120
              // and centre at 60.
              LaidPtr laid = layout(align.child, std::min(width, intrinsicWidth(align.child, style)), style);
              const double x = alignOffset(align.horizontal, width - laid->width);
              const double height = laid->height;
              std::vector<GroupLaid::Child> children;
              children.push_back({std::move(laid), x, 0});
              return std::make_unique<GroupLaid>(width, height, std::move(children));
            },
            [&](const Box& box) -> LaidPtr {
              const Border& b = box.border;
              // A set width is an upper wish: it shrinks to the room offered. The child then gets
              // that width less padding and side borders, so 100 with a padding of 10 and borders
              // of 1 leaves 78.
              const double outerWidth = box.width ? std::min(*box.width, width) : width;
              const double innerWidth = outerWidth - box.padding.horizontal() - b.left.width - b.right.width;
              LaidPtr child = layout(box.child, innerWidth, style);
              // A set height is taken as it is; otherwise the child's height plus padding and the
              // upper and lower borders decides.
              const double outerHeight = box.height ? *box.height
                                                    : child->height + box.padding.vertical() + b.top.width +
                                                          b.bottom.width;
              return std::make_unique<BoxLaid>(outerWidth, outerHeight, box, std::move(child),
                                               b.left.width + box.padding.left, b.top.width + box.padding.top);
            },
            [&](const Image& image) -> LaidPtr {
              if (!image.image.surface()) return std::make_unique<EmptyLaid>();
              return std::make_unique<ImageLaid>(image.image, imageScale(image, width));
            },
            [&](const QrCode& qr) -> LaidPtr {
              // The code stays square: it takes its own size or, when that is smaller, the width
              // offered.
              return std::make_unique<QrLaid>(QrMatrix::encode(qr.data, qr.level), std::min(qr.size, width),
                                              qr.color);
            },
            [&](const Barcode& barcode) -> LaidPtr {
              BarPattern pattern = encodeBarcode(barcode.symbology, barcode.data);
              const double barWidth = std::min(barcode.width, width);
              LaidPtr text;
              if (barcode.humanReadable) {
                Style textStyle = merge(style, barcode.textStyle);
                // The barcode's own style is tested, not the merged one, because merging has
                // already filled in the inherited size. Without a size of its own the text is set
                // in 8 points.
                if (barcode.textStyle.size <= 0) textStyle.size = 8;
                // The text under the bars is the one the encoder returns with the pattern, not the
                // data as given.
                LayoutPtr layout = context_.layout(pattern.text, textStyle, HAlign::center);
                wrap(layout.get(), barWidth);
                text = std::make_unique<TextLaid>(std::move(layout), barcode.color, barWidth);
              }
              return std::make_unique<BarcodeLaid>(std::move(pattern), barWidth, barcode.height, barcode.color,
                                                   std::move(text));
            },
            [&](const Opacity& opacity) -> LaidPtr {
              return std::make_unique<OpacityLaid>(layout(opacity.child, width, style), opacity.opacity);
            },
            [&](const PageBreak&) -> LaidPtr { return std::make_unique<EmptyLaid>(); },
            [&](const Table& table) -> LaidPtr {
              // A table inside a row, a box or another block comes here and becomes one group,
              // which stays on one page. Only a table that Flow meets itself is split between rows
              // and repeats its header.
              auto rows = layoutTable(table, width, style);
              std::vector<GroupLaid::Child> children;
              double y = 0;
              for (LaidPtr& row : rows) {
                const double height = row->height;
                children.push_back({std::move(row), 0, y});
                y += height;
              }
              return std::make_unique<GroupLaid>(width, y, std::move(children));
            },
        },
        node->value);
  }

  // The header row (when shown) followed by the body rows.
  std::vector<LaidPtr> layoutTable(const Table& table, double width, const Style& style) {
    // Works in three steps: the cells become unwrapped layouts, the column widths are worked out
    // from them, and the same layouts are then wrapped to find the row heights. Each text is thus
    // shaped into one layout that serves both for measuring and for painting.
    std::vector<LaidPtr> rows;
    const size_t columns = table.columns.size();
    if (columns == 0) return rows;
    const Style cellStyle = merge(style, table.style);
    const Style headerStyle = merge(cellStyle, table.headerStyle);
    const EdgeInsets& padding = table.cellPadding;

    // `style` points to `cellStyle` or `headerStyle` of this call, both of which outlive the list
    // of pending rows.
    struct PendingRow {
      std::vector<TableRowLaid::Cell> cells;
      bool header;
      const Style* style = nullptr;
    };
    std::vector<PendingRow> pending;
    pending.reserve(table.rows.size() + 1);
    auto makeRow = [&](auto&& textOf, auto&& colorOf, const Style& rowStyle, bool header) {
      PendingRow row{{}, header};
      row.cells.reserve(columns);
      for (size_t i = 0; i < columns; ++i) {
        // `textOf` must return a reference to a string that lives on, which is why the lambdas
        // passed in name their return type; a cell's own colour wins over that of the row style.
        const std::string& text = textOf(i);
        row.cells.push_back({text.empty() ? nullptr : context_.layout(text, rowStyle, table.columns[i].align),
                             colorOf(i).value_or(rowStyle.color)});
      }
      row.style = &rowStyle;
      pending.push_back(std::move(row));
    };
    if (table.showHeader) {
      makeRow([&](size_t i) -> const std::string& { return table.columns[i].title; },
              [](size_t) { return std::optional<Color>{}; }, headerStyle, true);
    }
    // Stands in for the cells a row lacks, so a row shorter than the columns ends in blank cells.
    // Cells beyond the last column are never asked for. It is an object of its own because
    // `cellAt` returns a reference.
    static const TableCell emptyCell;
    for (const auto& cells : table.rows) {
      auto cellAt = [&](size_t i) -> const TableCell& { return i < cells.size() ? cells[i] : emptyCell; };
      makeRow([&](size_t i) -> const std::string& { return cellAt(i).text; },
              [&](size_t i) { return cellAt(i).color; }, cellStyle, false);
    }

    // Column widths.
    std::vector<double> columnWidth(columns, 0);
    double fixed = 0, content = 0, shares = 0;
    for (size_t i = 0; i < columns; ++i) {
      const ColumnWidth& spec = table.columns[i].width;
      if (spec.kind == ColumnWidth::Kind::fixed) {
        columnWidth[i] = spec.value;
        fixed += spec.value;
      } else if (spec.kind == ColumnWidth::Kind::content) {
        double widest = 0;
        // The header is among the pending rows, so a content column is at least as wide as its
        // title on one line.
        for (const PendingRow& row : pending) {
          widest = std::max(widest, row.cells[i].layout ? naturalWidth(row.cells[i].layout.get()) : epsilon);
        }
        // The padding is added because the text is later wrapped to the column width less the
        // padding.
        columnWidth[i] = widest + padding.horizontal();
        content += columnWidth[i];
      } else {
        shares += std::max(0.0, spec.value);
      }
    }
    // When fixed and content columns do not fit together, the content columns shrink in proportion
    // and the fixed ones keep their width. With 300 points, 100 of them fixed, content columns of
    // 150 and 250 share 200: the scale is 0.5 and they get 75 and 125. Nothing is then left for
    // flex columns.
    if (fixed + content > width && content > 0) {
      const double scale = std::max(0.0, width - fixed) / content;
      for (size_t i = 0; i < columns; ++i)
        if (table.columns[i].width.kind == ColumnWidth::Kind::content) columnWidth[i] *= scale;
      content = std::max(0.0, width - fixed);
    }
    // What remains goes to the flex columns by their shares: of 300 points with 100 fixed and 80
    // for content, 120 remain, and shares of 1 and 2 get 40 and 80. Negative shares count as 0.
    const double left = std::max(0.0, width - fixed - content);
    for (size_t i = 0; i < columns; ++i) {
      const ColumnWidth& spec = table.columns[i].width;
      if (spec.kind == ColumnWidth::Kind::flex) columnWidth[i] = shares > 0 ? left * std::max(0.0, spec.value) / shares : 0;
    }
    std::vector<double> columnX(columns, 0);
    // Each column starts where the one before it ends.
    for (size_t i = 1; i < columns; ++i) columnX[i] = columnX[i - 1] + columnWidth[i - 1];
    const double tableWidth = columnX.back() + columnWidth.back();

    for (PendingRow& row : pending) {
      double height = 0;
      for (size_t i = 0; i < columns; ++i) {
        if (!row.cells[i].layout) {
          // A blank cell has no layout but still counts as one line, so a row with nothing but
          // blank cells keeps the height of a line.
          height = std::max(height, context_.emptyLineHeight(*row.style));
          continue;
        }
        // Wrapping has to come before the height is read, since the number of lines depends on the
        // width. A column narrower than its padding gives a negative width, which `wrap` raises to
        // 0.
        wrap(row.cells[i].layout.get(), columnWidth[i] - padding.horizontal());
        height = std::max(height, layoutHeight(row.cells[i].layout.get()));
      }
      rows.push_back(std::make_unique<TableRowLaid>(
          tableWidth, height + padding.vertical(), std::move(row.cells), columnX, columnWidth, padding,
          row.header ? table.headerFill : std::nullopt, table.lines));
    }
    return rows;
  }

 private:
  // The factor from pixels to points, with the proportions kept. With both sides set the picture
  // fits inside them: 800 by 600 pixels within 200 by 100 points takes the smaller of 0.25 and
  // 0.167 and comes out about 133 by 100. With neither set a pixel is one point. The result is
  // then reduced to the available width; `intrinsicWidth` passes a huge one to mean no limit.
  double imageScale(const Image& image, double available) {
    const double w = image.image.width(), h = image.image.height();
    if (w <= 0 || h <= 0) return 0;
    double scale = 1;
    if (image.width > 0 && image.height > 0) {
      scale = std::min(image.width / w, image.height / h);
    } else if (image.width > 0) {
      scale = image.width / w;
    } else if (image.height > 0) {
      scale = image.height / h;
    }
    return std::min(scale, available / w);
  }

  LaidPtr layoutRow(const Row& row, double width, const Style& style) {
    const size_t count = row.children.size();
    std::vector<double> widths(count, 0);
    // The gaps are taken off first; what stays in `free` is for the children alone.
    double free = width - (count > 1 ? row.gap * static_cast<double>(count - 1) : 0);
    double flex = 0;
    auto expanded = [&](size_t i) {
      const Block::Node* node = row.children[i].node();
      return node && std::holds_alternative<Expanded>(node->value);
    };
    // The expanded children keep room for their text on one line, up to half the row, and never less than
    // their widest word: a long fixed child (a long number beside its label) wraps itself rather than
    // leave its neighbour a sliver that breaks between letters.
    double reserved = 0;
    bool anyFixed = false;
    for (size_t i = 0; i < count; ++i) anyFixed = anyFixed || !expanded(i);
    // Room is reserved only when the row has a child that is not expanded; otherwise there is
    // nothing to protect the expanded ones from.
    for (size_t i = 0; i < count && anyFixed; ++i) {
      if (!expanded(i)) continue;
      // The widest word is never wider than the whole line: it only counts when the line takes more than
      // half the row.
      const double intrinsic = intrinsicWidth(row.children[i], style);
      // In a row of 300, an expanded text of 100 on one line reserves 100. One of 240 is over half
      // the row and reserves 150, or the width of its widest word if that is more.
      reserved += intrinsic <= width / 2 ? intrinsic : std::max(width / 2, minContentWidth(row.children[i], style));
    }
    for (size_t i = 0; i < count; ++i) {
      if (expanded(i)) {
        flex += std::max(0.0, std::get<Expanded>(row.children[i].node()->value).flex);
        continue;
      }
      // Fixed children are served from left to right, each taking its natural width as long as the
      // reserve stays untouched. In a row of 300 without gaps and with 100 reserved, a child of
      // 250 gets 200 and leaves 100 to the expanded ones.
      widths[i] = std::min(intrinsicWidth(row.children[i], style), std::max(0.0, free - reserved));
      free -= widths[i];
    }
    for (size_t i = 0; i < count; ++i) {
      // The expanded children divide what the fixed ones left, by their flex: of 100 points, flex
      // 1 and 3 get 25 and 75. This needs the loop above to have finished, since a fixed child may
      // follow an expanded one.
      const Block::Node* node = row.children[i].node();
      if (node && std::holds_alternative<Expanded>(node->value))
        widths[i] = flex > 0 ? std::max(0.0, free) * std::max(0.0, std::get<Expanded>(node->value).flex) / flex : 0;
    }
    std::vector<GroupLaid::Child> children;
    double x = 0, height = 0;
    for (size_t i = 0; i < count; ++i) {
      LaidPtr laid = layout(row.children[i], widths[i], style);
      height = std::max(height, laid->height);
      children.push_back({std::move(laid), x, 0});
      // Moves on by the width assigned, not by the width the child came out with, so a child that
      // uses less does not shift its neighbours.
      x += widths[i] + row.gap;
    }
    // Vertical alignment takes a second pass because the height of the row, that of its tallest
    // child, is known only after all are laid out.
    for (GroupLaid::Child& child : children) {
      const double free = height - child.laid->height;
      child.y = row.align == VAlign::center ? free / 2 : row.align == VAlign::bottom ? free : 0;
    }
    return std::make_unique<GroupLaid>(width, height, std::move(children));
  }

  LayoutContext& context_;
};

// ---------------------------------------------------------------------------------------------------
// The flow: the body cut into pieces that pages take one after another.

struct Piece {
  // A spacer is told apart from content because it is dropped when it would start a page after an
  // overflow; a page break takes no room and only ends the page.
  enum class Kind { content, spacer, pageBreak };
  Kind kind = Kind::content;
  LaidPtr laid;
  const Laid* repeatHeader = nullptr;  // a table row: the header to draw first on a page it starts
  bool keepWithNext = false;           // a table header stays with the table's first row
};

class Flow {
 public:
  Flow(LayoutContext& context, Layouter& layouter, const Style& style)
      : context_(context), layouter_(layouter), style_(style) {}

  // Columns are opened up, at any depth, so that a page can end between their children. Texts and
  // tables are split further by the methods below. Any other block, with all it contains, is one
  // piece and is not divided between pages.
  void add(const Block& block, double width) {
    const Block::Node* node = block.node();
    if (!node) return;
    if (const auto* column = std::get_if<Column>(&node->value)) {
      bool first = true;
      for (const Block& child : column->children) {
        // The gap becomes a piece of its own, so it can vanish where a page ends instead of
        // pushing down the top of the next.
        if (!first && column->gap > 0) spacer(column->gap);
        add(child, width);
        first = false;
      }
    } else if (const auto* text = std::get_if<Text>(&node->value)) {
      addText(*text, width);
    } else if (const auto* table = std::get_if<Table>(&node->value)) {
      addTable(*table, width);
    } else if (std::holds_alternative<PageBreak>(node->value)) {
      // A page break works only where the flow itself meets it, directly or through columns.
      // Inside a row or a box, Layouter turns it into an empty block.
      pieces_.push_back({Piece::Kind::pageBreak, std::make_unique<EmptyLaid>()});
    } else if (const auto* gap = std::get_if<Spacer>(&node->value)) {
      spacer(gap->height);
    } else {
      pieces_.push_back({Piece::Kind::content, layouter_.layout(block, width, style_)});
    }
  }

  // The pages built later point to the objects these pieces own, so the list must stay unchanged
  // and alive until drawing is done.
  std::vector<Piece>& pieces() { return pieces_; }

 private:
  void spacer(double height) { pieces_.push_back({Piece::Kind::spacer, std::make_unique<EmptyLaid>(0, height)}); }

  void addText(const Text& text, double width) {
    const Style textStyle = merge(style_, text.style);
    // All lines of the text are painted from this one layout, which is released together with the
    // last of them.
    auto layout = std::make_shared<LayoutPtr>(context_.layout(text.text, textStyle, text.align, &text.spans, text.maxLines));
    wrap(layout->get(), width);
    const double total = layoutHeight(layout->get());
    PangoLayoutIter* iter = pango_layout_get_iter(layout->get());
    struct LineBox {
      double top, x, baseline;
    };
    std::vector<LineBox> lines;
    // A layout has at least one line, so the body runs before the first test, and an empty text
    // still takes up one line.
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      // Pango gives these measures from the top of the whole layout, in its own units; they are
      // turned into points here and made relative to the line further down.
      lines.push_back({static_cast<double>(logical.y) / PANGO_SCALE, static_cast<double>(logical.x) / PANGO_SCALE,
                       static_cast<double>(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    for (size_t i = 0; i < lines.size(); ++i) {
      // A line reaches to the top of the next one, which counts the line spacing in. Tops of 0, 14
      // and 28 in a text 42 high give three pieces of 14. The last line reaches to the end of the
      // text.
      const double bottom = i + 1 < lines.size() ? lines[i + 1].top : total;
      pieces_.push_back({Piece::Kind::content,
                         std::make_unique<TextLineLaid>(layout, static_cast<int>(i), lines[i].x,
                                                        lines[i].baseline - lines[i].top, width,
                                                        bottom - lines[i].top, textStyle.color)});
    }
  }

  void addTable(const Table& table, double width) {
    std::vector<LaidPtr> rows = layouter_.layoutTable(table, width, style_);
    const Laid* header = nullptr;
    size_t first = 0;
    if (table.showHeader && !rows.empty()) {
      // The plain pointer is taken before the row moves into its piece. The object itself stays at
      // its address, even when the list of pieces grows, so the body rows can refer to it. The
      // header is kept with the next piece only if the table has a row to keep it with.
      header = rows.front().get();
      pieces_.push_back({Piece::Kind::content, std::move(rows.front()), nullptr, !table.rows.empty()});
      first = 1;
    }
    for (size_t i = first; i < rows.size(); ++i)
      pieces_.push_back({Piece::Kind::content, std::move(rows[i]), table.repeatHeader ? header : nullptr});
  }

  LayoutContext& context_;
  Layouter& layouter_;
  Style style_;
  std::vector<Piece> pieces_;
};

// A piece, or a repeated header, at its place on a page. `y` counts from the top of the body area,
// below the page header. The object belongs to the flow, not to the page.
struct Placed {
  const Laid* laid;
  double y;
};

// The header and footer of one page. Neither pointer is null: where the document sets no header or
// footer, an empty block of height 0 stands in.
struct Decorations {
  LaidPtr header;
  LaidPtr footer;
};

}  // namespace

PdfDocument::PdfDocument(DocumentOptions options) : options_(std::move(options)) {}

PdfDocument& PdfDocument::add(Block block) {
  body_.push_back(std::move(block));
  return *this;
}

std::string PdfDocument::build() const {
  const PageFormat& format = options_.format;
  const double contentWidth = format.contentWidth();
  const double contentHeight = format.contentHeight();
  // Margins can use up the page: 100 points wide with 60 on each side leaves -20. This is refused
  // before anything is laid out.
  if (!(format.width > 0) || !(format.height > 0) || contentWidth <= 0 || contentHeight <= 0)
    throw DocumentError("The page format leaves no room for content");

  // These values hold wherever the document's own style leaves a field unset.
  Style base = merge(Style{"Helvetica", 12, false, false, colors::black, 0}, options_.style);
  // Declared before the layouter and the flow, so it is destroyed after them.
  LayoutContext context(base);
  Layouter layouter(context);

  Flow flow(context, layouter, base);
  // The body is laid out once. The content width is the same on all pages, so the attempts below
  // only distribute finished pieces anew.
  for (const Block& block : body_) flow.add(block, contentWidth);
  std::vector<Piece>& pieces = flow.pieces();

  // Runs the header and footer functions for one page. They can be called several times for the
  // same page, with different counts, before the count is settled.
  auto decorate = [&](int number, int count) {
    const PageInfo info{number, count};
    Decorations decorations;
    decorations.header = header_ ? layouter.layout(header_(info), contentWidth, base) : std::make_unique<EmptyLaid>();
    decorations.footer = footer_ ? layouter.layout(footer_(info), contentWidth, base) : std::make_unique<EmptyLaid>();
    return decorations;
  };

  // Headers and footers may depend on the page count, which is known only once the body is paginated:
  // paginate with an assumed count until the count comes out as assumed. The first count assumed is the
  // one of a pass where every page's header and footer take the room of the first page's, so that
  // decorations of the same height on every page are laid out once per page, not once per attempt.
  std::vector<std::vector<Placed>> pages;
  std::vector<Decorations> decorations;
  auto paginate = [&](const std::function<double(size_t)>& room) {
    // Starts with one empty page, so even an empty body makes a page.
    pages.assign(1, {});
    double cursor = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const Piece& piece = pieces[i];
      if (piece.kind == Piece::Kind::pageBreak) {
        // A break on a page that is still empty does nothing, so a leading break or two in a row
        // make no blank page.
        if (!pages.back().empty()) {
          pages.emplace_back();
          cursor = 0;
        }
        continue;
      }
      double needed = piece.laid->height;
      // A table header asks for the room of its first row as well: with 30 points left, a header
      // of 20 and a row of 15 both go to the next page. Only the header's own height is added to
      // the cursor.
      if (piece.keepWithNext && i + 1 < pieces.size() && pieces[i + 1].kind == Piece::Kind::content)
        needed += pieces[i + 1].laid->height;
      // With 700 points of content height, 50 for header and footer and the cursor at 640, a piece
      // of 20 would end at 660 and opens a new page. On an empty page a piece is placed whatever
      // its height, since a new page would offer it no more room.
      if (cursor + needed > contentHeight - room(pages.size() - 1) + epsilon && !pages.back().empty()) {
        pages.emplace_back();
        cursor = 0;
        if (piece.kind == Piece::Kind::spacer) continue;  // a gap that ends a page is not carried over
        // Comes into play when a table row starts a page after an overflow; the row itself then
        // goes below the repeated header.
        if (piece.repeatHeader) {
          pages.back().push_back({piece.repeatHeader, cursor});
          cursor += piece.repeatHeader->height;
        }
      }
      pages.back().push_back({piece.laid.get(), cursor});
      cursor += piece.laid->height;
    }
  };
  auto room = [](const Decorations& decoration) { return decoration.header->height + decoration.footer->height; };
  int assumed = 1;
  {
    const double first = room(decorate(1, assumed));
    // Every page is given the room of the first. If that guess is right, as with three pages that
    // stay three, the first attempt below confirms the count and no page is decorated again.
    paginate([first](size_t) { return first; });
    assumed = static_cast<int>(pages.size());
  }
  // The count can keep changing: a header that grows when the count reaches 10 may push the body
  // to 11 pages, and so on. The number of attempts is therefore limited.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Headers and footers laid out for the previous count may show it, so they are all made again.
    decorations.clear();
    // A page's header and footer are laid out the first time its room is asked for. Pages fill in
    // order, so the list grows without holes.
    paginate([&](size_t page) {
      while (decorations.size() <= page) decorations.push_back(decorate(static_cast<int>(decorations.size()) + 1, assumed));
      return room(decorations[page]);
    });
    // Pages the pagination never asked about (an empty body, a page opened by a page break) get theirs too.
    while (decorations.size() < pages.size()) decorations.push_back(decorate(static_cast<int>(decorations.size()) + 1, assumed));
    const int count = static_cast<int>(pages.size());
    if (count == assumed) break;
    assumed = count;
  }
  if (static_cast<int>(pages.size()) != assumed) {
    // The count still moved on the last attempt: draw the decorations with the count that came out.
    assumed = static_cast<int>(pages.size());
    // The list has an entry for each page here, because the last attempt filled it up to the
    // number of pages.
    for (size_t page = 0; page < pages.size(); ++page) decorations[page] = decorate(static_cast<int>(page) + 1, assumed);
  }

  std::string bytes;
  // Cairo hands over the file in chunks, which are appended in order. A C callback cannot capture,
  // so the string travels through `closure` and has to outlive the surface.
  auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  // Cairo measures PDF pages in points, so the format is passed on without conversion.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write, &bytes, format.width, format.height);
  if (!options_.title.empty()) {
    const std::string title = validUtf8(options_.title);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  }
  cairo_t* cr = cairo_create(surface);
  for (size_t page = 0; page < pages.size(); ++page) {
    const Decorations& decoration = decorations[page];
    const double bodyTop = format.margins.top + decoration.header->height;
    const double bodyHeight = contentHeight - decoration.header->height - decoration.footer->height;
    decoration.header->paint(cr, format.margins.left, format.margins.top);
    // The body is clipped to the band between header and footer, so a piece too tall for its page
    // cannot paint over the footer. The clip is undone before the footer is drawn, as it would
    // hide it.
    cairo_save(cr);
    cairo_rectangle(cr, format.margins.left, bodyTop, contentWidth, std::max(0.0, bodyHeight));
    cairo_clip(cr);
    for (const Placed& placed : pages[page]) placed.laid->paint(cr, format.margins.left, bodyTop + placed.y);
    cairo_restore(cr);
    // The footer stands on the bottom margin: on a page 842 high with a margin of 40, a footer of
    // 20 starts at 782.
    decoration.footer->paint(cr, format.margins.left,
                             format.height - format.margins.bottom - decoration.footer->height);
    cairo_show_page(cr);
  }
  // Cairo keeps the first error of a context, so one check after all pages covers the drawing. It
  // must be read before the context is destroyed.
  const cairo_status_t drawStatus = cairo_status(cr);
  cairo_destroy(cr);
  // Finishing writes out the rest of the file through `write`, so the surface's status is read
  // after it and `bytes` is complete only from here on.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // An error while drawing is reported ahead of one from the surface, because it came first.
  if (drawStatus != CAIRO_STATUS_SUCCESS || status != CAIRO_STATUS_SUCCESS) {
    throw DocumentError(fmt::format("Could not write the PDF: {}",
                                    cairo_status_to_string(drawStatus != CAIRO_STATUS_SUCCESS ? drawStatus : status)));
  }
  // Set only after the file was written, so a failed build leaves the earlier page count in place.
  pageCount_ = static_cast<int>(pages.size());
  return bytes;
}

}  // namespace docs

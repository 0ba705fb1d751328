#pragma once
// A PDF builder: a document is a flow of blocks (text, rows, columns, boxes, tables, images, QR codes and
// barcodes) that runs over as many pages as it needs, with a header and a footer drawn on every page.
// Blocks are plain aggregates, written with designated initialisers:
//
//   docs::PdfDocument pdf({.format = docs::PageFormat::a4(docs::Orientation::portrait, docs::EdgeInsets::all(28)),
//                          .title = "Counting sheet 12"});
//   pdf.setFooter([](const docs::PageInfo& page) -> docs::Block {
//     return docs::Text{.text = fmt::format("Page {} of {}", page.number, page.count), .align = docs::HAlign::right};
//   });
//   pdf.add(docs::Text{.text = "Stock counting sheet", .style = {.size = 15, .bold = true}});
//   pdf.add(docs::Table{.columns = {{"#", docs::ColumnWidth::fixed(24)}, {"Product", docs::ColumnWidth::flex(4)}},
//                       .rows = {{"1", "Tea"}, {"2", "Sugar"}}});
//   std::string bytes = pdf.build();
//
// Text, columns and tables break across pages (a table repeats its header row on every page it runs
// onto); a page break block starts a new page; every other block moves whole to the next page when it
// does not fit. Sizes are PDF points.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docs/image.hpp"
#include "docs/page_format.hpp"
#include "docs/symbols.hpp"

namespace docs {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  // 0xRRGGBB.
  static constexpr Color rgb(uint32_t hex, double alpha = 1) {
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha};
  }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

namespace colors {
inline constexpr Color black = Color::rgb(0x000000);
inline constexpr Color white = Color::rgb(0xFFFFFF);
inline constexpr Color grey = Color::rgb(0x9E9E9E);
inline constexpr Color lightGrey = Color::rgb(0xE0E0E0);
}  // namespace colors

// A text style; unset fields (empty font, size 0, no colour) take the enclosing text's or the document's.
struct TextStyle {
  std::string font{};  // "Helvetica", "Helvetica-Bold", "Times-Roman", "Courier", "Inter", …
  double size = 0;
  bool bold = false;
  bool italic = false;
  std::optional<Color> color{};
  double lineSpacing = 0;  // extra points between lines
};

enum class HAlign { left, center, right };
enum class VAlign { top, center, bottom };

struct Text;
struct Spacer;
struct Divider;
struct Row;
struct Column;
struct Expanded;
struct Align;
struct Box;
struct Image;
struct QrCode;
struct Barcode;
struct Opacity;
struct PageBreak;
struct Table;

// Any block; default-constructed it is empty (takes no room).
class Block {
 public:
  Block();
  Block(Text value);
  Block(Spacer value);
  Block(Divider value);
  Block(Row value);
  Block(Column value);
  Block(Expanded value);
  Block(Align value);
  Block(Box value);
  Block(Image value);
  Block(QrCode value);
  Block(Barcode value);
  Block(Opacity value);
  Block(PageBreak value);
  Block(Table value);

  struct Node;
  const Node* node() const { return node_.get(); }

 private:
  std::shared_ptr<const Node> node_;
};

// A run of text inside a Text; its style is laid over the Text's.
struct Span {
  std::string text{};
  TextStyle style{};
};

// Wrapped text, as wide as it is given; lines are aligned within that width.
struct Text {
  std::string text{};
  TextStyle style{};
  HAlign align = HAlign::left;
  std::vector<Span> spans{};  // when not empty, drawn in place of `text`
  int maxLines = 0;         // 0: no limit; a longer text ends in an ellipsis
};

struct Spacer {
  double height = 0;
  double width = 0;
};

// A horizontal bar across the width.
struct Divider {
  double thickness = 0.5;
  Color color = colors::grey;
  double spaceAbove = 0;
  double spaceBelow = 0;
};

// Children side by side: each as wide as its content, Expanded children sharing what is left.
struct Row {
  std::vector<Block> children{};
  double gap = 0;
  VAlign align = VAlign::top;
};

// Children one below the other, each given the full width.
struct Column {
  std::vector<Block> children{};
  double gap = 0;
};

// In a Row: takes a share of the width left over, in proportion to `flex`.
struct Expanded {
  double flex = 1;
  Block child{};
};

// Places a child that is narrower than its width at the left, centre or right.
struct Align {
  HAlign horizontal = HAlign::center;
  Block child{};
};

struct BorderSide {
  double width = 0;
  Color color = colors::black;
};

struct Border {
  BorderSide left{};
  BorderSide top{};
  BorderSide right{};
  BorderSide bottom{};
  static Border all(double width, Color color) {
    return {{width, color}, {width, color}, {width, color}, {width, color}};
  }
  static Border bottomOnly(double width, Color color) { return {{}, {}, {}, {width, color}}; }
};

// A rectangle around a child: fill, border (inside the box's edge), rounded corners, padding, and an
// optional fixed width or height.
struct Box {
  Block child{};
  EdgeInsets padding{};
  std::optional<Color> fill{};
  Border border{};
  double radius = 0;
  std::optional<double> width{};
  std::optional<double> height{};
};

// A picture fitted, keeping its proportions, into width × height (0: from the other side or from the
// picture's own size at 72 dpi).
struct Image {
  ImageData image{};
  double width = 0;
  double height = 0;
};

// A QR code drawn as vector squares, `size` points a side, without a quiet zone.
struct QrCode {
  std::string data{};
  double size = 72;
  ErrorCorrection level = ErrorCorrection::medium;
  Color color = colors::black;
};

// A linear barcode drawn as vector bars, `width` × `height` points, with its text below when asked.
struct Barcode {
  std::string data{};
  Symbology symbology = Symbology::code128;
  double width = 120;
  double height = 34;
  bool humanReadable = false;
  Color color = colors::black;
  TextStyle textStyle{};
};

// Draws its child at the given opacity (0 … 1).
struct Opacity {
  double opacity = 1;
  Block child{};
};

// Ends the page; what follows starts on a new one.
struct PageBreak {};

struct ColumnWidth {
  enum class Kind { flex, fixed, content };
  Kind kind = Kind::flex;
  double value = 1;
  static ColumnWidth flex(double share) { return {Kind::flex, share}; }
  static ColumnWidth fixed(double points) { return {Kind::fixed, points}; }
  static ColumnWidth content() { return {Kind::content, 0}; }
};

struct TableColumn {
  std::string title{};
  ColumnWidth width{};
  HAlign align = HAlign::left;
};

struct TableCell {
  TableCell() = default;
  TableCell(std::string value) : text(std::move(value)) {}
  TableCell(const char* value) : text(value) {}
  TableCell(std::string value, std::optional<Color> colour) : text(std::move(value)), color(colour) {}

  std::string text{};
  std::optional<Color> color{};
};

// Rules of a table: `vertical` draws every cell's box (a grid); without it, a line under every row only.
struct TableLines {
  double width = 0.5;
  Color color = colors::grey;
  bool vertical = true;
};

// A table as wide as it is given. Fixed columns take their points, content columns the width of their
// widest cell, flex columns share the rest. Rows break across pages; the header row repeats.
struct Table {
  std::vector<TableColumn> columns{};
  std::vector<std::vector<TableCell>> rows{};
  TextStyle style{};
  TextStyle headerStyle{.bold = true};
  std::optional<Color> headerFill{};
  EdgeInsets cellPadding = EdgeInsets::symmetric(4, 3);
  std::optional<TableLines> lines = TableLines{};
  bool showHeader = true;
  bool repeatHeader = true;
};

struct PageInfo {
  int number = 1;  // from 1
  int count = 1;
};

using PageDecoration = std::function<Block(const PageInfo&)>;

struct DocumentOptions {
  PageFormat format = PageFormat::a4(Orientation::portrait, EdgeInsets::all(36));
  std::string title{};  // the PDF's title (metadata)
  TextStyle style{.font = "Helvetica", .size = 12, .color = colors::black};  // the document's text
};

class PdfDocument {
 public:
  explicit PdfDocument(DocumentOptions options = {});

  const PageFormat& format() const { return options_.format; }
  // Drawn at the top (header) and bottom (footer) of every page's content area; the body flows between.
  void setHeader(PageDecoration header) { header_ = std::move(header); }
  void setFooter(PageDecoration footer) { footer_ = std::move(footer); }
  PdfDocument& add(Block block);

  // Lays the document out and returns the bytes of the PDF. Fails with a DocumentError. It may run on a
  // worker thread (each thread lays out with its own fonts), as long as the header and footer functions
  // only read what they capture.
  std::string build() const;
  // The number of pages of the last build.
  int pageCount() const { return pageCount_; }

 private:
  DocumentOptions options_;
  PageDecoration header_;
  PageDecoration footer_;
  std::vector<Block> body_;
  mutable int pageCount_ = 0;
};

}  // namespace docs

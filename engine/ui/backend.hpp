#pragma once
// What the toolkit needs from a display: text measurement, native text entry, images and painting.
// The GTK renderer implements it with pango, GtkEntry and cairo; the headless tester with fixed metrics.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.hpp"
#include "ui/text_style.hpp"

namespace ui {

struct KeyEvent;

// One run of text in one style.
struct TextRun {
  std::string text = {};
  TextStyle style = {};
};

struct ParagraphRequest {
  std::vector<TextRun> runs = {};
  int maxLines = 0;  // 0: no limit
  bool ellipsis = true;
  bool softWrap = true;
  TextAlign align = TextAlign::start;
  double textScale = 1.0;
};

// A measured paragraph. `native` is the renderer's laid-out text, handed back to it for painting.
struct TextLayout {
  Size size = {};
  int lines = 0;
  bool truncated = false;
  std::shared_ptr<void> native = {};
};

struct Shadow {
  Color color = {};
  Offset offset = {};
  double blur = 0;
  double spread = 0;
  bool operator==(const Shadow&) const = default;
};

struct Gradient {
  std::vector<Color> colors = {};
  Offset begin = {0, 0};  // fractions of the box: (0,0) top left, (1,1) bottom right
  Offset end = {0, 1};
  bool operator==(const Gradient&) const = default;
};

struct Border {
  Color color = {};
  double width = 0;
  bool operator==(const Border&) const = default;
};

struct BoxDecoration {
  Color color = {};
  Border border = {};
  BorderRadius radius = {};
  std::vector<Shadow> shadows = {};
  Gradient gradient = {};
  bool circle = false;
  bool empty() const {
    return color.transparent() && border.width <= 0 && shadows.empty() && gradient.colors.empty();
  }
  bool operator==(const BoxDecoration&) const = default;
};

// Decoded image pixels, owned by the renderer.
struct ImageData {
  int width = 0;
  int height = 0;
  std::shared_ptr<void> native = {};
};

// How an image fills its box: whole inside it, covering it (cut at the sides), or stretched to it.
enum class ImageFit { contain, cover, fill };

// Where an image's encoded bytes are: a file, or bytes in memory.
struct ImageSource {
  std::string file = {};
  std::shared_ptr<const std::vector<std::uint8_t>> bytes = {};
};

// The pixels wanted of an image: enough for a box of `width` x `height` device pixels as `fit` places the
// image in it, never more than the image's own pixels; 0 x 0 asks for the image's own size.
struct ImageTarget {
  int width = 0;
  int height = 0;
  ImageFit fit = ImageFit::contain;
};

// The pixel size `target` asks of an image of `natural` pixels (the image's aspect kept, except with `fill`),
// at most `largest` pixels a side.
Size decodedImageSize(Size natural, const ImageTarget& target, double largest);

struct EntryConfig {
  bool multiline = false;
  bool obscured = false;
  bool readOnly = false;
  // A press that gives the entry the focus leaves its whole text selected (the press would place the caret).
  bool selectAllOnFocus = false;
  int maxLength = 0;
  std::string hint = {};
  TextStyle style = {};
  TextStyle hintStyle = {};
  Color cursorColor = {};
  double textScale = 1.0;
  bool operator==(const EntryConfig&) const = default;
};

// A control the renderer provides (a GTK widget on screen), placed where its element was laid out.
class NativeControl {
 public:
  virtual ~NativeControl() = default;
  virtual void place(const Rect& rect, bool visible) = 0;
  // The renderer's own object (a GtkWidget*).
  virtual void* handle() const = 0;
};

// Text the user can select and copy: a native label showing the paragraph the engine measured.
class NativeText : public NativeControl {
 public:
  virtual void show(const ParagraphRequest& request, Color color) = 0;
};

// A native single- or multi-line text entry. Edits made by the user come back through the callbacks;
// `setText` from code does not call them.
class NativeEntry : public NativeControl {
 public:
  struct Callbacks {
    std::function<void(const std::string& text, int cursor)> onEdited = {};
    std::function<void()> onActivate = {};
    std::function<void(bool focused)> onFocusChanged = {};
  };
  virtual void configure(const EntryConfig& config) = 0;
  virtual void setText(const std::string& text, int cursor) = 0;
  virtual void setSelection(int start, int end) = 0;
  virtual void setCallbacks(Callbacks callbacks) = 0;
  virtual void focus() = 0;
  virtual void blur() = 0;
  // The character position (0 to the text's length) nearest to `windowX` on the entry's line, as the
  // entry shows its text now (scrolled, aligned); none when the renderer cannot tell.
  virtual std::optional<int> positionAt(double windowX) {
    (void)windowX;
    return std::nullopt;
  }
  // Natural height of the entry for one line of its style (multi-line entries take what they get).
  virtual double naturalHeight() = 0;
};

class Painter {
 public:
  virtual ~Painter() = default;
  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void clip(const Rect& rect, const BorderRadius& radius) = 0;
  // Paints what follows at `opacity` until the matching endOpacity.
  virtual void beginOpacity(double opacity) = 0;
  virtual void endOpacity() = 0;
  // Paints what follows (a child laid out in `childRect`, painting within `paintBounds`) at its natural
  // size as a picture, then shows the picture scaled by `factor` (> 0) about the rect's centre, until the
  // matching endScale. Text keeps the size it was laid out at: only the picture is scaled.
  virtual void beginScale(const Rect& childRect, const Rect& paintBounds, double factor) = 0;
  virtual void endScale() = 0;
  virtual void drawBox(const Rect& rect, const BoxDecoration& decoration) = 0;
  virtual void drawText(const TextLayout& layout, Offset origin, Color color) = 0;
  virtual void drawImage(const ImageData& image, const Rect& rect) = 0;
  virtual void strokeArc(Offset center, double radius, double startAngle, double endAngle, double width,
                         Color color) = 0;
  virtual void strokePolyline(const std::vector<Offset>& points, double width, Color color) = 0;
  // Native controls are painted where they sit in the tree, so overlapping boxes keep their order.
  virtual void drawNative(NativeControl& control) = 0;
  // The area that can still show paint (the repainted region cut by the clips in force), in window
  // coordinates; none when unknown. Elements wholly outside it are not painted.
  virtual std::optional<Rect> clipBounds() const { return std::nullopt; }
};

// The bounding rectangle of a painter's clip through save, clip and restore (rounded clips count as
// their rectangle).
class ClipStack {
 public:
  explicit ClipStack(std::optional<Rect> initial = std::nullopt) : current_(initial) {}
  void save() { saved_.push_back(current_); }
  void restore() {
    if (saved_.empty()) return;
    current_ = saved_.back();
    saved_.pop_back();
  }
  void clip(const Rect& rect) { current_ = current_ ? current_->intersect(rect) : rect; }
  // What follows is painted scaled by `factor` (> 0) about `centre`: the bounds become those that show
  // through the scale, in the coordinates of what is scaled.
  void scale(Offset centre, double factor) {
    if (current_) current_ = current_->scaledAbout(centre, 1 / factor);
  }
  const std::optional<Rect>& bounds() const { return current_; }

 private:
  std::optional<Rect> current_;
  std::vector<std::optional<Rect>> saved_;
};

// Decodes images on the image worker: it must not touch the UI toolkit, and it throws with a readable
// message for a broken image or one too large to decode.
class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // The pixels at the size `target` asks for, ready to be painted as they are.
  virtual ImageData decode(const ImageSource& source, const ImageTarget& target) = 0;
  // The image's own size in pixels, read from its header.
  virtual Size size(const ImageSource& source) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual TextLayout layoutText(const ParagraphRequest& request, double maxWidth) = 0;
  // A native entry, or null where there is none (the headless tester edits text itself).
  virtual std::unique_ptr<NativeEntry> createEntry() { return nullptr; }
  // A native selectable text, or null (the text is then painted and not selectable).
  virtual std::unique_ptr<NativeText> createSelectableText() { return nullptr; }
  // Decodes an image file or encoded bytes; throws with a readable message when it cannot.
  virtual ImageData loadImageFile(const std::string& path) = 0;
  virtual ImageData loadImageBytes(const std::vector<std::uint8_t>& bytes) = 0;
  // The decoder the image worker uses (it may outlive the backend).
  virtual std::shared_ptr<ImageDecoder> imageDecoder() = 0;
  // Device pixels per layout pixel (2 on a doubled display).
  virtual double deviceScale() const { return 1; }
  // Asks for a frame soon (the engine calls `drawFrame` from it).
  virtual void requestFrame() = 0;
  // Asks for a repaint without rebuilding (pressed looks, animations, scrolling).
  virtual void requestPaint() = 0;
  // Asks for a repaint of one area of the window (window coordinates); what lies outside it stays.
  virtual void requestPaintArea(const Rect& area) {
    (void)area;
    requestPaint();
  }
  // A control wants repaints every frame while `active` (spinners).
  virtual void setAnimating(bool active) { (void)active; }
  // The theme changed: the renderer may regenerate its styles.
  virtual void themeChanged(bool dark) { (void)dark; }
};

}  // namespace ui

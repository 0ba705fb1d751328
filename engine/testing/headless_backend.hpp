#pragma once
// A display-free backend with fixed text metrics, so layouts in tests are exact and the same on every
// machine: a character is half its font size wide, a line is size x line height high, icons are square.

#include <optional>
#include <utility>
#include <vector>

#include "ui/backend.hpp"

namespace ui::testing {

class HeadlessBackend final : public Backend {
 public:
  TextLayout layoutText(const ParagraphRequest& request, double maxWidth) override;
  ImageData loadImageFile(const std::string& path) override;
  ImageData loadImageBytes(const std::vector<std::uint8_t>& bytes) override;
  // PNG headers only: the size they give, at the size asked for (no pixels).
  std::shared_ptr<ImageDecoder> imageDecoder() override;
  void requestFrame() override { frameRequested_ = true; }
  void requestPaint() override { paintRequested_ = true; }
  void requestPaintArea(const Rect& area) override { paintAreas_.push_back(area); }
  void setAnimating(bool active) override { animating_ = active; }
  void themeChanged(bool dark) override { dark_ = dark; }
  bool dark() const { return dark_; }

  bool takeFrameRequest() { return std::exchange(frameRequested_, false); }
  // The repaints asked for since the last call: the whole window, and single areas.
  bool takePaintRequest() { return std::exchange(paintRequested_, false); }
  std::vector<Rect> takePaintAreas() { return std::exchange(paintAreas_, {}); }
  bool animating() const { return animating_; }

  static constexpr double charWidthFactor = 0.5;

 private:
  bool frameRequested_ = false;
  bool paintRequested_ = false;
  bool animating_ = false;
  bool dark_ = false;
  std::vector<Rect> paintAreas_;
};

// A painter that only checks its calls balance (it exercises every element's paint code in tests). It
// keeps its clip as the screen's painter does, so elements outside it are skipped the same way; `area`
// is the repainted region it starts with (none: unbounded).
class CheckingPainter final : public Painter {
 public:
  explicit CheckingPainter(std::optional<Rect> area = std::nullopt) : clip_(area) {}
  void save() override {
    ++depth_;
    clip_.save();
  }
  void restore() override {
    --depth_;
    clip_.restore();
  }
  void clip(const Rect& rect, const BorderRadius&) override { clip_.clip(rect); }
  std::optional<Rect> clipBounds() const override { return clip_.bounds(); }
  void beginOpacity(double) override { ++opacity_; }
  void endOpacity() override { --opacity_; }
  void beginScale(const Rect& childRect, const Rect&, double factor) override {
    ++scales_;
    clip_.save();
    clip_.scale(childRect.center(), factor);
  }
  void endScale() override {
    --scales_;
    clip_.restore();
  }
  void drawBox(const Rect&, const BoxDecoration&) override { ++boxes_; }
  void drawText(const TextLayout&, Offset, Color) override { ++texts_; }
  void drawImage(const ImageData&, const Rect&) override {}
  void strokeArc(Offset, double, double, double, double, Color) override {}
  void strokePolyline(const std::vector<Offset>&, double, Color) override {}
  void drawNative(NativeControl&) override {}
  bool balanced() const { return depth_ == 0 && opacity_ == 0 && scales_ == 0; }
  int boxes() const { return boxes_; }
  int texts() const { return texts_; }

 private:
  ClipStack clip_;
  int depth_ = 0;
  int opacity_ = 0;
  int scales_ = 0;
  int boxes_ = 0;
  int texts_ = 0;
};

}  // namespace ui::testing

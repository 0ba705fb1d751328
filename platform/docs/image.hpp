#pragma once
// A decoded picture (PNG, JPEG or any format gdk-pixbuf reads) ready to draw with cairo. JPEG pictures
// keep their original bytes, which the PDF embeds as they are.

#include <memory>
#include <string>
#include <string_view>

using cairo_surface_t = struct _cairo_surface;

namespace docs {

class ImageData {
 public:
  // Fails with a readable message when the bytes are no picture, or one of more than `maxPixels` pixels.
  static ImageData decode(std::string_view bytes, long long maxPixels = 40'000'000);

  int width() const;   // pixels
  int height() const;  // pixels
  // The picture as a cairo image surface; shared, owned by the ImageData.
  cairo_surface_t* surface() const;

 private:
  struct State;
  std::shared_ptr<const State> state_;
};

// The picture re-encoded as a JPEG of `quality` (1 to 100), scaled down to at most `maxWidth` pixels wide
// with its proportions kept (never up; 0 keeps the width), transparent parts on white. Fails as `decode`.
std::string scaledJpeg(std::string_view bytes, int maxWidth, int quality, long long maxPixels = 40'000'000);

}  // namespace docs

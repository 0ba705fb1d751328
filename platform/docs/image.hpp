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

// How a picture is made into a JPEG: fitted inside `maxWidth` by `maxHeight` pixels with its proportions
// kept (never enlarged; 0 leaves that side free), at `quality` (1 to 100).
struct JpegScaling {
  int maxWidth = 0;
  int maxHeight = 0;
  int quality = 85;
};

// The picture re-encoded as a JPEG: turned upright as its EXIF orientation says, then scaled as `scaling`
// asks, transparent parts on white. Fails as `decode`.
std::string scaledJpeg(std::string_view bytes, const JpegScaling& scaling, long long maxPixels = 40'000'000);

}  // namespace docs

#pragma once
// PDF bytes shown as pages: the engine's PDF view draws these page images, and the print service draws
// the pages into the print dialog's context with `renderPage`.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

using cairo_t = struct _cairo;

namespace docs {

// A rendered page, cairo's ARGB32 layout (premultiplied, native-endian 32-bit pixels), white background.
struct PageImage {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<unsigned char> pixels;

  std::string toPng() const;
};

struct PageSize {
  double width = 0;  // points
  double height = 0;
};

// Not shared between threads: a worker that renders pages opens its own PdfPages from the same bytes.
class PdfPages {
 public:
  // Fails with a readable message when the bytes are no PDF.
  explicit PdfPages(std::string bytes);
  ~PdfPages();
  PdfPages(PdfPages&&) noexcept;
  PdfPages& operator=(PdfPages&&) noexcept;

  int pageCount() const;
  PageSize pageSize(int index) const;
  // The page at `scale` pixels per point (1 = 72 dpi, 2 = 144 dpi …), at most `maxPixels` pixels.
  PageImage renderImage(int index, double scale, long long maxPixels = 50'000'000) const;
  // Draws the page into a cairo context whose user units are points (a print context, a widget).
  void renderPage(cairo_t* cr, int index) const;
  // The page's text, for search and checks.
  std::string pageText(int index) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace docs

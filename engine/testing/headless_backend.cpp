/*
 * Lays out text by arithmetic and reads image sizes from PNG headers, so tests need neither fonts
 * nor a display. layoutText cuts the runs into measured pieces, then fills lines with them
 * greedily. The image loaders and the decoder all end in pngSize, which throws on data it can't
 * read, and the images they return carry a size but no pixels.
 */
#include "testing/headless_backend.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ui/utf8.hpp"

namespace ui::testing {

namespace {

// One unbreakable piece of a paragraph. An icon run becomes a single piece too, and a newline is a
// piece without width.
struct Word {
  double width;
  bool space;  // a run of spaces
  bool newline;
};

}  // namespace

TextLayout HeadlessBackend::layoutText(const ParagraphRequest& request, double maxWidth) {
  // Split the runs into words and spaces with their widths.
  std::vector<Word> words;
  // The tallest run sets the height of every line, even of lines it has no part in.
  double lineHeight = 0;
  bool icon = false;
  for (const auto& run : request.runs) {
    const double size = run.style.resolvedSize() * request.textScale;
    lineHeight = std::max(lineHeight, size * run.style.resolvedHeight());
    if (run.style.family && *run.style.family == iconFamily) {
      icon = true;
      // The icon's text is not measured: whatever it holds, it takes one square of the font size.
      words.push_back({size, false, false});
      continue;
    }
    const double w = size * charWidthFactor;
    const std::string& t = run.text;
    std::size_t i = 0;
    while (i < t.size()) {
      if (t[i] == '\n') {
        words.push_back({0, false, true});
        ++i;
        continue;
      }
      const bool space = t[i] == ' ';
      std::size_t j = i;
      while (j < t.size() && t[j] != '\n' && (t[j] == ' ') == space) ++j;
      // The split works on bytes, which is sound since a space or newline byte never occurs inside
      // a longer UTF-8 sequence; the width goes by utf8::length. Three letters at size 20 measure
      // 30.
      words.push_back({w * double(utf8::length(t.substr(i, j - i))), space, false});
      i = j;
    }
  }
  // Without runs there is still one empty line, 17.5 high at scale 1.
  if (lineHeight == 0) lineHeight = 14 * 1.25 * request.textScale;
  (void)icon;

  const bool wrap = request.softWrap && maxWidth < infinity;
  std::vector<double> lines{0};
  for (const auto& word : words) {
    if (word.newline) {
      lines.push_back(0);
      continue;
    }
    double& line = lines.back();
    // A word wider than maxWidth stays whole on an empty line, as moving it down would gain
    // nothing. The small tolerance keeps rounding in the summed widths from wrapping a line that
    // fits exactly.
    if (wrap && !word.space && line > 0 && line + word.width > maxWidth + 1e-9) {
      // Trailing spaces do not count on a wrapped line.
      lines.push_back(word.width);
      continue;
    }
    // Spaces that don't fit are dropped instead of starting a line. At size 10 and maxWidth 12,
    // "aa bb" gives two lines of 10, the space between them lost.
    if (wrap && word.space && line + word.width > maxWidth) continue;
    line += word.width;
  }
  TextLayout out;
  std::size_t count = lines.size();
  if (request.maxLines > 0 && count > std::size_t(request.maxLines)) {
    count = std::size_t(request.maxLines);
    out.truncated = true;
  }
  double width = 0;
  for (std::size_t i = 0; i < count; ++i) width = std::max(width, lines[i]);
  // Reached by an overlong word or by text that may not wrap: the width is cut to the limit and
  // the layout reported as truncated, even when no line was dropped.
  if (maxWidth < width) {
    width = maxWidth;
    out.truncated = true;
  }
  out.lines = int(count);
  out.size = {width, lineHeight * double(count)};
  return out;
}

namespace {

// Reads the size from a PNG header; other formats are not decoded here.
ImageData pngSize(const std::vector<std::uint8_t>& b) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The 24 bytes are the signature (8), the first chunk's length and type (4 each), then width and
  // height (4 each), hence the offsets 16 and 20 below.
  if (b.size() < 24 || !std::equal(signature, signature + 8, b.begin())) {
    throw std::runtime_error("Unsupported or damaged image");
  }
  auto be32 = [&](std::size_t at) {
    // PNG stores numbers with the high byte first: 0, 0, 1, 0 reads as 256. The bytes are widened
    // to unsigned before shifting so that the top one can't overflow an int.
    return int(std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
               std::uint32_t(b[at + 3]));
  };
  return ImageData{.width = be32(16), .height = be32(20)};
}

}  // namespace

ImageData HeadlessBackend::loadImageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Could not open image " + path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return pngSize(bytes);
}

ImageData HeadlessBackend::loadImageBytes(const std::vector<std::uint8_t>& bytes) { return pngSize(bytes); }

namespace {

class HeaderDecoder final : public ImageDecoder {
 public:
  ImageData decode(const ImageSource& source, const ImageTarget& target) override {
    const ImageData whole = read(source);
    // The size is worked out from the header's size and the target; fractions are cut off in the
    // conversion to int below.
    const Size size = decodedImageSize({double(whole.width), double(whole.height)}, target, 4096);
    return {.width = int(size.width), .height = int(size.height)};
  }
  Size size(const ImageSource& source) override {
    const ImageData whole = read(source);
    return {double(whole.width), double(whole.height)};
  }

 private:
  static ImageData read(const ImageSource& source) {
    // A file name wins over bytes when a source has both.
    if (!source.file.empty()) {
      std::ifstream in(source.file, std::ios::binary);
      if (!in) throw std::runtime_error("Could not open image " + source.file);
      return pngSize(std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    if (!source.bytes) throw std::runtime_error("No image");
    return pngSize(*source.bytes);
  }
};

}  // namespace

std::shared_ptr<ImageDecoder> HeadlessBackend::imageDecoder() { return std::make_shared<HeaderDecoder>(); }

}  // namespace ui::testing

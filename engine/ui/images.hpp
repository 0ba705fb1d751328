#pragma once
// Images from the network with a disk cache, a zoomable image view, and a PDF view that lays PDF bytes
// out as pages. Each shows a placeholder while it loads and an error face when the bytes do not decode
// or the download fails.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "async/task.hpp"
#include "ui/controls.hpp"
#include "ui/element.hpp"

namespace ui {

using ImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Downloaded image bytes by address: in memory, then in a folder on disk, then from the fetcher (which
// the application sets to its HTTP client). Concurrent requests for one address share one download.
class ImageCache {
 public:
  using Fetcher = std::function<async::Task<std::vector<std::uint8_t>>(std::string url)>;
  static ImageCache& instance();

  void setFetcher(Fetcher fetcher) { fetcher_ = std::move(fetcher); }
  // Where downloaded bytes are kept; none: memory only.
  void setDirectory(std::filesystem::path directory) { directory_ = std::move(directory); }
  async::Task<ImageBytes> load(std::string url);
  // Forgets an address in memory and on disk (an image that changed on the server).
  void evict(const std::string& url);
  // Empties the memory cache (tests reset the instance with it).
  void clear();

 private:
  std::filesystem::path fileFor(const std::string& url) const;
  Fetcher fetcher_;
  std::filesystem::path directory_;
  std::unordered_map<std::string, ImageBytes> memory_;
  std::unordered_map<std::string, std::shared_ptr<async::Completer<ImageBytes>>> pending_;
};

struct NetworkImage {
  Key key = {};
  std::string url = {};
  std::optional<double> width = {};
  std::optional<double> height = {};
  ImageFit fit = ImageFit::cover;
  double radius = 0;
  Node placeholder = {};  // none: a shimmering skeleton
  Node errorFace = {};    // none: a grey box with a broken-image icon
  Node build(BuildContext& context) const;
};

// Decoded pixels drawn in a box (the common ground of network images, zoom views and PDF pages).
struct RawImage {
  Key key = {};
  ImageData image = {};
  std::optional<double> width = {};
  std::optional<double> height = {};
  ImageFit fit = ImageFit::contain;
};

std::unique_ptr<Element> createElement(const RawImage&);

// An image that zooms with its +/- buttons (and Ctrl + / Ctrl -) and scrolls both ways when larger than
// its place.
struct ZoomableImage {
  Key key = {};
  ImageBytes bytes = {};
  double minScale = 0.5;
  double maxScale = 4;
  Node build(BuildContext& context) const;
};

// The pages of a PDF one under the other, each as wide as the place allows up to `maxPageWidth`.
struct PdfView {
  Key key = {};
  std::shared_ptr<const std::string> bytes = {};
  double maxPageWidth = 900;
  double gap = 16;
  EdgeInsets padding = EdgeInsets::all(16);
  Node build(BuildContext& context) const;
};

// The error face used by the views above.
Node brokenImageFace(BuildContext& context, const std::string& message);

}  // namespace ui

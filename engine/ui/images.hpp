#pragma once
// Images from the network with a disk cache, a zoomable image view, and a PDF view that lays PDF bytes
// out as pages. Each shows a placeholder while it loads and an error face when the bytes do not decode
// or the download fails.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "async/task.hpp"
#include "async/worker.hpp"
#include "ui/backend.hpp"
#include "ui/controls.hpp"
#include "ui/element.hpp"

namespace ui {

using ImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// How much the image cache keeps: decoded-file bytes in memory and files on disk, each trimmed by least
// recent use once it passes its bound.
struct ImageCacheLimits {
  std::size_t memoryBytes = 64u << 20;
  std::uintmax_t diskBytes = 256u << 20;
};

// Downloaded image bytes by address: in memory, then in a folder on disk, then from the fetcher (which
// the application sets to its HTTP client at start-up). Concurrent requests for one address share one
// download. Files are read, written and trimmed on the cache's worker thread, so the UI thread never waits on
// the disk; the bytes are decoded by the `Image` node that shows them (`ui/decoded_images.hpp`).
class ImageCache {
 public:
  using Fetcher = std::function<async::Task<std::vector<std::uint8_t>>(std::string url)>;
  static ImageCache& instance();

  ImageCache();
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  void setFetcher(Fetcher fetcher) { fetcher_ = std::move(fetcher); }
  // Where downloaded bytes are kept (made with the first file kept); none: memory only.
  void setDirectory(std::string directory);
  void setLimits(ImageCacheLimits limits);
  async::Task<ImageBytes> load(std::string url);
  // Forgets an address in memory and on disk (an image that changed on the server).
  void evict(const std::string& url);
  // Empties the memory cache and forgets the fetcher, the folder and the limits (tests reset with it).
  void clear();

  // Bytes held in memory now, and whether an address is among them.
  std::size_t memoryBytes() const { return memoryUsed_; }
  bool inMemory(const std::string& url) const { return memory_.contains(url); }
  // Completes once every disk job queued before it has run.
  async::Task<void> whenIdle();

 private:
  struct Disk;
  void remember(const std::string& url, ImageBytes bytes);
  void touch(const std::string& url);
  void forget(const std::string& url);
  // The thread for files and decoding, started by the first job: a session that shows no image has none.
  async::Worker& worker();

  Fetcher fetcher_;
  ImageCacheLimits limits_;
  std::shared_ptr<Disk> disk_;  // none: memory only
  struct Entry {
    ImageBytes bytes;
    std::list<std::string>::iterator position;
  };
  std::list<std::string> recency_;  // most recently used first
  std::unordered_map<std::string, Entry> memory_;
  std::size_t memoryUsed_ = 0;
  std::unordered_map<std::string, std::shared_ptr<async::Completer<ImageBytes>>> pending_;
  std::unique_ptr<async::Worker> worker_;  // last: drained before the members its jobs use go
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
  std::string failureText = "This image cannot be shown";  // shown for bytes that do not decode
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

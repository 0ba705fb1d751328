/*
 * Loads pictures and PDF pages and shows them, with file access for the cache and PDF drawing kept
 * off the UI thread. `ImageCache` looks in memory, then on disk through `Disk`, then asks the
 * fetcher, and loads of one URL that overlap share a single run. Its memory side belongs to the
 * loop thread, while `Disk` is reached through jobs queued on one worker, whose order keeps its
 * index consistent. The views start work when they mount or their input changes, and take a late
 * result only if they are still alive and still want it.
 */
#include "ui/images.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>

#include "async/worker.hpp"
#include "docs/pdf_preview.hpp"
#include "ui/animation.hpp"
#include "ui/engine.hpp"
#include "ui/focus.hpp"
#include "ui/layout.hpp"
#include "ui/lists.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

// ---- cache ----

// The folder of downloaded files, used on the worker thread only. Its recency survives restarts: a file
// read is touched, and the first use orders the folder by modification time.
struct ImageCache::Disk {
  std::string folderName;
  std::filesystem::path folder;  // from the name, at the first use
  std::uintmax_t limit = 0;
  bool indexed = false;
  std::uintmax_t total = 0;
  // `recency` and `files` hold the same names and `total` is the sum of the sizes; `add` and
  // `drop` change all three together.
  std::list<std::string> recency;  // file names, most recently used first
  struct File {
    std::uintmax_t size = 0;
    // List iterators stay valid while other entries are inserted, erased or moved, so each file
    // can keep its own position.
    std::list<std::string>::iterator position;
  };
  std::unordered_map<std::string, File> files;

  // Runs once, at the first use, on the worker. A folder that does not exist yet only sets `error`
  // and leaves the index empty.
  void index() {
    if (indexed) return;
    indexed = true;
    folder = folderName;
    struct Found {
      std::string name;
      std::uintmax_t size;
      std::filesystem::file_time_type modified;
    };
    std::vector<Found> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      std::error_code ignored;
      // A `.part` file is a write that was not finished, so it never counts as a stored picture.
      if (!entry.is_regular_file(ignored) || entry.path().extension() == ".part") continue;
      const auto size = entry.file_size(ignored);
      if (ignored) continue;
      const auto modified = entry.last_write_time(ignored);
      if (ignored) continue;
      found.push_back({entry.path().filename().string(), size, modified});
    }
    // Newest first, and each is then added at the back, so the list ends up in the order of last
    // use.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.modified > b.modified; });
    for (auto& file : found) add(file.name, file.size, false);
    trim();
  }
  // Dropping the name first keeps a replaced file from being counted twice: 300 bytes replaced by
  // 500 raise `total` by 200.
  void add(const std::string& name, std::uintmax_t size, bool mostRecent) {
    drop(name);
    const auto position = mostRecent ? recency.insert(recency.begin(), name) : recency.insert(recency.end(), name);
    files[name] = {size, position};
    total += size;
  }
  void drop(const std::string& name) {
    auto it = files.find(name);
    if (it == files.end()) return;
    total -= it->second.size;
    recency.erase(it->second.position);
    files.erase(it);
  }
  void trim() {
    // With a limit of 100 and files of 60, 30 and 20, newest first, the total of 110 costs the
    // last one and stops at 90.
    while (total > limit && !recency.empty()) {
      // A copy, because `drop` erases the list node that holds the string.
      const std::string oldest = recency.back();
      std::error_code error;
      std::filesystem::remove(folder / oldest, error);
      drop(oldest);
    }
  }

  std::optional<std::vector<std::uint8_t>> read(const std::string& name) {
    index();
    if (!files.contains(name)) return std::nullopt;
    const auto path = folder / name;
    std::ifstream in(path, std::ios::binary);
    // The file went away behind the index. Forgetting it makes this a plain miss, and the caller
    // fetches the picture again.
    if (!in) {
      drop(name);
      return std::nullopt;
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::error_code error;
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), error);
    // Moves the name to the front and takes the size actually read.
    add(name, bytes.size(), true);
    return bytes;
  }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    index();
    // A picture larger than the whole limit would push out all the others and then itself.
    if (bytes.size() > limit) return;
    // Downloaded pictures are the user's own data: the folders made for them are theirs alone.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return;
    std::error_code error;
    const auto target = folder / name;
    // Written under another name in the same folder and then renamed, so the final name never
    // stands for a half-written file.
    const auto temporary = std::filesystem::path(target.string() + ".part");
    {
      std::ofstream out(temporary, std::ios::binary);
      if (!out) return;
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      out.close();
      // `close` flushes what is still buffered, so a full disk may show only here.
      if (!out) {
        std::filesystem::remove(temporary, error);
        return;
      }
    }
    std::filesystem::rename(temporary, target, error);
    if (error) return;
    add(name, bytes.size(), true);
    trim();
  }
  // A use of a file whose bytes were served from memory.
  void touch(const std::string& name) {
    index();
    auto it = files.find(name);
    if (it == files.end()) return;
    // `splice` moves the node itself, so the iterator kept in `files` still points to it.
    recency.splice(recency.begin(), recency, it->second.position);
    std::error_code error;
    // The next run orders the folder by this time, so a use has to reach the file and not just the
    // list.
    std::filesystem::last_write_time(folder / name, std::filesystem::file_time_type::clock::now(), error);
  }
  void remove(const std::string& name) {
    index();
    std::error_code error;
    std::filesystem::remove(folder / name, error);
    drop(name);
  }
};

namespace {

// A digest gives a name of fixed length without slashes or other characters of the URL. GLib
// allocates the string, so it is released with `g_free`.
std::string fileNameFor(const std::string& url) {
  std::unique_ptr<gchar, decltype(&g_free)> digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, url.c_str(), -1),
                                                  g_free);
  return digest.get();
}

}  // namespace

ImageCache& ImageCache::instance() {
  static ImageCache cache;
  return cache;
}

ImageCache::ImageCache() = default;

// The worker goes before the other members are destroyed.
ImageCache::~ImageCache() { worker_.reset(); }

async::Worker& ImageCache::worker() {
  if (!worker_) worker_ = std::make_unique<async::Worker>("images");
  return *worker_;
}

// A change of folder makes a new `Disk` instead of altering the old one: jobs already queued hold
// the old one by shared pointer and finish on it. An empty name turns the disk cache off.
void ImageCache::setDirectory(std::string directory) {
  if (directory.empty()) {
    disk_.reset();
    return;
  }
  disk_ = std::make_shared<Disk>();
  disk_->folderName = std::move(directory);
  // Set directly, as no job knows this object yet; afterwards the limit is changed only on the
  // worker, as `setLimits` does.
  disk_->limit = limits_.diskBytes;
}

void ImageCache::setLimits(ImageCacheLimits limits) {
  limits_ = limits;
  while (memoryUsed_ > limits_.memoryBytes && !recency_.empty()) forget(recency_.back());
  if (auto disk = disk_) {
    // The worker owns the index, so the new limit is applied and trimmed there, after the jobs
    // queued earlier.
    worker().post([disk, limit = limits.diskBytes] {
      disk->limit = limit;
      disk->index();
      disk->trim();
    });
  }
}

// Needs bytes that are not null. An older entry is forgotten first, so its size does not stay in
// `memoryUsed_`.
void ImageCache::remember(const std::string& url, ImageBytes bytes) {
  forget(url);
  if (bytes->size() > limits_.memoryBytes) return;  // shown, but not kept
  // The new entry goes to the front and fits the limit alone, so the loop below stops before it
  // gets to it.
  const auto position = recency_.insert(recency_.begin(), url);
  memoryUsed_ += bytes->size();
  memory_[url] = {std::move(bytes), position};
  while (memoryUsed_ > limits_.memoryBytes && !recency_.empty()) forget(recency_.back());
}

void ImageCache::touch(const std::string& url) {
  auto it = memory_.find(url);
  if (it == memory_.end()) return;
  recency_.splice(recency_.begin(), recency_, it->second.position);
  // The disk is told of a hit in memory too; otherwise a picture shown often would look unused
  // there and be trimmed.
  if (auto disk = disk_) worker().post([disk, name = fileNameFor(url)] { disk->touch(name); });
}

void ImageCache::forget(const std::string& url) {
  auto it = memory_.find(url);
  if (it == memory_.end()) return;
  memoryUsed_ -= it->second.bytes->size();
  // `url` may refer to the very string erased here, as when the limit is enforced with
  // `recency_.back()`, so it is not used after this line.
  recency_.erase(it->second.position);
  memory_.erase(it);
}

// Tries memory, a load already running, the disk and the fetcher, in that order. It throws when
// neither a folder nor a fetcher is set, and passes on what the fetcher throws.
async::Task<ImageBytes> ImageCache::load(std::string url) {
  if (auto found = memory_.find(url); found != memory_.end()) {
    // `touch` only reorders the list, so `found` is still valid afterwards.
    touch(url);
    co_return found->second.bytes;
  }
  if (auto waiting = pending_.find(url); waiting != pending_.end()) {
    // Copied out of the map, because the running load erases the entry before it completes the
    // waiters.
    auto completer = waiting->second;
    co_return co_await completer->task();
  }
  // Held across the awaits, during which `setDirectory` or `clear` may replace the member.
  const auto disk = disk_;
  if (!disk && !fetcher_) throw std::runtime_error("Images cannot be downloaded here");
  auto completer = std::make_shared<async::Completer<ImageBytes>>();
  // Registered before the first await, so a second call for the URL finds it and waits instead of
  // fetching again.
  pending_[url] = completer;
  try {
    ImageBytes bytes;
    const std::string name = fileNameFor(url);
    if (disk) {
      auto read = [disk, name] { return disk->read(name); };
      auto stored = co_await worker().run(std::move(read));
      if (stored) bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*stored));
    }
    // Still null when there is no disk cache or it does not have the file.
    if (!bytes) {
      if (!fetcher_) throw std::runtime_error("Images cannot be downloaded here");
      // The copy keeps the function alive if `clear` empties the member during the download.
      auto fetch = fetcher_;
      bytes = std::make_shared<const std::vector<std::uint8_t>>(co_await fetch(url));
      // Queued and not awaited: the picture is shown without waiting for the disk, and the job
      // shares the bytes.
      if (disk) worker().post([disk, name, bytes] { disk->write(name, *bytes); });
    }
    // After a `clear` another load may have registered under the same URL; comparing the completer
    // leaves that entry alone.
    if (auto it = pending_.find(url); it != pending_.end() && it->second == completer) pending_.erase(it);
    // Remembered before the waiters are completed, so one that loads the URL again finds it in
    // memory.
    remember(url, bytes);
    completer->complete(bytes);
    co_return bytes;
  } catch (...) {
    // A failure is not kept: those waiting now get the exception, and the next call tries again.
    if (auto it = pending_.find(url); it != pending_.end() && it->second == completer) pending_.erase(it);
    completer->fail(std::current_exception());
    throw;
  }
}

void ImageCache::evict(const std::string& url) {
  forget(url);
  if (auto disk = disk_) {
    worker().post([disk, name = fileNameFor(url)] { disk->remove(name); });
  }
}

// Forgets the state in memory and the settings, but the files stay on disk and the worker goes on.
// Loads under way hold their own completers, so their waiters are still answered.
void ImageCache::clear() {
  memory_.clear();
  recency_.clear();
  memoryUsed_ = 0;
  pending_.clear();
  fetcher_ = {};
  disk_.reset();
  limits_ = {};
}

async::Task<void> ImageCache::whenIdle() {
  if (!worker_) co_return;  // never started: nothing was queued
  auto nothing = [] {};
  // The worker runs its jobs in order, so when this empty one is done, everything queued before it
  // is done too.
  co_await worker_->run(std::move(nothing));
}

// ---- raw image ----

namespace {

class RawImageElement final : public ElementOf<RawImage> {
 public:
  void paint(Painter& painter, Offset o) override {
    const auto& image = props().image;
    const Size box = laidOutSize();
    // An undecoded image has no size, and the scales below divide by it.
    if (image.width <= 0 || image.height <= 0) return;
    double w = box.width, h = box.height;
    if (props().fit != ImageFit::fill) {
      const double sx = box.width / image.width, sy = box.height / image.height;
      // A 200 by 100 image in a 100 by 100 box has the scales 0.5 and 1: `contain` takes 0.5 and
      // draws 100 by 50, the other fit takes 1 and draws 200 by 100.
      const double scale = props().fit == ImageFit::contain ? std::min(sx, sy) : std::max(sx, sy);
      w = image.width * scale;
      h = image.height * scale;
    }
    painter.save();
    // An image that fills the box by its larger scale reaches past the edges; in that example it
    // starts 50 to the left.
    painter.clip({o.x, o.y, box.width, box.height}, {});
    painter.drawImage(image, {o.x + (box.width - w) / 2, o.y + (box.height - h) / 2, w, h});
    painter.restore();
  }

 protected:
  // One given side sets the other by the image's proportions: 200 by 100 with a width of 50 gets a
  // height of 25. With neither given, an image wider than the room shrinks as a whole, 400 by 200
  // to 100 by 50 under a maximum of 100.
  Size performLayout(const Constraints& c) override {
    const auto& p = props();
    const double iw = std::max(0, p.image.width), ih = std::max(0, p.image.height);
    double w = p.width.value_or(iw), h = p.height.value_or(ih);
    if (p.width && !p.height && iw > 0) h = w * ih / iw;
    if (p.height && !p.width && ih > 0) w = h * iw / ih;
    if (!p.width && !p.height && w > c.maxWidth && w > 0) {
      // The height comes first, since it needs the width from before the change.
      h = h * c.maxWidth / w;
      w = c.maxWidth;
    }
    // This may break the proportions again; `paint` then fits the image into the box it got.
    return c.constrain({w, h});
  }
};

}  // namespace

std::unique_ptr<Element> createElement(const RawImage&) { return makeElement<RawImageElement>(); }

Node brokenImageFace(BuildContext& context, const std::string& message) {
  const Theme& theme = context.theme();
  Nodes column{Icon{.name = "broken_image", .color = theme.colors.onSurfaceVariant}};
  if (!message.empty()) {
    column.push_back(Text{.text = message, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .align = TextAlign::center});
  }
  return Box{.alignment = alignment::center,
             .color = theme.colors.surfaceContainerHighest,
             .child = Column{.gap = 6, .mainAxisAlignment = MainAxisAlignment::center,
                             .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

// ---- network image ----

namespace {

// The bytes come through the image cache; the decoding is the `Image` node's, at the size it is shown at.
class NetworkImageView final : public StatefulViewOf<NetworkImage> {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    Node skeleton = p.placeholder ? p.placeholder : Node(Skeleton{.radius = p.radius});
    Node broken = p.errorFace ? p.errorFace : brokenImageFace(context, {});
    Node face;
    if (failed_) {
      face = broken;
    } else if (bytes_) {
      // The error face is passed on too, because bytes that arrived may still fail to decode.
      face = Image{.bytes = bytes_, .fit = p.fit, .placeholder = skeleton, .errorFace = broken};
    } else {
      face = skeleton;
    }
    return Box{.width = p.width, .height = p.height, .radius = BorderRadius::all(p.radius), .clip = p.radius > 0,
               .child = std::move(face)};
  }

 protected:
  void initState() override { task_ = load(); }
  void didUpdateProps(const NetworkImage& old) override {
    // Only another URL starts a load; the other properties take effect through the rebuild.
    if (old.url == props().url) return;
    bytes_.reset();
    failed_ = false;
    task_ = load();
  }

 private:
  async::Task<void> load() {
    // Taken before the await, as the view may be gone when the bytes arrive.
    const auto alive = lifetime();
    const std::string url = props().url;
    ImageBytes bytes;
    bool failed = false;
    try {
      bytes = co_await ImageCache::instance().load(url);
    } catch (const std::exception&) {
      failed = true;
    }
    // `alive` is tested first, because `props()` belongs to the view. A changed URL means that a
    // newer load will set the result.
    if (!alive || url != props().url) co_return;
    setState([&] {
      bytes_ = bytes;
      // An empty answer counts as a failure, though nothing was thrown.
      failed_ = failed || !bytes || bytes->empty();
    });
  }

  ImageBytes bytes_;
  bool failed_ = false;
  async::Task<void> task_;
};

}  // namespace

Node NetworkImage::build(BuildContext&) const { return view<NetworkImageView>(*this, key); }

// ---- zoomable image ----

namespace {

class ZoomableImageView final : public StatefulViewOf<ZoomableImage> {
 public:
  Node build(BuildContext& context) override {
    if (failed_) return brokenImageFace(context, props().failureText);
    // Zooming changes the laid-out size, so the scroll area grows with it: 800 by 600 at 1.25 is
    // 1000 by 750.
    const double w = image_.width * scale_, h = image_.height * scale_;
    return Focus{.onKey = [this](const KeyEvent& e) {
                   if (e.kind == KeyEventKind::up || !e.modifiers.control) return KeyResult::ignored;
                   // "=" is accepted as well, since many keyboards have "+" on that key with
                   // Shift.
                   if (e.character == "+" || e.character == "=") return zoom(1.25), KeyResult::handled;
                   if (e.character == "-") return zoom(0.8), KeyResult::handled;
                   return KeyResult::ignored;
                 },
                 .debugLabel = "Image",
                 .child = Stack{.fit = StackFit::expand,
                                .children = {Scroll{.axes = ScrollAxes::both,
                                                    .child = Center{.child = RawImage{.image = image_, .width = w, .height = h, .fit = ImageFit::fill}}},
                                             Positioned{.right = 12, .bottom = 12,
                                                        .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                                                                     .children = {IconButton{.icon = "zoom_out", .onPressed = [this] { zoom(0.8); },
                                                                                             .enabled = scale_ > props().minScale, .tooltip = "Zoom out",
                                                                                             .background = context.theme().colors.surface},
                                                                                  IconButton{.icon = "zoom_in", .onPressed = [this] { zoom(1.25); },
                                                                                             .enabled = scale_ < props().maxScale, .tooltip = "Zoom in",
                                                                                             .background = context.theme().colors.surface}}}}}}};
  }
  double scale() const { return scale_; }

 protected:
  void initState() override { decode(); }
  void didUpdateProps(const ZoomableImage& old) override {
    if (old.bytes != props().bytes) decode();
  }

 private:
  // Decodes at once on the calling thread, before the build that shows the result, so it needs no
  // `setState`. `scale_` is left alone, so new bytes appear at the current zoom.
  void decode() {
    failed_ = false;
    image_ = {};
    try {
      if (!props().bytes || props().bytes->empty()) throw std::runtime_error("no image");
      image_ = context().engine().backend().loadImageBytes(*props().bytes);
      // An image without a width counts as failed, even if the backend did not throw.
      failed_ = image_.width <= 0;
    } catch (const std::exception&) {
      failed_ = true;
    }
  }
  void zoom(double factor) {
    // 0.8 undoes 1.25 exactly, except where a limit cut the step short: with a maximum of 4, 3.8
    // goes to 4 and then back to 3.2.
    setState([&] { scale_ = std::clamp(scale_ * factor, props().minScale, props().maxScale); });
  }
  ImageData image_;
  bool failed_ = false;
  double scale_ = 1;
};

}  // namespace

Node ZoomableImage::build(BuildContext&) const { return view<ZoomableImageView>(*this, key); }

// ---- PDF view ----

namespace {

// PDF pages are opened and drawn on a worker, never on the UI thread: a page of a megabyte document with a
// picture takes a quarter of a second to draw. Each shown document has its own worker, whose jobs run one
// at a time in order, so the document's pages (opened there from its bytes) are only ever used on that
// thread. When the view goes, the jobs still queued are skipped and the worker is joined.
struct PdfDocument {
  std::shared_ptr<const std::string> bytes;
  std::unique_ptr<docs::PdfPages> pages = {};  // the worker's
  // Set on the thread that drops the renderer and read on the worker, hence atomic.
  std::atomic<bool> closed = false;
};

class PdfRenderer {
 public:
  explicit PdfRenderer(std::shared_ptr<const std::string> bytes) : document_(std::make_shared<PdfDocument>()) {
    document_->bytes = std::move(bytes);
  }
  // Set before the worker (the last member, so the first to go) runs what is queued and joins.
  ~PdfRenderer() { document_->closed = true; }
  PdfRenderer(const PdfRenderer&) = delete;
  PdfRenderer& operator=(const PdfRenderer&) = delete;

  // Runs `job` with the document on the worker and hands its result to `done` on the loop while the loop
  // lives; a job queued when the view went does not run, and a result the loop is gone for is dropped.
  template <typename R>
  void run(std::function<R(PdfDocument&)> job, std::function<void(R)> done) {
    auto anchor = async::Loop::current().anchor();
    // Carried through both lambdas, so it is held until the result has been delivered or the job
    // was skipped.
    auto owed = std::make_shared<async::ForeignWork>(async::Loop::current().expectForeignWork());
    worker_.post([document = document_, job = std::move(job), done = std::move(done), anchor, owed]() mutable {
      if (document->closed) return;
      // `job` runs right here on the worker, while the capture is built; only `done` runs on the
      // loop.
      anchor->post([done = std::move(done), result = job(*document), owed]() mutable { done(std::move(result)); });
    });
  }

 private:
  std::shared_ptr<PdfDocument> document_;
  async::Worker worker_{"pdf pages"};
};

struct PdfPageProps {
  Key key = {};
  std::shared_ptr<PdfRenderer> renderer = {};
  int index = 0;
  docs::PageSize size = {};
  double width = 0;
  // `size` is left out, as it follows from the renderer's document and the index.
  bool operator==(const PdfPageProps& other) const {
    return renderer == other.renderer && index == other.index && width == other.width;
  }
};

// One page at the width it is laid out with (for the window's pixels, twice over for sharpness): white
// until the worker has drawn and decoded it.
class PdfPageView final : public StatefulViewOf<PdfPageProps> {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    // A page of 612 by 792 shown 850 wide is 1100 high; 1.414 is the proportion of an upright A4
    // page, used when the size is unknown.
    const double height = p.size.width > 0 ? p.width * p.size.height / p.size.width : p.width * 1.414;
    // The first build always draws, as `drawnWidth_` starts below any width. After a change of
    // width the old picture stays, stretched, until the new one arrives.
    if (drawnWidth_ != p.width) draw(context);
    Node face;
    if (failed_) {
      face = brokenImageFace(context, "This page cannot be shown");
    } else if (image_) {
      face = RawImage{.image = *image_, .width = p.width, .height = height, .fit = ImageFit::fill};
    }
    return Box{.width = p.width, .height = height, .color = failed_ ? Color{} : white,
               .shadows = failed_ ? std::vector<Shadow>{} : std::vector<Shadow>{Shadow{.color = Color::argb(0x22000000), .offset = {0, 2}, .blur = 8}},
               .child = std::move(face)};
  }

 private:
  void draw(BuildContext& context) {
    // Noted when the job is queued, not when it ends, so rebuilds in between do not queue it
    // again.
    drawnWidth_ = props().width;
    const int generation = ++generation_;
    // The job runs on the worker, so it carries copies of what it needs and does not touch the
    // view or its properties.
    std::function<std::optional<ImageData>(PdfDocument&)> job =
        [index = props().index, size = props().size, width = props().width,
         decoder = context.engine().backend().imageDecoder()](PdfDocument& document) -> std::optional<ImageData> {
      try {
        // The opening job was queued first on the same worker, so missing pages mean that the
        // document did not open.
        if (!document.pages) return std::nullopt;
        // A page 600 units wide shown at 900 is drawn at scale 3, twice its shown size; the lower
        // bound of 1 avoids dividing by zero.
        const docs::PageImage rendered = document.pages->renderImage(index, 2 * width / std::max(1.0, size.width));
        const std::string png = rendered.toPng();
        const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(png.begin(), png.end());
        return decoder->decode(ImageSource{.bytes = bytes}, ImageTarget{});
      } catch (const std::exception&) {
        return std::nullopt;
      }
    };
    props().renderer->run<std::optional<ImageData>>(std::move(job), [this, alive = lifetime(), generation](std::optional<ImageData> image) {
      if (!alive || generation != generation_) return;  // gone, or drawn again at another width meanwhile
      setState([&] {
        // Read before the move on the next line.
        failed_ = !image;
        image_ = std::move(image);
      });
    });
  }

  double drawnWidth_ = -1;
  int generation_ = 0;
  std::optional<ImageData> image_;  // none until drawn
  bool failed_ = false;
};

class PdfViewState final : public StatefulViewOf<PdfView> {
 public:
  Node build(BuildContext& context) override {
    if (failed_) return brokenImageFace(context, "This document cannot be shown");
    // No sizes and no failure means that the worker is still opening the document.
    if (sizes_.empty()) return Center{.child = CircularProgress{}};
    // Copies for the builders, which then depend on nothing in this view.
    auto renderer = renderer_;
    auto sizes = sizes_;
    const auto& p = props();
    const double maxWidth = p.maxPageWidth, gap = p.gap;
    const EdgeInsets padding = p.padding;
    return LayoutBuilder{.builder = [renderer, sizes, maxWidth, gap, padding](BuildContext&, const Constraints& c) -> Node {
      // In 500 of room with 16 of padding on each side, 468 is left for a page, unless
      // `maxPageWidth` is smaller. Unbounded, the maximum takes the place of the room.
      const double room = (c.hasBoundedWidth() ? c.maxWidth : maxWidth) - padding.horizontal();
      const double width = std::max(0.0, std::min(maxWidth, room));
      return LazyList{.itemCount = int(sizes.size()),
                      .itemBuilder = [renderer, sizes, width](BuildContext&, int i) -> Node {
                        return Center{.child = view<PdfPageView>(PdfPageProps{.renderer = renderer, .index = i,
                                                                              .size = sizes[std::size_t(i)], .width = width})};
                      },
                      .estimatedExtent = width * 1.414,
                      .gap = gap,
                      .padding = padding,
                      .cacheExtent = 400};
    }};
  }

 protected:
  void initState() override { open(); }
  void didUpdateProps(const PdfView& old) override {
    if (old.bytes != props().bytes) open();
  }

 private:
  // Bytes without a PDF header near their start fail at once; the rest are opened on the worker, which answers the
  // pages' sizes (none when the document does not open).
  void open() {
    // Raised before the early return below, so a late answer for the previous bytes is ignored
    // even when the new ones fail at once.
    const int generation = ++generation_;
    sizes_.clear();
    // Pages still mounted share the renderer, so its worker ends only when the last of them lets
    // go.
    renderer_.reset();
    const auto& bytes = props().bytes;
    failed_ = !bytes || std::string_view(*bytes).substr(0, 1024).find("%PDF") == std::string_view::npos;
    if (failed_) return;
    renderer_ = std::make_shared<PdfRenderer>(bytes);
    std::function<std::vector<docs::PageSize>(PdfDocument&)> job = [](PdfDocument& document) -> std::vector<docs::PageSize> {
      std::vector<docs::PageSize> sizes;
      try {
        // Kept in the document for the drawing jobs that follow on the same worker.
        document.pages = std::make_unique<docs::PdfPages>(*document.bytes);
        for (int i = 0; i < document.pages->pageCount(); ++i) sizes.push_back(document.pages->pageSize(i));
      } catch (const std::exception&) {
        // A failure half-way drops the sizes already read, so a document is shown whole or not at
        // all.
        sizes.clear();
      }
      return sizes;
    };
    renderer_->run<std::vector<docs::PageSize>>(std::move(job), [this, alive = lifetime(), generation](std::vector<docs::PageSize> sizes) {
      if (!alive || generation != generation_) return;
      setState([&] {
        // A document that opens but has no pages counts as failed too; otherwise the progress
        // circle would stay for good.
        failed_ = sizes.empty();
        sizes_ = std::move(sizes);
      });
    });
  }

  int generation_ = 0;
  bool failed_ = false;
  std::shared_ptr<PdfRenderer> renderer_;
  std::vector<docs::PageSize> sizes_;
};

}  // namespace

Node PdfView::build(BuildContext&) const { return view<PdfViewState>(*this, key); }

}  // namespace ui

/*
 * Decodes images on a worker, keeps the results in a size-limited cache and paints them through an
 * element. The element looks in the cache first and, on a miss, requests a decode and holds a
 * ticket; dropping the ticket withdraws its interest. The worker reads a job's source, target and
 * waiting count, then posts the result back to the requesting loop, where the cache is updated and
 * the waiters are called. A callback receives no result: the element finds it in the cache, so
 * storing has to come before notifying. Size probes, which layout may need, take the same route as
 * full decodes.
 */
#include "ui/decoded_images.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "async/loop.hpp"
#include "ui/controls.hpp"
#include "ui/engine.hpp"
#include "ui/images.hpp"
#include "ui/theme.hpp"

namespace ui {

// ---- sizes and the backend's defaults ----

Size decodedImageSize(Size natural, const ImageTarget& target, double largest) {
  // An empty picture gives an empty size; other results have sides of at least 1, even where
  // rounding gives 0.
  if (natural.width <= 0 || natural.height <= 0) return {};
  double w = natural.width, h = natural.height;
  if (target.width > 0 && target.height > 0) {
    if (target.fit == ImageFit::fill) {
      w = std::min<double>(target.width, natural.width);
      h = std::min<double>(target.height, natural.height);
    } else {
      const double sx = target.width / natural.width, sy = target.height / natural.height;
      // The cap of 1 means a picture is never enlarged. For 4000x3000 and a 400x400 target,
      // contain takes the smaller ratio, 0.1, and gives 400x300; cover takes the larger, 0.133,
      // and gives 533x400.
      const double scale = std::min(1.0, target.fit == ImageFit::contain ? std::min(sx, sy) : std::max(sx, sy));
      w = natural.width * scale;
      h = natural.height * scale;
    }
  }
  // Never more than the largest side, the aspect kept.
  const double over = std::max(w, h) / largest;
  if (over > 1) {
    w /= over;
    h /= over;
  }
  return {std::max(1.0, std::round(w)), std::max(1.0, std::round(h))};
}

// ---- the cache ----

struct DecodedImageCache::Pending {
  // Atomic because the worker reads it while tickets come and go on the UI thread.
  std::atomic<int> waiting{0};
  // Weak, because each waiter owns its `Pending`; strong links both ways would keep both alive and
  // the count would never fall.
  std::vector<std::weak_ptr<Waiter>> waiters;  // UI thread only
  ImageSource source;
  ImageTarget target;
  std::shared_ptr<ImageDecoder> decoder;
};

// What a ticket holds. Its destruction lowers the count, which lets a job not yet begun be
// skipped.
struct DecodedImageCache::Waiter {
  std::shared_ptr<Pending> pending;
  std::function<void()> ready;
  ~Waiter() { pending->waiting.fetch_sub(1); }
};

DecodedImageCache& DecodedImageCache::instance() {
  static DecodedImageCache cache;
  return cache;
}

DecodedImageCache::DecodedImageCache() = default;

DecodedImageCache::~DecodedImageCache() {
  *alive_ = false;
  worker_.reset();
}

async::Worker& DecodedImageCache::worker() {
  if (!worker_) worker_ = std::make_unique<async::Worker>("image-decode");
  return *worker_;
}

// Size and fit are part of the key, so one file can have several entries: photo.png at 400x300
// with contain becomes "400x300c:f:photo.png". Bytes go by their address, which can be reused, so
// `find` also checks who owns them.
std::string DecodedImageCache::keyOf(const ImageSource& source, const ImageTarget& target) {
  const char fit = target.fit == ImageFit::contain ? 'c' : target.fit == ImageFit::cover ? 'v' : 'f';
  if (!source.file.empty()) return fmt::format("{}x{}{}:f:{}", target.width, target.height, fit, source.file);
  return fmt::format("{}x{}{}:b:{}", target.width, target.height, fit,
                     reinterpret_cast<std::uintptr_t>(source.bytes.get()));
}

// Failed results are returned too, so a caller has to check `failed()`. The pointer refers into
// the cache and holds only until that entry is removed or replaced.
const DecodedImageCache::Result* DecodedImageCache::find(const ImageSource& source, const ImageTarget& target) {
  auto it = entries_.find(keyOf(source, target));
  if (it == entries_.end()) return nullptr;
  // Bytes at an address whose first bytes are gone are other bytes.
  if (source.file.empty() && it->second.bytes.lock() != source.bytes) {
    used_ -= it->second.cost;
    recency_.erase(it->second.position);
    entries_.erase(it);
    return nullptr;
  }
  // Moves the entry to the front as most recently used. Splicing keeps the stored `position`
  // iterator valid.
  recency_.splice(recency_.begin(), recency_, it->second.position);
  return &it->second.result;
}

// Does not look for a finished result; call `find` first. Requests with the same key share one job
// while it is pending. `ready` runs later from `finish`, and only if the ticket is still held.
DecodedImageCache::Ticket DecodedImageCache::request(const ImageSource& source, const ImageTarget& target, Backend& backend,
                                                     std::function<void()> ready) {
  const std::string key = keyOf(source, target);
  auto& pending = pending_[key];
  const bool fresh = !pending;
  if (fresh) pending = std::make_shared<Pending>();
  auto waiter = std::make_shared<Waiter>();
  waiter->pending = pending;
  waiter->ready = std::move(ready);
  // Counted before the job starts; otherwise the worker could see no waiters and skip it.
  pending->waiting.fetch_add(1);
  pending->waiters.push_back(waiter);
  if (fresh) {
    pending->source = source;
    pending->target = target;
    pending->decoder = backend.imageDecoder();
    startJob(key, pending);
  }
  return waiter;
}

// Must run on the thread whose loop is to receive the result. The worker leaves the cache's maps
// alone; `this` is used for them only back on that loop, after the `alive` check.
void DecodedImageCache::startJob(const std::string& key, const std::shared_ptr<Pending>& pending) {
  auto loop = async::Loop::current().anchor();
  std::weak_ptr<bool> alive = alive_;
  worker().post([this, alive, loop, pending, key] {
    std::optional<Result> result;
    // Nobody waits any more (scrolled away): nothing to decode.
    if (pending->waiting.load() > 0 && pending->decoder) {
      // Set before the attempt, so a failure is also a result. An empty optional tells `finish`
      // that the job was skipped.
      result.emplace();
      try {
        const ImageTarget& target = pending->target;
        // An empty target asks for the picture's own size and leaves the pixels empty. After a
        // real decode `natural` is the decoded size instead.
        if (target.width <= 0 || target.height <= 0) {
          result->natural = pending->decoder->size(pending->source);
        } else {
          result->image = pending->decoder->decode(pending->source, target);
          result->natural = {double(result->image.width), double(result->image.height)};
        }
        if (result->natural.width <= 0 || result->natural.height <= 0) result->error = "Empty image";
      } catch (const std::exception& e) {
        // An empty message is replaced, so a caught failure always carries an error text.
        result->error = e.what()[0] ? e.what() : "Unsupported or damaged image";
      }
    }
    loop->post([this, alive, pending, key, result = std::move(result)]() mutable {
      if (alive.expired()) return;
      finish(key, pending, std::move(result));
    });
  });
}

void DecodedImageCache::finish(const std::string& key, const std::shared_ptr<Pending>& pending, std::optional<Result> result) {
  if (!result) {
    // Skipped for want of waiters; one that came since has it started again.
    if (pending->waiting.load() > 0) {
      startJob(key, pending);
    } else if (auto it = pending_.find(key); it != pending_.end() && it->second == pending) {
      pending_.erase(it);
    }
    return;
  }
  // Removed before the callbacks, so a request made from one starts a new job instead of joining
  // this finished one. The identity check protects a newer job under the same key, possible after
  // `clear`.
  if (auto it = pending_.find(key); it != pending_.end() && it->second == pending) pending_.erase(it);
  ++decodes_;
  store(key, pending->source, std::move(*result));
  auto waiters = pending->waiters;
  for (auto& weak : waiters) {
    if (auto waiter = weak.lock(); waiter && waiter->ready) {
      auto ready = waiter->ready;  // it may drop its ticket
      ready();
    }
  }
}

void DecodedImageCache::store(const std::string& key, const ImageSource& source, Result result) {
  if (auto old = entries_.find(key); old != entries_.end()) {
    used_ -= old->second.cost;
    recency_.erase(old->second.position);
    entries_.erase(old);
  }
  // The pixels, and a little for what every entry holds.
  const std::size_t cost = std::size_t(std::max(0, result.image.width)) * std::size_t(std::max(0, result.image.height)) * 4 + 64;
  if (cost > limit_) return;  // shown once, not kept
  const auto position = recency_.insert(recency_.begin(), key);
  used_ += cost;
  // The entry refers to the bytes weakly, so caching a picture does not keep its encoded data
  // alive.
  entries_[key] = Entry{std::move(result), cost, source.bytes, position};
  trim();
}

// Drops the least recently used entries first. One just stored is at the front and fits the limit
// alone, so it survives.
void DecodedImageCache::trim() {
  while (used_ > limit_ && !recency_.empty()) {
    auto it = entries_.find(recency_.back());
    recency_.pop_back();
    if (it == entries_.end()) continue;
    used_ -= it->second.cost;
    entries_.erase(it);
  }
}

void DecodedImageCache::setLimit(std::size_t bytes) {
  limit_ = bytes;
  trim();
}

async::Task<void> DecodedImageCache::whenIdle() {
  // No worker means that nothing has been requested yet.
  if (!worker_) co_return;
  auto nothing = [] {};
  co_await worker_->run(std::move(nothing));
}

// Also restores the default limit. Jobs under way are only forgotten in the map; they still end in
// `finish`.
void DecodedImageCache::clear() {
  entries_.clear();
  recency_.clear();
  pending_.clear();
  used_ = 0;
  decodes_ = 0;
  limit_ = defaultLimit;
}

// ---- the image element ----

namespace {

// No decoded side is larger than this: a zoomed-in picture is scaled up from it when painted.
constexpr double largestSide = 4096;

class ImageElement final : public ElementOf<Image> {
 public:
  std::string describe() const override {
    const auto& p = props();
    std::string out = p.file.empty() ? "bytes" : "file: " + p.file;
    if (!error_.empty()) {
      out += " error: " + error_;
    } else if (shown_.width > 0) {
      out += fmt::format(" decoded {}x{}", shown_.width, shown_.height);
    } else {
      out += " decoding";
    }
    return out;
  }

  // Requests the pixels here because the box's size is known only after layout. Each paint checks
  // the cache again, which also refreshes the entry's place in it.
  void paint(Painter& painter, Offset o) override {
    const Size box = laidOutSize();
    if (box.width <= 0 || box.height <= 0) return;
    if (!error_.empty() || !usable()) {
      paintFace(painter, o);
      return;
    }
    const double scale = std::max(0.5, engine().backend().deviceScale());
    // Rounded up to whole device pixels: a side of 100.5 at scale 1.5 is 150.75 and becomes 151.
    const ImageTarget target{int(std::ceil(box.width * scale)), int(std::ceil(box.height * scale)), props().fit};
    auto& cache = DecodedImageCache::instance();
    if (const auto* found = cache.find(source(), target)) {
      wanted_ = {};
      wanting_ = target;
      if (found->failed()) {
        fail(found->error);
        paintFace(painter, o);
        return;
      }
      shown_ = found->image;
      if (child()) markNeedsBuild();  // the placeholder goes
    } else if (!(wanting_.width == target.width && wanting_.height == target.height && wanting_.fit == target.fit) || !wanted_) {
      wanting_ = target;
      wanted_ = cache.request(source(), target, engine().backend(), [this] { decoded(); });
    }
    if (shown_.width <= 0 || shown_.height <= 0) {
      paintFace(painter, o);
      return;
    }
    // A picture decoded for another size (the box is changing) is shown scaled until its own is ready.
    const double iw = shown_.width, ih = shown_.height;
    double w = box.width, h = box.height;
    if (props().fit != ImageFit::fill) {
      // A 100x100 picture in a 200x100 box is drawn 100x100 with contain, 50 from the left. With
      // cover it is 200x200, starting 50 above the box, and the clip cuts off the excess.
      const double s = props().fit == ImageFit::contain ? std::min(box.width / iw, box.height / ih)
                                                        : std::max(box.width / iw, box.height / ih);
      w = iw * s;
      h = ih * s;
    }
    painter.save();
    painter.clip({o.x, o.y, box.width, box.height}, {});
    painter.drawImage(shown_, {o.x + (box.width - w) / 2, o.y + (box.height - h) / 2, w, h});
    painter.restore();
  }

 protected:
  void mount() override { start(); }
  void didUpdate(const Node& old) override {
    const auto& before = old.as<Image>();
    // Bytes are compared by pointer: a new vector with equal contents starts over.
    if (before.file != props().file || before.bytes != props().bytes) {
      start();
    } else {
      rebuild();
    }
  }
  // The callbacks capture `this`; with the tickets gone, `finish` finds their waiters expired and
  // does not call them.
  void unmount() override {
    wanted_.reset();
    probe_.reset();
  }
  void rebuild() override {
    const auto& p = props();
    Node face;
    if (!error_.empty()) {
      face = p.errorFace ? p.errorFace : brokenImageFace(*this, {});
    } else if (shown_.width <= 0 && usable()) {
      face = p.placeholder;
    }
    setSingleChild(face);
  }
  Size performLayout(const Constraints& c) override {
    const auto& p = props();
    const bool fixedWidth = p.width || c.minWidth >= c.maxWidth, fixedHeight = p.height || c.minHeight >= c.maxHeight;
    // Comes before `natural_` is read, since a cached probe fills it at once. Until the size is
    // known, a picture with one given side is laid out square.
    if (!(fixedWidth && fixedHeight)) needNaturalSize();
    const double iw = natural_.width, ih = natural_.height;
    double w = p.width.value_or(0), h = p.height.value_or(0);
    if (!p.width && !p.height) {
      w = iw;
      h = ih;
      // An 800x600 picture with at most 400 of width becomes 400x300. Height is not fitted this
      // way, just constrained below.
      if (w > c.maxWidth && w > 0) {
        h = h * c.maxWidth / w;
        w = c.maxWidth;
      }
    } else if (!p.height) {
      h = iw > 0 ? w * ih / iw : w;
    } else if (!p.width) {
      w = ih > 0 ? h * iw / ih : h;
    }
    const Size size = c.constrain({w, h});
    if (Element* face = child()) face->layout(Constraints::tight(size));
    return size;
  }

 private:
  ImageSource source() const { return {.file = props().file, .bytes = props().bytes}; }
  bool usable() const { return !props().file.empty() || (props().bytes && !props().bytes->empty()); }

  void start() {
    error_.clear();
    shown_ = {};
    natural_ = {};
    wanted_.reset();
    probe_.reset();
    wanting_ = {};
    rebuild();
    markNeedsLayout();
  }
  // The layout needs the image's own size (a side not given, and not fixed by the constraints): its header
  // is read first.
  void needNaturalSize() {
    // Nothing to ask while a probe is held, the size is known, loading has failed or there is no
    // source.
    if (probe_ || natural_.width > 0 || !error_.empty() || !usable()) return;
    auto& cache = DecodedImageCache::instance();
    if (const auto* found = cache.find(source(), {})) {
      takeProbe(*found);
      return;
    }
    probe_ = cache.request(source(), {}, engine().backend(), [this] {
      if (const auto* found = DecodedImageCache::instance().find(source(), {})) takeProbe(*found);
    });
  }
  // The pixels asked for are in the cache (or failed).
  void decoded() {
    const auto* found = DecodedImageCache::instance().find(source(), wanting_);
    if (!found) return;
    if (found->failed()) {
      fail(found->error);
      return;
    }
    shown_ = found->image;
    if (child()) markNeedsBuild();  // the placeholder goes
    markNeedsPaint();
  }
  void takeProbe(const DecodedImageCache::Result& result) {
    if (result.failed()) {
      fail(result.error);
      return;
    }
    natural_ = result.natural;
    markNeedsLayout();
  }
  // Keeps the first error. Once it is set, `paint` and `needNaturalSize` request nothing more
  // until `start` clears it for a new source.
  void fail(const std::string& error) {
    if (!error_.empty()) return;
    error_ = error;
    shown_ = {};
    markNeedsBuild();
    markNeedsLayout();
  }
  void paintFace(Painter& painter, Offset o) {
    if (child()) {
      paintChildren(painter, o);
      return;
    }
    const Size box = laidOutSize();
    painter.drawBox({o.x, o.y, box.width, box.height}, BoxDecoration{.color = theme().colors.surfaceContainerHighest});
  }

  Size natural_;
  // May belong to an earlier box size while the one for `wanting_` is decoding.
  ImageData shown_;
  std::string error_;
  ImageTarget wanting_;
  DecodedImageCache::Ticket wanted_;
  DecodedImageCache::Ticket probe_;
};

}  // namespace

std::unique_ptr<Element> createElement(const Image&) { return makeElement<ImageElement>(); }

}  // namespace ui

#include "async/glib_loop.hpp"

#include <glib.h>

namespace async {

// What GLib sources reach: it outlives the loop object while sources are still attached.
struct GLibLoop::Shared {
  GLibLoop* owner = nullptr;
  GMainContext* context = nullptr;
  std::mutex mutex;  // guards `queue`, which other threads touch too
  std::deque<std::function<void()>> queue;
};

namespace {

struct TimerSource {
  std::shared_ptr<TimerState> state;
  std::function<void()> fn;
  bool repeat;
  GLibLoop* loop;
  std::weak_ptr<void> alive;
};

}  // namespace

// The one source that runs posted closures for the loop's whole life. A source made per post would cost
// GLib an attach, a wake-up of its own context and a destroy each time; this one is only looked at in the
// context's prepare and check steps, and posts from other threads wake the context.
struct GLibLoop::PostSource {
  GSource base;
  std::shared_ptr<Shared>* shared;

  static bool hasWork(GSource* source) {
    Shared& shared = **reinterpret_cast<PostSource*>(source)->shared;
    std::lock_guard lock(shared.mutex);
    return !shared.queue.empty();
  }
  static gboolean prepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return hasWork(source);
  }
  static gboolean check(GSource* source) { return hasWork(source); }
  static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    const std::shared_ptr<Shared> shared = *reinterpret_cast<PostSource*>(source)->shared;
    // Run what was queued when this dispatch began; work posted meanwhile runs in the next one, so input
    // and drawing get their turn between batches.
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(shared->mutex);
      batch.swap(shared->queue);
    }
    for (auto& fn : batch) {
      GLibLoop* owner;
      {
        std::lock_guard lock(shared->mutex);
        owner = shared->owner;
      }
      if (!owner) break;
      owner->runGuarded(fn, "posted closure");
    }
    return G_SOURCE_CONTINUE;
  }
  static void finalize(GSource* source) { delete reinterpret_cast<PostSource*>(source)->shared; }

  static GSourceFuncs funcs;
};

GSourceFuncs GLibLoop::PostSource::funcs = {&PostSource::prepare, &PostSource::check, &PostSource::dispatch,
                                            &PostSource::finalize, nullptr, nullptr};

GLibLoop::GLibLoop(GMainContext* context) : shared_(std::make_shared<Shared>()), previous_(Loop::currentOrNull()) {
  shared_->owner = this;
  shared_->context = context ? context : g_main_context_ref_thread_default();
  if (context) g_main_context_ref(context);
  postSource_ = g_source_new(&PostSource::funcs, sizeof(PostSource));
  reinterpret_cast<PostSource*>(postSource_)->shared = new std::shared_ptr<Shared>(shared_);
  g_source_set_priority(postSource_, G_PRIORITY_DEFAULT);
  g_source_set_name(postSource_, "posted closures");
  g_source_attach(postSource_, shared_->context);
  Loop::setCurrent(this);
}

GLibLoop::~GLibLoop() {
  detachAnchor();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
    shared_->queue.clear();
  }
  g_source_destroy(postSource_);
  g_source_unref(postSource_);
  g_main_context_unref(shared_->context);
  if (Loop::currentOrNull() == this) Loop::setCurrent(previous_);
}

void GLibLoop::post(std::function<void()> fn) { postFromAnyThread(std::move(fn)); }

void GLibLoop::postFromAnyThread(std::function<void()> fn) {
  bool wake;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->owner) return;
    wake = shared_->queue.empty();
    shared_->queue.push_back(std::move(fn));
  }
  // The context's own thread looks at the queue before it next polls; any other thread, or this one
  // outside an iteration, may find it asleep in poll.
  if (wake && !g_main_context_is_owner(shared_->context)) g_main_context_wakeup(shared_->context);
}

TimerHandle GLibLoop::startTimer(Duration delay, std::function<void()> fn, bool repeat) {
  auto state = std::make_shared<TimerState>();
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero())).count();
  auto* timer = new TimerSource{state, std::move(fn), repeat, this, shared_};
  GSource* source = g_timeout_source_new(static_cast<guint>(ms));
  g_source_set_callback(
      source,
      [](void* data) -> gboolean {
        auto* timer = static_cast<TimerSource*>(data);
        if (timer->state->cancelled || timer->alive.expired()) return G_SOURCE_REMOVE;
        if (!timer->repeat) {
          timer->state->finished = true;
          timer->state->onCancel = nullptr;
        }
        auto fn = timer->fn;  // the callback may cancel (and so destroy) this source
        const bool repeat = timer->repeat;
        timer->loop->runGuarded(fn, "timer");
        return repeat && !timer->state->cancelled ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      timer, [](void* data) { delete static_cast<TimerSource*>(data); });
  const guint id = g_source_attach(source, shared_->context);
  // Cancelling removes the source at once, so the closure and what it holds are freed.
  GMainContext* context = shared_->context;
  state->onCancel = [id, context, alive = std::weak_ptr<Shared>(shared_)] {
    if (alive.expired()) return;
    if (GSource* found = g_main_context_find_source_by_id(context, id)) g_source_destroy(found);
  };
  g_source_unref(source);
  return TimerHandle(state);
}

GMainContext* GLibLoop::context() const { return shared_->context; }

TimePoint GLibLoop::now() const { return Clock::now(); }
WallTime GLibLoop::wallNow() const { return WallClock::now(); }

void GLibLoop::runUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(shared_->context, TRUE);
}

}  // namespace async

#include "async/glib_loop.hpp"

#include <glib.h>

namespace async {

// What GLib sources reach: it outlives the loop object while sources are still attached.
struct GLibLoop::Shared {
  GLibLoop* owner = nullptr;
  GMainContext* context = nullptr;
  std::mutex mutex;  // guards `queue` and `scheduled`, which other threads touch too
  std::deque<std::function<void()>> queue;
  bool scheduled = false;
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

GLibLoop::GLibLoop(GMainContext* context) : shared_(std::make_shared<Shared>()), previous_(Loop::currentOrNull()) {
  shared_->owner = this;
  shared_->context = context ? context : g_main_context_ref_thread_default();
  if (context) g_main_context_ref(context);
  Loop::setCurrent(this);
}

GLibLoop::~GLibLoop() {
  detachAnchor();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
    shared_->queue.clear();
  }
  g_main_context_unref(shared_->context);
  if (Loop::currentOrNull() == this) Loop::setCurrent(previous_);
}

void GLibLoop::post(std::function<void()> fn) { postFromAnyThread(std::move(fn)); }

void GLibLoop::postFromAnyThread(std::function<void()> fn) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->owner) return;
  shared_->queue.push_back(std::move(fn));
  if (shared_->scheduled) return;
  shared_->scheduled = true;
  // g_source_attach is thread-safe and wakes the context.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  auto* keep = new std::shared_ptr<Shared>(shared_);
  g_source_set_callback(source, &GLibLoop::dispatch, keep,
                        [](void* data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
  g_source_attach(source, shared_->context);
  g_source_unref(source);
}

int GLibLoop::dispatch(void* data) {
  auto shared = *static_cast<std::shared_ptr<Shared>*>(data);
  // Run what was queued when this dispatch began; work posted meanwhile runs in the next one, so input and
  // drawing get their turn between batches.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(shared->mutex);
    batch.swap(shared->queue);
    shared->scheduled = false;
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
  return G_SOURCE_REMOVE;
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

/*
 * Carries one element through building, spreading a change, delivering it and disposal. A change
 * marks the direct dependents out of date at once and queues the element; the container's flush
 * later calls back to rebuild and deliver. Dependencies are recorded on both sides as raw
 * pointers, so dropping one has to undo it at the source too. What builds, listeners, dispose
 * callbacks and teardown throw is caught and reported, so one failure does not stop the rest.
 */
#include "state/element.hpp"

#include <algorithm>

#include "async/log.hpp"
#include "async/loop.hpp"
#include "state/container.hpp"

namespace state {

namespace {
// Must be called from a catch block, since it reports the exception being handled.
void reportFailure(const char* where) {
  if (auto* loop = async::Loop::currentOrNull()) {
    loop->reportError(std::current_exception(), where);
  } else {
    async::logWarning("{}: {}", where, async::describe(std::current_exception()));
  }
}
}  // namespace

ElementBase::ElementBase(Container& container, detail::ProviderKey key, std::string name, bool autoDispose)
    : container_(container),
      key_(std::move(key)),
      name_(std::move(name)),
      autoDispose_(autoDispose),
      refCore_(std::make_shared<detail::RefCore>(detail::RefCore{this, lifetime_.token(), false})) {}

ElementBase::~ElementBase() = default;

// Counts active nodes only. A node removed during a delivery stays in the vector until compaction,
// so this can be 0 while observed() is still true.
std::size_t ElementBase::listenerCount() const {
  return static_cast<std::size_t>(
      std::count_if(listeners_.begin(), listeners_.end(), [](const auto& node) { return node->active; }));
}

void ElementBase::ensureFresh() {
  if (disposed_) throw async::StateError("provider '" + name_ + "' was used after it was disposed");
  // If A watches B and B watches A, the build of B reaches A while A is still building and ends up
  // here.
  if (building_) throw async::StateError("provider '" + name_ + "' depends on itself");
  if (!built_ || dirty_) rebuild();
}

void ElementBase::invalidate() {
  if (disposed_ || !built_) return;
  dirty_ = true;
  if (observed()) container_.queueDirty(*this);
}

void ElementBase::rebuild() {
  // Has to come first, because performBuild fills the same lists for the new build.
  endListeningsAndDisposers();
  ++buildEpoch_;
  // Cleared before the build, so an invalidation during it marks the element for another rebuild.
  dirty_ = false;
  built_ = true;
  building_ = true;
  // A build that starts afresh because a scope changed hands that on to what watches it, so nothing
  // down the line keeps a value of the scope left behind; until the next build.
  passScope_ = scopeLeft_;
  container_.beginBuild(*this);
  try {
    performBuild();
  } catch (...) {
    // Each kind turns its build's failure into its value; this is the last resort.
    reportFailure("provider build");
  }
  building_ = false;
  scopeLeft_ = false;
  // Dependencies the build did not watch again are dropped.
  auto kept = std::partition(dependencies_.begin(), dependencies_.end(),
                             [this](const Dependency& d) { return d.epoch == buildEpoch_; });
  for (auto it = kept; it != dependencies_.end(); ++it) it->source->removeDependent(this);
  dependencies_.erase(kept, dependencies_.end());
  // Comes last because deferred writes may run here. With building_ already cleared, a write to a
  // source of this element marks it dirty again instead of being passed over by changed().
  container_.endBuild();
}

void ElementBase::addDependency(ElementBase& source) {
  if (disposed_) return;
  for (auto& dependency : dependencies_) {
    // Watching again only renews the stamp, so the source keeps a single entry for this dependent
    // and removeDependent has just one to erase.
    if (dependency.source == &source) {
      dependency.epoch = buildEpoch_;
      return;
    }
  }
  dependencies_.push_back(Dependency{&source, buildEpoch_});
  source.dependents_.push_back(this);
}

void ElementBase::removeDependent(ElementBase* dependent) {
  auto it = std::find(dependents_.begin(), dependents_.end(), dependent);
  if (it == dependents_.end()) return;
  dependents_.erase(it);
  if (autoDispose_ && !observed()) container_.queueDisposeCheck(*this);
}

void ElementBase::addListener(std::shared_ptr<detail::ListenerNode> node) {
  if (disposed_) throw async::StateError("provider '" + name_ + "' was used after it was disposed");
  node->source = this;
  node->active = true;
  listeners_.push_back(std::move(node));
}

void ElementBase::removeListener(detail::ListenerNode& node) {
  node.active = false;
  node.source = nullptr;
  // deliver() walks the vector by index, and erasing now would shift nodes under it.
  // compactListeners erases them afterwards and repeats the disposal check below.
  if (notifying_ > 0) {
    listenersNeedCompaction_ = true;
  } else {
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const auto& n) { return n.get() == &node; });
    if (it != listeners_.end()) listeners_.erase(it);
  }
  if (autoDispose_ && !observed()) container_.queueDisposeCheck(*this);
}

void ElementBase::compactListeners() {
  listenersNeedCompaction_ = false;
  std::erase_if(listeners_, [](const auto& node) { return !node->active; });
  if (autoDispose_ && !observed()) container_.queueDisposeCheck(*this);
}

void ElementBase::changed() {
  for (ElementBase* dependent : dependents_) {
    // A dependent that is building right now reads the new value anyway.
    if (dependent->building_) continue;
    // Stands before the dirty_ test so that a dependent already awaiting its rebuild still learns
    // that a scope changed.
    if (passesScope()) dependent->scopeLeft_ = true;
    if (dependent->dirty_) continue;
    dependent->dirty_ = true;
    container_.queueDirty(*dependent);
  }
  container_.queueChange(*this);
}

void ElementBase::deliver() {
  ++notifying_;
  // Listeners added while delivering hear only later changes.
  const std::size_t count = listeners_.size();
  for (std::size_t i = 0; i < count && !disposed_; ++i) {
    // A copy, because a callback that adds a listener can make the vector reallocate, which would
    // leave a reference dangling.
    auto node = listeners_[i];
    if (!node->active) continue;
    try {
      node->changed(*this);
    } catch (...) {
      reportFailure("provider listener");
    }
  }
  --notifying_;
  if (notifying_ == 0 && listenersNeedCompaction_) compactListeners();
  forgetPrevious();
}

void ElementBase::renewRef() {
  refCore_->stale = true;
  refCore_ = std::make_shared<detail::RefCore>(detail::RefCore{this, lifetime_.token(), false});
}

bool ElementBase::mustDeferWrite() const { return container_.mustDeferWrite(*this); }
void ElementBase::deferWrite(std::function<void()> write) { container_.deferWrite(std::move(write)); }

void ElementBase::endListeningsAndDisposers() {
  auto listenings = std::move(ownListenings_);
  ownListenings_.clear();
  for (auto& node : listenings) {
    if (node->source) node->source->removeListener(*node);
  }
  auto disposers = std::move(disposers_);
  disposers_.clear();
  for (auto& fn : disposers) {
    try {
      fn();
    } catch (...) {
      reportFailure("provider dispose callback");
    }
  }
}

void ElementBase::dispose() {
  if (disposed_) return;
  // Set before any callback runs, so a nested call returns at once and a value published to this
  // element meanwhile is dropped.
  disposed_ = true;
  lifetime_.end();
  endListeningsAndDisposers();
  try {
    teardown();
  } catch (...) {
    reportFailure("provider teardown");
  }
  for (auto& node : listeners_) {
    node->active = false;
    node->source = nullptr;
  }
  listeners_.clear();
  // Otherwise a source would later mark a freed element dirty. When the container itself is being
  // destroyed all elements go, so the links need no undoing.
  if (!container_.destroying_) {
    for (auto& dependency : dependencies_) dependency.source->removeDependent(this);
  }
  dependencies_.clear();
}

}  // namespace state

/*
 * Moves changes through the graph of elements in batches. Elements to rebuild, to deliver and to
 * check for disposal wait in separate queues, and a flag on the element keeps it from entering a
 * queue twice. The flush rebuilds before it delivers, then looks for elements to dispose, and
 * repeats while that left new work. A stack of running builds decides which writes must wait.
 * Views take part through epochs: a watch the current build did not stamp is dropped when that
 * build ends.
 */
#include "state/container.hpp"

#include <algorithm>

#include "async/loop.hpp"

namespace state {

void ProviderSubscription::cancel() {
  if (!node_) return;
  if (node_->source) node_->source->removeListener(*node_);
  node_.reset();
}

Container::Container(std::vector<Override> overrides) : overrides_(std::move(overrides)) {}

Container::~Container() {
  // Set before anything is disposed: from here on, dispose callbacks can neither create elements
  // nor queue disposal checks or post a flush.
  destroying_ = true;
  lifetime_.end();
  // Nobody hears of anything from now on; then each element is disposed, the latest created first.
  std::vector<ElementBase*> order;
  order.reserve(elements_.size());
  for (auto& [key, element] : elements_) {
    order.push_back(element.get());
    for (auto& node : element->listeners_) {
      node->active = false;
      node->source = nullptr;
    }
    element->listeners_.clear();
  }
  std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->sequence_ > b->sequence_; });
  // All elements are disposed before any is freed, so the raw pointers between them stay valid
  // meanwhile. Sequences 0, 1 and 2 are disposed as 2, 1, 0.
  for (auto* element : order) element->dispose();
  elements_.clear();
}

ElementBase* Container::find(const detail::ProviderKey& key) {
  auto it = elements_.find(key);
  return it == elements_.end() ? nullptr : it->second.get();
}

const ElementBase* Container::findConst(const detail::ProviderKey& key) const {
  auto it = elements_.find(key);
  return it == elements_.end() ? nullptr : it->second.get();
}

const Override* Container::overrideFor(const detail::ProviderKey& key) const {
  // A member's own override wins over its family's.
  const Override* family = nullptr;
  // The first override for the exact member ends the search. Among family overrides the last in
  // the list wins, because the loop goes on after such a match.
  for (const auto& candidate : overrides_) {
    if (!candidate.matches(key)) continue;
    if (!candidate.wholeFamily()) return &candidate;
    family = &candidate;
  }
  return family;
}

void Container::checkUsable() const {
  if (destroying_) throw async::StateError("provider container used while it is being destroyed");
}

ElementBase& Container::adopt(std::unique_ptr<ElementBase> element) {
  element->sequence_ = nextSequence_++;
  ElementBase& adopted = *element;
  elements_.emplace(adopted.key(), std::move(element));
  // An auto-dispose provider that is only read goes away at the end of the step.
  if (adopted.isAutoDispose()) queueDisposeCheck(adopted);
  return adopted;
}

void Container::invalidateOrigin(const void* origin) {
  for (auto& [key, element] : elements_) {
    if (key.origin == origin) element->invalidate();
  }
}

void Container::limitFamily(const ElementBase& fresh, std::size_t limit) {
  // The members already queued for disposal count as gone.
  std::vector<ElementBase*> members;
  for (auto& [key, element] : elements_) {
    if (key.origin != fresh.key().origin || !key.arg || element.get() == &fresh || element->queuedDisposeCheck_) continue;
    members.push_back(element.get());
  }
  const std::size_t kept = std::max<std::size_t>(limit, 1);
  if (members.size() < kept) return;
  std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->sequence_ < b->sequence_; });
  // The new member counts too: 4 others with a limit of 3 give 4 + 1 - 3 = 2 to queue. A limit of
  // 0 was raised to 1 for the same reason.
  std::size_t excess = members.size() + 1 - kept;
  for (ElementBase* member : members) {
    if (excess == 0) break;
    // An observed member is passed over without lowering the excess, so a family can stay above
    // its limit.
    if (member->observed()) continue;
    queueDisposeCheck(*member);
    --excess;
  }
}

void Container::queueDirty(ElementBase& element) {
  if (element.queuedDirty_) return;
  element.queuedDirty_ = true;
  dirty_.push_back(&element);
  scheduleFlush();
}

void Container::queueChange(ElementBase& element) {
  if (element.queuedChange_) return;
  element.queuedChange_ = true;
  changed_.push_back(&element);
  scheduleFlush();
}

void Container::queueDisposeCheck(ElementBase& element) {
  if (destroying_ || element.queuedDisposeCheck_) return;
  element.queuedDisposeCheck_ = true;
  disposeChecks_.push_back(&element);
  scheduleFlush();
}

void Container::scheduleFlush() {
  // A running flush picks up new entries itself, so none is posted then.
  if (flushScheduled_ || flushing_ || destroying_) return;
  auto* loop = async::Loop::currentOrNull();
  if (!loop) return;  // without a loop, changes wait for an explicit flush()
  flushScheduled_ = true;
  loop->post([alive = lifetime_.token(), this] {
    if (alive) flush();
  });
}

void Container::flush() {
  if (flushing_ || destroying_) return;
  flushScheduled_ = false;
  flushing_ = true;
  do {
    while (!dirty_.empty() || !changed_.empty()) {
      if (!dirty_.empty()) {
        ElementBase* element = dirty_.front();
        dirty_.pop_front();
        element->queuedDirty_ = false;
        // Nobody observes it: it rebuilds when next read.
        if (element->dirty_ && !element->disposed_ && element->observed()) element->rebuild();
        continue;
      }
      // Taken out whole, because a listener may write to providers and queue further changes;
      // those form a later batch.
      auto batch = std::exchange(changed_, {});
      for (ElementBase* element : batch) {
        element->queuedChange_ = false;
        if (!element->disposed_) element->deliver();
      }
    }
    disposeUnobserved();
  } while (!dirty_.empty() || !changed_.empty());
  flushing_ = false;
}

void Container::disposeUnobserved() {
  while (!disposeChecks_.empty()) {
    auto checks = std::exchange(disposeChecks_, {});
    for (ElementBase* element : checks) element->queuedDisposeCheck_ = false;
    for (ElementBase* element : checks) {
      // The dirty and changed queues hold raw pointers, so an element still waiting in one of them
      // must not be freed here.
      if (element->disposed_ || element->observed() || element->queuedDirty_ || element->queuedChange_) continue;
      auto key = element->key();
      element->dispose();
      elements_.erase(key);
    }
  }
}

void Container::beginBuild(ElementBase& element) { buildStack_.push_back(&element); }

void Container::endBuild() {
  buildStack_.pop_back();
  // With B built inside A, the deferred writes stay queued when B ends and run when A does.
  if (!buildStack_.empty()) return;
  while (!deferredWrites_.empty()) {
    auto writes = std::exchange(deferredWrites_, {});
    for (auto& write : writes) write();
  }
}

bool Container::mustDeferWrite(const ElementBase& target) const {
  // The innermost build may write to its own element, so it can publish its result. With B
  // building inside A, a write to B passes and one to A waits.
  return !buildStack_.empty() && buildStack_.back() != &target;
}

void Container::deferWrite(std::function<void()> write) { deferredWrites_.push_back(std::move(write)); }

void ConsumerRef::renewOrAdd(ElementBase& source) {
  for (auto& watch : watches_) {
    // A null node source means the watched element is gone. Without that test, a new element at
    // the same address could be taken for the old one.
    if (watch.source == &source && !watch.selective && watch.node->source) {
      watch.epoch = epoch_;
      return;
    }
  }
  auto node = std::make_shared<detail::CallbackListener>([this] { onChange(); });
  source.addListener(node);
  watches_.push_back(Watch{&source, std::move(node), epoch_, false});
}

void ConsumerRef::endBuild() {
  std::erase_if(watches_, [this](Watch& watch) {
    // Runs after the build has added its watches, so a source watched again stays observed
    // throughout. In epoch 5 a watch still stamped 4 goes. Selection watches are not renewed: the
    // build adds a new one and the old one ends here.
    if (watch.epoch == epoch_ && watch.node->source) return false;
    if (watch.node->source) watch.node->source->removeListener(*watch.node);
    return true;
  });
}

void ConsumerRef::clear() {
  for (auto& watch : watches_) {
    if (watch.node->source) watch.node->source->removeListener(*watch.node);
  }
  watches_.clear();
}

void ConsumerRef::onChange() {
  if (notified_) return;
  notified_ = true;
  subscriber_.providersChanged();
}

}  // namespace state

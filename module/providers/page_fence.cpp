/*
 * Hosts register a rebuild callback and report whether their last build held a page. When one is
 * showing, leave() has the hosts rebuild and waits on a completer until none shows or the limit
 * passes. Meanwhile admits() refuses every page; otherwise it compares the caller's owner with the
 * one first stored for that router entry.
 */
#include "providers/page_fence.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "async/combinators.hpp"
#include "async/log.hpp"

namespace {
// Router entries are numbered in order; the owners of this many latest ones are kept.
constexpr std::size_t kKeptEntries = 256;
}  // namespace

const state::Provider<std::shared_ptr<PageFence>> pageFenceProvider{
    [](state::Ref&) { return std::make_shared<PageFence>(); }, {.name = "pageFence"}};

std::uint64_t PageFence::attach(std::function<void()> rebuild) {
  const std::uint64_t host = nextHost_++;
  hosts_.emplace(host, Host{.rebuild = std::move(rebuild)});
  return host;
}

void PageFence::detach(std::uint64_t host) {
  // Erasing comes first, so a host destroyed while showing no longer holds up a waiting leave().
  if (hosts_.erase(host) > 0) clearedOne();
}

PageFenceHost::PageFenceHost(std::shared_ptr<PageFence> fence, std::function<void()> rebuild)
    : fence_(std::move(fence)), id_(fence_->attach(std::move(rebuild))) {}

// The moved-from host has a null fence, so its destructor detaches nothing.
PageFenceHost::PageFenceHost(PageFenceHost&& other) noexcept
    : fence_(std::move(other.fence_)), id_(std::exchange(other.id_, 0)) {}

PageFenceHost& PageFenceHost::operator=(PageFenceHost&& other) noexcept {
  if (this != &other) {
    release();
    fence_ = std::move(other.fence_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

PageFenceHost::~PageFenceHost() { release(); }

void PageFenceHost::release() noexcept {
  if (fence_) fence_->detach(id_);
  fence_.reset();
  id_ = 0;
}

void PageFence::shown(std::uint64_t host) {
  if (auto found = hosts_.find(host); found != hosts_.end()) found->second.showing = true;
}

void PageFence::cleared(std::uint64_t host) {
  auto found = hosts_.find(host);
  if (found == hosts_.end() || !found->second.showing) return;
  found->second.showing = false;
  clearedOne();
}

void PageFence::clearedOne() {
  if (!gone_) return;
  if (std::ranges::any_of(hosts_, [](const auto& entry) { return entry.second.showing; })) return;
  // gone_ is emptied before completing, so code run by complete() already sees no wait pending.
  std::exchange(gone_, std::nullopt)->complete();
}

bool PageFence::admits(std::uint64_t entry, const std::string& owner) {
  // A page shown before any business was known takes the first one; a page first asked for while the
  // pages go (a page left that moved on by itself) is still the business's that is left.
  if (owner.empty()) return !leaving_ && !owners_.contains(entry);
  auto [found, fresh] = owners_.try_emplace(entry, owner);
  // The map is ordered by entry number: with 1 to 256 held, adding 257 drops 1.
  if (fresh && owners_.size() > kKeptEntries) owners_.erase(owners_.begin());
  return !leaving_ && found->second == owner;
}

async::Task<void> PageFence::leave() {
  leaving_ = true;
  const bool anyShown = std::ranges::any_of(hosts_, [](const auto& entry) { return entry.second.showing; });
  if (!anyShown) co_return;
  if (!gone_) gone_.emplace();
  // Taken before the rebuilds, since a host that clears during its rebuild may complete and empty
  // gone_.
  auto gone = gone_->task();
  rebuildAll();
  try {
    co_await async::timeout(std::move(gone), kLeaveLimit);
  } catch (const async::TimeoutError&) {
    async::logWarning("Pages of the business left were not taken down in time");
  }
}

void PageFence::reopen() {
  leaving_ = false;
  // Releases a leave() still waiting, although its pages may still be showing.
  if (gone_) std::exchange(gone_, std::nullopt)->complete();
  rebuildAll();
}

void PageFence::rebuildAll() {
  // The callbacks are copied first, because one that attaches or detaches a host would change
  // hosts_ during the loop.
  std::vector<std::function<void()>> rebuilds;
  for (const auto& [id, host] : hosts_) rebuilds.push_back(host.rebuild);
  for (const auto& rebuild : rebuilds) rebuild();
}

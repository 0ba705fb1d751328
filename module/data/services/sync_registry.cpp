/*
 * Keeps datasets, replay handlers and discard handlers in three lists of one process-wide
 * registry. A registration object appends its entry under a fresh id when constructed and erases
 * that id when destroyed. Lookups hand out copies, so a caller holds no reference into lists that
 * may change.
 */
#include "data/services/sync_registry.hpp"

#include <algorithm>

namespace {

template <typename Item>
void eraseId(std::vector<Item>& items, std::uint64_t id) {
  // The remaining entries keep their order, so removing the latest registration of a type brings
  // the one before it back into force.
  std::erase_if(items, [id](const Item& item) { return item.id == id; });
}

// The handler of the last registration of the entity type.
template <typename Item>
auto lastHandlerOf(const std::vector<Item>& items, std::string_view entityType) -> std::optional<decltype(Item::handler)> {
  for (auto entry = items.rbegin(); entry != items.rend(); ++entry) {
    if (entry->entityType == entityType) return entry->handler;
  }
  return std::nullopt;
}

}  // namespace

SyncRegistry& SyncRegistry::instance() {
  // Built on first use, so registrations at namespace scope work in whatever order the source
  // files initialise, and the registry outlives those static objects.
  static SyncRegistry registry;
  return registry;
}

std::vector<PullDataset> SyncRegistry::pullDatasets() const {
  std::vector<PullDataset> datasets;
  datasets.reserve(datasets_.size());
  for (const auto& entry : datasets_) datasets.push_back(entry.dataset);
  // Orders 20 "Units", 10 "Taxes", 20 "Brands" run as Taxes, Brands, Units; equal order and label
  // keep registration order.
  std::stable_sort(datasets.begin(), datasets.end(), [](const PullDataset& a, const PullDataset& b) {
    return a.order != b.order ? a.order < b.order : a.label < b.label;
  });
  return datasets;
}

std::optional<ReplayHandler> SyncRegistry::replayHandler(std::string_view entityType) const {
  return lastHandlerOf(handlers_, entityType);
}

std::optional<DiscardHandler> SyncRegistry::discardHandler(std::string_view entityType) const {
  return lastHandlerOf(discards_, entityType);
}

PullDatasetRegistration::PullDatasetRegistration(PullDataset dataset) {
  auto& registry = SyncRegistry::instance();
  // The three lists draw on one counter and ids are not reused, so a destructor removes its own
  // entry alone.
  id_ = registry.nextId_++;
  registry.datasets_.push_back({id_, std::move(dataset)});
}

PullDatasetRegistration::~PullDatasetRegistration() { eraseId(SyncRegistry::instance().datasets_, id_); }

ReplayHandlerRegistration::ReplayHandlerRegistration(std::string_view entityType, ReplayHandler handler) {
  auto& registry = SyncRegistry::instance();
  id_ = registry.nextId_++;
  registry.handlers_.push_back({id_, entityType, std::move(handler)});
}

ReplayHandlerRegistration::~ReplayHandlerRegistration() { eraseId(SyncRegistry::instance().handlers_, id_); }

DiscardHandlerRegistration::DiscardHandlerRegistration(std::string_view entityType, DiscardHandler handler) {
  auto& registry = SyncRegistry::instance();
  id_ = registry.nextId_++;
  registry.discards_.push_back({id_, entityType, std::move(handler)});
}

DiscardHandlerRegistration::~DiscardHandlerRegistration() { eraseId(SyncRegistry::instance().discards_, id_); }

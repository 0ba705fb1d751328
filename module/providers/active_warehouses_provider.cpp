/*
 * Streams a business's active warehouses in up to two steps: the cached list, then the server's,
 * both through the same query and ordering. The provider hands out the stream while a spawned task
 * fills it, and the controller is shared so that it outlives the builder. The task closes the
 * stream on either way out.
 */
#include "providers/active_warehouses_provider.hpp"

#include <algorithm>
#include <memory>

#include "async/log.hpp"
#include "core/utils/text.hpp"
#include "providers/auth_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/refresh_on_changes.hpp"

namespace {

constexpr std::int64_t kWarehousesCap = 1000;

using Out = async::StreamController<std::vector<WarehouseListItem>>;

async::Task<void> emitActiveWarehouses(std::shared_ptr<WarehouseRepository> repository, std::shared_ptr<Out> out, state::Ref ref) {
  WarehousesQuery query;
  query.activeFilter = true;
  query.pageSize = kWarehousesCap;
  bool emitted = false;
  try {
    auto cached = co_await repository->getCachedWarehouses(query);
    // Ordering also drops inactive rows, so it runs before the empty check: a cache of inactive
    // rows alone emits nothing.
    orderActiveWarehouses(cached);
    if (!cached.empty()) {
      out->add(std::move(cached));
      emitted = true;
    }
  } catch (const std::exception& error) {
    async::logDebug("The cached warehouses could not be read: {}", error.what());
  }
  std::exception_ptr failure;
  try {
    auto fetched = co_await repository->getWarehouses(query);
    orderActiveWarehouses(fetched);
    if (!fetched.empty()) {
      out->add(std::move(fetched));
      out->close();
      co_return;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // With a cached list already out, a failed or empty server answer is not reported and that list
  // stays.
  if (!emitted && ref.mounted()) {
    // Nothing to offer: the next report of the connection being back loads again.
    refreshOnServerReturn(ref, [ref] {
      if (ref.mounted()) ref.invalidateSelf();
    });
    if (failure) out->addError(failure);
    else out->add({});
  }
  out->close();
}

}  // namespace

void orderActiveWarehouses(std::vector<WarehouseListItem>& warehouses) {
  std::erase_if(warehouses, [](const WarehouseListItem& row) { return !row.isActive; });
  std::stable_sort(warehouses.begin(), warehouses.end(), [](const WarehouseListItem& a, const WarehouseListItem& b) {
    // A default row sorts before the others whatever its name: default "Zeta", then "alpha", then
    // "Beta".
    if (a.isDefault != b.isDefault) return a.isDefault;
    return lowerText(a.name) < lowerText(b.name);
  });
}

const state::StreamProvider<std::vector<WarehouseListItem>> activeWarehousesProvider{
    [](state::Ref ref) {
      ref.watch(tenantEpochProvider);
      ref.watch(currentSchemaProvider);  // a restored session opens its business without a new epoch
      auto out = std::make_shared<Out>();
      async::spawn(emitActiveWarehouses(ref.read(warehouseRepositoryProvider), out, ref),
                   "active warehouses");
      return out->stream();
    },
    {.name = "activeWarehouses"}};

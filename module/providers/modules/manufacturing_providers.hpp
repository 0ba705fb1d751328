#pragma once
// What the factory screens watch: the repository and, through it, the dashboard figures, the material plan,
// the costing settings, the workers, the work orders of a status and one work order.
//
// The repository is made again on every business switch or sign-out, and every value below it reloads then.
// The values drop themselves when nothing watches them. Screens that write read the repository without
// watching it, and after a change call `refreshFactory`.
//
//   const auto& order = watch(workOrderProvider(id));
//   co_await read(manufacturingRepositoryProvider)->finish(id, inputs, notes, good, 0);  refreshFactory(ref, id);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/models/production/manufacturing_records.hpp"
#include "data/repositories/modules/manufacturing_repository.hpp"
#include "state/provider.hpp"

extern const state::Provider<std::shared_ptr<ManufacturingRepository>> manufacturingRepositoryProvider;
extern const state::FutureProvider<FactoryOverview> factoryOverviewProvider;
extern const state::FutureProvider<MaterialPlan> materialPlanProvider;
extern const state::FutureProvider<FactorySettings> factorySettingsProvider;
extern const state::FutureProvider<std::vector<Worker>> workersProvider;
// Keyed by the status asked for ("open", "done", …).
extern const state::FutureProviderFamily<std::vector<WorkOrder>, std::string> workOrdersProvider;
// Keyed by the work order's id.
extern const state::FutureProviderFamily<WorkOrder, std::int64_t> workOrderProvider;

// A bill of materials scaled to an order: keyed by the recipe's id and the quantity to make. Read once per
// key while watched; `refreshFactory` reads it again.
using StandardInputsKey = std::pair<std::int64_t, double>;
extern const state::FutureProviderFamily<std::vector<StandardInput>, StandardInputsKey> orderStandardInputsProvider;

// Reloads the work order lists (every status), the material plan, the dashboard figures, the orders' bills of
// materials and, when given, one work order; the settings and the workers are left alone. Watched values read again at once, the others on
// their next watch.
template <typename AnyRef>
void refreshFactory(AnyRef& ref, std::optional<std::int64_t> orderId = std::nullopt) {
  ref.invalidate(workOrdersProvider);
  ref.invalidate(materialPlanProvider);
  ref.invalidate(factoryOverviewProvider);
  ref.invalidate(orderStandardInputsProvider);
  if (orderId) ref.invalidate(workOrderProvider(*orderId));
}

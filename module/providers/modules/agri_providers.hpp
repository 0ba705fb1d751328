#pragma once
// What the farm record screens watch: the repository, the change counter, the connection, one page and
// one record per query, the farm settings, the rows of a record picker, the catalogue products and the
// business's payment method types.
//
// Pages, records, pickers and the settings load again when the counter moves (`agriChanged`, which every
// screen calls after a successful write), when the connection comes or goes and when the outbox has been
// replayed; pages, pickers, products and settings also after a business switch. The cached values drop
// themselves when nothing watches them; the repository, the counter, the connection and the settings stay.
//
//   const auto& page = watch(agriPageProvider(AgriQuery{"crop-cycles", {{"page", 1}, {"page_size", 20}}}));
//   ... co_await repository->create("crop-cycles", body, shown); agriChanged(ref);

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/agribusiness/agri_records.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/repositories/modules/agri_repository.hpp"
#include "state/provider.hpp"

extern const state::Provider<std::shared_ptr<AgriRepository>> agriRepositoryProvider;
extern const state::StateProvider<std::int64_t> agriChangesProvider;
// The online flag of every change of the connection.
extern const state::StreamProvider<bool> agriConnectionProvider;

// `page` of the query's resource and parameters.
extern const state::FutureProviderFamily<AgriPage, AgriQuery> agriPageProvider;
// `one` of the query's resource and its "id" parameter.
extern const state::FutureProviderFamily<nlohmann::json, AgriQuery> agriRowProvider;
// `analysis` of the query's resource (the analysis name) and parameters; also after a business switch.
extern const state::FutureProviderFamily<nlohmann::json, AgriQuery> agriAnalysisProvider;
// The empty settings stand in while this loads or after it failed.
extern const state::FutureProvider<AgriSettings> agriSettingsProvider;
// `page` of the query with "page_size" 1000; `partial()` tells a picker that more records match than it holds.
extern const state::FutureProviderFamily<AgriPage, AgriQuery> agriOptionsProvider;
// The first 1000 active catalogue products.
extern const state::FutureProvider<std::vector<Product>> agriProductsProvider;
// The method types of the business's active payment methods; empty when they cannot be read.
extern const state::FutureProvider<std::set<std::string>> agriPayMethodsProvider;

// Moves the change counter by one: every page, record, picker and the settings load again.
template <typename AnyRef>
void agriChanged(AnyRef& ref) {
  auto& counter = ref.read(agriChangesProvider.notifier());
  counter.setState(counter.state() + 1);
}

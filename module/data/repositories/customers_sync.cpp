// Customers in the sync service: the incremental customers download (customers are never pruned).

#include "core/utils/json.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_registry.hpp"

namespace {

using json = nlohmann::json;

async::Task<void> pullCustomers(PullPass pass) {
  if (!pass.allows(pull_gates::kCustomers)) co_return;
  const auto isCurrent = pass.isCurrent;
  pull::PageWriter write = [isCurrent](std::vector<json> rows) -> async::Task<bool> {
    if (!isCurrent()) co_return false;
    co_await LocalDbService::instance().area<LocalCatalogue>().insertCustomers(std::move(rows));
    co_return true;
  };
  pull::SyncRowsRequest request{.path = "/api/customers/customers/", .dataset = "customers", .countedTable = "customers"};
  co_await pull::fetchSyncRows(pass, std::move(request), write);
}

const PullDatasetRegistration kCustomersDataset{{.label = "Customers", .order = 50, .run = pullCustomers}};

}  // namespace

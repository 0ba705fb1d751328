// Customers in the sync service: the incremental customers download (customers are never pruned), and the
// follow-up of an accepted customer create, which stores the server's customer and gives a customer made
// offline its server id everywhere a waiting write refers to it.

#include "core/utils/json.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/services/sync_followups.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_registry.hpp"
#include "data/services/sync_service.hpp"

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

async::Task<void> customerAccepted(AcceptedWrite write) {
  const json body = replay::answerBody(write);
  const auto temporary = replay::entityIdOf(write);
  std::optional<json> record = CustomerRepository::customerObjectOf(body);
  std::optional<std::int64_t> serverId = record ? pull::readInteger(record->value("id", json())) : std::nullopt;
  if (!serverId) serverId = replay::serverEntityId(body);
  if (temporary && *temporary < 0) {
    // A customer made on the device keeps its temporary id until an answer names the server's record: a
    // create answered with none stays queued under its key.
    json named = record.value_or(json::object());
    if (serverId) named["id"] = *serverId;
    serverId = requireAnsweredRecordId(named);
  }
  if (!replay::mayWrite(write)) co_return;
  if (record && serverId && *serverId > 0) {
    (*record)["id"] = *serverId;
    auto store = [record = *record]() -> async::Task<void> {
      std::vector<json> rows{record};
      co_await LocalDbService::instance().area<LocalCatalogue>().insertCustomers(std::move(rows));
    };
    co_await pull::writeBestEffort(write.isCurrent, store);
  }
  if (temporary && *temporary < 0 && serverId && *serverId > 0) {
    if (!replay::mayWrite(write)) co_return;
    // A sale queued for the customer meanwhile goes out with the server's id.
    co_await replay::rewriteTemporaryId(*temporary, *serverId);
    if (!replay::mayWrite(write)) co_return;
    co_await LocalDbService::instance().area<LocalCatalogue>().deleteCustomer(*temporary);
  }
  SyncService::instance().notifyDataChanged(CustomerRepository::kCustomerEntityType);
}

const ReplayHandlerRegistration kCustomerReplay{CustomerRepository::kCustomerEntityType, customerAccepted};

const PullDatasetRegistration kCustomersDataset{{.label = "Customers", .order = 50, .run = pullCustomers}};

}  // namespace

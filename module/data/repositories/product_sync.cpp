// Products in the sync service: the incremental products download (pruned after a complete full walk) and
// the follow-up of an accepted product write, which stores the server's product and gives a product made
// offline its server id everywhere a waiting write refers to it.

#include "core/utils/json.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/services/sync_followups.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_registry.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kProductsPath = "/api/products/";

async::Task<void> pullProducts(PullPass pass) {
  if (!pass.allows(pull_gates::kProducts)) co_return;
  LocalCatalogue& catalogue = LocalDbService::instance().area<LocalCatalogue>();
  const std::uint64_t fetchedFrom = catalogue.productWriteMark();
  // Products with a change still queued (or in a sale still queued) keep their local copy until it is sent.
  const auto pending = co_await pull::PendingLocalChanges::read();
  const auto isCurrent = pass.isCurrent;
  pull::PageWriter write = [pending, isCurrent](std::vector<json> rows) -> async::Task<bool> {
    std::erase_if(rows, [&pending](const json& row) {
      const auto id = pull::readInteger(row.value("id", json()));
      return id && pending.products.contains(*id);
    });
    if (rows.empty()) co_return true;
    if (!isCurrent()) co_return false;
    auto store = [rows = std::move(rows)]() -> async::Task<void> {
      co_await LocalDbService::instance().area<LocalCatalogue>().insertProductModels(rows, true);
    };
    co_return co_await pull::writeBestEffort(isCurrent, store);
  };
  pull::SyncRowsRequest request{.path = kProductsPath, .dataset = "products", .countedTable = "products",
                                .query = json{{"ordering", "id"}}};
  const auto result = co_await pull::fetchSyncRows(pass, std::move(request), write);
  if (!pass.isCurrent()) co_return;
  if (result.full && result.complete && result.walk.stored && !result.walk.ids.empty()) {
    // The products the server no longer lists go, but those stored on the device while the walk ran and
    // those a write still queued names (its product, or a sale's or adjustment's line).
    std::set<std::int64_t> kept = result.walk.ids;
    kept.merge((co_await pull::PendingLocalChanges::read()).products);
    if (!pass.isCurrent()) co_return;
    co_await catalogue.pruneProductsNotIn(std::move(kept), fetchedFrom);
  }
}

// The product is fetched again when the server gave an id; without it, the answer's body is the product. A
// product made on the device (a temporary id) needs the server's id from the answer: a create answered with
// none stays queued under its key.
async::Task<void> productAccepted(AcceptedWrite write) {
  const json body = replay::answerBody(write);
  const auto temporary = replay::entityIdOf(write);
  std::optional<std::int64_t> serverId;
  if (temporary && *temporary < 0) {
    serverId = requireAnsweredRecordId(body);
  } else {
    serverId = body.is_object() ? pull::readInteger(body.value("id", json())) : std::nullopt;
    if (!serverId) serverId = temporary;
  }
  std::optional<json> product;
  if (serverId && *serverId >= 1) {
    try {
      ApiCall call;
      call.options.acceptStatus = [](int status) { return status != 401; };
      const ApiResponse answer = co_await ApiService::instance().get(kProductsPath + std::to_string(*serverId) + "/", std::move(call));
      const json fetched = json::parse(answer.data.dump());
      if (answer.status == 200 && fetched.is_object()) product = fetched;
    } catch (...) {
      // The answer's body stands in.
    }
  }
  if (!product && body.is_object()) product = body;
  if (!replay::mayWrite(write)) co_return;
  if (product) {
    auto store = [product = *product]() -> async::Task<void> {
      std::vector<json> products{product};
      co_await LocalDbService::instance().area<LocalCatalogue>().insertProductModels(std::move(products));
    };
    co_await pull::writeBestEffort(write.isCurrent, store);
  }
  if (temporary && *temporary < 0) {
    if (!replay::mayWrite(write)) co_return;
    // Waiting writes (a sale of the product, a price-list item in the outbox) go out with the server's id.
    if (serverId && *serverId > 0 && *serverId != *temporary) co_await replay::rewriteTemporaryId(*temporary, *serverId);
    co_await LocalDbService::instance().area<LocalCatalogue>().deleteProduct(*temporary);
  }
}

const PullDatasetRegistration kProductsDataset{{.label = "Products", .order = 20, .run = pullProducts}};
const ReplayHandlerRegistration kProductReplay{"product", productAccepted};

}  // namespace

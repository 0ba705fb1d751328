// The catalogue lookups in the sync service: the categories and units datasets of every download (behind
// the products gate, as the catalogue they describe), and the replay handler that gives a unit created
// offline its server id once its queued write is accepted.

#include "core/utils/json.hpp"
#include "data/database/daos/catalogue_lookups_dao.hpp"
#include "data/models/catalogue/catalogue_lookup_rows.hpp"
#include "data/repositories/catalogue_lookups_repository.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/sync_followups.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_registry.hpp"

namespace {

async::Task<void> pullCategories(PullPass pass) {
  if (!pass.allows(pull_gates::kProducts)) co_return;
  CatalogueLookupsRepository repository;
  co_await repository.refreshCategoryCache(pass.isCurrent);
}

async::Task<void> pullUnits(PullPass pass) {
  if (!pass.allows(pull_gates::kProducts)) co_return;
  CatalogueLookupsRepository repository;
  co_await repository.getUnits(pass.isCurrent);
}

// The accepted create of a unit queued under a temporary negative id: the local row takes the server's
// record (and id) in one transaction. An answer naming no unit leaves the create queued under its key.
async::Task<void> unitAccepted(AcceptedWrite write) {
  if (write.method != "POST") co_return;
  const auto temporaryId = replay::entityIdOf(write);
  if (!temporaryId || *temporaryId >= 0) co_return;
  const nlohmann::json body = replay::answerBody(write);
  requireAnsweredRecordId(body);
  const UnitOfMeasurement saved = UnitOfMeasurement::fromJson(body);
  if (!saved.id || *saved.id <= 0) co_return;
  auto& dao = LocalDbService::instance().database().dao<CatalogueLookupsDao>();
  co_await dao.call(&CatalogueLookupsDao::replaceUnit, *temporaryId, unitRow(saved));
}

const PullDatasetRegistration kCategoriesDataset{{.label = "Categories", .order = 10, .run = pullCategories}};
const PullDatasetRegistration kUnitsDataset{{.label = "Units", .order = 11, .run = pullUnits}};
const ReplayHandlerRegistration kUnitReplay{CatalogueLookupsRepository::kUnitEntityType, unitAccepted};

}  // namespace

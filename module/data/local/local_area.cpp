/*
 * Forwards each protected helper to the service behind `store_`, here where that service's full
 * type is known.
 */
#include "data/local/local_area.hpp"

#include "data/services/local_db_service.hpp"

std::shared_ptr<AppDatabase> LocalArea::lease() const { return store_.lease(); }

std::shared_ptr<AppDatabase> LocalArea::leaseToRead() const { return store_.leaseToRead(); }

async::Task<void> LocalArea::refreshOfflineSnapshotAfter(std::shared_ptr<AppDatabase> db) const {
  return store_.refreshOfflineSnapshotAfter(std::move(db));
}

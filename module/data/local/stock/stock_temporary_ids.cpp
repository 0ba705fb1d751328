/*
 * Runs stock work with an `IdRun` started from the next temporary id, then notes the ids it used,
 * whether the work finished or threw.
 */
#include "data/local/stock/stock_temporary_ids.hpp"

#include <exception>

#include "data/database/app_database.hpp"
#include "data/services/offline_ids.hpp"

namespace stock_ids {

async::Task<void> withTemporaryIds(std::function<async::Task<void>(IdRun&)> run) {
  IdRun ids(TemporaryIds::instance().next());
  std::exception_ptr failure;
  try {
    co_await run(ids);
  } catch (...) {
    failure = std::current_exception();
  }
  // This comes before the rethrow, so ids taken by a run that failed are noted as in use too.
  for (const auto id : ids.used()) TemporaryIds::instance().noteInUse(id);
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> applyWithTemporaryIds(std::shared_ptr<AppDatabase> db, std::function<void(sql::Connection&, IdRun&)> apply) {
  auto inTransaction = [&db, &apply](IdRun& ids) {
    return db->transaction([&apply, &ids](sql::Connection& c) { apply(c, ids); });
  };
  co_await withTemporaryIds(inTransaction);
}

}  // namespace stock_ids

#include "data/local/stock/stock_temporary_ids.hpp"

#include <exception>

#include "data/database/app_database.hpp"
#include "data/services/offline_ids.hpp"

namespace stock_ids {

async::Task<void> applyWithTemporaryIds(std::shared_ptr<AppDatabase> db, std::function<void(sql::Connection&, IdRun&)> apply) {
  auto ids = std::make_shared<IdRun>(TemporaryIds::instance().next());
  auto work = [apply = std::move(apply), ids](sql::Connection& c) { apply(c, *ids); };
  std::exception_ptr failure;
  try {
    co_await db->transaction(work);
  } catch (...) {
    failure = std::current_exception();
  }
  for (const auto id : ids->used()) TemporaryIds::instance().noteInUse(id);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace stock_ids

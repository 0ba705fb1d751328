#include "data/database/daos/session_dao.hpp"

namespace {

// The newest session (by opened_at) in "open" (or "paused" too) that meets `filter`.
std::optional<PosSessionsTableData> newestSession(sql::Connection& c, bool pausedCounts, std::optional<sql::Condition> filter) {
  const auto& s = sql::columnsOf<PosSessionsTable>();
  auto active = pausedCounts ? s.status.equals("open") || s.status.equals("paused") : s.status.equals("open");
  sql::Select<PosSessionsTableData> select;
  select.where(std::move(active));
  if (filter) select.where(std::move(*filter));
  return select.orderBy({s.openedAt.desc()}).limit(1).getSingleOrNull(c);
}
}  // namespace

std::vector<RegistersTableData> SessionDao::getRegisters(sql::Connection& c) {
  return sql::Select<RegistersTableData>().where(sql::columnsOf<RegistersTable>().isActive.equals(true)).get(c);
}
async::Task<std::vector<RegistersTableData>> SessionDao::getRegisters() {
  auto work = [](sql::Connection& c) { return getRegisters(c); };
  co_return co_await database_.run(work);
}

std::optional<RegistersTableData> SessionDao::getRegisterById(sql::Connection& c, std::int64_t id) {
  return sql::Select<RegistersTableData>().where(sql::columnsOf<RegistersTable>().id.equals(id)).getSingleOrNull(c);
}
async::Task<std::optional<RegistersTableData>> SessionDao::getRegisterById(std::int64_t id) {
  auto work = [id](sql::Connection& c) { return getRegisterById(c, id); };
  co_return co_await database_.run(work);
}

void SessionDao::upsertRegisters(sql::Connection& c, const std::vector<RegistersTableCompanion>& rows) { sql::upsertAll(c, rows); }
async::Task<void> SessionDao::upsertRegisters(std::vector<RegistersTableCompanion> rows) {
  auto work = [&rows](sql::Connection& c) { upsertRegisters(c, rows); };
  co_await database_.run(work);
}

std::optional<PosSessionsTableData> SessionDao::getActiveSession(sql::Connection& c) {
  return newestSession(c, false, std::nullopt);
}
async::Task<std::optional<PosSessionsTableData>> SessionDao::getActiveSession() {
  auto work = [](sql::Connection& c) { return getActiveSession(c); };
  co_return co_await database_.run(work);
}

std::optional<PosSessionsTableData> SessionDao::getActiveSessionForRegister(sql::Connection& c, std::int64_t registerId) {
  return newestSession(c, true, sql::columnsOf<PosSessionsTable>().registerId.equals(registerId));
}
async::Task<std::optional<PosSessionsTableData>> SessionDao::getActiveSessionForRegister(std::int64_t registerId) {
  auto work = [registerId](sql::Connection& c) { return getActiveSessionForRegister(c, registerId); };
  co_return co_await database_.run(work);
}

std::optional<PosSessionsTableData> SessionDao::getActiveSessionForCashier(sql::Connection& c, std::int64_t cashierId) {
  return newestSession(c, true, sql::columnsOf<PosSessionsTable>().openedById.equals(cashierId));
}
async::Task<std::optional<PosSessionsTableData>> SessionDao::getActiveSessionForCashier(std::int64_t cashierId) {
  auto work = [cashierId](sql::Connection& c) { return getActiveSessionForCashier(c, cashierId); };
  co_return co_await database_.run(work);
}

std::optional<PosSessionsTableData> SessionDao::getActiveSessionForRegisterAndCashier(sql::Connection& c,
                                                                                      RegisterAndCashier which) {
  const auto& s = sql::columnsOf<PosSessionsTable>();
  return newestSession(c, true, s.registerId.equals(which.registerId) && s.openedById.equals(which.cashierId));
}
async::Task<std::optional<PosSessionsTableData>> SessionDao::getActiveSessionForRegisterAndCashier(RegisterAndCashier which) {
  auto work = [which](sql::Connection& c) { return getActiveSessionForRegisterAndCashier(c, which); };
  co_return co_await database_.run(work);
}

std::optional<PosSessionsTableData> SessionDao::getSessionById(sql::Connection& c, std::int64_t id) {
  return sql::Select<PosSessionsTableData>().where(sql::columnsOf<PosSessionsTable>().id.equals(id)).getSingleOrNull(c);
}
async::Task<std::optional<PosSessionsTableData>> SessionDao::getSessionById(std::int64_t id) {
  auto work = [id](sql::Connection& c) { return getSessionById(c, id); };
  co_return co_await database_.run(work);
}

std::int64_t SessionDao::upsertSession(sql::Connection& c, const PosSessionsTableCompanion& row) { return sql::upsert(c, row); }
async::Task<std::int64_t> SessionDao::upsertSession(PosSessionsTableCompanion row) {
  auto work = [&row](sql::Connection& c) { return upsertSession(c, row); };
  co_return co_await database_.run(work);
}

bool SessionDao::updateSessionStatus(sql::Connection& c, std::int64_t id) {
  return sql::update(c, PosSessionsTableCompanion{.status = std::string("closed")}, sql::columnsOf<PosSessionsTable>().id.equals(id)) > 0;
}
async::Task<bool> SessionDao::updateSessionStatus(std::int64_t id) {
  auto work = [id](sql::Connection& c) { return updateSessionStatus(c, id); };
  co_return co_await database_.run(work);
}

std::vector<HeldOrdersTableData> SessionDao::getHeldOrders(sql::Connection& c, std::optional<std::int64_t> sessionId) {
  sql::Select<HeldOrdersTableData> select;
  select.where(sql::columnsOf<HeldOrdersTable>().status.equals("held"));
  if (sessionId) select.where(sql::columnsOf<HeldOrdersTable>().sessionId.equals(*sessionId));
  return select.get(c);
}
async::Task<std::vector<HeldOrdersTableData>> SessionDao::getHeldOrders(std::optional<std::int64_t> sessionId) {
  auto work = [sessionId](sql::Connection& c) { return getHeldOrders(c, sessionId); };
  co_return co_await database_.run(work);
}

void SessionDao::upsertHeldOrders(sql::Connection& c, const std::vector<HeldOrdersTableCompanion>& rows) { sql::upsertAll(c, rows); }
async::Task<void> SessionDao::upsertHeldOrders(std::vector<HeldOrdersTableCompanion> rows) {
  auto work = [&rows](sql::Connection& c) { upsertHeldOrders(c, rows); };
  co_await database_.run(work);
}

bool SessionDao::updateHeldOrderStatus(sql::Connection& c, std::int64_t id, const std::string& status) {
  return sql::update(c, HeldOrdersTableCompanion{.status = status}, sql::columnsOf<HeldOrdersTable>().id.equals(id)) > 0;
}
async::Task<bool> SessionDao::updateHeldOrderStatus(std::int64_t id, std::string status) {
  auto work = [id, &status](sql::Connection& c) { return updateHeldOrderStatus(c, id, status); };
  co_return co_await database_.run(work);
}

void SessionDao::replaceHeldOrder(sql::Connection& c, std::int64_t temporaryId, const HeldOrdersTableCompanion& row) {
  c.transaction([&] {
    sql::deleteWhere(c, HeldOrdersTable::info(), sql::columnsOf<HeldOrdersTable>().id.equals(temporaryId));
    sql::upsert(c, row);
  });
}
async::Task<void> SessionDao::replaceHeldOrder(std::int64_t temporaryId, HeldOrdersTableCompanion row) {
  auto work = [temporaryId, &row](sql::Connection& c) { replaceHeldOrder(c, temporaryId, row); };
  co_await database_.run(work);
}

std::int64_t SessionDao::insertMovement(sql::Connection& c, const CashMovementsTableCompanion& row) { return sql::upsert(c, row); }
async::Task<std::int64_t> SessionDao::insertMovement(CashMovementsTableCompanion row) {
  auto work = [&row](sql::Connection& c) { return insertMovement(c, row); };
  co_return co_await database_.run(work);
}

std::int64_t SessionDao::deleteMovement(sql::Connection& c, const std::string& key) {
  return sql::deleteWhere(c, CashMovementsTable::info(), sql::columnsOf<CashMovementsTable>().id.equals(key));
}
async::Task<std::int64_t> SessionDao::deleteMovement(std::string key) {
  auto work = [&key](sql::Connection& c) { return deleteMovement(c, key); };
  co_return co_await database_.run(work);
}

std::vector<CashMovementsTableData> SessionDao::getCashMovements(sql::Connection& c, std::int64_t sessionId) {
  const auto& m = sql::columnsOf<CashMovementsTable>();
  return sql::Select<CashMovementsTableData>().where(m.sessionId.equals(sessionId)).orderBy({m.createdAt.asc()}).get(c);
}
async::Task<std::vector<CashMovementsTableData>> SessionDao::getCashMovements(std::int64_t sessionId) {
  auto work = [sessionId](sql::Connection& c) { return getCashMovements(c, sessionId); };
  co_return co_await database_.run(work);
}

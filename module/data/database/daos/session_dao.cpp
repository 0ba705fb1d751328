/*
 * Serves the till's registers, sessions, held carts and cash movements from the caller's
 * connection. The lookups of an active session all go through one helper, which differs per caller
 * only in whether paused sessions count and in an extra condition. Carts are listed while their
 * status is "held", so changing that status takes them off the list without deleting them.
 */
#include "data/database/daos/session_dao.hpp"

namespace {

// The newest session (by opened_at) in "open" (or "paused" too) that meets `filter`.
std::optional<PosSessionsTableData> newestSession(sql::Connection& c, bool pausedCounts, std::optional<sql::Condition> filter) {
  const auto& s = sql::columnsOf<PosSessionsTable>();
  // Any other status, "closed" among them, never counts as active.
  auto active = pausedCounts ? s.status.equals("open") || s.status.equals("paused") : s.status.equals("open");
  sql::Select<PosSessionsTableData> select;
  select.where(std::move(active));
  if (filter) select.where(std::move(*filter));
  // Several sessions may match; the descending order puts the latest opened first and the limit
  // keeps that one alone.
  return select.orderBy({s.openedAt.desc()}).limit(1).getSingleOrNull(c);
}
}  // namespace

std::vector<RegistersTableData> SessionDao::getRegisters(sql::Connection& c) {
  return sql::Select<RegistersTableData>().where(sql::columnsOf<RegistersTable>().isActive.equals(true)).get(c);
}

std::optional<RegistersTableData> SessionDao::getRegisterById(sql::Connection& c, std::int64_t id) {
  return sql::Select<RegistersTableData>().where(sql::columnsOf<RegistersTable>().id.equals(id)).getSingleOrNull(c);
}

void SessionDao::upsertRegisters(sql::Connection& c, const std::vector<RegistersTableCompanion>& rows) { sql::upsertAll(c, rows); }

std::optional<PosSessionsTableData> SessionDao::getActiveSession(sql::Connection& c) {
  // The one lookup that passes false: a till whose sessions are all paused gets none here, though
  // the lookups below would find them.
  return newestSession(c, false, std::nullopt);
}

std::optional<PosSessionsTableData> SessionDao::getActiveSessionForRegister(sql::Connection& c, std::int64_t registerId) {
  return newestSession(c, true, sql::columnsOf<PosSessionsTable>().registerId.equals(registerId));
}

std::optional<PosSessionsTableData> SessionDao::getActiveSessionForCashier(sql::Connection& c, std::int64_t cashierId) {
  return newestSession(c, true, sql::columnsOf<PosSessionsTable>().openedById.equals(cashierId));
}

std::optional<PosSessionsTableData> SessionDao::getActiveSessionForRegisterAndCashier(sql::Connection& c,
                                                                                      RegisterAndCashier which) {
  const auto& s = sql::columnsOf<PosSessionsTable>();
  // Both must hold for the same session; one opened by another cashier on this register does not
  // match.
  return newestSession(c, true, s.registerId.equals(which.registerId) && s.openedById.equals(which.cashierId));
}

std::optional<PosSessionsTableData> SessionDao::getSessionById(sql::Connection& c, std::int64_t id) {
  return sql::Select<PosSessionsTableData>().where(sql::columnsOf<PosSessionsTable>().id.equals(id)).getSingleOrNull(c);
}

std::int64_t SessionDao::upsertSession(sql::Connection& c, const PosSessionsTableCompanion& row) { return sql::upsert(c, row); }

bool SessionDao::updateSessionStatus(sql::Connection& c, std::int64_t id) {
  // Only the status is present in the companion, so the other columns stay as they are. The count
  // of matched rows becomes the answer: false means no session has this id.
  return sql::update(c, PosSessionsTableCompanion{.status = std::string("closed")}, sql::columnsOf<PosSessionsTable>().id.equals(id)) > 0;
}

std::vector<HeldOrdersTableData> SessionDao::getHeldOrders(sql::Connection& c, std::optional<std::int64_t> sessionId) {
  sql::Select<HeldOrdersTableData> select;
  select.where(sql::columnsOf<HeldOrdersTable>().status.equals("held"));
  // Narrows the held carts further; without a session id, those of every session are returned.
  if (sessionId) select.where(sql::columnsOf<HeldOrdersTable>().sessionId.equals(*sessionId));
  return select.get(c);
}

void SessionDao::upsertHeldOrders(sql::Connection& c, const std::vector<HeldOrdersTableCompanion>& rows) { sql::upsertAll(c, rows); }

// The status is written as given, with no check against a list. Anything but "held" hides the cart
// from getHeldOrders.
bool SessionDao::updateHeldOrderStatus(sql::Connection& c, std::int64_t id, const std::string& status) {
  return sql::update(c, HeldOrdersTableCompanion{.status = status}, sql::columnsOf<HeldOrdersTable>().id.equals(id)) > 0;
}

void SessionDao::replaceHeldOrder(sql::Connection& c, std::int64_t temporaryId, const HeldOrdersTableCompanion& row) {
  c.transaction([&] {
    // The delete comes first: if the new row carried the same id, deleting afterwards would remove
    // it again. When no cart has the temporary id, nothing is deleted and the row is still stored.
    // The transaction keeps the old cart if the upsert fails.
    sql::deleteWhere(c, HeldOrdersTable::info(), sql::columnsOf<HeldOrdersTable>().id.equals(temporaryId));
    sql::upsert(c, row);
  });
}

std::int64_t SessionDao::insertMovement(sql::Connection& c, const CashMovementsTableCompanion& row) { return sql::upsert(c, row); }

// Movements are found by a text key, unlike the integer ids of registers, sessions and held carts.
std::int64_t SessionDao::deleteMovement(sql::Connection& c, const std::string& key) {
  return sql::deleteWhere(c, CashMovementsTable::info(), sql::columnsOf<CashMovementsTable>().id.equals(key));
}

std::vector<CashMovementsTableData> SessionDao::getCashMovements(sql::Connection& c, std::int64_t sessionId) {
  const auto& m = sql::columnsOf<CashMovementsTable>();
  return sql::Select<CashMovementsTableData>().where(m.sessionId.equals(sessionId)).orderBy({m.createdAt.asc()}).get(c);
}

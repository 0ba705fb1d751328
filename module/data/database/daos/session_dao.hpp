#pragma once
// Registers, cash sessions, parked carts and drawer movements of the till.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/database/app_database.hpp"
#include "sql/accessor.hpp"

class SessionDao : public sql::DatabaseAccessor<AppDatabase> {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  struct RegisterAndCashier {
    std::int64_t registerId = 0;
    std::int64_t cashierId = 0;
  };

  RegistersTable& registersTable() { return database_.registersTable(); }
  PosSessionsTable& posSessionsTable() { return database_.posSessionsTable(); }
  HeldOrdersTable& heldOrdersTable() { return database_.heldOrdersTable(); }
  CashMovementsTable& cashMovementsTable() { return database_.cashMovementsTable(); }

  // Active registers only.
  static std::vector<RegistersTableData> getRegisters(sql::Connection& c);
  static std::optional<RegistersTableData> getRegisterById(sql::Connection& c, std::int64_t id);
  static void upsertRegisters(sql::Connection& c, const std::vector<RegistersTableCompanion>& rows);

  // The newest session in "open" (a paused one does not count here).
  static std::optional<PosSessionsTableData> getActiveSession(sql::Connection& c);
  // The newest session in "open" or "paused" on the register, of the cashier, or both.
  static std::optional<PosSessionsTableData> getActiveSessionForRegister(sql::Connection& c, std::int64_t registerId);
  static std::optional<PosSessionsTableData> getActiveSessionForCashier(sql::Connection& c, std::int64_t cashierId);
  static std::optional<PosSessionsTableData> getActiveSessionForRegisterAndCashier(sql::Connection& c,
                                                                                   RegisterAndCashier which);
  static std::optional<PosSessionsTableData> getSessionById(sql::Connection& c, std::int64_t id);
  static std::int64_t upsertSession(sql::Connection& c, const PosSessionsTableCompanion& row);
  // Sets status "closed"; nothing else changes. True when a row matched.
  static bool updateSessionStatus(sql::Connection& c, std::int64_t id);

  // Carts in "held", of one session when given.
  static std::vector<HeldOrdersTableData> getHeldOrders(sql::Connection& c, std::optional<std::int64_t> sessionId = std::nullopt);
  static void upsertHeldOrders(sql::Connection& c, const std::vector<HeldOrdersTableCompanion>& rows);
  static bool updateHeldOrderStatus(sql::Connection& c, std::int64_t id, const std::string& status);
  // The cart parked under a temporary id replaced by the server's record, in one transaction.
  static void replaceHeldOrder(sql::Connection& c, std::int64_t temporaryId, const HeldOrdersTableCompanion& row);

  // Insert, or under an existing key an update of the present columns.
  static std::int64_t insertMovement(sql::Connection& c, const CashMovementsTableCompanion& row);
  static std::int64_t deleteMovement(sql::Connection& c, const std::string& key);
  // The session's movements, oldest first, synced or not.
  static std::vector<CashMovementsTableData> getCashMovements(sql::Connection& c, std::int64_t sessionId);
};

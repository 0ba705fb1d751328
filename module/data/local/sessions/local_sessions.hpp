#pragma once
// Registers, cash sessions and held carts of the till in the local store.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/database/app_database.hpp"
#include "data/local/local_area.hpp"
#include "data/database/server_rows.hpp"
#include "data/models/pos_session/register.hpp"

class LocalSessions : public LocalArea {
 public:
  using LocalArea::LocalArea;

  // Registers, cash sessions and held carts of the till (the tables `registers`, `pos_sessions`,
  // `held_orders`). Sessions and held orders are their JSON forms (snake_case keys, as the server writes
  // them); a row whose stored copy cannot be read is rebuilt from its columns. Records without an id are
  // not written; the batch writes are one transaction each.
  async::Task<void> insertRegisterModels(std::vector<Register> registers);
  // A mark of the registers stored so far, taken before a read of every register; after it, the device's
  // registers the list does not name go, but for those stored since the mark, those a queued write still
  // names and those a session on the device is open or paused on. Gives how many went.
  std::uint64_t registerWriteMark() const { return registerWrites_.mark(); }
  async::Task<std::int64_t> pruneRegistersNotIn(std::set<std::int64_t> listed, std::uint64_t mark);
  async::Task<std::optional<Register>> getRegister(std::int64_t registerId);
  // The active registers.
  async::Task<std::vector<Register>> getRegisters();
  async::Task<void> upsertSessionModel(nlohmann::json session);
  // Marks the session "closed"; true when a row changed.
  async::Task<bool> updateSessionStatus(std::int64_t sessionId);
  async::Task<std::optional<nlohmann::json>> getSessionById(std::int64_t sessionId);
  // The newest session in "open".
  async::Task<std::optional<nlohmann::json>> getActiveSession();
  // The newest session in "open" or "paused" of the register, of the cashier, or of both.
  async::Task<std::optional<nlohmann::json>> getActiveSessionForRegister(std::int64_t registerId);
  async::Task<std::optional<nlohmann::json>> getActiveSessionForCashier(std::int64_t cashierId);
  async::Task<std::optional<nlohmann::json>> getActiveSessionForRegisterAndCashier(std::int64_t cashierId,
                                                                                  std::int64_t registerId);
  async::Task<void> insertHeldOrderModels(std::vector<nlohmann::json> heldOrders);
  // The carts still "held", of one session when given.
  async::Task<std::vector<nlohmann::json>> getHeldOrders(std::optional<std::int64_t> sessionId = std::nullopt);
  async::Task<bool> updateHeldOrderStatus(std::int64_t heldOrderId, std::string status);
  // The cart parked under a temporary id replaced by the server's held order (its JSON form).
  async::Task<void> replaceHeldOrder(std::int64_t temporaryId, nlohmann::json heldOrder);
  // The row mappings of the session and held-order forms.
  static std::optional<PosSessionsTableCompanion> sessionToCompanion(const nlohmann::json& session);
  static nlohmann::json sessionFromRow(const PosSessionsTableData& row);
  static std::optional<HeldOrdersTableCompanion> heldOrderToCompanion(const nlohmann::json& heldOrder);
  static nlohmann::json heldOrderFromRow(const HeldOrdersTableData& row);

 private:
  // Counted on the loop's thread, where the area's operations start.
  ServerRowWrites registerWrites_;
};

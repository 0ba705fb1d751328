// The till's registers, cash sessions and held carts in the local database: their rows written from the
// records (or their JSON forms) and read back, the stored JSON copy first and the columns when that copy
// cannot be read.
#include "data/local/sessions/local_sessions.hpp"

#include <chrono>

#include "data/database/daos/session_dao.hpp"
#include "data/models/pos_session/register_rows.hpp"
#include "data/local/local_rows.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

// A reference given as an id or as an object carrying one, under the first key that has it.
std::optional<std::int64_t> reference(const json& object, std::initializer_list<const char*> keys) {
  // Keys are tried in order and the first value that converts to an id wins. A value that is an
  // object is judged by its own "id", so {"register": {"id": 4}} gives 4, as {"register": 4} does.
  // An object without a usable id falls through to the next key.
  for (const char* key : keys) {
    const json& value = jsonMember(object, key);
    if (auto id = LocalDbService::toInt(value.is_object() ? jsonMember(value, "id") : value)) return id;
  }
  return std::nullopt;
}

// The count since the epoch is carried over unchanged, with no shift for a time zone; local time
// appears only when `timeText` formats the value.
sql::DateTime stored(Timestamp instant) { return sql::DateTime(instant.time_since_epoch()); }

sql::DateTime storedNow() { return stored(wallClockNow()); }

// A value that does not read as a time stays absent, so a session still running keeps an empty
// closing time instead of an invented one.
std::optional<sql::DateTime> storedOrNone(const json& value) {
  if (auto instant = LocalDbService::toNullableDateTime(value)) return stored(*instant);
  return std::nullopt;
}

// The cast to microseconds drops any finer digits before the text is made.
json timeText(sql::DateTime time) {
  return formatLocalDateTime(std::chrono::time_point_cast<std::chrono::microseconds>(time));
}

json timeText(const std::optional<sql::DateTime>& time) { return time ? timeText(*time) : json(nullptr); }

// The stored JSON copy when it is an object (an empty or "{}" copy counts as none).
std::optional<json> storedCopy(const std::string& text) {
  if (text.empty() || text == "{}") return std::nullopt;
  // With exceptions switched off, a broken text parses to a discarded value, which is not an
  // object, so the check below turns it into "no copy" and the caller falls back to the columns.
  json value = json::parse(text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  return value;
}

// Carries "no row" through as "no value", so the single-session reads below can share one row
// reader, passed as a plain function pointer.
template <typename Row>
std::optional<json> optionalForm(const std::optional<Row>& row, json (*read)(const Row&)) {
  if (!row) return std::nullopt;
  return read(*row);
}

}  // namespace

// Registers.

async::Task<void> LocalSessions::insertRegisterModels(std::vector<Register> registers) {
  // The shared pointer stays in the coroutine's frame, so the database object outlives every
  // suspension below. The other operations hold their lease the same way.
  const std::shared_ptr<AppDatabase> db = lease();
  std::vector<RegistersTableCompanion> rows;
  for (const auto& value : registers) {
    if (!value.id) continue;
    // Noted before the write is awaited, so a prune whose mark was taken earlier already counts
    // this register as newly stored, even while the write is still under way.
    registerWrites_.note(*value.id);
    rows.push_back(registerToCompanion(value));
  }
  // When no register had an id there is nothing to write, and the database is not called.
  if (rows.empty()) co_return;
  co_await db->sessionDao().call(&SessionDao::upsertRegisters, std::move(rows));
}

async::Task<std::int64_t> LocalSessions::pruneRegistersNotIn(std::set<std::int64_t> listed, std::uint64_t mark) {
  // Two guards add to the server's list: `keptBy` spares the ids noted since the mark, and the
  // `within` condition limits the deletion to registers without an open or paused session. With 1,
  // 2, 3 and 5 on the device and {1, 2} listed, 3 stays if its session is paused and 5 stays if it
  // was stored after the mark.
  ServerList list{.table = "registers", .listed = registerWrites_.keptBy(std::move(listed), mark),
                  .within = "id NOT IN (SELECT register_id FROM pos_sessions WHERE status IN ('open', 'paused'))",
                  .path = "/api/pos-sessions/registers/"};
  co_return co_await pruneServerList(lease(), std::move(list));
}

async::Task<std::optional<Register>> LocalSessions::getRegister(std::int64_t registerId) {
  const std::shared_ptr<AppDatabase> db = lease();
  const auto row = co_await db->sessionDao().call(&SessionDao::getRegisterById, registerId);
  if (!row) co_return std::nullopt;
  co_return registerFromRow(*row);
}

async::Task<std::vector<Register>> LocalSessions::getRegisters() {
  const std::shared_ptr<AppDatabase> db = lease();
  std::vector<Register> registers;
  for (const auto& row : co_await db->sessionDao().call(&SessionDao::getRegisters)) registers.push_back(registerFromRow(row));
  co_return registers;
}

// Cash sessions.

std::optional<PosSessionsTableCompanion> LocalSessions::sessionToCompanion(const json& session) {
  // The id is the one value a session cannot do without; every other missing value gets a default
  // or stays empty.
  const auto id = toInt(jsonMember(session, "id"));
  if (!id) return std::nullopt;
  // The whole session goes into `dataJson` beside the columns, so fields that are not mapped here
  // survive a round trip through `sessionFromRow`.
  PosSessionsTableCompanion others{
      .id = *id,
      .sessionNumber = toText(jsonMember(session, "session_number")),
      .registerName = toText(jsonMember(session, "register_name")),
      .registerCode = toText(jsonMember(session, "register_code")),
      .openedByName = toText(jsonMember(session, "opened_by_name")),
      .status = toText(jsonMember(session, "status"), "open"),
      .closedAt = storedOrNone(jsonMember(session, "closed_at")),
      .openingCash = toDouble(jsonMember(session, "opening_cash")),
      .closingCash = toNullableDouble(jsonMember(session, "closing_cash")),
      .totalSales = toDouble(jsonMember(session, "total_sales")),
      .orderCount = toInt(jsonMember(session, "order_count")).value_or(0),
      .dataJson = session.dump(),
      .lastSyncedAt = std::optional<sql::DateTime>(storedNow()),
  };
  // The register, the cashier and the opening time are passed apart from the other columns. A
  // missing register or cashier is stored as 0, which the rebuilt form gives back as 0, not null.
  return PosSessionsTableCompanion::insert(reference(session, {"register", "register_id"}).value_or(0),
                                           reference(session, {"opened_by", "opened_by_id"}).value_or(0),
                                           stored(toDateTime(jsonMember(session, "opened_at"))), std::move(others));
}

json LocalSessions::sessionFromRow(const PosSessionsTableData& row) {
  // The status column is the newer word: marking a session closed changes only the column.
  if (auto copy = storedCopy(row.dataJson)) {
    (*copy)["status"] = row.status;
    // Only the status is laid over the copy. A write that changed another column alone would not
    // show here unless it also rewrote `dataJson`.
    return *copy;
  }
  // From here the session is rebuilt from the columns. The opening time also serves as the
  // creation time, and as the update time when the row has no sync time.
  const json openedAt = timeText(row.openedAt);
  json session{
      {"id", row.id},
      {"session_number", row.sessionNumber},
      {"register", row.registerId},
      {"register_name", row.registerName},
      {"register_code", row.registerCode},
      {"opened_by", row.openedById},
      {"opened_by_name", row.openedByName},
      {"status", row.status},
      {"status_display", ""},
      {"opened_at", openedAt},
      {"closed_at", timeText(row.closedAt)},
      {"opening_cash", row.openingCash},
      {"closing_cash", row.closingCash ? json(*row.closingCash) : json(nullptr)},
      {"expected_cash", 0.0},
      {"total_sales", row.totalSales},
      {"order_count", row.orderCount},
      {"refund_count", 0},
      {"void_count", 0},
      {"notes", ""},
      {"closing_notes", ""},
      {"created_at", openedAt},
      {"updated_at", row.lastSyncedAt ? timeText(*row.lastSyncedAt) : openedAt},
  };
  // These figures are not read from the row, so 0.0 in a rebuilt session means "not known here"
  // and not that nothing was sold or refunded.
  for (const char* figure : {"cash_sales", "card_sales", "mobile_money_sales", "other_sales", "total_refunds",
                             "total_discounts", "total_tax", "net_sales"}) {
    session[figure] = 0.0;
  }
  return session;
}

async::Task<void> LocalSessions::upsertSessionModel(json session) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto row = sessionToCompanion(session);
  // A session without an id is dropped silently, unlike in `replaceHeldOrder`, which throws.
  if (!row) co_return;
  co_await db->sessionDao().call(&SessionDao::upsertSession, std::move(*row));
}

async::Task<bool> LocalSessions::updateSessionStatus(std::int64_t sessionId) {
  const std::shared_ptr<AppDatabase> db = lease();
  // The stored JSON copy keeps its earlier status after this call; readers see the new one because
  // `sessionFromRow` writes the column over the copy.
  co_return co_await db->sessionDao().call(&SessionDao::updateSessionStatus, sessionId);
}

async::Task<std::optional<json>> LocalSessions::getSessionById(std::int64_t sessionId) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_return optionalForm(co_await db->sessionDao().call(&SessionDao::getSessionById, sessionId), &sessionFromRow);
}

async::Task<std::optional<json>> LocalSessions::getActiveSession() {
  const std::shared_ptr<AppDatabase> db = lease();
  co_return optionalForm(co_await db->sessionDao().call(&SessionDao::getActiveSession), &sessionFromRow);
}

async::Task<std::optional<json>> LocalSessions::getActiveSessionForRegister(std::int64_t registerId) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_return optionalForm(co_await db->sessionDao().call(&SessionDao::getActiveSessionForRegister, registerId), &sessionFromRow);
}

async::Task<std::optional<json>> LocalSessions::getActiveSessionForCashier(std::int64_t cashierId) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_return optionalForm(co_await db->sessionDao().call(&SessionDao::getActiveSessionForCashier, cashierId), &sessionFromRow);
}

async::Task<std::optional<json>> LocalSessions::getActiveSessionForRegisterAndCashier(std::int64_t cashierId,
                                                                                      std::int64_t registerId) {
  const std::shared_ptr<AppDatabase> db = lease();
  // Both ids have the same integer type, so swapped arguments would still compile. The named
  // fields keep them apart on the way to the query; note that this method takes the cashier first.
  const SessionDao::RegisterAndCashier which{.registerId = registerId, .cashierId = cashierId};
  co_return optionalForm(co_await db->sessionDao().call(&SessionDao::getActiveSessionForRegisterAndCashier, which), &sessionFromRow);
}

// Held carts.

std::optional<HeldOrdersTableCompanion> LocalSessions::heldOrderToCompanion(const json& heldOrder) {
  const auto id = toInt(jsonMember(heldOrder, "id"));
  if (!id) return std::nullopt;
  const json& cart = jsonMember(heldOrder, "cart_data");
  // One instant is taken for the whole row, so a cart that carries no times gets exactly equal
  // held, created and updated times.
  const sql::DateTime now = storedNow();
  const auto timeOr = [&heldOrder, now](const char* key) { return storedOrNone(jsonMember(heldOrder, key)).value_or(now); };
  // Unlike a session, a held cart has no full JSON copy here: only `cart_data` is kept as JSON,
  // and a field without a column below is lost. A missing session or holder becomes 0, while a
  // missing completed order stays empty.
  return HeldOrdersTableCompanion{
      .id = *id,
      .sessionId = reference(heldOrder, {"session", "session_id"}).value_or(0),
      .sessionNumber = toText(jsonMember(heldOrder, "session_number")),
      .heldById = reference(heldOrder, {"held_by", "held_by_id"}).value_or(0),
      .heldByName = toText(jsonMember(heldOrder, "held_by_name")),
      .label = toText(jsonMember(heldOrder, "label")),
      .status = toText(jsonMember(heldOrder, "status"), "held"),
      .cartData = cart.is_object() ? cart.dump() : std::string("{}"),
      .cartTotal = toDouble(jsonMember(heldOrder, "cart_total")),
      .heldAt = timeOr("held_at"),
      .resumedAt = storedOrNone(jsonMember(heldOrder, "resumed_at")),
      .abandonedAt = storedOrNone(jsonMember(heldOrder, "abandoned_at")),
      .completedOrderId = reference(heldOrder, {"completed_order", "completed_order_id"}),
      .createdAt = timeOr("created_at"),
      .updatedAt = timeOr("updated_at"),
  };
}

json LocalSessions::heldOrderFromRow(const HeldOrdersTableData& row) {
  // An unreadable cart becomes an empty object, so one damaged row does not fail the whole list
  // and readers can rely on `cart_data` being an object.
  json cart = json::parse(row.cartData, nullptr, false);
  if (!cart.is_object()) cart = json::object();
  // Keys with no value in the row are still written, as null or empty text, so the form keeps the
  // same set of keys for every cart.
  return json{
      {"id", row.id},
      {"session", row.sessionId},
      {"session_number", row.sessionNumber},
      {"held_by", row.heldById},
      {"held_by_name", row.heldByName},
      {"resumed_by", nullptr},
      {"label", row.label},
      {"status", row.status},
      {"status_display", ""},
      {"cart_data", std::move(cart)},
      {"cart_total", row.cartTotal},
      {"held_at", timeText(row.heldAt)},
      {"resumed_at", timeText(row.resumedAt)},
      {"abandoned_at", timeText(row.abandonedAt)},
      {"completed_order", row.completedOrderId ? json(*row.completedOrderId) : json(nullptr)},
      {"time_held", nullptr},
      {"created_at", timeText(row.createdAt)},
      {"updated_at", timeText(row.updatedAt)},
  };
}

async::Task<void> LocalSessions::insertHeldOrderModels(std::vector<json> heldOrders) {
  const std::shared_ptr<AppDatabase> db = lease();
  std::vector<HeldOrdersTableCompanion> rows;
  for (const auto& heldOrder : heldOrders) {
    // A cart without an id is skipped and the rest go on: of three carts with the second lacking
    // one, two are written.
    if (auto row = heldOrderToCompanion(heldOrder)) rows.push_back(std::move(*row));
  }
  if (rows.empty()) co_return;
  co_await db->sessionDao().call(&SessionDao::upsertHeldOrders, std::move(rows));
}

async::Task<std::vector<json>> LocalSessions::getHeldOrders(std::optional<std::int64_t> sessionId) {
  const std::shared_ptr<AppDatabase> db = lease();
  std::vector<json> heldOrders;
  for (const auto& row : co_await db->sessionDao().call(&SessionDao::getHeldOrders, sessionId)) heldOrders.push_back(heldOrderFromRow(row));
  co_return heldOrders;
}

async::Task<bool> LocalSessions::updateHeldOrderStatus(std::int64_t heldOrderId, std::string status) {
  const std::shared_ptr<AppDatabase> db = lease();
  // The column change is enough here, since `heldOrderFromRow` takes the status from the column
  // and there is no second copy to keep in step.
  co_return co_await db->sessionDao().call(&SessionDao::updateHeldOrderStatus, heldOrderId, std::move(status));
}

async::Task<void> LocalSessions::replaceHeldOrder(std::int64_t temporaryId, json heldOrder) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto row = heldOrderToCompanion(heldOrder);
  // Thrown before the database is called, so the cart under the temporary id stays in place when
  // the replacement cannot be stored.
  if (!row) throw std::invalid_argument("A held order needs an id");
  // The old id and the new row go in a single DAO call, so this coroutine never suspends between
  // removing one and writing the other.
  co_await db->sessionDao().call(&SessionDao::replaceHeldOrder, temporaryId, std::move(*row));
}

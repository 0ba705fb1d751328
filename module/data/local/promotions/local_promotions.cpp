// The promotions side table of the local database service: the business's promotion rules kept on the
// device, in their JSON forms, for coupon codes and automatic promotions without the server.
#include "data/local/promotions/local_promotions.hpp"

#include <algorithm>
#include <set>

#include "core/utils/text.hpp"
#include "data/local/local_rows.hpp"
#include "data/database/server_rows.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

// A missing key gives a reference to one shared null, so callers can convert the result without a
// check. `find` on a value that is not an object finds nothing either, so such a rule has no id
// and is not stored.
const json& field(const json& rule, const char* key) {
  static const json none;
  const auto found = rule.find(key);
  return found == rule.end() ? none : *found;
}

sql::SqlValue dateColumn(const json& value) {
  if (value.is_null()) return {};
  const std::string text = LocalDbService::toText(value);
  // Missing and blank dates both become NULL; other text is stored as it came, untrimmed and
  // unparsed.
  return trimView(text).empty() ? sql::SqlValue() : sql::SqlValue(text);
}

void upsertPromotionRecord(sql::Connection& c, const json& rule) {
  const auto id = LocalDbService::toInt(field(rule, "id"));
  // A rule without a usable id is passed over, and the rest of its list is still stored.
  if (!id || *id == 0) return;
  // Stays optional, so that a missing limit is stored as NULL and not as 0.
  const auto limit = LocalDbService::toInt(field(rule, "usage_limit_total"));
  const std::vector<sql::SqlValue> values{
      *id,
      LocalDbService::toText(field(rule, "code")),
      LocalDbService::toText(field(rule, "name")),
      LocalDbService::toText(field(rule, "promotion_type"), "coupon"),
      LocalDbService::toText(field(rule, "discount_type"), "fixed"),
      LocalDbService::toText(field(rule, "apply_to"), "all"),
      LocalDbService::toDouble(field(rule, "discount_value")),
      sql::SqlValue(LocalDbService::toNullableDouble(field(rule, "maximum_discount"))),
      LocalDbService::toDouble(field(rule, "minimum_order_amount")),
      dateColumn(field(rule, "start_date")),
      dateColumn(field(rule, "end_date")),
      LocalDbService::toInt(field(rule, "used_count")).value_or(0),
      sql::SqlValue(limit),
      std::int64_t{LocalDbService::toBool(field(rule, "is_active"), true) ? 1 : 0},
      LocalDbService::toInt(field(rule, "priority")).value_or(0),
      rule.dump(),
      formatLocalDateTime(wallClockNow()),
  };
  // The values are bound by position, so the list above must keep the order of these columns. The
  // replace writes the whole row: a field absent from the new rule takes its default and does not
  // keep the earlier value.
  c.execute(
      "INSERT OR REPLACE INTO discount_promotions (id, code, name, promotion_type, discount_type, apply_to, "
      "discount_value, maximum_discount, minimum_order_amount, start_date, end_date, used_count, usage_limit_total, "
      "is_active, priority, data_json, last_synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      values);
}

// The stored full form with every column written over it; the columns alone when it cannot be read.
json rowToPromotionRule(const sql::Row& row) {
  json columns = json::object();
  for (std::size_t i = 0; i < row.size(); ++i) columns[row.names()[i]] = columnJson(row.values()[i]);
  const std::string text = row["data_json"].isText() ? row["data_json"].asText() : std::string();
  json rule = text.empty() || text == "{}" ? json::object() : LocalDbService::safeJsonMap(text);
  // The columns win over the stored form, so a column changed on its own shows in the result. They
  // include `data_json` and `last_synced_at`, which therefore become keys of the rule too.
  for (auto& [key, value] : columns.items()) rule[key] = value;
  // The column holds 0 or 1; readers get a boolean again, and a null counts as active.
  rule["is_active"] = LocalDbService::toBool(rule["is_active"], true);
  return rule;
}

std::vector<json> promotionRows(sql::Connection& c, const std::string& where, const std::vector<sql::SqlValue>& values,
                                const std::string& tail) {
  std::vector<json> rules;
  // `where` and `tail` go into the statement as they stand, so they must be fixed text; a caller's
  // input belongs in `values`.
  const std::string statement = "SELECT * FROM discount_promotions" + (where.empty() ? "" : " WHERE " + where) + tail;
  for (const auto& row : c.select(statement, values)) rules.push_back(rowToPromotionRule(row));
  return rules;
}

}  // namespace

async::Task<void> LocalPromotions::insertPromotionRules(std::vector<json> rules) {
  const std::shared_ptr<AppDatabase> db = lease();
  // One transaction: the list is stored whole or not at all, and at one commit's cost.
  auto work = [&rules](sql::Connection& c) {
    c.transaction([&] {
      for (const auto& rule : rules) upsertPromotionRecord(c, rule);
    });
  };
  // `work` refers to `rules` in this coroutine's frame, which lives until the awaited run is over.
  co_await db->run(work);
}

async::Task<void> LocalPromotions::replacePromotionRules(std::vector<json> rules) {
  std::set<std::int64_t> listed;
  for (const auto& rule : rules) {
    // The same id test as in `upsertPromotionRecord`, so the ids kept are exactly those of the
    // rules stored below.
    if (const auto id = LocalDbService::toInt(field(rule, "id")); id && *id != 0) listed.insert(*id);
  }
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&rules, &listed](sql::Connection& c) {
    c.transaction([&] {
      pruneServerRows(c, "discount_promotions", listed);
      for (const auto& rule : rules) upsertPromotionRecord(c, rule);
    });
  };
  co_await db->run(work);
}

async::Task<void> LocalPromotions::upsertPromotionRule(json rule) {
  std::vector<json> rules{std::move(rule)};
  co_await insertPromotionRules(std::move(rules));
}

async::Task<std::optional<json>> LocalPromotions::getPromotionRule(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [id](sql::Connection& c) { return promotionRows(c, "id = ?", {id}, " LIMIT 1"); };
  auto rows = co_await db->run(work);
  if (rows.empty()) co_return std::nullopt;
  co_return std::move(rows.front());
}

async::Task<std::optional<json>> LocalPromotions::getPromotionRuleByCode(std::string code) {
  // Both sides of the comparison are folded to upper case, so " ab10 " finds a stored "Ab10". A
  // blank code returns before the database is leased.
  const std::string wanted = upperAscii(trimView(code));
  if (wanted.empty()) co_return std::nullopt;
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&wanted](sql::Connection& c) { return promotionRows(c, "UPPER(code) = ?", {wanted}, " LIMIT 1"); };
  auto rows = co_await db->run(work);
  if (rows.empty()) co_return std::nullopt;
  co_return std::move(rows.front());
}

async::Task<std::vector<json>> LocalPromotions::getPromotionRules(std::optional<std::string> status,
                                                                 std::optional<std::string> search,
                                                                 std::optional<int> page, std::optional<int> pageSize) {
  const std::shared_ptr<AppDatabase> db = lease();
  // The whole table is read in its final order and filtered in memory, because the status depends
  // on dates that are stored as text and must be parsed first.
  auto work = [](sql::Connection& c) { return promotionRows(c, "", {}, " ORDER BY priority ASC, id DESC"); };
  auto rules = co_await db->run(work);
  const Timestamp now = wallClockNow();
  const std::string wantedStatus = status ? lowerText(trimView(*status)) : std::string();
  const std::string wantedText = search ? lowerText(trimView(*search)) : std::string();
  std::vector<json> kept;
  for (auto& rule : rules) {
    if (!wantedText.empty()) {
      // The three fields are searched as one text joined by spaces, so a search may span them:
      // "sale ab" finds the name "Summer Sale" with the code "AB10".
      const std::string text = lowerText(toText(rule["name"]) + " " + toText(rule["code"]) + " " + toText(rule.value("description", json())));
      if (text.find(wantedText) == std::string::npos) continue;
    }
    const bool active = toBool(rule["is_active"], true);
    const auto start = toNullableDateTime(rule["start_date"]);
    const auto end = toNullableDateTime(rule["end_date"]);
    bool passes = true;
    if (wantedStatus == "active") {
      // A missing date leaves its side open, and both ends are inclusive: a rule whose end equals
      // `now` is still active.
      passes = active && (!start || *start <= now) && (!end || *end >= now);
    } else if (wantedStatus == "upcoming") {
      passes = active && start && *start > now;
    } else if (wantedStatus == "expired") {
      // The active flag is not asked here, so a rule switched off after its end is listed under
      // both "expired" and "inactive".
      passes = end && *end < now;
    } else if (wantedStatus == "inactive") {
      passes = !active;
    }
    if (passes) kept.push_back(std::move(rule));
  }
  // Paging comes last, so pages count only the rules that passed: with 25 kept and 10 to a page,
  // page 3 holds 5.
  co_return paginate(std::move(kept), page, pageSize);
}

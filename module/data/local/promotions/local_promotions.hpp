#pragma once
// Promotion rules in the local store.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/local/local_area.hpp"

class LocalPromotions : public LocalArea {
 public:
  using LocalArea::LocalArea;

  // Promotion rules in their JSON forms, kept in the side table `discount_promotions` (tables.def). A
  // rule reads back as its full form with the table's columns written over it.
  async::Task<void> insertPromotionRules(std::vector<nlohmann::json> rules);
  async::Task<void> upsertPromotionRule(nlohmann::json rule);
  // The rules of a complete download of what the till may apply: stored as above, and every stored rule the
  // download does not list (deleted, switched off or ended on the server) removed, in one transaction.
  async::Task<void> replacePromotionRules(std::vector<nlohmann::json> rules);
  async::Task<std::optional<nlohmann::json>> getPromotionRule(std::int64_t id);
  // The code trimmed and matched without regard to letter case; none for a blank code.
  async::Task<std::optional<nlohmann::json>> getPromotionRuleByCode(std::string code);
  // By priority, then newest id; status "active", "upcoming", "expired" or "inactive" (any other lists
  // all), a search in name, code and description, paged from page 1.
  async::Task<std::vector<nlohmann::json>> getPromotionRules(std::optional<std::string> status = std::nullopt,
                                                             std::optional<std::string> search = std::nullopt,
                                                             std::optional<int> page = std::nullopt,
                                                             std::optional<int> pageSize = std::nullopt);
};

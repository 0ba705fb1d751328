#pragma once
// The server's reports of finished counts, held only while a screen shows them: the report of one stock
// take by its id, and the variance report of a period and warehouse. Neither has a copy on the device.

#include <cstdint>
#include <optional>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "state/hashing.hpp"
#include "state/provider.hpp"

// The period and warehouse of a variance report; none for a bound asks for none.
struct StockVarianceQuery {
  std::optional<Timestamp> start;
  std::optional<Timestamp> end;
  std::optional<std::int64_t> warehouseId;
  bool operator==(const StockVarianceQuery&) const = default;
};
inline std::size_t hashValue(const StockVarianceQuery& query) { return state::hashOf(query.start, query.end, query.warehouseId); }

extern const state::FutureProviderFamily<nlohmann::json, std::int64_t> stockTakeReportProvider;
extern const state::FutureProviderFamily<nlohmann::json, StockVarianceQuery> stockVariancesProvider;

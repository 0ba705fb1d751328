#pragma once
// Purchasing records made uniform at a given time, as `PurchasesRepository::normalizeRecord` and
// `serverRecord` make them at the loop's current time. These never read the loop's clock, so a worker
// may call them with the time its caller read on the loop thread.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"

namespace purchases_records {

nlohmann::json normalizedAt(std::string_view type, nlohmann::json record, Timestamp clock);
// A server row normalised, or none (logged) when it has no positive id of its own.
std::optional<nlohmann::json> serverRecordAt(std::string_view type, nlohmann::json row, Timestamp clock);

}  // namespace purchases_records

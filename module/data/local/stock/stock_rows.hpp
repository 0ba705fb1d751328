#pragma once
// The stock-line and movement writes of the stock mirror, for the local stock operations that run them
// inside their own transaction: a line map written through the placeholder-aware stock-line upsert, a
// movement map through the movement mapping. Each fails on a map without its id, warehouse or product.

#include "core/utils/json.hpp"
#include "sql/connection.hpp"

namespace stock_rows {

void upsertLine(sql::Connection& c, const nlohmann::json& line);
void insertMovement(sql::Connection& c, const nlohmann::json& movement);

}  // namespace stock_rows

#pragma once
// The stock-line and movement writes of the stock mirror, for the local stock operations that run them
// inside their own transaction: a line map written through the placeholder-aware stock-line upsert, a
// movement map through the movement mapping. Each fails on a map without its id, warehouse or product.

#include "core/utils/json.hpp"
#include "sql/connection.hpp"

namespace stock_rows {

void upsertLine(sql::Connection& c, const nlohmann::json& line);
void insertMovement(sql::Connection& c, const nlohmann::json& movement);

// Completes a line that lacks its product's or warehouse's name (the server's compact form carries ids and
// quantities only): with `keepStored`, the keys the stored line of the same id has and this one lacks
// (names, code, cost, unit, batch); then the names, code and cost still missing from the local catalogue
// (the product's cost price standing for its average cost). A value not sent with the line is taken at its
// quantity from the cost, or left out when no cost is known.
void completeLine(sql::Connection& c, nlohmann::json& line, bool keepStored);

}  // namespace stock_rows

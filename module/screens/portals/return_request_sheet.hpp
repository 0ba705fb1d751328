#pragma once
// The sheet in which a customer asks to give back items of one of their orders: tick the lines, set how
// many of each, give a reason and optional notes. The request is sent while the sheet stays open (its
// buttons idle meanwhile); it closes once the server took it and keeps every entry when it refused. The
// returns of one order go under one idempotency key, held for the business past the sheet until the server
// answered: a retry after a lost answer, in the same sheet or in one opened again, records one request.

#include <cstdint>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "ui/ui.hpp"

namespace customer_portal {

struct ReturnLine {
  std::int64_t id = 0;    // the order item
  double purchased = 0;
  double chosen = 1;      // 1, or the purchased quantity when that is below 1
  bool selected = false;
  std::string name;
  bool operator==(const ReturnLine&) const = default;
};

// The lines that can be given back, in their order: an integer "id" and a purchased "quantity" above 0.
std::vector<ReturnLine> returnLines(const std::vector<nlohmann::json>& lines);

// The stepper of a selected line: whole steps, never below 1 (nor above a purchase below 1) and never
// above the purchased quantity, a last step stopping at it.
bool canLowerReturn(const ReturnLine& line);
bool canRaiseReturn(const ReturnLine& line);
double loweredReturn(const ReturnLine& line);
double raisedReturn(const ReturnLine& line);

// The request's "items": one per selected line, in order, with "order_item_id" and "quantity" as a text
// with three decimals ("2.000").
nlohmann::json returnItems(const std::vector<ReturnLine>& lines);

// The order item ids a request's "items" name.
std::vector<std::int64_t> returnedLineIds(const nlohmann::json& items);

// Opens the sheet for the order when it has an integer "id" and a line to give back (otherwise nothing
// happens); completes when the sheet closed, with the order item ids of the request sent (none when
// nothing was sent).
async::Task<std::vector<std::int64_t>> openReturnRequestSheet(ui::BuildContext& context, nlohmann::json order,
                                                              std::vector<nlohmann::json> lines);

}  // namespace customer_portal

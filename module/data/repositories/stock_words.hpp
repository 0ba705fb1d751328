#pragma once

// What a queued stock write does, in the words its sync issue shows the user, so two waiting or refused
// writes of one kind can be told apart: "Remove 3 Tea · Damaged", "Move 4 Tea, 2 Salt from Main to
// Annex". The words stay with the queued write on the device (the row's `_label`) and are never sent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/task.hpp"

class LocalDbService;

namespace stock_words {

// The name the device knows a line's product by: the line's `product_name`, the catalogue's, a stock
// line's in the warehouse, else "Product " and its number ("A product" without one).
async::Task<std::string> productName(LocalDbService& local, const nlohmann::json& line, std::optional<std::int64_t> warehouseId);

// A quantity and what it counts, in the quantities' number form: "3 Tea", "2.5 Salt".
std::string quantityOf(double quantity, const std::string& name);

// The parts that are not empty, joined by `separator`.
std::string joined(const std::vector<std::string>& parts, const char* separator);

// "from Main to Annex", with a side left out when its name is unknown.
std::string places(const std::string& from, const std::string& to);

// Keeps `words`, when there are any, with the queued row's data.
void put(nlohmann::json& row, std::string words);

}  // namespace stock_words

/*
 * Sends changes to dining tables to the server: creating, editing, deleting, marking their state
 * and storing where they stand. Create and update share one body helper and turn the answer into a
 * DiningTable, while the other writes are awaited and return nothing. No failure is caught here,
 * so whatever the send helpers throw reaches the caller.
 */
#include "data/repositories/modules/restaurant_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

using json = nlohmann::json;

// With 12 and "mark_cleaning" the path is the tables path followed by "12/mark_cleaning/"; without
// an action it ends at "12/".
std::string tablePath(std::int64_t id, const char* action = nullptr) {
  std::string path = std::string(RestaurantRepository::kTablesPath) + std::to_string(id) + "/";
  if (action) path += std::string(action) + "/";
  return path;
}

// An update sends all four fields too, so its caller must fill in the unchanged ones as well.
json tableBody(const RestaurantRepository::TableFields& fields) {
  return json{{"number", fields.number}, {"name", fields.name}, {"section", fields.section}, {"capacity", fields.capacity}};
}

}  // namespace

async::Task<DiningTable> RestaurantRepository::createTable(TableFields fields, std::optional<std::string> idempotencyKey) {
  RequestBody body(tableBody(fields));
  json made;
  // The check runs while sendChecked is awaited and leaves the record in `made`, which is captured
  // by reference and so has to be declared before it and outlive the await.
  std::function<void(const ApiResponse&)> check = [&made](const ApiResponse& answer) {
    made = createdRecordBody(json(answer.data), answer.status);
  };
  co_await sendChecked(apiService, net::Method::post, kTablesPath, std::move(body), std::move(idempotencyKey), std::move(check));
  co_return DiningTable::fromJson(_object(made));
}

async::Task<DiningTable> RestaurantRepository::updateTable(std::int64_t id, TableFields fields) {
  RequestBody body(tableBody(fields));
  const ApiResponse answer = co_await sendWrite(apiService, net::Method::patch, tablePath(id), std::move(body));
  const json saved = successBody(json(answer.data), answer.status);
  // A null body holds no record to parse, so the table is looked up by its id in a freshly read
  // list.
  if (saved.is_null()) co_return listedRecord(co_await getTables(), id);
  co_return DiningTable::fromJson(_object(saved));
}

async::Task<void> RestaurantRepository::deleteTable(std::int64_t id) { co_await sendDeleteReadBack(apiService, tablePath(id)); }

async::Task<void> RestaurantRepository::markTableCleaning(std::int64_t id) {
  RequestBody body(json::object());
  co_await sendWrite(apiService, net::Method::post, tablePath(id, "mark_cleaning"), std::move(body));
}

async::Task<void> RestaurantRepository::markTableAvailable(std::int64_t id) {
  RequestBody body(json::object());
  co_await sendWrite(apiService, net::Method::post, tablePath(id, "mark_available"), std::move(body));
}

async::Task<void> RestaurantRepository::arrangeTables(std::vector<TablePlace> places) {
  // Starting from an array makes an empty `places` go out as [], where a default json value would
  // be null.
  json entries = json::array();
  for (const TablePlace& place : places) {
    entries.push_back(json{{"id", place.id}, {"section", place.section}, {"col", place.col}, {"row", place.row}});
  }
  RequestBody body(json{{"tables", std::move(entries)}});
  co_await sendWrite(apiService, net::Method::post, kArrangeTablesPath, std::move(body));
}

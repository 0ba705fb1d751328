/*
 * Reads the table bookings, makes new ones and moves them through their stages. A new booking goes
 * through `ProductionRepository::decidedWrite` with a check of the answer, while confirm, seat and
 * cancel post to a path built from the booking's id. Seating is the one stage change whose answer
 * is read, for the check opened with it.
 */
#include "core/utils/json_fields.hpp"
#include "data/repositories/modules/restaurant_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/modules/production_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/read_accepted.hpp"

namespace {

using json = nlohmann::json;

// Id 7 with "seat" gives "/api/verticals/restaurant/reservations/7/seat/".
std::string reservationPath(std::int64_t id, const char* action) {
  return std::string(RestaurantRepository::kReservationsPath) + std::to_string(id) + "/" + action + "/";
}

}  // namespace

async::Task<std::vector<TableReservation>> RestaurantRepository::getReservations() {
  auto read = [](const ApiResponse& answer) {
    std::vector<TableReservation> bookings;
    for (const json& entry : _list(json(answer.data))) bookings.push_back(TableReservation::fromJson(entry));
    return bookings;
  };
  co_return co_await readAccepted(apiService, kReservationsPath, read);
}

// The result of `createdRecordBody` is dropped, so the checker can reject an answer only by
// throwing. An accepted answer still passes `_object`, which takes off a "data" wrapper before the
// booking is read.
async::Task<TableReservation> RestaurantRepository::createReservation(TableReservation booking) {
  json body = booking.toCreateJson();
  // A booking made without being sent back (no body, no id) may have been made: pressed again it goes under
  // the same key.
  std::function<void(const json&)> isBooking = [](const json& answer) { (void)createdRecordBody(answer); };
  const json made = co_await ProductionRepository::decidedWrite(apiService, net::Method::post, kReservationsPath, std::move(body),
                                                                std::move(isBooking));
  co_return TableReservation::fromJson(_object(made));
}

async::Task<void> RestaurantRepository::confirmReservation(std::int64_t id) {
  RequestBody body(json::object());
  co_await sendWrite(apiService, net::Method::post, reservationPath(id, "confirm"), std::move(body));
}

// None does not mean that the seating failed: a failed write throws from `sendWrite` before the
// answer is looked at. {"check_id": 41} gives 41, while a missing id, the text "41" and 0 all give
// none, so a caller must be ready for a seated booking without a check to open.
async::Task<std::optional<std::int64_t>> RestaurantRepository::seatReservation(std::int64_t id) {
  json request = json::object();
  request["open_check"] = true;
  RequestBody body(std::move(request));
  const ApiResponse answer = co_await sendWrite(apiService, net::Method::post, reservationPath(id, "seat"), std::move(body));
  const json data(answer.data);
  if (!data.is_object()) co_return std::nullopt;
  const auto found = data.find("check_id");
  if (found == data.end() || !found->is_number_integer()) co_return std::nullopt;
  // No record has an id of 0 or below: such an answer names no check to open.
  const auto checkId = found->get<std::int64_t>();
  if (checkId <= 0) co_return std::nullopt;
  co_return checkId;
}

async::Task<void> RestaurantRepository::cancelReservation(std::int64_t id) {
  RequestBody body(json::object());
  co_await sendWrite(apiService, net::Method::post, reservationPath(id, "cancel"), std::move(body));
}

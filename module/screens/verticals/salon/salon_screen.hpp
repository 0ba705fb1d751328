#pragma once
// The salon's workplace: its active appointments, each moved to its next step, cancelled (after a
// question naming the client) or checked out against a point-of-sale order; and its service menu grouped
// by category. It needs the server for every action; the lists read before show offline from the saved
// reads. The records are read strictly: a value of the wrong JSON type fails the whole list.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "screens/verticals/shared/workplace_kit.hpp"

struct ServiceMenuItem {
  std::int64_t id = 0;
  std::string name = {};
  std::string category = {};  // a category key: hair, nails, skin, body, makeup, other, or any other
  std::int64_t durationMinutes = 30;

  static ServiceMenuItem fromJson(const nlohmann::json& json);
  bool operator==(const ServiceMenuItem&) const = default;
};

struct SalonAppointment {
  std::int64_t id = 0;
  std::string clientName = "Guest";
  std::string clientPhone = {};
  std::string status = "scheduled";
  std::string scheduledAt = {};  // ISO 8601, as received

  static SalonAppointment fromJson(const nlohmann::json& json);
  bool operator==(const SalonAppointment&) const = default;
};

// Below /api/verticals/salon/.
class SalonRepository : public workplace::Repository {
 public:
  using workplace::Repository::Repository;

  async::Task<std::vector<ServiceMenuItem>> getServices();
  // The active ones: scheduled, confirmed, arrived and in progress.
  async::Task<std::vector<SalonAppointment>> getAppointments();
  // Every step goes to the one path with the one body; `from` (the status shown) names the step, so that a
  // step pressed again after a lost answer is its retry and the next step a decision of its own.
  async::Task<SalonAppointment> advanceAppointment(std::int64_t id, std::string from);
  async::Task<SalonAppointment> cancelAppointment(std::int64_t id);
  async::Task<SalonAppointment> checkoutAppointment(std::int64_t id, std::int64_t orderId);

 private:
  async::Task<SalonAppointment> step(std::int64_t id, const char* action, nlohmann::json body,
                                     std::optional<nlohmann::json> decision = std::nullopt);
};

ui::Color salonStatusColor(std::string_view status);
// The label of the next step ("Confirm", "Mark Arrived", "Start", "Complete"); every step is an advance.
std::optional<std::string> salonNextStep(std::string_view status);
// The sheet's entries before "Close": the next step ("advance"), "Checkout with Order" ("checkout") while
// in progress, and "Cancel Appointment" ("cancel").
std::vector<workplace::SheetEntry> salonSheetEntries(std::string_view status);
// "09:05": the local hour and minute of the time stamp; a text that is no time stamp unchanged.
std::string salonFormatTime(const std::string& scheduledAt);
// The first character of the name upper-cased, "?" for an empty name.
std::string salonInitial(const std::string& clientName);
// The heading of a category key ("Skin Care" for skin, "Hair_colour" for hair_colour).
std::string salonCategoryLabel(const std::string& key);
// The services by category key ("other" for an empty one), groups in the order their keys first appear.
std::vector<std::pair<std::string, std::vector<ServiceMenuItem>>> salonServiceGroups(const std::vector<ServiceMenuItem>& services);

class SalonScreen final : public workplace::Screen {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> showActions(SalonAppointment appointment);
  async::Task<void> advance(SalonAppointment appointment);
  async::Task<void> cancel(SalonAppointment appointment);
  async::Task<void> checkout(SalonAppointment appointment);
  using Request = std::function<async::Task<SalonAppointment>(SalonRepository&)>;
  // One request of the appointment's card, and the list's reload after it.
  workplace::CardCall call(Request request);
  // Sends one request of the appointment's card; the list reloads after it.
  async::Task<void> send(std::int64_t id, Request request);
};

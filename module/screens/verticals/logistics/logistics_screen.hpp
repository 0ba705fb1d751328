#pragma once
// The delivery workplace: the business's active vehicles, and its delivery orders, each assigned (to a
// vehicle picked from the active ones and a driver by number), picked up, in transit, delivered, or
// reported failed with a reason. It needs the server for every action; the lists read before show offline
// from the saved reads. The records are read strictly: a value of the wrong JSON type fails the whole list.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "screens/verticals/shared/workplace_kit.hpp"

struct DeliveryVehicle {
  std::int64_t id = 0;
  std::string registrationNumber = {};
  std::string vehicleType = {};
  std::string status = "available";
  bool isActive = true;

  static DeliveryVehicle fromJson(const nlohmann::json& json);
  bool operator==(const DeliveryVehicle&) const = default;
};

struct DeliveryOrder {
  std::int64_t id = 0;
  std::string orderNumber = {};
  std::string recipientName = {};
  std::string deliveryAddress = {};
  std::string status = "pending";

  static DeliveryOrder fromJson(const nlohmann::json& json);
  bool operator==(const DeliveryOrder&) const = default;
};

// Below /api/verticals/logistics/.
class LogisticsRepository : public workplace::Repository {
 public:
  using workplace::Repository::Repository;

  // The active ones.
  async::Task<std::vector<DeliveryVehicle>> getVehicles();
  async::Task<std::vector<DeliveryOrder>> getDeliveries();
  // Sends both `vehicle_id` and `driver_id`, each a number or null.
  async::Task<DeliveryOrder> assign(std::int64_t id, std::optional<std::int64_t> vehicleId, std::optional<std::int64_t> driverId);
  async::Task<DeliveryOrder> pickup(std::int64_t id);
  async::Task<DeliveryOrder> inTransit(std::int64_t id);
  async::Task<DeliveryOrder> deliver(std::int64_t id);
  async::Task<DeliveryOrder> fail(std::int64_t id, std::string reason);

 private:
  async::Task<DeliveryOrder> _transition(std::int64_t id, const char* action, nlohmann::json body = nlohmann::json::object());
};

struct DeliveryStep {
  std::string label = {};   // "Assign", "Picked Up", "In Transit", "Delivered"
  std::string action = {};  // "assign" (through the assignment dialog), "pickup", "in_transit", "deliver"
  bool operator==(const DeliveryStep&) const = default;
};
std::optional<DeliveryStep> deliveryNextStep(std::string_view status);
ui::Color deliveryStatusColor(std::string_view status);
ui::Color vehicleStatusColor(std::string_view status);
// The icon of a vehicle type, compared lower-cased (a lorry for any other).
std::string vehicleTypeIcon(std::string_view type);
// The sheet's entries before "Close": the next step ("advance") and, when picked up or in transit,
// "Mark Failed" ("fail").
std::vector<workplace::SheetEntry> deliverySheetEntries(std::string_view status);

// What the assignment dialog gives: the vehicle chosen from the active ones and the driver's number.
struct DeliveryAssignment {
  std::optional<std::int64_t> vehicleId = {};
  std::optional<std::int64_t> driverId = {};
  bool operator==(const DeliveryAssignment&) const = default;
};

class LogisticsScreen final : public workplace::Screen {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  using Request = std::function<async::Task<DeliveryOrder>(LogisticsRepository&)>;
  // One request of the delivery's card, and the list's reload after it.
  workplace::CardCall call(Request request);
  // Sends one request of the delivery's card; the list reloads after it.
  async::Task<void> send(std::int64_t id, Request request);
  // The same from a dialog that stays open: none once taken, else what the dialog says.
  async::Task<std::optional<std::string>> sendOpen(std::int64_t id, Request request);
  async::Task<void> showActions(DeliveryOrder delivery);
  async::Task<void> advance(DeliveryOrder delivery);
  async::Task<void> showAssignDialog(DeliveryOrder delivery);
  async::Task<void> showFailDialog(DeliveryOrder delivery);
};

#pragma once
// The clinic's workplace: its patients, and its active appointments, each confirmed, started, completed
// (against a point-of-sale order or without one), marked as no-show or cancelled — the last two after a
// question naming the patient. It needs the server for every action; the lists read before show offline
// from the saved reads. The records are read strictly: a value of the wrong JSON type fails the whole list.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "screens/verticals/shared/workplace_kit.hpp"

struct PatientProfile {
  std::int64_t id = 0;
  std::string nationalId = {};
  std::string bloodGroup = {};
  std::string allergies = {};

  // The national identity number, else "Patient #" and the id.
  std::string displayId() const;
  static PatientProfile fromJson(const nlohmann::json& json);
  bool operator==(const PatientProfile&) const = default;
};

struct ClinicalAppointment {
  std::int64_t id = 0;
  std::string patientName = {};  // missing: "Patient #" and the patient's id ("Patient" without one)
  std::string scheduledAt = {};  // ISO 8601, as received
  std::string status = "scheduled";
  std::string notes = {};

  static ClinicalAppointment fromJson(const nlohmann::json& json);
  bool operator==(const ClinicalAppointment&) const = default;
};

// Below /api/verticals/health/.
class HealthRepository : public workplace::Repository {
 public:
  using workplace::Repository::Repository;

  async::Task<std::vector<PatientProfile>> getPatients();
  // The active ones: scheduled, confirmed and in progress.
  async::Task<std::vector<ClinicalAppointment>> getAppointments();
  async::Task<ClinicalAppointment> confirm(std::int64_t id);
  async::Task<ClinicalAppointment> start(std::int64_t id);
  // Sends `order_id` always: the order's number, or null without one.
  async::Task<ClinicalAppointment> complete(std::int64_t id, std::optional<std::int64_t> orderId);
  async::Task<ClinicalAppointment> cancel(std::int64_t id);
  async::Task<ClinicalAppointment> noShow(std::int64_t id);

 private:
  async::Task<ClinicalAppointment> _action(std::int64_t id, const char* action, nlohmann::json body = nlohmann::json::object());
};

struct HealthStep {
  std::string label = {};   // "Confirm", "Start", "Complete"
  std::string action = {};  // "confirm", "start", "complete" (through the completion dialog)
  bool operator==(const HealthStep&) const = default;
};
std::optional<HealthStep> healthNextStep(std::string_view status);
ui::Color healthStatusColor(std::string_view status);
// The sheet's entries before "Close": the next step ("advance"), "No Show" ("no_show") and "Cancel" ("cancel").
std::vector<workplace::SheetEntry> healthSheetEntries(std::string_view status);
// "09:05 - 7/3/2025" in local time; a text that is no time stamp unchanged.
std::string healthFormatTime(const std::string& scheduledAt);

class HealthScreen final : public workplace::Screen {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  using Request = std::function<async::Task<ClinicalAppointment>(HealthRepository&)>;
  // One request of the appointment's card, and the list's reload after it.
  workplace::CardCall call(Request request);
  // Sends one request of the appointment's card; the list reloads after it.
  async::Task<void> send(std::int64_t id, Request request);
  async::Task<void> showActions(ClinicalAppointment appointment);
  async::Task<void> advance(ClinicalAppointment appointment);
  async::Task<void> complete(ClinicalAppointment appointment);
  // No show or cancel, after the question.
  async::Task<void> close(ClinicalAppointment appointment, std::string action);
};

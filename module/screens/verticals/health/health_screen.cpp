/*
 * Shows the clinic's patients and its open appointments on two tabs and moves an appointment from
 * scheduled to confirmed, in progress and completed, or closes it as cancelled or not attended.
 * Two list providers read through one repository and feed the pages. A chip on the card takes the
 * next step, while a long press opens a sheet that also offers the two ways to close. Each change
 * goes out as a repository action paired with a reload of the appointments, so the cards follow
 * the answer and are not changed by hand.
 */
#include "screens/verticals/health/health_screen.hpp"

#include <memory>

#include <fmt/format.h>

#include "core/utils/date_time.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"
#include "screens/shared/screen_registry.hpp"

namespace {

using namespace ui;
using workplace::kDeepBlue;
using workplace::kSlate;

const ScreenRegistration<HealthScreen> kHealthScreen{ScreenModule::services};

// Shared by the list and the actions. It has to end in a slash, as _action puts the id directly
// behind it.
constexpr const char* kAppointmentsPath = "/api/verticals/health/appointments/";
constexpr Color kSky = Color::rgb(0x0EA5E9);

// Both list providers and the actions read the repository from here.
const state::Provider<std::shared_ptr<HealthRepository>> healthRepositoryProvider{
    [](state::Ref&) { return std::make_shared<HealthRepository>(); }, {.name = "healthRepository"}};

const auto healthPatientsProvider =
    workplace::listProvider<healthRepositoryProvider, &HealthRepository::getPatients>("healthPatients");
const auto healthAppointmentsProvider =
    workplace::listProvider<healthRepositoryProvider, &HealthRepository::getAppointments>("healthAppointments");

}  // namespace

// A patient without a national id is shown by record number, for example "Patient #12".
std::string PatientProfile::displayId() const { return nationalId.empty() ? "Patient #" + std::to_string(id) : nationalId; }

// Reads the record through the strict field reader. "customer_id" is read as well, but its value
// is not kept.
PatientProfile PatientProfile::fromJson(const nlohmann::json& json) {
  const JsonFields fields = workplace::recordFields(json, "A patient");
  (void)fields.strictOptInteger("customer_id");
  return {.id = fields.requireInteger("id"),
          .nationalId = fields.strictText("national_id"),
          .bloodGroup = fields.strictText("blood_group"),
          .allergies = fields.strictText("allergies")};
}

ClinicalAppointment ClinicalAppointment::fromJson(const nlohmann::json& json) {
  const JsonFields fields = workplace::recordFields(json, "A clinic appointment");
  // Read ahead of the result because the display name may need it: the name sent with the
  // appointment comes first, then "Patient #12" for patient 12, then plain "Patient" when neither
  // is there. The clinician and order ids are read but not kept.
  const std::optional<std::int64_t> patient = fields.strictOptInteger("patient");
  (void)fields.strictOptInteger("clinician_id");
  (void)fields.strictOptInteger("order_id");
  std::optional<std::string> name = fields.strictOptText("patient_name");
  return {.id = fields.requireInteger("id"),
          .patientName = name ? std::move(*name) : patient ? "Patient #" + std::to_string(*patient) : std::string("Patient"),
          .scheduledAt = fields.strictText("scheduled_at"),
          .status = fields.strictText("status", "scheduled"),
          .notes = fields.strictText("notes")};
}

async::Task<std::vector<PatientProfile>> HealthRepository::getPatients() {
  return list<PatientProfile>("/api/verticals/health/patients/");
}

// Asks only for the three open states, so an appointment that was completed, cancelled or not
// attended leaves the list at the next reload.
async::Task<std::vector<ClinicalAppointment>> HealthRepository::getAppointments() {
  return list<ClinicalAppointment>(kAppointmentsPath, {{"status", "scheduled,confirmed,in_progress"}});
}

// The one place that builds an action's address: id 7 with "confirm" gives
// "/api/verticals/health/appointments/7/confirm/". What comes back is read as the appointment.
async::Task<ClinicalAppointment> HealthRepository::_action(std::int64_t id, const char* action, nlohmann::json body) {
  return act<ClinicalAppointment>(fmt::format("{}{}/{}/", kAppointmentsPath, id, action), std::move(body));
}

async::Task<ClinicalAppointment> HealthRepository::confirm(std::int64_t id) { return _action(id, "confirm"); }

async::Task<ClinicalAppointment> HealthRepository::start(std::int64_t id) { return _action(id, "start"); }

// "order_id" is always in the body, as null when no order was given, so the field is never simply
// left out.
async::Task<ClinicalAppointment> HealthRepository::complete(std::int64_t id, std::optional<std::int64_t> orderId) {
  return _action(id, "complete", nlohmann::json{{"order_id", orderId ? nlohmann::json(*orderId) : nlohmann::json(nullptr)}});
}

async::Task<ClinicalAppointment> HealthRepository::cancel(std::int64_t id) { return _action(id, "cancel"); }

async::Task<ClinicalAppointment> HealthRepository::noShow(std::int64_t id) { return _action(id, "no_show"); }

// Gives the label for the step button and the name of the action, or none for a state with no next
// step. HealthScreen::advance tests the same three states by itself, so a new step has to be added
// in both places.
std::optional<HealthStep> healthNextStep(std::string_view status) {
  if (status == "scheduled") return HealthStep{"Confirm", "confirm"};
  if (status == "confirmed") return HealthStep{"Start", "start"};
  if (status == "in_progress") return HealthStep{"Complete", "complete"};
  return std::nullopt;
}

Color healthStatusColor(std::string_view status) {
  if (status == "scheduled") return tones::kBlue;
  if (status == "confirmed") return kDeepBlue;
  if (status == "in_progress") return tones::kAmber;
  if (status == "completed") return tones::kGreen;
  if (status == "cancelled") return tones::kRed;
  // Reached by a missed appointment and by a state this code does not know.
  return kSlate;
}

// The step forward is listed only when the state has one; the two ways to close are always there.
// The `value` texts are what HealthScreen::showActions receives: "advance" is handled there, the
// others are handed on to `close`.
std::vector<workplace::SheetEntry> healthSheetEntries(std::string_view status) {
  std::vector<workplace::SheetEntry> entries;
  if (const auto step = healthNextStep(status)) {
    entries.push_back({.key = "health-sheet-advance", .icon = "arrow_forward", .label = step->label, .color = kDeepBlue, .value = "advance"});
  }
  entries.push_back({.key = "health-sheet-no-show", .icon = "person_off", .label = "No Show", .color = tones::kAmber, .value = "no_show"});
  entries.push_back({.key = "health-sheet-cancel", .icon = "cancel", .label = "Cancel", .color = tones::kRed, .value = "cancel"});
  return entries;
}

// Nine o'clock on 7 March 2026, local time, becomes "09:00 - 7/3/2026": hour and minute are
// padded, day and month are not.
std::string healthFormatTime(const std::string& scheduledAt) {
  const std::optional<Timestamp> at = parseIsoTimestamp(scheduledAt);
  // A text that is not a timestamp is shown as it came, which keeps the card readable.
  if (!at) return scheduledAt;
  const TimeOfDay time = localTimeOfDay(*at);
  // Time and date both come from the same instant in local time, so an appointment close to
  // midnight does not get the date of another zone.
  const Date day = localDateOf(*at);
  return fmt::format("{:02}:{:02} - {}/{}/{}", time.hour, time.minute, static_cast<unsigned>(day.day()),
                     static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
}

// Pairs a request with the appointments provider, so that an action and the reload that belongs to
// it travel together.
workplace::CardCall HealthScreen::call(Request request) {
  return workplace::cardCall(read(healthRepositoryProvider), std::move(request), container(), healthAppointmentsProvider);
}

// Runs a request for an appointment straight from its card. The dialog in `complete` uses
// sendCardAction instead, which hands the failure back as text.
async::Task<void> HealthScreen::send(std::int64_t id, Request request) {
  workplace::CardCall step = call(std::move(request));
  co_await runCardAction(id, std::move(step.action), std::move(step.reload));
}

// Takes the one step that fits the appointment's state as the card last showed it. In any other
// state it does nothing.
async::Task<void> HealthScreen::advance(ClinicalAppointment appointment) {
  // Copied out first, as the appointment may be moved away below.
  const std::int64_t id = appointment.id;
  // Completing takes an optional order number, so it goes through a dialog; the other two steps
  // are sent at once.
  if (appointment.status == "in_progress") {
    co_await complete(std::move(appointment));
  } else if (appointment.status == "scheduled") {
    Request request = [id](HealthRepository& repository) { return repository.confirm(id); };
    co_await send(id, std::move(request));
  } else if (appointment.status == "confirmed") {
    Request request = [id](HealthRepository& repository) { return repository.start(id); };
    co_await send(id, std::move(request));
  }
}

async::Task<void> HealthScreen::complete(ClinicalAppointment appointment) {
  // No dialog opens while an action for this appointment is still running.
  if (busy(appointment.id)) co_return;
  // Taken before the dialog opens. The closure below holds it and tests it before it uses `this`,
  // since the screen may close in the meantime.
  const auto alive = lifetime();
  const std::int64_t id = appointment.id;
  // Sent with the dialog open, which keeps the number through a refusal or an answer that was lost.
  SaveOf<std::optional<std::int64_t>> send = [this, alive, id](std::optional<std::int64_t> orderId) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;
    // Captures values only, so the request does not depend on the dialog's state once it is under
    // way.
    Request request = [id, orderId](HealthRepository& repository) { return repository.complete(id, orderId); };
    workplace::CardCall step = call(std::move(request));
    co_return co_await sendCardAction(id, std::move(step.action), std::move(step.reload));
  };
  // A blank field is accepted and completes the appointment without an order.
  workplace::OrderIdDialog dialog{.key = "health-complete", .title = "Complete Appointment", .label = "POS Order ID (optional)",
                                  .hint = "Leave blank to complete without order", .confirmLabel = "Complete", .blankAllowed = true,
                                  .send = std::move(send)};
  co_await workplace::askOrderId(context(), std::move(dialog));
}

// Asks first, then closes the appointment. `action` is the value picked in the sheet.
async::Task<void> HealthScreen::close(ClinicalAppointment appointment, std::string action) {
  if (busy(appointment.id)) co_return;
  const auto alive = lifetime();
  // Decides the wording, the dialog's key and the request together. Whatever is not "no_show" is
  // treated as a cancellation, so a new kind of closing needs its own case here.
  const bool noShow = action == "no_show";
  const std::string question = noShow ? "Mark " + appointment.patientName + " as not having come?"
                                      : "Cancel the appointment of " + appointment.patientName + "?";
  const bool yes = co_await workplace::confirmStep(context(), noShow ? "health-no-show" : "health-cancel",
                                                   noShow ? "No Show" : "Cancel Appointment", question,
                                                   noShow ? "No Show" : "Cancel Appointment");
  // `alive` is tested first: after the wait nothing of the screen may be used until it is known to
  // be there.
  if (!alive || !yes) co_return;
  const std::int64_t id = appointment.id;
  Request request = [id, noShow](HealthRepository& repository) { return noShow ? repository.noShow(id) : repository.cancel(id); };
  co_await send(id, std::move(request));
}

// Opens the sheet for one appointment and passes the choice on. The last argument tells the sheet
// whether the appointment is free for an action at that moment.
async::Task<void> HealthScreen::showActions(ClinicalAppointment appointment) {
  const auto alive = lifetime();
  const auto chosen = co_await workplace::showActionSheet(context(), "health-sheet", "person", appointment.patientName,
                                                          appointment.status, healthSheetEntries(appointment.status),
                                                          !busy(appointment.id));
  // No choice was made or the screen closed while the sheet was open; both leave the appointment
  // as it is.
  if (!alive || !chosen) co_return;
  if (*chosen == "advance") {
    co_await advance(std::move(appointment));
  } else {
    // Anything but the step forward is a way to close, and `close` still asks for confirmation.
    co_await close(std::move(appointment), *chosen);
  }
}

Node HealthScreen::build(BuildContext& context) {
  // Captures nothing, as patient cards are only for reading. Blood group and allergies get a line
  // only when they are filled in.
  auto patientsList = [](BuildContext& c, const std::vector<PatientProfile>& patients) -> Node {
    Nodes cards;
    for (const PatientProfile& patient : patients) {
      const std::string id = std::to_string(patient.id);
      Nodes lines{Text{.key = Key("health-patient-name-" + id), .text = patient.displayId(), .style = {.weight = 700}}};
      if (!patient.bloodGroup.empty()) {
        lines.push_back(Text{.text = "Blood group: " + patient.bloodGroup, .style = {.size = 12, .color = kSlate}});
      }
      if (!patient.allergies.empty()) {
        lines.push_back(Text{.text = "Allergies: " + patient.allergies, .style = {.size = 12, .color = tones::kAmber}, .maxLines = 1});
      }
      cards.push_back(Box{.key = Key("health-patient-" + id),
                          .child = workplace::card(c, Row{.gap = 12,
                                                          .children = {workplace::avatar(Icon{.name = "person", .size = 20, .color = kSky}, kSky),
                                                                       Expanded{.child = Column{.gap = 3, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                .mainAxisSize = MainAxisSize::min,
                                                                                                .children = std::move(lines)}}}})});
    }
    return workplace::cardList(std::move(cards));
  };
  auto appointmentsList = [this](BuildContext& c, const std::vector<ClinicalAppointment>& appointments) -> Node {
    Nodes cards;
    for (const ClinicalAppointment& appointment : appointments) {
      // One tone per state, used for both the avatar and the badge.
      const Color tone = healthStatusColor(appointment.status);
      const std::string id = std::to_string(appointment.id);
      Nodes lines{Text{.text = appointment.patientName, .style = {.weight = 700}},
                  Text{.key = Key("health-time-" + id), .text = healthFormatTime(appointment.scheduledAt), .style = {.size = 12}}};
      if (!appointment.notes.empty()) lines.push_back(Text{.text = appointment.notes, .style = {.size = 12, .color = kSlate}, .maxLines = 1});
      // Stays empty when the state has no next step, and the card then gets no chip.
      Node chip;
      if (const auto step = healthNextStep(appointment.status)) {
        // The chip is off while an action for this appointment runs. Its handler holds a copy of
        // the appointment, because the list it came from may be replaced by a reload before the
        // tap.
        chip = workplace::stepChip(Key("health-step-" + id), step->label, !busy(appointment.id),
                                   [this, appointment] { spawnFor(*this, advance(appointment), "a clinic step"); });
      }
      cards.push_back(workplace::stepCard(
          c, {.key = Key("health-appointment-" + id),
              .moreKey = Key("health-more-" + id),
              .leading = workplace::avatar(Icon{.name = "medical_services", .size = 20, .color = tone}, tone),
              .lines = std::move(lines),
              .badge = workplace::badge(Key("health-status-" + id), workplace::statusBadgeText(appointment.status), tone),
              .chip = std::move(chip),
              .onLongPress = [this, appointment] { spawnFor(*this, showActions(appointment), "a clinic appointment's actions"); }}));
    }
    return workplace::cardList(std::move(cards));
  };
  // The order must match the tabs given to the frame below: patients first, then appointments.
  Nodes pages{workplace::listPage<PatientProfile>({.provider = &healthPatientsProvider, .key = "health-patients", .what = "the patients", .emptyIcon = "person_search",
                                                  .emptyLines = {"No patients registered."}, .list = patientsList}),
              workplace::listPage<ClinicalAppointment>({.provider = &healthAppointmentsProvider, .key = "health-appointments", .what = "the appointments",
                                                       .emptyIcon = "event_note", .emptyLines = {"No active appointments."},
                                                       .list = appointmentsList})};
  return frame(context, {.key = "health", .title = "Health Clinic",
                         .refresh = [this] {
                           // A refresh reads both lists again, whichever tab is open. The actions,
                           // in contrast, reload only the appointments.
                           invalidate(healthPatientsProvider);
                           invalidate(healthAppointmentsProvider);
                         },
                         .tabs = {{.label = "Patients", .icon = "person_search"}, {.label = "Appointments", .icon = "event_note"}},
                         .pages = std::move(pages)});
}

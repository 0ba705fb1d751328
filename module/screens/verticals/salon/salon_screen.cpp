/*
 * Shows a salon's active appointments and its service menu in two tabs, and moves appointments
 * through their steps on the server. The providers load both lists through one shared repository,
 * and `build` turns them into searchable, filterable cards. A tap on a card's chip or a choice
 * from its action sheet leads to `advance`, `cancel` or `checkout`. These wrap a repository call
 * together with a reload of the appointments, and run it under the appointment's id, by which
 * `busy` also asks. The small functions between the repository and the screen derive labels,
 * colours and menu entries from the status, and nothing in them changes state.
 */
#include "screens/verticals/salon/salon_screen.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include <fmt/format.h>
#include <glib.h>

#include "core/components/filtered_list.hpp"
#include "core/utils/date_time.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;
using workplace::kDeepBlue;
using workplace::kSlate;

const ScreenRegistration<SalonScreen> kSalonScreen{ScreenModule::services};

// The closing slash matters: `step` appends the id directly, so cancelling appointment 7 posts to
// "/api/verticals/salon/appointments/7/cancel/".
constexpr const char* kAppointmentsPath = "/api/verticals/salon/appointments/";

const state::Provider<std::shared_ptr<SalonRepository>> salonRepositoryProvider{
    [](state::Ref&) { return std::make_shared<SalonRepository>(); }, {.name = "salonRepository"}};

const auto salonServicesProvider =
    workplace::listProvider<salonRepositoryProvider, &SalonRepository::getServices>("salonServices");
// The card actions name this provider as well as the page, so a step that was carried out is
// followed by fresh appointments. The services are left as they are.
const auto salonAppointmentsProvider =
    workplace::listProvider<salonRepositoryProvider, &SalonRepository::getAppointments>("salonAppointments");

// Compares the server's category keys exactly, lower case included. "other" and every key not
// listed get the scissors icon.
std::string categoryIcon(const std::string& key) {
  if (key == "hair") return "face";
  if (key == "nails") return "back_hand";
  if (key == "skin") return "spa";
  if (key == "body") return "self_improvement";
  if (key == "makeup") return "brush";
  return "content_cut";
}

}  // namespace

// The id is required, while a missing duration counts as 30 minutes, so a service without
// "duration_minutes" is listed as "30 min".
ServiceMenuItem ServiceMenuItem::fromJson(const nlohmann::json& json) {
  const JsonFields fields = workplace::recordFields(json, "A salon service");
  return {.id = fields.requireInteger("id"),
          .name = fields.strictText("name"),
          .category = fields.strictText("category"),
          .durationMinutes = fields.strictOptInteger("duration_minutes").value_or(30)};
}

// Also checks fields the screen does not keep: the staff id is read and dropped, and the service
// ids are looked through, so that a record of the wrong shape is refused here.
SalonAppointment SalonAppointment::fromJson(const nlohmann::json& json) {
  const JsonFields fields = workplace::recordFields(json, "A salon appointment");
  (void)fields.strictOptInteger("staff_id");
  if (const nlohmann::json* services = fields.strictOptArray("service_ids")) {
    for (const nlohmann::json& service : *services) {
      // One bad entry refuses the whole appointment. [4, "5"] throws, and so does [4, 5.0],
      // because a number written with a fraction is not an integer to the JSON library.
      if (!service.is_number_integer()) throw JsonReadError("\"service_ids\" holds a value that is not an integer");
    }
  }
  // A missing name becomes "Guest" and a missing status "scheduled", which also decides the step
  // offered. The time stays text at this point: `salonFormatTime` parses it later, so an odd
  // timestamp does not cost the record.
  return {.id = fields.requireInteger("id"),
          .clientName = fields.strictText("client_name", "Guest"),
          .clientPhone = fields.strictText("client_phone"),
          .status = fields.strictText("status", "scheduled"),
          .scheduledAt = fields.strictText("scheduled_at")};
}

async::Task<std::vector<ServiceMenuItem>> SalonRepository::getServices() {
  return list<ServiceMenuItem>("/api/verticals/salon/services/");
}

async::Task<std::vector<SalonAppointment>> SalonRepository::getAppointments() {
  // Asks for exactly the four statuses for which `salonNextStep` has a step. A new active status
  // has to be added in both places, or its appointments are not requested or have no chip.
  return list<SalonAppointment>(kAppointmentsPath, {{"status", "scheduled,confirmed,arrived,in_progress"}});
}

// The one place where the address of an action is put together. `body` and `decision` are handed
// on separately, and only `advanceAppointment` gives a decision.
async::Task<SalonAppointment> SalonRepository::step(std::int64_t id, const char* action, nlohmann::json body,
                                                    std::optional<nlohmann::json> decision) {
  return act<SalonAppointment>(fmt::format("{}{}/{}/", kAppointmentsPath, id, action), std::move(body), std::move(decision));
}

async::Task<SalonAppointment> SalonRepository::advanceAppointment(std::int64_t id, std::string from) {
  // `from` is the status the card showed when the step was chosen, not a status looked up now.
  // `json::object()` sends "{}", where a default-made value would be "null".
  return step(id, "advance", nlohmann::json::object(), nlohmann::json{{"advance_from", std::move(from)}});
}

async::Task<SalonAppointment> SalonRepository::cancelAppointment(std::int64_t id) {
  return step(id, "cancel", nlohmann::json::object());
}

async::Task<SalonAppointment> SalonRepository::checkoutAppointment(std::int64_t id, std::int64_t orderId) {
  return step(id, "checkout", nlohmann::json{{"order_id", orderId}});
}

// Anything outside the five known statuses is slate, so a status new to this code still draws a
// card.
Color salonStatusColor(std::string_view status) {
  if (status == "scheduled") return tones::kBlue;
  if (status == "confirmed") return kDeepBlue;
  if (status == "arrived") return tones::kAmber;
  if (status == "in_progress") return tones::kGreen;
  if (status == "cancelled") return tones::kRed;
  return kSlate;
}

// The label names the move out of the given status, so "arrived" gives "Start". Empty means there
// is nothing to advance to; both the card's chip and the sheet's first entry depend on this answer
// and so stay in agreement.
std::optional<std::string> salonNextStep(std::string_view status) {
  if (status == "scheduled") return "Confirm";
  if (status == "confirmed") return "Mark Arrived";
  if (status == "arrived") return "Start";
  if (status == "in_progress") return "Complete";
  return std::nullopt;
}

// "scheduled" gives Confirm and Cancel; "in_progress" gives Complete, Checkout and Cancel; an
// unknown status leaves only Cancel. The `value` texts are what `showActions` compares, so they
// must be changed together.
std::vector<workplace::SheetEntry> salonSheetEntries(std::string_view status) {
  std::vector<workplace::SheetEntry> entries;
  if (const auto step = salonNextStep(status)) {
    entries.push_back({.key = "salon-sheet-advance", .icon = "arrow_forward", .label = *step, .color = kDeepBlue, .value = "advance"});
  }
  if (status == "in_progress") {
    entries.push_back({.key = "salon-sheet-checkout", .icon = "point_of_sale", .label = "Checkout with Order", .color = kDeepBlue,
                       .value = "checkout"});
  }
  entries.push_back({.key = "salon-sheet-cancel", .icon = "cancel", .label = "Cancel Appointment", .color = tones::kRed, .value = "cancel"});
  return entries;
}

// Text that does not parse is shown as it came. Otherwise the time is given on the local clock
// with both parts padded, so five past nine reads "09:05".
std::string salonFormatTime(const std::string& scheduledAt) {
  const std::optional<Timestamp> at = parseIsoTimestamp(scheduledAt);
  if (!at) return scheduledAt;
  const TimeOfDay time = localTimeOfDay(*at);
  return fmt::format("{:02}:{:02}", time.hour, time.minute);
}

std::string salonInitial(const std::string& clientName) {
  if (clientName.empty()) return "?";
  // The check has to come first, since GLib's character functions are undefined on text that is
  // not valid UTF-8. Such a name gives its first byte unchanged.
  if (!g_utf8_validate(clientName.data(), static_cast<gssize>(clientName.size()), nullptr)) return clientName.substr(0, 1);
  char upper[8] = {};
  // Takes the first character, not the first byte, so "élodie" gives "É", which is two bytes long.
  // GLib writes no closing zero and reports the length, which is why the result is built from
  // both; the buffer exceeds the six bytes it may need.
  const gint length = g_unichar_to_utf8(g_unichar_toupper(g_utf8_get_char(clientName.c_str())), upper);
  return std::string(upper, static_cast<std::size_t>(length));
}

std::string salonCategoryLabel(const std::string& key) {
  if (key == "hair") return "Hair";
  if (key == "nails") return "Nails";
  if (key == "skin") return "Skin Care";
  if (key == "body") return "Body Treatments";
  if (key == "makeup") return "Makeup";
  if (key == "other") return "Other";
  std::string label = key;
  // A key without a fixed label gets a capital first letter: "waxing" becomes "Waxing". The cast
  // is needed because `toupper` is undefined for negative values, which bytes above 127 can be in
  // a plain char.
  if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

// Groups stand in the order in which their category first appears, and services keep their order
// within. Hair, nails, hair gives a hair group of two and then a nails group of one. A map would
// sort the groups by key instead.
std::vector<std::pair<std::string, std::vector<ServiceMenuItem>>> salonServiceGroups(const std::vector<ServiceMenuItem>& services) {
  std::vector<std::pair<std::string, std::vector<ServiceMenuItem>>> groups;
  for (const ServiceMenuItem& service : services) {
    // Services without a category join those marked "other" in one group.
    const std::string key = service.category.empty() ? "other" : service.category;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    // The iterator is taken from `insert` because growing the vector can move its elements and
    // leave the old one invalid.
    if (group == groups.end()) group = groups.insert(groups.end(), {key, {}});
    group->second.push_back(service);
  }
  return groups;
}

// Pairs the request with the reload of the appointments, so that `send` and the checkout dialog
// treat the list the same way.
workplace::CardCall SalonScreen::call(Request request) {
  return workplace::cardCall(read(salonRepositoryProvider), std::move(request), container(), salonAppointmentsProvider);
}

async::Task<void> SalonScreen::send(std::int64_t id, Request request) {
  workplace::CardCall step = call(std::move(request));
  co_await runCardAction(id, std::move(step.action), std::move(step.reload));
}

// The appointment is taken by value, as in the other actions: a coroutine goes on after it has
// been suspended, when the list that held the original may already have been replaced.
async::Task<void> SalonScreen::advance(SalonAppointment appointment) {
  const std::int64_t id = appointment.id;
  Request request = [id, from = appointment.status](SalonRepository& repository) { return repository.advanceAppointment(id, from); };
  co_await send(id, std::move(request));
}

async::Task<void> SalonScreen::cancel(SalonAppointment appointment) {
  // Asked before the dialog opens, so no confirmation is shown for an appointment that already has
  // an action running.
  if (busy(appointment.id)) co_return;
  // Must be taken before the first wait. The screen can be closed while the dialog is open, and
  // then `this` may no longer be used.
  const auto alive = lifetime();
  const bool yes = co_await workplace::confirmStep(context(), "salon-cancel", "Cancel Appointment",
                                                   "Cancel the appointment of " + appointment.clientName + "?", "Cancel Appointment");
  // `alive` is tested before anything touches the screen again. Declining the dialog ends here
  // too, with nothing sent.
  if (!alive || !yes) co_return;
  const std::int64_t id = appointment.id;
  Request request = [id](SalonRepository& repository) { return repository.cancelAppointment(id); };
  co_await send(id, std::move(request));
}

async::Task<void> SalonScreen::checkout(SalonAppointment appointment) {
  if (busy(appointment.id)) co_return;
  const auto alive = lifetime();
  const std::int64_t id = appointment.id;
  // Sent with the dialog open, which keeps the number through a refusal or an answer that was lost.
  SaveOf<std::optional<std::int64_t>> send = [this, alive, id](std::optional<std::int64_t> order) -> async::Task<std::optional<std::string>> {
    // The dialog may call this after the screen has gone, so the test comes before `call`, which
    // uses `this`. An empty result carries no message.
    if (!alive) co_return std::nullopt;
    const std::int64_t orderId = order.value_or(0);
    Request request = [id, orderId](SalonRepository& repository) { return repository.checkoutAppointment(id, orderId); };
    workplace::CardCall step = call(std::move(request));
    // `sendCardAction` is used here, not `runCardAction`, because its optional text is the answer
    // the open dialog waits for.
    co_return co_await sendCardAction(id, std::move(step.action), std::move(step.reload));
  };
  workplace::OrderIdDialog dialog{.key = "salon-checkout", .title = "Link to POS Order", .label = "Order ID",
                                  .hint = "Enter the POS order ID", .confirmLabel = "Checkout", .blankAllowed = false,
                                  .autofocus = true, .send = std::move(send)};
  // The function is moved into the dialog, and the dialog into this call. A coroutine lambda reads
  // its captures from the function object, so that object must outlive a request still running.
  co_await workplace::askOrderId(context(), std::move(dialog));
}

async::Task<void> SalonScreen::showActions(SalonAppointment appointment) {
  const auto alive = lifetime();
  // The last argument is worked out once, when the sheet opens. The entries likewise follow the
  // status held by this copy of the appointment, even if the list is reloaded meanwhile.
  const auto chosen = co_await workplace::showActionSheet(context(), "salon-sheet", "person", appointment.clientName, appointment.status,
                                                          salonSheetEntries(appointment.status), !busy(appointment.id));
  // Closing the sheet without a choice gives an empty value and ends here, as does a screen closed
  // in the meantime.
  if (!alive || !chosen) co_return;
  if (*chosen == "advance") {
    co_await advance(std::move(appointment));
  } else if (*chosen == "checkout") {
    co_await checkout(std::move(appointment));
  } else if (*chosen == "cancel") {
    co_await cancel(std::move(appointment));
  }
}

Node SalonScreen::build(BuildContext& context) {
  auto appointmentCards = [this](BuildContext& c, const std::vector<SalonAppointment>& shown) -> Node {
    Nodes cards;
    for (const SalonAppointment& appointment : shown) {
      const Color tone = salonStatusColor(appointment.status);
      // The id goes into every key of the card, so that parts of different appointments stay
      // distinct when the list is filtered or reloaded.
      const std::string id = std::to_string(appointment.id);
      Nodes lines{Text{.text = appointment.clientName, .style = {.weight = 700}}};
      if (!appointment.clientPhone.empty()) lines.push_back(Text{.text = appointment.clientPhone, .style = {.size = 12, .color = kSlate}});
      lines.push_back(Text{.key = Key("salon-time-" + id), .text = salonFormatTime(appointment.scheduledAt), .style = {.size = 12, .color = kSlate}});
      Node chip;
      // Without a next step `chip` stays an empty node. While an action for this appointment runs,
      // the chip is still shown but disabled.
      if (const auto step = salonNextStep(appointment.status)) {
        chip = workplace::stepChip(Key("salon-step-" + id), *step, !busy(appointment.id),
                                   [this, appointment] { spawnFor(*this, advance(appointment), "a salon step"); });
      }
      Node initial = Text{.key = Key("salon-initial-" + id), .text = salonInitial(appointment.clientName), .style = {.weight = 700, .color = tone}};
      cards.push_back(workplace::stepCard(
          c, {.key = Key("salon-appointment-" + id),
              .moreKey = Key("salon-more-" + id),
              .leading = workplace::avatar(std::move(initial), tone),
              .lines = std::move(lines),
              .badge = workplace::badge(Key("salon-status-" + id), workplace::statusBadgeText(appointment.status), tone),
              .chip = std::move(chip),
              .onLongPress = [this, appointment] { spawnFor(*this, showActions(appointment), "a salon appointment's actions"); }}));
    }
    return workplace::cardList(std::move(cards));
  };
  // `appointmentCards` is copied into this function and from there into the list. A reference
  // would dangle, because the page calls these after `build` has returned.
  auto appointmentsList = [appointmentCards](BuildContext&, const std::vector<SalonAppointment>& list) -> Node {
    return FilteredList<SalonAppointment>{
        .key = "salon-appointments-list",
        .items = list,
        .searchTexts = [](const SalonAppointment& a) { return ListSearchValues{a.clientName, a.clientPhone}; },
        .builder = appointmentCards,
        .searchHint = "Find by client or phone",
        .filters = listFiltersBy<SalonAppointment>(list, [](const SalonAppointment& a) { return listLabel(a.status); })};
  };
  auto servicesList = [](BuildContext&, const std::vector<ServiceMenuItem>& list) -> Node {
    return FilteredList<ServiceMenuItem>{
        .key = "salon-services-list",
        .items = list,
        .searchTexts = [](const ServiceMenuItem& s) { return ListSearchValues{s.name, s.category}; },
        .builder = [](BuildContext& c, const std::vector<ServiceMenuItem>& shown) -> Node {
          Nodes sections;
          // Groups only the services left by search and filter, so a category without a match has
          // no heading either.
          for (const auto& [key, services] : salonServiceGroups(shown)) {
            Nodes rows;
            for (const ServiceMenuItem& service : services) {
              // A divider goes in before every row but the first, so three services make five
              // children and no line ends the card.
              if (!rows.empty()) rows.push_back(Divider{});
              rows.push_back(Box{.key = Key("salon-service-" + std::to_string(service.id)), .padding = EdgeInsets::symmetric(0, 8),
                                 .child = Row{.gap = 12,
                                              .children = {workplace::avatar(Icon{.name = categoryIcon(key), .size = 16, .color = kDeepBlue}, kDeepBlue, 32),
                                                           Expanded{.child = Text{.text = service.name, .style = {.weight = 600}}},
                                                           Text{.text = std::to_string(service.durationMinutes) + " min"}}}});
            }
            // The heading is a sibling of the card, not part of it. `key` is already "other" for
            // services without a category, so icon and label need no case of their own for it.
            sections.push_back(Row{.key = Key("salon-group-" + key), .gap = 8,
                                   .children = {Icon{.name = categoryIcon(key), .size = 20},
                                                Text{.text = salonCategoryLabel(key), .style = {.weight = 700}}}});
            sections.push_back(workplace::card(c, Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                         .children = std::move(rows)}));
          }
          return workplace::cardList(std::move(sections));
        },
        .searchHint = "Find a service",
        .filters = listFiltersBy<ServiceMenuItem>(list, [](const ServiceMenuItem& s) { return listLabel(s.category); })};
  };
  // The order of the pages must match that of `tabs` below, appointments first, since the two
  // lists are tied together only by position.
  Nodes pages{workplace::listPage<SalonAppointment>({.provider = &salonAppointmentsProvider, .key = "salon-appointments", .what = "the appointments", .emptyIcon = "calendar_today",
                                                    .emptyLines = {"No active appointments today."}, .list = appointmentsList}),
              workplace::listPage<ServiceMenuItem>({.provider = &salonServicesProvider, .key = "salon-services", .what = "the services", .emptyIcon = "content_cut",
                                                   .emptyLines = {"No services configured yet.", "Add services in the salon settings."},
                                                   .list = servicesList})};
  Node fab = AdaptiveFloatingActionButton{.key = "salon-new-appointment",
                                          .onPressed = [this] {
                                            showSnackBar(this->context(), SnackBar{.message = "Appointment booking form coming soon.",
                                                                                   .duration = std::chrono::seconds(4)});
                                          },
                                          .icon = "add", .label = "New Appointment"};
  // Refreshing invalidates both lists whichever tab is open, so the hidden one does not keep old
  // data.
  return frame(context, {.key = "salon", .title = "Salon & Beauty",
                         .refresh = [this] {
                           invalidate(salonAppointmentsProvider);
                           invalidate(salonServicesProvider);
                         },
                         .tabs = {{.label = "Appointments", .icon = "calendar_today"}, {.label = "Services", .icon = "content_cut"}},
                         .pages = std::move(pages), .floatingButton = std::move(fab)});
}

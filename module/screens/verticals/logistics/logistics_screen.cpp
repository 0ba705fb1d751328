/*
 * Shows vehicles and deliveries in two tabs and moves a delivery from status to status through
 * server calls. The status string steers the delivery side: it picks the card's chip, the colour,
 * the sheet's entries and the call that advance() makes. Each write is a Request, a function over
 * the repository, which call() joins with the reload of the deliveries list. Steps that need no
 * input go out through send(), while the assignment and failure dialogs stay open and go through
 * sendOpen(), whose answer they show. A coroutine that goes on after an await checks the screen's
 * lifetime before it touches the screen again.
 */
#include "screens/verticals/logistics/logistics_screen.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include <fmt/format.h>

#include "core/components/filtered_list.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/reason_dialog.hpp"

namespace {

using namespace ui;
using workplace::kDeepBlue;
using workplace::kSlate;

const ScreenRegistration<LogisticsScreen> kLogisticsScreen{ScreenModule::services};

// Ends in a slash because _transition() appends the id straight after it.
constexpr const char* kDeliveriesPath = "/api/verticals/logistics/delivery-orders/";

// Both list providers and the screen's writes take their repository from this provider.
const state::Provider<std::shared_ptr<LogisticsRepository>> logisticsRepositoryProvider{
    [](state::Ref&) { return std::make_shared<LogisticsRepository>(); }, {.name = "logisticsRepository"}};

// Watched by the Vehicles tab and by the assignment dialog, so the dialog offers the same vehicles
// as the tab lists.
const auto logisticsVehiclesProvider =
    workplace::listProvider<logisticsRepositoryProvider, &LogisticsRepository::getVehicles>("logisticsVehicles");
// Named in call() as the list to reload, so a write on a card refreshes this one and leaves the
// vehicles alone.
const auto logisticsDeliveriesProvider =
    workplace::listProvider<logisticsRepositoryProvider, &LogisticsRepository::getDeliveries>("logisticsDeliveries");

// Falls back to the id so that an option never has an empty label: id 7 without a registration and
// with type "van" gives "Vehicle #7 (van)", and without a type just "Vehicle #7".
std::string vehicleLabel(const DeliveryVehicle& vehicle) {
  std::string label = vehicle.registrationNumber.empty() ? "Vehicle #" + std::to_string(vehicle.id) : vehicle.registrationNumber;
  if (!vehicle.vehicleType.empty()) label += " (" + vehicle.vehicleType + ")";
  return label;
}

struct AssignDialogProps {
  // Answers none once the assignment is taken, else the text to show in the dialog.
  SaveOf<DeliveryAssignment> send;  // while the dialog stays open
};

// The assignment: a vehicle from the active ones (or none) and the driver's number, refused under its
// field while it is not a whole number; sent while the dialog stays open, which says a failure inside itself.
class AssignDialog final : public SaveSheet<AssignDialogProps, ConsumerStatefulViewOf<AssignDialogProps>> {
 public:
  // The picker has three forms: the dropdown when a list is at hand, an error text when there is
  // only an error, and a loading text otherwise. The Assign button depends on none of them, so a
  // delivery can be given to a driver alone while the vehicles are loading or could not be read.
  Node build(BuildContext& context) override {
    const auto& vehicles = watch(logisticsVehiclesProvider);
    Node picker;
    if (const auto* list = vehicles.valueOrNull()) {
      // Option values are strings, so the ids are written as text here and read back in confirm().
      // The first option carries no value, which lets the clerk take back a vehicle already
      // picked.
      std::vector<DropdownOption> options{{.value = std::nullopt, .label = "No vehicle"}};
      for (const DeliveryVehicle& vehicle : *list) options.push_back({.value = std::to_string(vehicle.id), .label = vehicleLabel(vehicle)});
      picker = Dropdown{.key = "logistics-assign-vehicle", .value = vehicle_, .options = std::move(options),
                        .onChanged = [this](const std::optional<std::string>& value) { setState([&] { vehicle_ = value; }); },
                        .label = "Vehicle (optional)", .hint = "No vehicle"};
    } else if (vehicles.hasError()) {
      picker = Text{.key = "logistics-assign-vehicles-error",
                    .text = loadFailureText("the vehicles", vehicles.error()),
                    .style = {.color = tones::kRed}};
    } else {
      picker = Text{.key = "logistics-assign-vehicles-loading", .text = "Loading vehicles...", .style = {.color = kSlate}};
    }
    // Typing clears the refusal from the last attempt, and setState runs only when there was one,
    // so ordinary typing causes no extra rebuild from here.
    Nodes content{std::move(picker),
                  TextField{.key = "logistics-assign-driver", .controller = &driver_, .label = "Driver ID (optional)",
                            .error = refusal_, .onChanged = [this](const std::string&) {
                              if (!refusal_.empty()) setState([&] { refusal_.clear(); });
                            },
                            .onSubmitted = [this](const std::string&) { confirm(); }}};
    // The failure goes under the fields as one more row, so the chosen vehicle and the typed
    // number stay as they are for another try.
    if (std::optional<Node> failure = failureNotice(context, Key("logistics-assign-failure"), failure_)) content.push_back(std::move(*failure));
    // The button callbacks run after build() has returned, so Cancel asks the view for its context
    // and does not hold on to the parameter.
    return AlertDialog{
        .key = "logistics-assign",
        .title = "Assign Delivery",
        .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(content)},
        .actions = {Button{.key = "logistics-assign-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "logistics-assign-confirm", .label = "Assign", .onPressed = [this] { confirm(); }, .enabled = !saving_,
                           .loading = saving_}}};
  }

 private:
  void confirm() {
    // Enter in the driver field gets here without the button, which is disabled during a save, so
    // a second send has to be stopped here as well.
    if (saving_) return;
    const workplace::IdReading driver = workplace::readIdField(driver_.text(), true, "driver ID");
    // A number that cannot be read stops the save before anything is sent; the text lands in the
    // field's error line.
    if (!driver.refusal.empty()) {
      setState([&] { refusal_ = driver.refusal; });
      return;
    }
    // A vehicle left out stays empty here and reaches the server as null.
    DeliveryAssignment assignment{.driverId = driver.id};
    // The text was made by std::to_string from a 64-bit id in build(), so std::stoll can read it
    // back without throwing.
    if (vehicle_) assignment.vehicleId = std::stoll(*vehicle_);
    // This is a plain callback that cannot await, so the save is spawned as its own task.
    spawnFor(*this, saveWhileOpen(props().send, assignment, true), "a delivery's assignment");
  }

  // Empty both before any choice and after "No vehicle"; the two are sent alike.
  std::optional<std::string> vehicle_;
  TextController driver_;
  // The driver field's error; an empty string means there is none.
  std::string refusal_;
};

}  // namespace

// Only the id has no fallback. The fallbacks for status and active flag repeat the member defaults
// in the header, so change them together.
DeliveryVehicle DeliveryVehicle::fromJson(const nlohmann::json& json) {
  const JsonFields fields = workplace::recordFields(json, "A delivery vehicle");
  return {.id = fields.requireInteger("id"),
          .registrationNumber = fields.strictText("registration_number"),
          .vehicleType = fields.strictText("vehicle_type"),
          .status = fields.strictText("status", "available"),
          .isActive = fields.strictFlag("is_active", true)};
}

DeliveryOrder DeliveryOrder::fromJson(const nlohmann::json& json) {
  const JsonFields fields = workplace::recordFields(json, "A delivery order");
  // These values are read for the type check alone and then dropped: the screen shows none of
  // them, yet a wrong type in one still fails the read.
  for (const char* key : {"order_id", "vehicle", "driver_id"}) (void)fields.strictOptInteger(key);
  for (const char* key : {"recipient_phone", "scheduled_at"}) (void)fields.strictOptText(key);
  return {.id = fields.requireInteger("id"),
          .orderNumber = fields.strictText("order_number"),
          .recipientName = fields.strictText("recipient_name"),
          .deliveryAddress = fields.strictText("delivery_address"),
          .status = fields.strictText("status", "pending")};
}

// The filter travels with the request and the screen does not test isActive again, so which
// vehicles appear rests on the server's answer.
async::Task<std::vector<DeliveryVehicle>> LogisticsRepository::getVehicles() {
  return list<DeliveryVehicle>("/api/verticals/logistics/vehicles/", {{"is_active", "true"}});
}

// No filter is passed, so finished and failed orders are listed too when the server returns them.
async::Task<std::vector<DeliveryOrder>> LogisticsRepository::getDeliveries() { return list<DeliveryOrder>(kDeliveriesPath); }

// Builds the address of one action on one order: id 7 with "pickup" gives
// "/api/verticals/logistics/delivery-orders/7/pickup/". The body is an empty object unless the
// caller gives one.
async::Task<DeliveryOrder> LogisticsRepository::_transition(std::int64_t id, const char* action, nlohmann::json body) {
  return act<DeliveryOrder>(fmt::format("{}{}/{}/", kDeliveriesPath, id, action), std::move(body));
}

async::Task<DeliveryOrder> LogisticsRepository::assign(std::int64_t id, std::optional<std::int64_t> vehicleId,
                                                       std::optional<std::int64_t> driverId) {
  // Both arms of the conditional must have one type, hence the explicit json around the null.
  auto idOrNull = [](const std::optional<std::int64_t>& value) { return value ? nlohmann::json(*value) : nlohmann::json(nullptr); };
  // Both keys go out even when empty: vehicle 4 without a driver sends {"vehicle_id": 4,
  // "driver_id": null}.
  return _transition(id, "assign", nlohmann::json{{"vehicle_id", idOrNull(vehicleId)}, {"driver_id", idOrNull(driverId)}});
}

// This step and the next two carry no data, so the default empty object is their body.
async::Task<DeliveryOrder> LogisticsRepository::pickup(std::int64_t id) { return _transition(id, "pickup"); }

async::Task<DeliveryOrder> LogisticsRepository::inTransit(std::int64_t id) { return _transition(id, "in_transit"); }

async::Task<DeliveryOrder> LogisticsRepository::deliver(std::int64_t id) { return _transition(id, "deliver"); }

async::Task<DeliveryOrder> LogisticsRepository::fail(std::int64_t id, std::string reason) {
  return _transition(id, "fail", nlohmann::json{{"reason", std::move(reason)}});
}

// The path is pending, assigned, picked_up, in_transit; the last step leads to delivery. Any other
// status, such as "delivered", "failed" or one not known here, has no next step, so its card gets
// no chip and its sheet no "advance" entry. advance() maps the same statuses to calls by itself: a
// status added only here would give a chip that sends nothing.
std::optional<DeliveryStep> deliveryNextStep(std::string_view status) {
  if (status == "pending") return DeliveryStep{"Assign", "assign"};
  if (status == "assigned") return DeliveryStep{"Picked Up", "pickup"};
  if (status == "picked_up") return DeliveryStep{"In Transit", "in_transit"};
  if (status == "in_transit") return DeliveryStep{"Delivered", "deliver"};
  return std::nullopt;
}

// Used for the card's icon and its badge; an unknown status falls to the neutral slate.
Color deliveryStatusColor(std::string_view status) {
  if (status == "assigned") return tones::kBlue;
  if (status == "picked_up") return tones::kAmber;
  if (status == "in_transit") return kDeepBlue;
  if (status == "delivered") return tones::kGreen;
  if (status == "failed") return tones::kRed;
  return kSlate;
}

// Vehicles have their own set of statuses, so this stays apart from the delivery colours; an
// unknown one is slate here too.
Color vehicleStatusColor(std::string_view status) {
  if (status == "available") return tones::kGreen;
  if (status == "on_trip") return tones::kAmber;
  if (status == "maintenance") return tones::kRed;
  return kSlate;
}

std::string vehicleTypeIcon(std::string_view type) {
  std::string lower(type);
  // std::tolower is undefined for negative values other than EOF, so each char passes through
  // unsigned char first. "Van" becomes "van" and gets "airport_shuttle"; "Truck" matches nothing
  // and gets the lorry.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "motorcycle") return "two_wheeler";
  if (lower == "car") return "directions_car";
  if (lower == "van") return "airport_shuttle";
  return "local_shipping";
}

// The `value` of each entry is what showActions() compares, so the two must change together.
// "assigned" gives one entry, "picked_up" gives "In Transit" and "Mark Failed", and "delivered"
// gives an empty list.
std::vector<workplace::SheetEntry> deliverySheetEntries(std::string_view status) {
  std::vector<workplace::SheetEntry> entries;
  if (const auto step = deliveryNextStep(status)) {
    entries.push_back({.key = "logistics-sheet-advance", .icon = "arrow_forward", .label = step->label, .color = kDeepBlue, .value = "advance"});
  }
  if (status == "picked_up" || status == "in_transit") {
    entries.push_back({.key = "logistics-sheet-fail", .icon = "warning", .label = "Mark Failed", .color = tones::kRed, .value = "fail"});
  }
  return entries;
}

// Both ways of sending come through here, so a write cannot leave out the reload.
workplace::CardCall LogisticsScreen::call(Request request) {
  return workplace::cardCall(read(logisticsRepositoryProvider), std::move(request), container(), logisticsDeliveriesProvider);
}

// The id passed on is the same one that the busy() checks on cards and dialogs ask about.
async::Task<void> LogisticsScreen::send(std::int64_t id, Request request) {
  workplace::CardCall step = call(std::move(request));
  co_await runCardAction(id, std::move(step.action), std::move(step.reload));
}

// Hands the outcome back to the caller, where send() returns nothing, since here an open dialog
// has to show it.
async::Task<std::optional<std::string>> LogisticsScreen::sendOpen(std::int64_t id, Request request) {
  workplace::CardCall step = call(std::move(request));
  co_return co_await sendCardAction(id, std::move(step.action), std::move(step.reload));
}

// Takes the delivery by value: a coroutine lives past its caller's statement, and a reference
// could outlast the list it came from.
async::Task<void> LogisticsScreen::advance(DeliveryOrder delivery) {
  const std::int64_t id = delivery.id;
  Request request;
  // Assigning needs a vehicle and a driver, so this status opens the dialog; the delivery may be
  // moved away because the function ends here.
  if (delivery.status == "pending") {
    co_await showAssignDialog(std::move(delivery));
    co_return;
  }
  // The status picks at most one of the three calls, each named after the state being entered:
  // "picked_up" calls inTransit().
  if (delivery.status == "assigned") request = [id](LogisticsRepository& repository) { return repository.pickup(id); };
  if (delivery.status == "picked_up") request = [id](LogisticsRepository& repository) { return repository.inTransit(id); };
  if (delivery.status == "in_transit") request = [id](LogisticsRepository& repository) { return repository.deliver(id); };
  // A status without a step leaves the request empty, and calling an empty std::function would
  // throw.
  if (request) co_await send(id, std::move(request));
}

async::Task<void> LogisticsScreen::showAssignDialog(DeliveryOrder delivery) {
  // A delivery with a write still running gets no dialog, so a second write on it cannot start
  // from here.
  if (busy(delivery.id)) co_return;
  const std::int64_t id = delivery.id;
  // Sent with the dialog open, which keeps what was chosen through a refusal or an answer that was lost.
  SaveOf<DeliveryAssignment> send = [this, alive = lifetime(), id](DeliveryAssignment chosen) -> async::Task<std::optional<std::string>> {
    // The dialog can call this after the screen has gone, so the token is tested before `this` is
    // used. None reads as taken, so no failure is shown.
    if (!alive) co_return std::nullopt;
    // The choice is copied into the request, which therefore does not depend on the dialog's own
    // state while it runs.
    Request request = [id, chosen](LogisticsRepository& repository) { return repository.assign(id, chosen.vehicleId, chosen.driverId); };
    co_return co_await sendOpen(id, std::move(request));
  };
  // The builder copies `send` into the props and does not move it, so a second run of the builder
  // still has it.
  OverlayBuilder builder = withOpenerScopes(context(), [send](BuildContext&) -> Node { return view<AssignDialog>(AssignDialogProps{.send = send}); });
  ResponsiveDialogOptions options{.desktopMaxWidth = 480.0};
  // The result is not used: the write has already gone through `send`, and the await only lasts
  // until the dialog closes.
  co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
}

async::Task<void> LogisticsScreen::showFailDialog(DeliveryOrder delivery) {
  if (busy(delivery.id)) co_return;
  const std::int64_t id = delivery.id;
  // Sent with the dialog open, which keeps the reason through a refusal or an answer that was lost.
  SaveOf<std::string> send = [this, alive = lifetime(), id](std::string why) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;
    // The reason is copied out on each run, so running the request again sends the same text.
    Request request = [id, why](LogisticsRepository& repository) { return repository.fail(id, why); };
    co_return co_await sendOpen(id, std::move(request));
  };
  ReasonDialogProps dialog{.title = "Mark as Failed", .fieldKey = "logistics-fail-reason", .fieldLabel = "Reason",
                           .backKey = "logistics-fail-cancel", .backLabel = "Cancel",
                           .confirmKey = "logistics-fail-confirm", .confirmLabel = "Confirm",
                           .failureKey = "logistics-fail-failure", .autofocus = true, .destructive = true, .send = std::move(send)};
  ReasonDialogOptions options{.key = "logistics-fail"};
  co_await askReasonAndSend(context(), std::move(dialog), std::move(options));
}

async::Task<void> LogisticsScreen::showActions(DeliveryOrder delivery) {
  // Taken before the sheet opens, because the screen may be gone by the time it closes.
  const auto alive = lifetime();
  // The entries and the later step use the same copy of the delivery, so what was offered and what
  // is sent agree even when the list reloads meanwhile. The busy state is read once, as the sheet
  // opens.
  const auto chosen = co_await workplace::showActionSheet(context(), "logistics-sheet", "local_shipping", delivery.recipientName,
                                                          delivery.status, deliverySheetEntries(delivery.status), !busy(delivery.id));
  // No choice means the sheet was closed without an entry.
  if (!alive || !chosen) co_return;
  if (*chosen == "advance") {
    co_await advance(std::move(delivery));
  } else if (*chosen == "fail") {
    co_await showFailDialog(std::move(delivery));
  }
}

Node LogisticsScreen::build(BuildContext& context) {
  auto vehiclesList = [](BuildContext&, const std::vector<DeliveryVehicle>& list) -> Node {
    return FilteredList<DeliveryVehicle>{
        .key = "logistics-vehicles-list",
        .items = list,
        .searchTexts = [](const DeliveryVehicle& v) { return ListSearchValues{v.registrationNumber, v.vehicleType}; },
        .builder = [](BuildContext& c, const std::vector<DeliveryVehicle>& shown) -> Node {
          Nodes cards;
          for (const DeliveryVehicle& vehicle : shown) {
            // One tone colours the icon, its pale background and the badge.
            const Color tone = vehicleStatusColor(vehicle.status);
            // The id makes the row's keys distinct and keeps them with the vehicle when a search
            // or filter changes the order.
            const std::string id = std::to_string(vehicle.id);
            cards.push_back(Box{
                .key = Key("logistics-vehicle-" + id),
                .child = workplace::card(
                    c, Row{.gap = 12,
                           .children = {Box{.width = 44.0, .height = 44.0, .color = tone.withOpacity(0.15), .radius = BorderRadius::all(10),
                                            .child = Center{.child = Icon{.name = vehicleTypeIcon(vehicle.vehicleType), .size = 22, .color = tone}}},
                                        Expanded{.child = Column{.gap = 3, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                 .mainAxisSize = MainAxisSize::min,
                                                                 .children = {Text{.text = vehicle.registrationNumber, .style = {.weight = 700}},
                                                                              Text{.text = vehicle.vehicleType, .style = {.size = 12, .color = kSlate}}}}},
                                        workplace::badge(Key("logistics-vehicle-status-" + id), workplace::statusBadgeText(vehicle.status), tone)}})});
          }
          return workplace::cardList(std::move(cards));
        },
        .searchHint = "Find by registration or type",
        .filters = listFiltersBy<DeliveryVehicle>(list, [](const DeliveryVehicle& v) { return listLabel(v.status); })};
  };
  // Captures `this` for busy() and for starting the card's actions; the vehicle list needs neither
  // and captures nothing.
  auto deliveryCards = [this](BuildContext& c, const std::vector<DeliveryOrder>& shown) -> Node {
    Nodes cards;
    for (const DeliveryOrder& delivery : shown) {
      const Color tone = deliveryStatusColor(delivery.status);
      const std::string id = std::to_string(delivery.id);
      Nodes lines{Text{.text = delivery.recipientName, .style = {.weight = 700}},
                  Text{.text = delivery.deliveryAddress, .style = {.size = 12}, .maxLines = 1}};
      // An order without a number shows no line for it, where otherwise a bare "Order: " would
      // stand.
      if (!delivery.orderNumber.empty()) {
        lines.push_back(Text{.key = Key("logistics-order-" + id), .text = "Order: " + delivery.orderNumber, .style = {.size = 12, .color = kSlate}});
      }
      Node chip;
      // Without a next step the chip stays an empty Node. While a write runs it is shown but
      // disabled.
      if (const auto step = deliveryNextStep(delivery.status)) {
        // The callback keeps its own copy of the delivery, as the list it came from may have been
        // replaced by the time of the tap.
        chip = workplace::stepChip(Key("logistics-step-" + id), step->label, !busy(delivery.id),
                                   [this, delivery] { spawnFor(*this, advance(delivery), "a delivery step"); });
      }
      cards.push_back(workplace::stepCard(
          c, {.key = Key("logistics-delivery-" + id),
              .moreKey = Key("logistics-more-" + id),
              .leading = workplace::avatar(Icon{.name = "local_shipping", .size = 20, .color = tone}, tone),
              .lines = std::move(lines),
              .badge = workplace::badge(Key("logistics-status-" + id), workplace::statusBadgeText(delivery.status), tone),
              .chip = std::move(chip),
              .onLongPress = [this, delivery] { spawnFor(*this, showActions(delivery), "a delivery's actions"); }}));
    }
    return workplace::cardList(std::move(cards));
  };
  // Copies deliveryCards: this builder runs after build() has returned, when a reference to the
  // local would dangle.
  auto deliveriesList = [deliveryCards](BuildContext&, const std::vector<DeliveryOrder>& list) -> Node {
    return FilteredList<DeliveryOrder>{
        .key = "logistics-deliveries-list",
        .items = list,
        .searchTexts = [](const DeliveryOrder& d) { return ListSearchValues{d.orderNumber, d.recipientName, d.deliveryAddress}; },
        .builder = deliveryCards,
        .searchHint = "Find a delivery",
        .filters = listFiltersBy<DeliveryOrder>(list, [](const DeliveryOrder& d) { return listLabel(d.status); })};
  };
  // The order must match the tabs below, vehicles first and deliveries second.
  Nodes pages{workplace::listPage<DeliveryVehicle>({.provider = &logisticsVehiclesProvider, .key = "logistics-vehicles", .what = "the vehicles",
                                                   .emptyIcon = "directions_car", .emptyLines = {"No vehicles registered."},
                                                   .list = vehiclesList}),
              workplace::listPage<DeliveryOrder>({.provider = &logisticsDeliveriesProvider, .key = "logistics-deliveries", .what = "the deliveries",
                                                 .emptyIcon = "local_shipping", .emptyLines = {"No delivery orders yet."},
                                                 .list = deliveriesList})};
  // Refresh drops both lists, whichever tab is in front.
  return frame(context, {.key = "logistics", .title = "Logistics & Delivery",
                         .refresh = [this] {
                           invalidate(logisticsVehiclesProvider);
                           invalidate(logisticsDeliveriesProvider);
                         },
                         .tabs = {{.label = "Vehicles", .icon = "directions_car"}, {.label = "Deliveries", .icon = "local_shipping"}},
                         .pages = std::move(pages)});
}

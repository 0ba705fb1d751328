/*
 * Shows one check and carries out what is done to it, from adding lines to taking payment and
 * freeing the table. The panels built in `loaded` call back into coroutines that ask what they
 * need in a dialog and pass an action to `_run` or `_runInDialog`, which admit one at a time
 * through `busy_` and read the check again before the next. `adding_` covers the longer path of
 * choosing a dish. The screen can close during a wait, so the coroutines test `alive` before they
 * touch its state or context again.
 */
#include "screens/verticals/restaurant/check_screen.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "core/components/page_states.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/models/tenant/payment_method_utils.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/printing/print_service.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "providers/modules/production_providers.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "providers/product_providers.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/shared/caught_failure.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/found_write.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/till_session_prompt.hpp"
#include "screens/verticals/restaurant/check_actions.hpp"
#include "screens/verticals/restaurant/check_dialogs.hpp"
#include "screens/verticals/restaurant/check_panels.hpp"
#include "screens/verticals/restaurant/check_rules.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;

// Said by a dialog whose action finds another still on its way.
constexpr const char* kCheckStillBusy = "Another change is still being sent - try again in a moment";
using json = nlohmann::json;

// A request without a "checkId" opens the screen with id 0.
const ScreenRegistration<CheckScreen> kCheckScreen{
    ScreenModule::restaurantService,
    [](const ScreenRequest& r) { return ui::view<CheckScreen>(CheckScreenProps{.checkId = r.id("checkId").value_or(0)}); }};

// The second line of the title block: the number, the customer (or a label, not on a tab) and the guests.
std::string checkSubtitle(const ServiceCheck& check) {
  // An empty customer name falls back to the label. Check 104 labelled "Window" with one guest
  // reads "104 / Window / 1 guest"; on a tab both the label and the guest count are left out.
  std::vector<std::string> parts{check.number};
  if (check.customerName && !check.customerName->empty()) {
    parts.push_back(*check.customerName);
  } else if (!check.label.empty() && !check.isTab()) {
    parts.push_back(check.label);
  }
  if (!check.isTab()) parts.push_back(std::to_string(check.guests) + " guest" + (check.guests == 1 ? "" : "s"));
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " / ") + part;
  return text;
}

// Can be null, so callers test it before they use its router.
const RoutePageInfo* pageOf(BuildContext& context) { return context.find<RoutePageInfo>(); }

}  // namespace

// A search still waiting in the timer is dropped with the screen.
void CheckScreen::dispose() { searchTimer_.cancel(); }

void CheckScreen::spawn(async::Task<void> task, const char* what) { ui::spawnFor(*this, std::move(task), what); }

// Watches the settings, so it belongs in the build; until they have loaded, default settings stand
// in. A tab loses its courses here, and the actions that the panels start with these settings see
// none either.
ServiceSettings CheckScreen::settingsFor(const ServiceCheck& check) {
  ServiceSettings settings;
  if (const auto* loaded = watch(serviceSettingsProvider).valueOrNull()) settings = *loaded;
  return check.isTab() ? settings.withoutCourses() : settings;
}

// ---- the run convention ----

async::Task<void> CheckScreen::_run(Action action, std::optional<std::string> done) {
  // A press on the page during another change is dropped silently here. Without this test
  // `_runInDialog` would hand back its busy text and the press would show as an error.
  if (busy_) co_return;
  const auto alive = lifetime();
  const std::optional<std::string> failure = co_await _runInDialog(std::move(action), std::move(done));
  if (alive && failure) AppSnackBar::showError(context(), *failure);
}

// Returns nothing on success or once the screen has gone, else the text for the caller to show.
// `busy_` is tested and set with no wait in between, so two quick presses cannot both get through.
async::Task<std::optional<std::string>> CheckScreen::_runInDialog(Action action, std::optional<std::string> done) {
  if (busy_) co_return std::string(kCheckStillBusy);
  const auto alive = lifetime();
  setState([&] {
    busy_ = true;
    // Cleared at each start. `_run` returns no result, so `_send` and `_guestLeft` read this flag
    // afterwards to learn whether their action failed.
    lastActionFailed_ = false;
  });
  const std::exception_ptr failure = co_await caughtFailure(action);
  if (!alive) co_return std::nullopt;
  std::optional<std::string> said;
  if (failure) {
    lastActionFailed_ = true;
    said = writeFailureText(failure);
  }
  // Done, perhaps done (a split, a move whose answer was lost) or refused as the check moved on meanwhile: the
  // check shows what the server holds before the next action starts from it, so that nothing (the count of the
  // lines that go with guests who left, a total) is taken from the check as it was before this change.
  if (!failure || failureLeavesPageStale(failure)) {
    // The old value is invalidated before the wait, and `busy_` stays set until the wait is over,
    // so a further action is turned away while the check is being read again.
    _reload();
    co_await nextValueOf(container(), serviceCheckProvider(props().checkId));
    if (!alive) co_return std::nullopt;
  }
  // Said after the reload, when the page can already show the result.
  if (!failure && done) AppSnackBar::showSuccess(context(), *done);
  setState([&] { busy_ = false; });
  co_return said;
}

// A change here can also close the check or free its table, so the open checks and the tables are
// read again with it.
void CheckScreen::_reload() {
  invalidate(serviceCheckProvider(props().checkId));
  invalidate(openChecksProvider);
  invalidate(restaurantTablesProvider);
}

void CheckScreen::_searchMenu(const std::string& text) {
  // The text is copied into the callback because the caller's string may be gone when the timer
  // runs, and `alive` is tested because the screen may be gone too. Until then the menu keeps the
  // earlier search.
  searchTimer_.call([this, alive = lifetime(), text] {
    if (!alive) return;
    setState([&] { search_ = trimText(text); });
  });
}

// ---- adding ----

async::Task<void> CheckScreen::_add(ServiceCheck check, Product product, ServiceSettings settings, bool configure) {
  // Separate from `busy_` because the add itself ends in `_runInDialog`, which would refuse its
  // own action if `busy_` were already set. The flag holds from loading the options until the
  // dialog has closed, so a second card pressed meanwhile does nothing.
  if (busy_ || adding_) co_return;
  const auto alive = lifetime();
  setState([&] { adding_ = true; });
  std::exception_ptr failure;
  try {
    co_await _pickMeal(std::move(check), std::move(product), std::move(settings), configure);
  } catch (...) {
    // Kept for a moment so that `adding_` is cleared before the failure goes on to the caller;
    // otherwise the menu would stay unable to add.
    failure = std::current_exception();
  }
  if (alive) setState([&] { adding_ = false; });
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> CheckScreen::_pickMeal(ServiceCheck check, Product product, ServiceSettings settings, bool configure) {
  const auto alive = lifetime();
  auto repository = read(restaurantServiceRepositoryProvider);
  const std::int64_t productId = product.id.value_or(0);
  std::optional<std::int64_t> categoryId;
  if (product.category) categoryId = product.category->id;
  std::vector<ModifierGroupInfo> groups;
  try {
    groups = co_await repository->productModifiers(productId, categoryId);
  } catch (const std::exception& error) {
    if (alive) AppSnackBar::showError(context(), failureText(error));
    co_return;
  }
  if (!alive) co_return;
  // `configure` opens the dialog even for a dish without options. With neither, one of the dish
  // goes straight on the check.
  if (!groups.empty() || configure) {
    // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the choices; pressed
    // again after a lost answer the same lines go under the same key.
    auto keys = std::make_shared<WriteKey>("check-lines");
    // The closure holds its own copies of the check, the product and the groups, while the key
    // holder is shared by the presses of this one dialog; the next dialog starts with a new one.
    SaveOf<json> send = [this, alive, check, product, groups, keys](json line) -> async::Task<std::optional<std::string>> {
      if (!alive) co_return std::nullopt;  // the check has gone: the dialog goes with it
      co_return co_await _addLine(check, product, groups, std::move(line), keys);
    };
    co_await showAddItemDialog(context(), product, groups, check.guests, settings, course_, std::move(send));
    co_return;
  }
  // Carries no seat, note or options, so a second press on the same card can join the first
  // press's pending line and raise it from 1 to 2.
  const json line = {{"product", productId}, {"quantity", 1}, {"course", course_}};
  const std::optional<std::string> failure = co_await _addLine(std::move(check), std::move(product), std::move(groups), line);
  // An empty text means that the sides sheet was dismissed, which is no error to show.
  if (alive && failure && !failure->empty()) AppSnackBar::showError(context(), *failure);
}

// Gives nothing when the line went in or the screen has gone, an empty text when the sides sheet
// was dismissed, and otherwise the failure to show. The sides are asked for first, then joining a
// pending line is tried, and adding a new line comes last.
async::Task<std::optional<std::string>> CheckScreen::_addLine(ServiceCheck check, Product product, std::vector<ModifierGroupInfo> groups,
                                                             json line, std::shared_ptr<WriteKey> keys) {
  const auto alive = lifetime();
  auto repository = read(restaurantServiceRepositoryProvider);
  std::vector<std::int64_t> options;
  if (const json* modifiers = JsonFields(line).find("modifiers"); modifiers && modifiers->is_array()) {
    for (const auto& id : *modifiers) {
      if (const auto whole = json_value::wholeInteger(id)) options.push_back(*whole);
    }
  }
  // The underscore fields describe the line for the local copy: its name, unit price, the dishes
  // it is free with and the chosen options by name and price, which the ids alone would not give.
  line["_name"] = product.name;
  line["_price"] = product.sellPrice();
  line["_free_with"] = product.freeWith;
  line["_modifiers"] = chosenModifierEntries(groups, options);
  std::vector<json> sides;
  if (!check.isTab()) {
    auto chosenSides = co_await _chooseSides(product, line);
    if (!alive) co_return std::nullopt;
    // The sheet dismissed: nothing is added, and a dialog that asked stays as it was.
    if (!chosenSides) co_return std::string();
    sides = std::move(*chosenSides);
  }
  // The dialog and the sides sheet may have been open for a while, so the join is tested against
  // the check as now loaded; the one passed in serves when none is.
  ServiceCheck latest = check;
  if (const auto* shown = read(serviceCheckProvider(props().checkId)).valueOrNull()) latest = *shown;
  const bool offline = ConnectivityService::instance().knownOffline();
  // A dish with sides goes in as a new line beside them. Without sides, a match turns the add into
  // a change of quantity: a pending 2 and a new 1 become an update to 3, which goes without the
  // dialog's key.
  if (sides.empty()) {
    if (const auto joined = joinablePendingLine(latest, line, offline)) {
      const double more = json_value::number(JsonFields(line).value("quantity")).value_or(1);
      co_return co_await _runInDialog(_quantityChange(latest, *joined, joined->quantity + more));
    }
  }
  // The main leads and its sides follow in the same call. `line` is moved from here on, so
  // whatever needs it has to come before.
  std::vector<json> lines{std::move(line)};
  for (json& side : sides) lines.push_back(std::move(side));
  const std::int64_t checkId = check.id;
  // A direct add from a card brings no key holder and goes without a key.
  if (keys) {
    std::function<async::Task<void>(std::string)> add = [repository, checkId, lines](std::string key) -> async::Task<void> {
      co_await repository->addItems(checkId, lines, std::move(key));
    };
    co_return co_await _keyedInDialog(std::move(keys), json(lines), std::move(add));
  }
  Action add = [repository, checkId, lines]() -> async::Task<void> { co_await repository->addItems(checkId, lines); };
  co_return co_await _runInDialog(std::move(add));
}

async::Task<std::optional<std::string>> CheckScreen::_keyedInDialog(std::shared_ptr<WriteKey> keys, json content,
                                                                   std::function<async::Task<void>(std::string key)> write) {
  // The key is asked for with the content to be written. When none is given, nothing is sent and
  // the dialog says that the earlier attempt may have been recorded.
  const KeyedCreate keyed = keyedCreate(*keys, content);
  if (!keyed.key) co_return std::string(kCreateMayHaveBeenRecorded);
  // `_runInDialog` hands back a text alone, while settling the key needs the exception itself and
  // whether the action ran at all. The holder is shared because the action is moved away.
  struct Sent {
    bool ran = false;
    std::exception_ptr failure;
  };
  auto sent = std::make_shared<Sent>();
  Action action = [write, key = *keyed.key, sent]() -> async::Task<void> {
    sent->ran = true;
    try {
      co_await write(key);
    } catch (...) {
      sent->failure = std::current_exception();
      // Thrown on so that `_runInDialog` still sees the failure, puts it into words and decides
      // whether to reload.
      throw;
    }
  };
  std::optional<std::string> said = co_await _runInDialog(std::move(action));
  // Not sent (another change was on its way): the key waits for the next press.
  if (sent->ran) settleCreate(*keys, sent->failure, kAnyReadBack);
  co_return said;
}

// No value means that the sheet was dismissed and the whole add is dropped. An empty list means
// that there was nothing to choose or nothing was ticked, and the dish goes in alone.
async::Task<std::optional<std::vector<json>>> CheckScreen::_chooseSides(Product product, json line) {
  if (!product.id) co_return std::vector<json>{};
  const auto alive = lifetime();
  const std::int64_t mainId = *product.id;
  DishAvailabilityMap availability;
  if (const auto* dishes = read(dishAvailabilityProvider).valueOrNull()) availability = *dishes;
  std::vector<SideChoice> candidates;
  // The candidates start as the sellable products whose `freeWith` names this dish. If the list of
  // mains loads and holds the dish, its own sides replace them below, even when it has none; if
  // the list fails or lacks the dish, these stand.
  for (const Product& other : read(posProductsProvider).sellableProducts()) {
    if (!other.id || *other.id == mainId) continue;
    if (std::find(other.freeWith.begin(), other.freeWith.end(), mainId) == other.freeWith.end()) continue;
    candidates.push_back({.id = *other.id, .name = other.name, .price = other.sellPrice()});
  }
  std::map<std::int64_t, std::vector<std::int64_t>> mainsOfSide;
  try {
    auto loading = container().read(mainsProvider.future());
    const std::vector<MainMeal> mains = co_await std::move(loading);
    for (const MainMeal& main : mains) {
      if (main.id == mainId) {
        candidates.clear();
        for (const MainSide& side : main.sides) candidates.push_back({.id = side.id, .name = side.name, .price = side.price});
      }
      for (const MainSide& side : main.sides) mainsOfSide[side.id].push_back(main.id);
    }
  } catch (const std::exception&) {
    mainsOfSide.clear();
  }
  if (!alive || candidates.empty()) co_return std::vector<json>{};
  // Sorted before the sheet opens, because the ticks come back as indexes into this order.
  std::sort(candidates.begin(), candidates.end(),
            [](const SideChoice& a, const SideChoice& b) { return lowerText(a.name) < lowerText(b.name); });
  for (SideChoice& side : candidates) {
    // A side missing from the map counts as available, and so do all sides while the map has not
    // loaded. One listed with 0 or fewer left to make is marked unavailable.
    const auto dish = availability.find(side.id);
    side.unavailable = dish != availability.end() && dish->second.canMake <= 0;
  }
  auto ticked = co_await showSidesSheet(context(), product.name, candidates);
  if (!ticked) co_return std::nullopt;
  std::vector<json> sides;
  for (const std::size_t index : *ticked) {
    const SideChoice& side = candidates[index];
    // The side copies the main's quantity and course, so 2 of the main bring 2 of each ticked
    // side. The seat is copied when the main has one.
    json entry = {{"product", side.id},
                  {"quantity", JsonFields(line).value("quantity")},
                  {"course", JsonFields(line).value("course")}};
    if (const json* seat = JsonFields(line).find("seat"); seat && !seat->is_null()) entry["seat"] = *seat;
    entry["_name"] = side.name;
    entry["_price"] = side.price;
    const auto found = mainsOfSide.find(side.id);
    // Names the mains that list this side: a side listed under mains 3 and 5 carries both. When
    // the list gave none, it is tied to this dish alone.
    entry["_free_with"] = found == mainsOfSide.end() ? std::vector<std::int64_t>{mainId} : found->second;
    sides.push_back(std::move(entry));
  }
  co_return sides;
}

// Builds the write without running it, so the caller can pass it to `_run` or to `_runInDialog`.
// Zero or less voids the line with an empty reason; 3.0 goes out as the integer 3 and 1.5 stays a
// decimal. The ids are copied because the action may run after the references have gone.
CheckScreen::Action CheckScreen::_quantityChange(const ServiceCheck& check, const CheckItem& line, double quantity) {
  auto repository = read(restaurantServiceRepositoryProvider);
  const std::int64_t checkId = check.id;
  const std::int64_t lineId = line.id;
  if (quantity <= 0) {
    return [repository, checkId, lineId]() -> async::Task<void> { co_await repository->voidItem(checkId, lineId, ""); };
  }
  return [repository, checkId, lineId, quantity]() -> async::Task<void> {
    json update = {{"quantity", quantity == static_cast<double>(static_cast<std::int64_t>(quantity)) ? json(static_cast<std::int64_t>(quantity))
                                                                                                     : json(quantity)}};
    co_await repository->updateItem(checkId, lineId, std::move(update));
  };
}

async::Task<void> CheckScreen::_changeQuantity(ServiceCheck check, CheckItem line, double quantity) {
  // A step above 999 is ignored, the same upper limit that the edit dialog's starting quantity
  // keeps. A step down to 0 passes and becomes a void.
  if (quantity > 999) co_return;
  co_await _run(_quantityChange(check, line, quantity));
}

async::Task<void> CheckScreen::_itemActions(ServiceCheck check, CheckItem line, ServiceSettings settings) {
  const auto alive = lifetime();
  const bool inKitchen = line.inKitchen();
  std::string header = checkQuantity(line.quantity) + " x " + line.name;
  std::string status = line.statusDisplay.empty() ? checkLineStatusText(line.status, check.isTab()) : line.statusDisplay;
  if (const std::string details = line.details(); !details.empty()) status += " · " + details;
  const std::string changeLabel = check.isTab() ? "Change quantity or note" : "Change quantity, course, seat or note";
  Nodes rows{Text{.text = header, .style = {.size = 16, .weight = 700}}, Text{.text = status, .style = {.size = 12}}};
  // A line already in the kitchen cannot be changed from this sheet; voiding is what remains for
  // it.
  if (!inKitchen) rows.push_back(sheetEntry("line-change", "edit", changeLabel, "change", std::nullopt));
  rows.push_back(sheetEntry("line-void", "block", inKitchen ? "Void (already sent)" : "Remove", "void", Color::rgb(0xEF4444)));
  const auto choice = co_await showActionSheet(context(), std::move(rows), EdgeInsets::all(16), 6);
  // A dismissed sheet brings no choice and ends here. Past the "change" branch, what remains is
  // the void.
  if (!alive || !choice) co_return;
  auto repository = read(restaurantServiceRepositoryProvider);
  const std::int64_t checkId = check.id;
  const std::int64_t lineId = line.id;
  if (*choice == "change") {
    // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the change; pressed
    // again after a lost answer the same change goes under the same key.
    auto keys = std::make_shared<WriteKey>("check-line-change");
    SaveOf<json> send = [this, alive, repository, checkId, lineId, keys](json change) -> async::Task<std::optional<std::string>> {
      if (!alive) co_return std::nullopt;  // the check has gone: the dialog goes with it
      std::function<async::Task<void>(std::string)> update = [repository, checkId, lineId, change](std::string key) -> async::Task<void> {
        co_await repository->updateItem(checkId, lineId, change, std::move(key));
      };
      co_return co_await _keyedInDialog(keys, change, std::move(update));
    };
    co_await showEditItemDialog(context(), line, check.guests, settings, std::move(send));
    co_return;
  }
  const std::string title = inKitchen ? "Why is it voided?" : "Remove " + line.name + "?";
  // A reason is compulsory when the line is in the kitchen and the settings ask for one; a line
  // not yet there can be removed without it.
  const bool required = inKitchen && settings.requireVoidReason;
  SaveOf<std::string> send = [this, alive, repository, checkId, lineId](std::string reason) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the check has gone: the dialog goes with it
    Action voidLine = [repository, checkId, lineId, reason]() -> async::Task<void> {
      co_await repository->voidItem(checkId, lineId, reason);
    };
    co_return co_await _runInDialog(std::move(voidLine), "Voided");
  };
  co_await askVoidReason(context(), title, required, defaultVoidReasons(), std::move(send));
}

// ---- sending, firing, billing, freeing the table ----

async::Task<void> CheckScreen::_send(ServiceCheck check, ServiceSettings settings) {
  // Tested before the question as well as in `_run`, so a press during another change opens no
  // dialog.
  if (busy_) co_return;
  const auto alive = lifetime();
  const std::vector<int> courses = pendingCourses(check);
  std::optional<std::vector<int>> fire;
  // With one pending course there is nothing to ask. With courses 1 and 2 pending, the answer
  // "first" sets `fire` to course 1; any other answer leaves it empty, which names no course and
  // lets every pending line go.
  if (courses.size() >= 2) {
    auto answer = co_await showSendChoice(context(), check.isTab(), settings.course(courses.front()));
    if (!alive || !answer) co_return;
    if (*answer == "first") fire = std::vector<int>{courses.front()};
  }
  // Taken from the check as it was when pressed, since lines that have been sent may no longer be
  // pending on the reloaded one. The slip and the destination text both need this list.
  const std::vector<CheckItem> going = linesGoingOut(check, fire);
  auto repository = read(restaurantServiceRepositoryProvider);
  const std::int64_t checkId = check.id;
  // `_run` gives no result back, so the action leaves its outcome in these shared holders, which
  // stay valid after the action itself has gone.
  auto queued = std::make_shared<bool>(false);
  auto answered = std::make_shared<std::optional<ServiceCheck>>();
  Action send = [repository, checkId, fire, queued, answered]() -> async::Task<void> {
    const CheckWriteOutcome outcome = co_await repository->send(checkId, fire);
    // A queued send without a copy of the check to lay it over is still queued.
    *queued = outcome.queued || (outcome.check && outcome.check->offline);
    *answered = outcome.check;
  };
  co_await _run(std::move(send));
  if (!alive) co_return;
  // A queued send has not reached the kitchen or bar screens yet, so its lines are handed over on
  // a slip, and no "Sent" message follows.
  if (*queued) {
    const std::string place = check.isTab() ? "bar" : "kitchen";
    KitchenSlip slip = KitchenSlip::forItems(check, going, [settings](int n) { return settings.course(n); });
    co_await _handOverSlip(std::move(slip), place);
    co_return;
  }
  // `_run` has already shown the failure.
  if (lastActionFailed_) co_return;
  // The answer names each line's station; the station list tells the bar's from the kitchen's.
  std::vector<KitchenStationInfo> stations;
  // Asked for once the send is through, so a failure here affects the wording of the message and
  // not the send.
  auto listed = repository->stations();
  try {
    stations = co_await std::move(listed);
  } catch (const std::exception&) {
    // Without the list each line goes to the check's own place.
  }
  if (!alive) co_return;
  // Said here and not through `_run`, because the destination is known from the answer. For a bar
  // line and a kitchen line it reads "Sent to the kitchen and the bar".
  AppSnackBar::showSuccess(context(), "Sent to the " + sentDestination(check, going, *answered, stations));
}

async::Task<void> CheckScreen::_handOverSlip(KitchenSlip slip, std::string place) {
  const auto alive = lifetime();
  auto printing = PrintService::instance().printKitchenSlip(slip);
  const PrintResult printed = co_await std::move(printing);
  if (!alive) co_return;
  if (printed.success) {
    AppSnackBar::showWarning(context(), "No connection: take the printed slip to the " + place +
                                            ". It reaches their screen when you are back online.");
    co_return;
  }
  // Without a printout the slip itself goes to the hand-over dialog together with the printer's
  // error, which is why it is not moved away before the print attempt is over.
  co_await showHandOver(context(), place, std::move(slip), printed.error.value_or(""));
}

async::Task<void> CheckScreen::_fire(ServiceCheck check, int course, ServiceSettings settings) {
  auto repository = read(restaurantServiceRepositoryProvider);
  const std::int64_t checkId = check.id;
  Action fire = [repository, checkId, course]() -> async::Task<void> { co_await repository->fire(checkId, course); };
  co_await _run(std::move(fire), settings.course(course) + " fired");
}

async::Task<void> CheckScreen::_bill(ServiceCheck check, ServiceSettings settings) {
  if (busy_) co_return;
  const auto alive = lifetime();
  auto repository = read(restaurantServiceRepositoryProvider);
  const std::int64_t checkId = check.id;
  Action bill = [repository, checkId]() -> async::Task<void> { co_await repository->bill(checkId); };
  co_await _run(std::move(bill));
  if (!alive) co_return;
  // Opens from the copy of the check taken at the press; a failed write has been said by `_run`
  // before this.
  co_await showBillDialog(context(), std::move(check), std::move(settings));
}

async::Task<void> CheckScreen::_pay(ServiceCheck check) {
  if (busy_) co_return;
  const auto alive = lifetime();
  std::vector<PaymentMethodConfig> methods = read(paymentMethodsListProvider);
  // With no methods at hand they are fetched now, and `keep` holds the notifier alive through the
  // wait. If that fails the list stays empty and the dialog still opens; a payment without a
  // method goes as "cash".
  if (methods.empty()) {
    TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
    const auto keep = config.shared_from_this();
    try {
      methods = co_await config.getPaymentMethods(true);
    } catch (const std::exception&) {
      methods.clear();
    }
    if (!alive) co_return;
  }
  std::vector<PaymentMethodConfig> active;
  std::copy_if(methods.begin(), methods.end(), std::back_inserter(active), [](const PaymentMethodConfig& m) { return m.isActive; });
  const std::optional<POSSession> session = read(currentSessionProvider).session;
  // Modules that have not loaded count as no room charge, and the guest loader below then stays
  // empty.
  const auto& modules = read(activeBusinessModuleKeysProvider);
  const bool roomCharge = modules && modules->contains("hospitality");
  std::vector<PaymentMethodConfig> split;
  // The split list stays empty while this integration is enabled, whatever methods are active.
  if (!read(isMraEisIntegrationEnabledProvider)) split = splitPaymentMethods(active);
  GuestLoader guests;
  if (roomCharge) {
    auto hotel = read(hospitalityRepositoryProvider);
    guests = [hotel]() { return hotel->chargeableGuests(); };
  }
  // The till session is asked for before the dialog when only a till can take the payment; asked from the open
  // dialog (a room charge came first), what is missing is said in it. The dialog's send may outlive this call.
  auto current = std::make_shared<std::optional<POSSession>>(session);
  // Gives nothing when a usable session is at hand, one that is open and has an id. Otherwise it
  // gives the text of what is missing, which is also shown on the page when no dialog is open, or
  // an empty text once the screen has gone. Without a signed-in user the lookup is skipped.
  std::function<async::Task<std::optional<std::string>>(bool)> findSession =
      [this, alive, current](bool inDialog) -> async::Task<std::optional<std::string>> {
    static constexpr const char* kNoSession = "Open a POS session before taking payment, or ask the cashier to settle this check.";
    static constexpr const char* kUnverified = "Could not verify your POS session. Try again from the terminal.";
    auto usable = [](const std::optional<POSSession>& s) { return s && s->status == "open" && s->id; };
    if (usable(*current)) co_return std::nullopt;
    if (const auto& user = read(authProvider).user) {
      auto sessions = read(posSessionRepositoryProvider);
      std::optional<POSSession> found;
      try {
        found = co_await sessions->getCurrentUserSession(user->id);
      } catch (const std::exception&) {
        if (alive && !inDialog) AppSnackBar::showError(context(), kUnverified);
        co_return std::string(kUnverified);
      }
      if (!alive) co_return std::string();
      *current = std::move(found);
    }
    if (usable(*current)) co_return std::nullopt;
    if (!inDialog) showNoTillSession(context(), kNoSession);
    co_return std::string(kNoSession);
  };
  // Without room charges every payment needs a till session, so a missing one ends the payment
  // before the dialog. Even an empty text counts as missing here, since the test is whether there
  // is a text at all.
  if (!roomCharge && co_await findSession(false)) co_return;
  auto repository = read(restaurantServiceRepositoryProvider);
  auto outcome = std::make_shared<RestaurantServiceRepository::Paid>();
  auto paid = std::make_shared<bool>(false);
  // Sent with the dialog open: a refusal or a lost answer is said inside it, which keeps the payment; the
  // payment's key is the check's, so a payment pressed again after a lost answer is taken once.
  SaveOf<PaymentChoice> send = [this, alive, check, session, current, findSession, repository, outcome,
                                paid](PaymentChoice chosen) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the check has gone: the dialog goes with it
    std::optional<std::int64_t> sessionId = session ? session->id : std::nullopt;
    // A room charge goes with the session read at the start, or with none. Any other payment has
    // to find one first and takes its id from `current`, which the lookup may have filled just
    // now.
    if (!chosen.guest) {
      auto ask = findSession;
      if (auto missing = co_await ask(true)) co_return missing;
      if (!alive) co_return std::nullopt;
      sessionId = (*current)->id;
    }
    const std::string done = paymentDoneText(check, chosen);
    const RestaurantServiceRepository::Payment payment = paymentOf(chosen, sessionId);
    // Marks a failure whose outcome is not known. `_runInDialog` returns a text alone, in which a
    // refusal and a lost answer could not be told apart.
    auto unknown = std::make_shared<bool>(false);
    Action pay = [repository, check, payment, outcome, paid, unknown]() -> async::Task<void> {
      try {
        *outcome = co_await repository->pay(check, payment);
      } catch (...) {
        *unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
        throw;
      }
      *paid = true;
    };
    const std::optional<std::string> failure = co_await _runInDialog(std::move(pay), done);
    // A success or a plain refusal goes straight back to the dialog. An unknown outcome goes on to
    // look for the payment on the check.
    if (!failure || !*unknown || !alive) co_return failure;
    // It may have gone through: the check read again names the order that settled it when it did, and the
    // dialog closes rather than offering the payment again.
    std::function<async::Task<ServiceCheck>()> readAgain = [repository, id = check.id] { return repository->check(id); };
    // The check counts as settled when it now names a positive order id that differs from the one
    // before: none before and 52 now is a payment, 52 before and 52 now is not.
    std::function<bool(const ServiceCheck&)> lists = [before = check.orderId](const ServiceCheck& now) {
      return now.orderId && *now.orderId > 0 && now.orderId != before;
    };
    const std::optional<ServiceCheck> now = co_await foundOnRecordReadAgain<ServiceCheck>(alive, std::move(readAgain), std::move(lists));
    if (!alive) co_return std::nullopt;
    // Not found on the check: the dialog keeps the failure and the choice, and the payment can be
    // pressed again.
    if (!now) co_return failure;
    // Filled in as an answered payment would have done, so the steps after the dialog open the
    // sale in the same way.
    outcome->order = now->orderId;
    *paid = true;
    AppSnackBar::showSuccess(context(), done);
    co_return std::nullopt;
  };
  co_await showPayDialog(context(), check, active, split, guests, std::move(send));
  // A dialog closed without a payment leaves the check as it stands on the page.
  if (!alive || !*paid) co_return;
  const RoutePageInfo* page = pageOf(context());
  // With an order id the sale takes the place of this page, so going back does not return to the
  // paid check.
  if (outcome->order) {
    if (page && page->router) page->router->replace("/sales/orders/" + std::to_string(*outcome->order));
    co_return;
  }
  // No order id means that the payment is waiting to be sent. The warning comes before the pop,
  // while the context still belongs to this page.
  AppSnackBar::showWarning(context(), queuedPaymentText(*outcome, ConnectivityService::instance().knownOffline()));
  if (page && page->router && page->router->canPop()) page->router->pop();
}

async::Task<void> CheckScreen::_guestLeft(ServiceCheck check) {
  if (busy_) co_return;
  const auto alive = lifetime();
  const std::size_t live = check.liveItems().size();
  // The text can say that nothing reached the kitchen because `checkOffers` offers this step when
  // no line is there. Lines not yet sent are counted, as "1 item" or "3 items".
  const std::string text =
      live > 0 ? "Nothing reached the kitchen: the " + std::to_string(live) + " item" + (live == 1 ? "" : "s") +
                     " written down go with them. The check closes with no sale and the table is free again."
               : std::string("The check closes with no sale and the table is free again.");
  OverlayBuilder builder = [text](BuildContext&) -> Node {
    return AlertDialog{.title = "Guests left?",
                       .content = Text{.text = text},
                       .actions = {Builder{.builder = [](BuildContext& c) -> Node {
                                     return Button{.key = "guests-keep", .label = "Keep them seated", .variant = ButtonVariant::text,
                                                   .onPressed = [&c] { closePopup(c, false); }};
                                   }},
                                   Builder{.builder = [](BuildContext& c) -> Node {
                                     return Button{.key = "guests-free", .label = "Free the table", .onPressed = [&c] { closePopup(c, true); }};
                                   }}}};
  };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  const auto free = co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
  // Dismissing the dialog counts the same as keeping the guests seated.
  if (!alive || !free || !*free) co_return;
  auto repository = read(restaurantServiceRepositoryProvider);
  const std::int64_t checkId = check.id;
  Action leave = [repository, checkId]() -> async::Task<void> { co_await repository->guestLeft(checkId); };
  co_await _run(std::move(leave), "The table is free.");
  // After a failure the page stays open with the message that `_run` showed.
  if (!alive || lastActionFailed_) co_return;
  invalidate(openChecksProvider);
  invalidate(restaurantTablesProvider);
  if (const RoutePageInfo* page = pageOf(context()); page && page->router && page->router->canPop()) page->router->pop();
}

// ---- the page ----

Nodes CheckScreen::appBarActions(const ServiceCheck& check) {
  Nodes actions;
  if (busy_) actions.push_back(SizedBox{.width = 20, .height = 20, .child = CircularProgress{.key = "check-busy", .size = 20, .strokeWidth = 2}});
  actions.push_back(WorkspaceRefreshButton{.key = "check-refresh", .tooltip = "Refresh", .onPressed = [this] { _reload(); }});
  if (check.isOpen()) {
    actions.push_back(IconButton{.key = "check-more", .icon = "more_vert",
                                 .onPressed = [this, check] {
                                   ServiceSettings settings;
                                   // Read at the press and not watched, because this runs outside
                                   // the build; defaults stand in while nothing has loaded.
                                   if (const auto* loaded = read(serviceSettingsProvider).valueOrNull()) settings = *loaded;
                                   spawn(_more(check, std::move(settings)), "the check's More menu");
                                 },
                                 .tooltip = "More"});
  }
  return actions;
}

Node CheckScreen::build(BuildContext& context) {
  const auto& value = watch(serviceCheckProvider(props().checkId));
  // The value is tested before the error, so a check in hand is shown even if the state carries an
  // error too.
  if (const ServiceCheck* check = value.valueOrNull()) return loaded(context, *check);
  if (value.hasError()) {
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {AppBar{},
                               Expanded{.child = Center{.child = Text{.key = "check-error",
                                                                      .text = loadFailureText("the check", value.error()),
                                                                      .align = TextAlign::center}}}}};
  }
  return Center{.child = CircularProgress{.key = "check-loading"}};
}

Node CheckScreen::loaded(BuildContext& context, const ServiceCheck& check) {
  const ServiceSettings settings = settingsFor(check);
  const CheckLayout layout = checkLayout(context.metrics().size.width);
  const bool canAdd = check.isOpen() && !busy_ && !adding_;
  // The course, category and search live in the screen and are passed down, so they survive when
  // the menu panel is taken away by a change of tab and made again.
  CheckMenuPanelProps menuProps{
      .settings = settings,
      .notTab = !check.isTab(),
      .course = course_,
      .onCourse = [this](int n) { setState([&] { course_ = n; }); },
      .category = category_,
      .search = search_,
      .onCategory = [this](std::optional<std::int64_t> id) { setState([&] { category_ = id; }); },
      .onSearch = [this](const std::string& text) { _searchMenu(text); },
      .quantities = quantitiesOnCheck(check)};
  // Left unset while a change or another add is under way, or once the check is closed. The
  // callbacks copy the check and the settings, because `check` refers to the provider's value,
  // which a reload can replace while an action is still waiting.
  if (canAdd) {
    menuProps.onAdd = [this, check, settings](const Product& product) { spawn(_add(check, product, settings, false), "adding to a check"); };
    menuProps.onConfigure = [this, check, settings](const Product& product) {
      spawn(_add(check, product, settings, true), "adding to a check");
    };
  }
  CheckPanelProps panelProps{
      .check = check,
      .settings = settings,
      .busy = busy_,
      .onItem = [this, check, settings](const CheckItem& line) { spawn(_itemActions(check, line, settings), "a check line's actions"); },
      .onQuantity = [this, check](const CheckItem& line, double quantity) {
        spawn(_changeQuantity(check, line, quantity), "changing a check line");
      },
      .onSend = [this, check, settings] { spawn(_send(check, settings), "sending a check"); },
      .onFire = [this, check, settings](int course) { spawn(_fire(check, course, settings), "firing a course"); },
      .onBill = [this, check, settings] { spawn(_bill(check, settings), "billing a check"); },
      .onPay = [this, check] { spawn(_pay(check), "paying a check"); },
      .onGuestsLeft = [this, check] { spawn(_guestLeft(check), "freeing a table"); },
      .onOpenSale = [this](std::int64_t order) {
        // Pushed on top, so going back returns to this check, unlike the replacement after a
        // payment.
        if (const RoutePageInfo* page = pageOf(this->context()); page && page->router) {
          async::spawn(page->router->push("/sales/orders/" + std::to_string(order)), "opening a sale");
        }
      }};
  const std::string title = check.title();
  const std::string subtitle = checkSubtitle(check);
  Node menu = view<CheckMenuPanel>(std::move(menuProps), Key("check-menu"));
  Node panel = CheckPanel{.key = "check-panel", .props = std::move(panelProps)};
  // On a wide window both panels are shown and `tab_` is not looked at; it keeps its value, so
  // narrowing the window again brings back the tab last chosen.
  if (layout.wide) {
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {AppBar{.key = "check-app-bar", .title = title, .subtitle = subtitle, .actions = appBarActions(check)},
                               Expanded{.child = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                     .children = {Expanded{.flex = 3, .child = std::move(menu)},
                                                                  Divider{.axis = Axis::vertical, .thickness = 1, .space = 1},
                                                                  SizedBox{.key = "check-side", .width = layout.panelWidth,
                                                                           .child = std::move(panel)}}}}}};
  }
  const int tab = tab_;
  Node menuTab = std::move(menu);
  // The bar leading to the check appears once an open check has a line on it; pressing it selects
  // the second tab.
  if (check.isOpen() && !check.items.empty()) {
    menuTab = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {Expanded{.child = std::move(menuTab)},
                                  ToTheBillBar{.check = check, .onPressed = [this] { setState([&] { tab_ = 1; }); }}}};
  }
  Node strip = TabStrip{.key = "check-tabs",
                        .tabs = {TabItem{.label = "Menu"}, TabItem{.label = "Check · " + PriceFormatter::format(check.totals.total)}},
                        .selected = tab,
                        .onSelected = [this](int index) { setState([&] { tab_ = index; }); }};
  Node bar = moduleDetailAppBar(appBarActions(check), layout.compact, title, std::move(strip), subtitle);
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {std::move(bar), Expanded{.child = tab == 0 ? std::move(menuTab) : std::move(panel)}}};
}

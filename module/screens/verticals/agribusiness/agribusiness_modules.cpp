/*
 * Turns a workspace key such as "crops" into the screen description for that line of farm work,
 * and builds the row actions that record lists offer. One table lists the workspaces and the
 * submodules that unlock them; the key list, the availability check and the lookup are all read
 * from it, and the lookup then joins a fixed head with the record lists for that key. Server and
 * patch actions go through one shared write routine that blocks a repeated press and has the lists
 * read again afterwards, while form and expense actions open a sheet instead. At program start a
 * hook is also registered that turns the same catalogue into reads for offline use.
 */
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"

#include <charconv>
#include <map>
#include <memory>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/repositories/modules/agri_prefetch.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/agri_providers.hpp"
#include "screens/expenses/expense_form.hpp"
#include "screens/shared/stock_figures_refresh.hpp"
#include "screens/verticals/agribusiness/agribusiness_animal_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_buying.hpp"
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"
#include "screens/verticals/agribusiness/agribusiness_hive_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_input_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_mushroom_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_plan_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_pond_records.hpp"
#include "state/container.hpp"
#include "ui/view.hpp"

namespace {

using json = nlohmann::json;

// The workspaces' submodules, in the catalogue's order.
const std::vector<std::pair<std::string, std::vector<std::string>>>& agriWorkspaceTable() {
  // Built once on the first call and kept for the whole run, so references into it stay valid. It
  // is a vector rather than a map because its order is the order of agriWorkspaceKeys and of the
  // prefetch reads.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> table = [] {
    // The six kinds of farming, shared by the workspaces that serve all of them: planning, farms,
    // farm-inputs, produce and sales. A new kind of farming added here becomes a way into each of
    // those at once.
    const std::vector<std::string> farming{"agribusiness_crops",       "agribusiness_livestock",   "agribusiness_poultry",
                                           "agribusiness_dairy",       "agribusiness_aquaculture", "agribusiness_beekeeping"};
    const std::vector<std::string> advice{"agribusiness_extension", "agribusiness_climate_advisory",
                                          "agribusiness_farmer_portal", "agribusiness_ai_advisory"};
    // Takes the first list by value, so the shared lists are only copied from and never grow. For
    // "farmers" it joins one key to the four of advice and gives five; calls nest where three
    // parts are joined.
    auto with = [](std::vector<std::string> first, const std::vector<std::string>& rest) {
      first.insert(first.end(), rest.begin(), rest.end());
      return first;
    };
    // Each key here needs a matching branch in agriWorkspaceHead and in agriWorkspaceLists. The
    // order of submodules inside an entry has no effect on availability, which only asks whether
    // one of them is present.
    return std::vector<std::pair<std::string, std::vector<std::string>>>{
        {"crops", {"agribusiness_crops"}},
        {"planning", farming},
        {"farms", farming},
        {"farmers", with({"agribusiness_aggregation"}, advice)},
        {"livestock", {"agribusiness_livestock"}},
        {"poultry", {"agribusiness_poultry"}},
        {"dairy", {"agribusiness_dairy"}},
        {"aquaculture", {"agribusiness_aquaculture"}},
        {"beekeeping", {"agribusiness_beekeeping"}},
        {"mushrooms", {"agribusiness_mushrooms"}},
        {"aggregation", {"agribusiness_aggregation"}},
        {"farm-inputs", with(with({"agribusiness_farm_inputs"}, farming), {"agribusiness_mushrooms"})},
        {"labour", with({"agribusiness_crops", "agribusiness_farm_inputs", "agribusiness_aggregation",
                         "agribusiness_agro_processing"},
                        {"agribusiness_livestock", "agribusiness_poultry", "agribusiness_dairy", "agribusiness_aquaculture",
                         "agribusiness_beekeeping", "agribusiness_mushrooms"})},
        {"produce", with(with({"agribusiness_aggregation", "agribusiness_traceability", "agribusiness_agro_processing"}, farming),
                         {"agribusiness_mushrooms"})},
        {"extension", advice},
        {"sales", with(with({"agribusiness_sales", "agribusiness_agro_processing"}, farming), {"agribusiness_mushrooms"})},
    };
  }();
  return table;
}

// The fixed parts of a workspace; the lists are added when it is built.
AgriWorkspace agriWorkspaceHead(const std::string& key) {
  using Steps = std::vector<AgriProcessStep>;
  // The links are values copied into each workspace that uses them. This one and the next lead to
  // the same route and differ only in their label.
  const AgriCoreLink buyInputs{"Buy inputs", "shopping_cart", "/purchases/orders/create", "purchases"};
  const AgriCoreLink buyMore{"Buy more", "shopping_cart", "/purchases/orders/create", "purchases"};
  const AgriCoreLink stock{"Stock", "warehouse", "/warehouse/stock-levels", "inventory"};
  const AgriCoreLink salesOrders{"Sales orders", "receipt_long", "/sales/orders", "sales"};
  const AgriCoreLink till{"POS terminal", "point_of_sale", "/pos/terminal", "pos"};
  // The numbers in the steps are positions in the vector agriWorkspaceLists returns for the same
  // key, so moving or inserting a list there means renumbering here. The lists member stays empty
  // in this function. A key that matches no branch falls through to the sales head, which is why
  // agriWorkspaceFor turns unknown keys away first.
  if (key == "crops") {
    return {"Crops", "From planting to harvest, on each of your fields.", "eco", 0xFF16A34A,
            Steps{{"Plant", 0}, {"Look after", 1}, {"Harvest", 2}}, {}, "crops", {}};
  }
  if (key == "planning") {
    // Five steps for five lists, one each in the same order. The nullopt leaves this workspace
    // without an analysis.
    return {"Farm plan", "What you will grow or raise, what it needs and costs, and how it is really going.",
            "event_note", 0xFF0F766E,
            Steps{{"Make a plan", 0}, {"Say what you will do", 1}, {"Say what it needs", 2}, {"See what to buy", 3},
                  {"Do the jobs", 4}},
            {}, std::nullopt, {buyInputs, stock}};
  }
  if (key == "farms") {
    return {"Farms", "The places you farm. Everything you record can say which one.", "landscape", 0xFF15803D,
            {}, {}, std::nullopt, {}};
  }
  if (key == "farmers") {
    return {"Farmers", "Each farmer once, for buying and advice. They are your suppliers too.", "person_pin_circle",
            0xFFEA580C, {}, {}, std::nullopt, {{"Suppliers", "local_shipping", "/purchases/suppliers", "purchases"}}};
  }
  if (key == "livestock") {
    // The second step is 2 and not 1 because the animals list sits between the herds and the daily
    // records. Poultry has no animals list, so its daily records are at 1 and its health list at
    // 2.
    return {"Livestock", "Your cattle, goats, sheep and pigs, and what happens to them.", "pets", 0xFFB45309,
            Steps{{"Add a herd", 0}, {"Write down each day", 2}, {"Keep them healthy", 3}}, {}, "livestock", {}};
  }
  if (key == "poultry") {
    return {"Poultry", "Your flocks: how many birds, eggs, feed and health.", "egg_alt", 0xFFD97706,
            Steps{{"Add a flock", 0}, {"Write down each day", 1}, {"Keep them healthy", 2}}, {}, "poultry", {}};
  }
  if (key == "dairy") {
    return {"Dairy", "Your dairy cows: milk, feed and health.", "local_drink", 0xFF0EA5E9,
            Steps{{"Add a herd", 0}, {"Write down the milk", 2}, {"Keep them healthy", 3}}, {}, "dairy", {}};
  }
  if (key == "aquaculture") {
    // Here "Put fish in" opens the stockings at 1, "Feed and check" the pond records at 2 and
    // "Harvest" the fish harvests at 3.
    return {"Fish farming", "Your ponds, from fingerlings to harvest.", "water", 0xFF0284C7,
            Steps{{"Add a pond", 0}, {"Put fish in", 1}, {"Feed and check", 2}, {"Harvest", 3}}, {}, "aquaculture", {}};
  }
  if (key == "beekeeping") {
    return {"Beekeeping", "Your hives, what you find in them, and your honey.", "hive", 0xFFCA8A04,
            Steps{{"Add a place", 0}, {"Add hives", 1}, {"Check them", 2}, {"Harvest honey", 3}}, {}, "beekeeping", {}};
  }
  if (key == "mushrooms") {
    return {"Mushrooms",
            "Track batches, work, costs and harvests. Configure your activity types in Agribusiness Configuration.", "spa",
            0xFF8D6E63, {}, {}, "mushrooms", {salesOrders, till}};
  }
  if (key == "aggregation") {
    // Only three of the four lists have a step; the collection centres at position 3 are reached
    // by their tab alone.
    return {"Buying from farmers", "Weigh what farmers bring, grade it, and pay them what is owed.", "scale", 0xFFF59E0B,
            Steps{{"Receive and weigh", 0}, {"Grade", 1}, {"Pay", 2}}, {}, "aggregation", {}};
  }
  if (key == "farm-inputs") {
    return {"Farm inputs",
            "Seed, fertilizer, chemicals and feed, from your products: buy them in Purchases, then write down what you use.",
            "grass", 0xFF65A30D, Steps{{"Choose your inputs", 0}, {"Write down what you use", 1}}, {}, "farm-inputs",
            {buyMore, stock}};
  }
  if (key == "labour") {
    return {"Labour", "Who worked, on what, and what they are owed.", "groups_2", 0xFF7C3AED, {}, {}, "labour", {}};
  }
  if (key == "produce") {
    return {"Produce batches",
            "A batch is one lot of produce kept together. It can come from any of your farms or from a farmer, and it "
            "shows which.",
            "inventory_2", 0xFF2563EB, {}, {}, "produce", {stock}};
  }
  if (key == "extension") {
    return {"Advice to farmers", "Visit, advise and warn the farmers you work with.", "campaign", 0xFF7C3AED, {}, {},
            "extension", {}};
  }
  // sales
  return {"Sales & customers",
          "Use core Sales and POS for new transactions, and Customers to manage customer records. Previous farm sales "
          "stay here.",
          "handshake", 0xFF2563EB, {}, {}, "sales",
          {salesOrders, till, {"Customers", "people_outline", "/customers/list", "sales"}}};
}

// The record lists of a workspace, in tab order.
std::vector<AgriList> agriWorkspaceLists(const std::string& key, const AgriSubmodules& submodules) {
  // The order within each branch is the tab order that the step numbers in agriWorkspaceHead count
  // on. A list added at the end of a branch leaves those numbers right; one added earlier shifts
  // them.
  if (key == "crops") return {plantingsList(), fieldWorkList(), harvestsList()};
  if (key == "planning") {
    // The only branch that hands the submodules on, so the plans and the plan items can depend on
    // what the business has switched on.
    return {plansList(submodules), planItemsList(submodules), planInputsList(), planNeedsList(), planJobsList()};
  }
  if (key == "farms") return {farmsList(), fieldsList(), seasonsList()};
  // The key is passed on as the animal group, so livestock, poultry and dairy share the same list
  // builders; only the title given to the herds changes between "Herds" and "Flocks".
  if (key == "livestock") return {herdsList(key, "Herds"), animalsList(key), dailyRecordsList(key), healthList(key)};
  if (key == "poultry") return {herdsList(key, "Flocks"), dailyRecordsList(key), healthList(key)};
  if (key == "dairy") return {herdsList(key, "Herds"), animalsList(key), dailyRecordsList(key), healthList(key)};
  if (key == "aquaculture") return {pondsList(), stockingsList(), pondRecordsList(), fishHarvestsList()};
  if (key == "beekeeping") return {apiariesList(), hivesList(), inspectionsList(), honeyList()};
  if (key == "farmers") return {farmersList(), groupsList()};
  if (key == "aggregation") return {deliveriesList(), gradingsList(), paymentsList(), centresList()};
  if (key == "produce") return {batchesList()};
  if (key == "extension") return {visitsList(), messagesList(), weatherList()};
  if (key == "sales") return {salesList()};
  if (key == "mushrooms") {
    return {mushroomBatchesList(), mushroomRoomsList(), mushroomWorkList(), mushroomHarvestsList(), mushroomLossesList()};
  }
  if (key == "farm-inputs") return {inputsList(), inputUsesList()};
  if (key == "labour") return {labourList()};
  // A key without a branch gives a workspace with no record tabs rather than an error.
  return {};
}

// ---- running the row actions ----

// The row actions running now, by resource, record and label.
const state::Provider<std::shared_ptr<std::set<std::string>>> agriRunningActionsProvider{
    [](state::Ref&) { return std::make_shared<std::set<std::string>>(); }, {.name = "agriRunningActions"}};

using AgriWrite = std::function<async::Task<void>(AgriRepository&)>;

// For the record with id 12 in "crop-cycles" and the label "Finished" the key is
// "crop-cycles/12/Finished". With the label in it, two different actions on one record can run
// side by side, while the same action on the same record cannot.
std::string agriRunningKey(const std::string& resource, const AgriRow& row, const std::string& label) {
  return resource + "/" + agriText(JsonFields(row).value("id")) + "/" + label;
}

// One write of a row action: a second press while it runs does nothing; success announces the change,
// a failure shows while the screen that started it is still shown.
async::Task<void> agriRunWrite(ui::StatefulView& opener, state::Container& ref, std::string resource, std::string runningKey,
                               AgriWrite write) {
  // Taken before the first wait, because the screen may be closed while the write is on its way
  // and opener must not be touched after that. The strings and the write come in by value for a
  // like reason: they live in the coroutine's frame until it ends.
  const auto alive = opener.lifetime();
  // A copy of the shared pointer, so the set stays in being across the wait. The set belongs to
  // the container and not to a view, so the block on a second press also holds when the list is
  // opened again elsewhere.
  auto running = ref.read(agriRunningActionsProvider);
  // The insert both tests and claims the key in one step, before anything is awaited. A second
  // press finds the key there and ends without a write or a message.
  if (!running->insert(runningKey).second) co_return;
  auto repository = ref.read(agriRepositoryProvider);
  std::exception_ptr failure;
  try {
    co_await write(*repository);
  } catch (...) {
    // The failure is kept rather than handled here, so that the key is released on the same path
    // whether the write succeeded or threw. Without that, a failed action could not be pressed
    // again.
    failure = std::current_exception();
  }
  running->erase(runningKey);
  // Done, perhaps done (no answer came) or refused as the record moved on: the lists show what the server holds.
  if (!failure || failureLeavesPageStale(failure)) agriRecordsWritten(ref, resource);
  // The refresh above does not depend on the screen, since other lists may show the record; only
  // the message needs a living view to appear in.
  if (failure && alive) AppSnackBar::showError(opener.context(), agriErrorText(failure));
}

// Gives an update the Task<void> shape that AgriWrite asks for. The arguments are held by value in
// this coroutine until the update is finished, so the closure that started it need not keep them.
async::Task<void> agriPatch(AgriRepository& repository, std::string resource, std::int64_t id, json changes) {
  co_await repository.update(std::move(resource), id, std::move(changes));
}

// Waits until the form is closed and drops whatever it gives back. No refresh is asked for here,
// so an action that opens a form leaves that to the form itself.
async::Task<void> agriOpenForm(ui::StatefulView& opener, AgriForm form, AgriValues initial) {
  co_await showAgriForm(opener, std::move(form), std::move(initial));
}

// Opens the expense sheet with the farm and tags already filled in. Closing it without saving
// changes nothing, so the farm lists are read again only when it reports a save. It calls
// agriChanged directly, as there is no farm record kind here whose stock would need checking.
async::Task<void> agriOpenExpense(ui::StatefulView& opener, state::Container& ref, std::optional<std::int64_t> farm,
                                  json tags) {
  std::string noFarmName;
  const bool saved = co_await showExpenseFormSheet(opener, farm, std::move(noFarmName), std::move(tags));
  if (saved) agriChanged(ref);
}

// The value written as text, read as a whole number; none for anything else.
std::optional<std::int64_t> agriWholeNumber(const json& value) {
  // Works on the text form, so a number and the same number written as a string are treated alike,
  // and blanks around it are ignored.
  const std::string text = trimText(agriText(value));
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text has to be used up: " 12 " gives 12 and "-3" gives -3, but "12.5" stops at the
  // point, "12a" stops at the letter, and "+5" is not accepted by from_chars. A number too large
  // for 64 bits sets the error and also gives none.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// The catalogue's own reads for the offline prefetch: the first page of every list of the workspaces the
// business has, and the rows of every record source.
const bool kAgriCatalogueReads = [] {
  // The constant exists only so that its initializer runs this registration at program start; its
  // value has no use. The hook can rely on the catalogue at any time, because the table and the
  // key list are built on first use and not in file order.
  registerAgriPrefetchReads([](const std::set<std::string>& submodules, std::vector<AgriPrefetchRead>& reads) {
    for (const auto& key : agriWorkspaceKeys()) {
      // The submodules decide which list reads are added. The record sources further down are
      // added whatever is switched on.
      if (!agriWorkspaceAvailable(key, submodules)) continue;
      // Reading through the optional is sound here: a workspace that passed the check above has at
      // least one submodule, and that is the one condition agriWorkspaceFor sets.
      const auto workspace = agriWorkspaceFor(key, submodules);
      for (const auto& list : workspace->lists) reads.push_back(agriListRead(list.resource, list.query));
    }
    // No form is open during a prefetch, so filters that depend on other fields are asked with no
    // values.
    const AgriValues noValues;
    for (const auto& source : agriChoiceSources()) {
      // A source without a filter and a filter that answers none end the same way, as a read with
      // an empty query object.
      std::optional<json> filter = source.filter ? source.filter(noValues) : std::nullopt;
      reads.push_back(agriSourceRead(source.resource, filter.value_or(json::object())));
    }
  });
  return true;
}();

}  // namespace

// Copied from the table on the first call, so the two cannot drift apart in content or order.
const std::vector<std::string>& agriWorkspaceKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all;
    for (const auto& [key, submodules] : agriWorkspaceTable()) all.push_back(key);
    return all;
  }();
  return keys;
}

const std::vector<std::string>& agriWorkspaceSubmodules(const std::string& key) {
  static const std::vector<std::string> none;
  // Hands out a reference into the table, or to the static empty list for an unknown key, so
  // callers may keep it without copying. The match is exact: "Crops" finds nothing.
  for (const auto& [name, submodules] : agriWorkspaceTable()) {
    if (name == key) return submodules;
  }
  return none;
}

bool agriWorkspaceAvailable(const std::string& key, const AgriSubmodules& submodules) {
  // A business with only "agribusiness_dairy" gets "farms", "planning" and "dairy" among others,
  // but not "crops". An unknown key has no submodules to try and so comes out as not available.
  for (const auto& submodule : agriWorkspaceSubmodules(key)) {
    if (submodules.contains(submodule)) return true;
  }
  return false;
}

std::optional<AgriWorkspace> agriWorkspaceFor(const std::string& key, const AgriSubmodules& submodules) {
  // An empty submodule list is the sign of an unknown key. Availability is not tested here: with
  // nothing switched on, "farms" still gives a workspace, so callers check agriWorkspaceAvailable
  // themselves.
  if (agriWorkspaceSubmodules(key).empty()) return std::nullopt;
  AgriWorkspace workspace = agriWorkspaceHead(key);
  // The lists are built anew on each call with the submodules passed in, so a workspace kept by a
  // caller does not follow a later change of those.
  workspace.lists = agriWorkspaceLists(key, submodules);
  return workspace;
}

std::vector<AgriRecordSource> agriChoiceSources() {
  // In the order the prefetch reads them.
  std::vector<AgriRecordSource> sources{farmsSource(),       fieldsSource(),   seasonsSource(),
                                        plantingsSource(),   farmersSource(),  groupsSource(),
                                        centresSource(),     inputsSource(),   customersSource(),
                                        unbatchedHarvestsSource(), unbatchedDeliveriesSource(), plansSource(),
                                        planItemsSource(),   pondsSource(),    apiariesSource(),
                                        hivesSource(),       deliveriesSource()};
  // Herds are kept apart by animal group, so each group is a source of its own. These three follow
  // the seventeen above and make twenty.
  for (const char* group : {"livestock", "poultry", "dairy"}) sources.push_back(herdsSource(group));
  return sources;
}

// The views point at string literals, which last for the whole run, so the lookup copies no text.
// The match is exact: "fish-pond-records" is in the set, "crop-cycles" and "mushroom-losses" are
// not.
bool agriMovesStock(std::string_view resource) {
  static const std::set<std::string_view> kinds{"harvests",         "farmer-deliveries", "input-applications",
                                                "livestock-health-records", "fish-pond-records", "fish-harvests",
                                                "honey-harvests",   "mushroom-batches",  "mushroom-harvests"};
  return kinds.contains(resource);
}

void agriRecordsWritten(state::Container& container, std::string_view resource) {
  // Comes before the test because the farm lists have to be read again for each kind. For
  // "crop-cycles" the work ends at the next line; for "mushroom-harvests" it goes on to the stock
  // figures.
  agriChanged(container);
  if (!agriMovesStock(resource)) return;
  stockWriteDone(container, StockMovedIn::server);
}

AgriAction _serverAction(std::string label, std::string icon, std::string resource, std::string action,
                         std::function<bool(const AgriRow&)> when, json expect, std::optional<std::string> step) {
  // The label is copied and not moved, because the closure below needs it again for the running
  // key.
  AgriAction made{.label = label, .icon = std::move(icon), .when = std::move(when), .step = std::move(step)};
  made.run = [label, resource = std::move(resource), action = std::move(action), expect = std::move(expect)](
                 ui::StatefulView& opener, state::Container& ref, AgriRow row) {
    // Copies its captures instead of moving them, since the action stays in the menu and may run
    // again. Holding the row by value also lets the write outlast the list that showed it.
    AgriWrite write = [resource, action, expect, row](AgriRepository& repository) {
      return repository.act(resource, AgriRepository::idOf(row), action, expect);
    };
    return agriRunWrite(opener, ref, resource, agriRunningKey(resource, row, label), std::move(write));
  };
  return made;
}

// Runs like _serverAction, except that the changed fields are sent through agriPatch in place of a
// named action. It takes no step and no expected values.
AgriAction _patchAction(std::string label, std::string icon, std::string resource, std::function<json()> body,
                        std::function<bool(const AgriRow&)> when) {
  AgriAction made{.label = label, .icon = std::move(icon), .when = std::move(when)};
  // The function that makes the body is kept, not its result, so one action can give a different
  // body each time it is pressed.
  made.run = [label, resource = std::move(resource), body = std::move(body)](ui::StatefulView& opener,
                                                                             state::Container& ref, AgriRow row) {
    // The body is taken when the action runs ("today" is the day it is pressed).
    AgriWrite write = [resource, changes = body(), row](AgriRepository& repository) {
      return agriPatch(repository, resource, AgriRepository::idOf(row), changes);
    };
    return agriRunWrite(opener, ref, resource, agriRunningKey(resource, row, label), std::move(write));
  };
  return made;
}

AgriAction _formAction(std::string label, std::string icon, std::function<AgriForm()> form, std::string permission,
                       std::function<AgriValues(const AgriRow&)> start, std::function<bool(const AgriRow&)> when,
                       std::optional<std::string> step) {
  // The condition may be an empty function, which is the default in the declaration.
  AgriAction made{.label = std::move(label), .icon = std::move(icon), .when = std::move(when),
                  .permission = std::move(permission), .step = std::move(step)};
  made.run = [form = std::move(form), start = std::move(start)](ui::StatefulView& opener, state::Container&, AgriRow row) {
    // The form is built on each press, so values typed into an earlier one cannot carry over. An
    // empty start function must not be called, as that would throw, so it is tested first and
    // gives a form without start values.
    return agriOpenForm(opener, form(), start ? start(row) : AgriValues{});
  };
  return made;
}

AgriAction _expenseAction(std::string label, std::function<json(const AgriRow&)> tags, std::function<json(const AgriRow&)> farm) {
  // Sets no condition, so the action does not depend on the state of the row: a finished batch can
  // still have money spent on it.
  AgriAction made{.label = std::move(label), .icon = "receipt_long", .permission = "add_expense"};
  made.run = [tags = std::move(tags), farm = std::move(farm)](ui::StatefulView& opener, state::Container& ref, AgriRow row) {
    // Starts as an empty object, so the expense form is given an object even when there is no tags
    // function or it returns something else.
    json shown = json::object();
    if (tags) {
      const json given = tags(row);
      if (given.is_object()) {
        for (const auto& [key, value] : given.items()) {
          // {"mushroom_batch_id": 7, "mushroom_room_id": null} becomes {"mushroom_batch_id": 7}.
          // Without this, a batch with no room would hand the form a tag with nothing in it.
          if (!value.is_null()) shown[key] = value;
        }
      }
    }
    // The farm comes straight from a row and may be null or text, so agriWholeNumber decides;
    // anything but a whole number opens the form with no farm chosen.
    return agriOpenExpense(opener, ref, farm ? agriWholeNumber(farm(row)) : std::nullopt, std::move(shown));
  };
  return made;
}

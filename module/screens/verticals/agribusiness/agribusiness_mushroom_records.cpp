/*
 * Describes mushroom growing as data: the lists, forms and record sources for rooms, batches,
 * work, pickings and losses, with small helpers that turn a batch's figures and money into cell
 * text. The batch is the centre: its row actions open the other forms already tied to it, and its
 * child lists show the records that point back at it. Work, wages and input uses refer to it as
 * "mushroom_batch", pickings and losses as "batch", and the start values and child lists have to
 * follow that split. The totals arrive with the batch row in its "figures" and "money" objects and
 * are only formatted here. A batch counts as growing while its status is "incubating" or
 * "fruiting", which decides whether picking and throwing out are offered.
 */
#include "screens/verticals/agribusiness/agribusiness_mushroom_records.hpp"

#include "core/utils/screen_text.hpp"
#include "screens/verticals/agribusiness/agribusiness_field_kit.hpp"
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"
#include "screens/verticals/agribusiness/agribusiness_input_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"

namespace {

using json = nlohmann::json;
using MushroomKind = AgriFieldKind;

// Serves both the filter and the status column of the batch list, so the two use the same words.
// The batch form has its own option list with the same four values, where "failed" reads "Closed
// as lost"; a new status has to be added in both places, and in _growing if it means the batch is
// still active.
const std::vector<AgriOption>& batchStatuses() {
  static const std::vector<AgriOption> statuses{
      {"incubating", "Active"}, {"fruiting", "Active (legacy)"}, {"finished", "Completed"}, {"failed", "Lost"}};
  return statuses;
}

// "B-007 Oyster": the batch code, a blank and the species.
std::string batchName(const AgriRow& row) { return agriKitText(row, "batch_code") + " " + agriKitText(row, "species"); }

// A figure or money value as a quantity: "1,250.5".
std::string batchQty(const std::string& text) { return agriQty(json(text)); }

// An empty quantity is returned as it is, so that a batch with nothing to show does not get a lone
// " kg".
std::string batchPicked(const AgriRow& row) {
  const std::string quantity = batchQty(_batchFigure(row, "picked_kg"));
  return quantity.empty() ? quantity : quantity + " kg";
}

std::string batchEfficiency(const AgriRow& row) {
  const std::string figure = _batchFigure(row, "biological_efficiency");
  // The figure may be missing or may read "null"; both leave the cell blank, where "null%" would
  // otherwise appear. A figure of "85.5" shows as "85.5%", with no rounding here.
  return figure.empty() || figure == "null" ? std::string() : figure + "%";
}

std::string batchLeftToSell(const AgriRow& row) {
  // A batch whose money does not hold this key gives no value, which ends as an empty quantity and
  // so as "Nothing", the same as having sold it all.
  const auto left = _batchMoney(row, "left_kg");
  const std::string quantity = left ? agriQty(*left) : std::string();
  // The test is made on the formatted quantity and not on the raw value, so it depends on agriQty
  // writing zero as "0".
  if (quantity.empty() || quantity == "0") return "Nothing";
  const auto worth = _batchMoney(row, "left_worth");
  // Two cases lead here: the worth is not in the row, or it is there as null. _batchMoney tells
  // them apart, so both have to be tested before the value is formatted as money.
  if (!worth || worth->is_null()) return quantity + " kg (give it a selling price in Products to value it)";
  return quantity + " kg, about " + agriMoney(*worth);
}

std::string batchPerBag(const AgriRow& row) {
  const std::string figure = _batchFigure(row, "yield_per_bag_kg");
  // The word "null" is caught before batchQty, which would otherwise be handed it as if it were a
  // quantity.
  return figure == "null" ? std::string() : batchQty(figure);
}

std::string batchBagsLost(const AgriRow& row) {
  const std::string bags = _batchFigure(row, "bags_lost");
  // No count and a count of nought read the same, and the percentage is then not looked at.
  if (bags.empty() || bags == "0") return "None";
  const std::string percent = _batchFigure(row, "loss_percent");
  // With 3 bags lost and a loss of 7.5 per cent the cell reads "3 (7.5%)". Without a percentage it
  // is just "3".
  if (!percent.empty() && percent != "null") return bags + " (" + percent + "%)";
  return bags;
}

AgriColumn batchMoneyColumn(std::string title, std::string key, std::optional<std::string> inner = std::nullopt) {
  // The column owns its key and inner key, because the cell function is called long after this one
  // has returned. With "costs" and "labour" it reads the labour entry inside the costs object;
  // with only "sold" it reads that entry directly.
  return AgriColumn::of(std::move(title), [key = std::move(key), inner = std::move(inner)](const AgriRow& row) {
    return _batchMoneyText(row, key, inner);
  });
}

}  // namespace

// Used as the condition for "Pick mushrooms" and "Bags thrown out", so a finished or failed batch
// offers neither. Work, wages, inputs and other spending carry no such condition and can still be
// added after a batch is closed. The older "fruiting" status has to stay here as long as records
// may hold it, or those batches would lose both actions.
bool _growing(const AgriRow& row) {
  const std::string status = agriKitText(row, "status");
  return status == "incubating" || status == "fruiting";
}

std::string _batchFigure(const AgriRow& row, const std::string& key) {
  const json& figures = JsonFields(row).value("figures");
  // A row without a figures object gives empty text, so the cells built on it stay blank or show
  // their own word for nothing.
  if (!figures.is_object()) return {};
  return agriText(JsonFields(figures).value(key));
}

// Looks up one entry of the row's money object, or an entry one level further in when inner is
// given. With {"costs": {"labour": 50}}, "costs" and "labour" give 50, while "costs" and "work",
// or "profit" alone, give none. An entry that is present but null comes back as a JSON null and
// not as none, so callers that care must test for both.
std::optional<json> _batchMoney(const AgriRow& row, const std::string& key, const std::optional<std::string>& inner) {
  const json& money = JsonFields(row).value("money");
  if (!money.is_object()) return std::nullopt;
  const auto found = money.find(key);
  if (found == money.end()) return std::nullopt;
  if (!inner) return *found;
  // Guards the second lookup: the entry may be null or a plain number, and only an object can be
  // searched by key.
  if (!found->is_object()) return std::nullopt;
  const auto second = found->find(*inner);
  if (second == found->end()) return std::nullopt;
  // Returns a copy, so the result does not depend on the row staying alive.
  return *second;
}

std::string _batchMoneyText(const AgriRow& row, const std::string& key, const std::optional<std::string>& inner) {
  const auto value = _batchMoney(row, key, inner);
  // Only a missing entry gives an empty cell here; a null one is passed on to agriMoney like other
  // values.
  return value ? agriMoney(*value) : std::string();
}

// ---- record sources ----

const AgriRecordSource& mushroomRoomsSource() {
  // The source is static because the function returns a reference that forms and pickers may hold
  // on to. The form is given as a function and not called here, so naming it builds nothing yet.
  static const AgriRecordSource source{.resource = "mushroom-rooms",
                                       .label = [](const AgriRow& row) { return agriKitText(row, "name"); },
                                       .form = mushroomRoomForm,
                                       .addLabel = "New room"};
  return source;
}

const AgriRecordSource& mushroomBatchesSource() {
  static const AgriRecordSource source{
      .resource = "mushroom-batches",
      .label =
          [](const AgriRow& row) {
            // A batch may have been saved without a number of bags, as the form marks it "if
            // used". It then counts as "0", so the label keeps its shape.
            const json& bags = JsonFields(row).value("bags");
            const std::string count = bags.is_null() ? std::string("0") : agriText(bags);
            // Gives "B-007 Oyster (40 bags)", or "(1 bag)" for a single one. The count is text by
            // now, so countNoun is told only whether it is one; 0 stands for every other number
            // and brings the plural.
            return batchName(row) + " (" + count + " " + countNoun(count == "1" ? 1 : 0, "bag") + ")";
          },
      .filter = [](const AgriValues&) -> std::optional<json> { return json{{"running", "true"}}; },
      .form = mushroomBatchForm,
      .addLabel = "New batch",
      .emptyText = "No batches growing"};
  return source;
}

const AgriRecordSource& mushroomAllBatchesSource() {
  // Has no filter, so closed batches can be chosen as well. The work form uses it, because work
  // may be written down after a batch has ended. It carries no form or add label either, unlike
  // the source above.
  static const AgriRecordSource source{
      .resource = "mushroom-batches", .label = batchName, .emptyText = "No batches yet"};
  return source;
}

// ---- lists ----

AgriList mushroomBatchesList() {
  // Two start functions are needed because the records name their batch differently: the work,
  // labour and input forms by "mushroom_batch", the picking and loss forms by "batch". With the
  // wrong one the form would open without its batch.
  const auto underBatch = agriKitStartUnder("mushroom_batch");
  const auto underBatchAsBatch = agriKitStartUnder("batch");
  // The short columns hold what is needed to compare batches, and moreColumns the breakdown behind
  // the profit. The names in tableTitles repeat titles from columns, so a renamed column has to be
  // renamed there too.
  return {.title = "Batches",
          .icon = "local_florist",
          .resource = "mushroom-batches",
          .model = "mushroombatch",
          .columns = {AgriColumn::of("Batch", batchName), AgriColumn::text("Stage", "stage_display"),
                      AgriColumn::text("Room", "room_name"), AgriColumn::count("Bags", "bags"),
                      AgriColumn::of("Picked", batchPicked),
                      AgriColumn::of("Profit", [](const AgriRow& row) { return _batchMoneyText(row, "profit"); }),
                      AgriColumn::of("Efficiency", batchEfficiency), AgriColumn::date("Made", "spawned_on"),
                      AgriColumn::status("Status", "status", std::nullopt, agriKitWords(batchStatuses()))},
          .filter = AgriFilter{"status", batchStatuses()},
          .form = mushroomBatchForm,
          .addLabel = "New batch",
          .emptyText = "Record the bags you made, the day you make them.",
          .intro = "A batch is all the bags you filled and seeded on the same day. Record it the day you make them. Then "
                   "open it to record the work, wages, inputs, each picking and bags thrown out - its profit adds up from "
                   "those.",
          .actions = {_formAction("Work on it", "check_circle", mushroomWorkForm, "add_farmactivity", underBatch),
                      _formAction("Pay for work", "groups", labourForm, "add_labourlog", underBatch),
                      _formAction("Use an input", "play_circle", inputUseForm, "add_inputapplication", underBatch),
                      _expenseAction(
                          "Other spending",
                          [](const AgriRow& row) {
                            // The batch row's own id becomes the batch tag, and the room it sits
                            // in goes along as a second tag. A batch without a room gives a null
                            // there, which _expenseAction leaves out.
                            const JsonFields fields(row);
                            return json{{"mushroom_batch_id", fields.value("id")}, {"mushroom_room_id", fields.value("room")}};
                          },
                          [](const AgriRow& row) { return JsonFields(row).value("farm"); }),
                      _formAction("Pick mushrooms", "shopping_basket", mushroomHarvestForm, "add_mushroomharvest",
                                  underBatchAsBatch, _growing),
                      _formAction("Bags thrown out", "delete_sweep", mushroomLossForm, "add_mushroomloss", underBatchAsBatch,
                                  _growing)},
          .children =
              [](const AgriRow& row) {
                const json& id = JsonFields(row).value("id");
                // Each child list is narrowed to this batch by the name its own records use for
                // it, the same split as in the start functions above. The lists are built only
                // when a row is opened, so the batch list does not build five others each time.
                return std::vector<AgriList>{mushroomWorkList().under("mushroom_batch", id),
                                             labourList().under("mushroom_batch", id),
                                             inputUsesList().under("mushroom_batch", id),
                                             mushroomHarvestsList().under("batch", id), mushroomLossesList().under("batch", id)};
              },
          .moreColumns = {batchMoneyColumn("Sold", "sold"),
                          AgriColumn::of("Still to sell", batchLeftToSell),
                          batchMoneyColumn("Costs", "total_cost"),
                          batchMoneyColumn("Bought for it", "costs", "bought"),
                          batchMoneyColumn("Labour", "costs", "labour"),
                          batchMoneyColumn("Work", "costs", "work"),
                          batchMoneyColumn("Inputs", "costs", "inputs"),
                          batchMoneyColumn("Other spending", "costs", "other"),
                          batchMoneyColumn("From stock", "costs", "from_stock"),
                          batchMoneyColumn("Share of room costs", "costs", "room_share"),
                          batchMoneyColumn("Cost per kg", "cost_per_kg"),
                          AgriColumn::text("Filled with", "substrate"),
                          AgriColumn::text("Germs killed by", "pasteurisation_display"),
                          AgriColumn::count("Filling, dry (kg)", "substrate_weight"),
                          AgriColumn::count("Spawn (kg)", "spawn_quantity"),
                          AgriColumn::of("Picking rounds", [](const AgriRow& row) { return _batchFigure(row, "flushes"); }),
                          AgriColumn::of("Per bag (kg)", batchPerBag),
                          AgriColumn::of("Bags lost", batchBagsLost),
                          AgriColumn::date("Opened", "fruiting_on"),
                          AgriColumn::date("Taken out", "finished_on"),
                          AgriColumn::text("Notes", "notes")},
          .tableTitles = {"Batch", "Stage", "Picked", "Profit", "Status"},
          .analysis = [](const AgriRow& row) -> std::optional<std::pair<std::string, json>> {
            // Names the same analysis as the mushrooms workspace and adds the batch id, so the
            // figures can be asked for one batch. The room list does the same with "room".
            return std::pair<std::string, json>{"mushrooms", json{{"batch", JsonFields(row).value("id")}}};
          }};
}

AgriList mushroomRoomsList() {
  // The three purpose values have to match the ones offered in mushroomRoomForm; only the wording
  // differs, shorter here to fit a cell. "Room cost" tags an expense with the room and no batch,
  // unlike "Other spending" on a batch, which names the batch and its room.
  return {.title = "Rooms",
          .icon = "door_front",
          .resource = "mushroom-rooms",
          .model = "mushroomroom",
          .columns = {AgriColumn::text("Room", "name"),
                      AgriColumn::status("Used for", "purpose", std::nullopt,
                                         {{"incubation", "Dark: threads growing"},
                                          {"fruiting", "Mushrooms growing"},
                                          {"both", "Both"}}),
                      AgriColumn::count("Batches growing", "running_batches"), AgriColumn::count("Bags in it", "bags_in_room"),
                      AgriColumn::count("Fits", "capacity_bags")},
          .form = mushroomRoomForm,
          .addLabel = "New room",
          .emptyText = "Add the room, shed or house where your bags sit.",
          .intro = "A room is any place your bags sit: a dark room or shed while the white threads grow through them, and a "
                   "house where they are opened and the mushrooms come out. One place can do both. Add each once.",
          .actions = {_expenseAction(
              "Room cost", [](const AgriRow& row) { return json{{"mushroom_room_id", JsonFields(row).value("id")}}; },
              [](const AgriRow& row) { return JsonFields(row).value("farm"); })},
          .children =
              [](const AgriRow& row) {
                // Reuses the whole batch list with its actions and children, narrowed to this
                // room. This does not go round in circles, because the children of a batch contain
                // no rooms.
                return std::vector<AgriList>{mushroomBatchesList().under("room", JsonFields(row).value("id"))};
              },
          .moreColumns = {AgriColumn::text("Farm", "farm_name"), AgriColumn::text("Notes", "notes")},
          .analysis = [](const AgriRow& row) -> std::optional<std::pair<std::string, json>> {
            return std::pair<std::string, json>{"mushrooms", json{{"room", JsonFields(row).value("id")}}};
          }};
}

AgriList mushroomWorkList() {
  // The records live under the general "activities" resource, so the query is what keeps this list
  // to mushroom work. When the list is shown inside a batch, under() narrows it to that batch as
  // well.
  return {.title = "Work",
          .icon = "check_circle",
          .resource = "activities",
          .model = "farmactivity",
          .query = {{"mushrooms", "true"}},
          .columns = {AgriColumn::text("Work", "title"), AgriColumn::text("Batch", "mushroom_batch_code"),
                      AgriColumn::date("Day", "scheduled_date"), AgriColumn::money("Cost", "actual_cost"),
                      AgriColumn::text("Kind", "activity_type_display"), AgriColumn::text("Who", "assigned_to")},
          .form = mushroomWorkForm,
          .addLabel = "Work on a batch",
          .emptyText = "Write down the work on each batch: pasteurising, bagging, watering. People paid for it go in "
                       "Labour, inputs used in Farm Inputs.",
          .intro = "Jobs done on a batch: chopping, boiling, filling bags, watering, cleaning. Money spent on a job counts "
                   "against that batch. Wages go in Labour.",
          .moreColumns = {AgriColumn::text("Notes", "notes")},
          .tableTitles = {"Work", "Batch", "Day", "Cost"}};
}

AgriList mushroomHarvestsList() {
  // The batch cell is made by batchName, so a picking row has to bring its own "batch_code" and
  // "species". The amount is shown with the unit stored on the record, which mushroomHarvestForm
  // sets to "kg" on each save.
  return {.title = "Picked",
          .icon = "shopping_basket",
          .resource = "mushroom-harvests",
          .model = "mushroomharvest",
          .columns = {AgriColumn::of("Batch", batchName), AgriColumn::text("Flush", "flush_number"),
                      AgriColumn::count("How much", "quantity", "unit"), AgriColumn::date("Day", "harvest_date"),
                      AgriColumn::text("Quality", "quality_grade")},
          .form = mushroomHarvestForm,
          .addLabel = "Pick mushrooms",
          .emptyText = "Weigh what you pick and record it here.",
          .intro = "Each time you pick, weigh it and record it against its batch. It goes into stock to sell at the till; "
                   "the sales count for that batch.",
          .moreColumns = {AgriColumn::text("Notes", "notes")},
          .tableTitles = {"Batch", "Flush", "How much", "Day"}};
}

AgriList mushroomLossesList() {
  // Unlike pickings, this resource is not one that agriMovesStock knows, so a loss passed to
  // agriRecordsWritten has the farm lists read again but not the stock figures.
  return {.title = "Losses",
          .icon = "delete_sweep",
          .resource = "mushroom-losses",
          .model = "mushroomloss",
          .columns = {AgriColumn::text("Batch", "batch_code"), AgriColumn::count("Bags", "bags_lost"),
                      AgriColumn::text("Why", "cause_display"), AgriColumn::date("Day", "loss_date")},
          .form = mushroomLossForm,
          .addLabel = "Bags thrown out",
          .emptyText = "Write down bags thrown out and why. It shows what keeps going wrong.",
          .intro = "Bags you throw away - mould, flies, drying out - and why. Over time it shows what keeps going wrong.",
          .moreColumns = {AgriColumn::text("What was done", "action_taken")},
          .tableTitles = {"Batch", "Bags", "Why", "Day"}};
}

// ---- forms ----

AgriForm mushroomRoomForm() {
  // This field and the next are built ahead of the form because their hints are set afterwards,
  // and are then moved into their places among the fields.
  AgriField farm = agriKitRecord("farm", "On which farm?", farmsSource());
  farm.hint = "Only if you keep more than one farm: its costs and sales count on that farm.";
  AgriField purpose = agriKitChoice("purpose", "What happens in it?",
                                    {{"incubation", "Bags kept dark while white threads grow"},
                                     {"fruiting", "Bags opened and mushrooms grow"},
                                     {"both", "Both, in the same place"}},
                                    "both");
  // "both" is also the starting choice, so a grower with a single place can leave this as it is.
  purpose.hint = "Most small growers use one place for both.";
  // The room keeps its farm so that money spent on it can be placed: the "Room cost" action reads
  // the "farm" value of the row and opens the expense form for it.
  return {.title = "Where your bags sit",
          .editTitle = "Edit room",
          .resource = "mushroom-rooms",
          .steps = {{.title = "The room",
                     .fields = {agriKitField("name", "What do you call it?", MushroomKind::text, true,
                                             "Any room, shed or house the bags sit in: e.g. Dark room, Grass house 1"),
                                std::move(purpose), agriKitField("capacity_bags", "How many bags fit in it?", MushroomKind::integer),
                                std::move(farm), agriKitNotes()}}},
          .savedMessage = "Room saved."};
}

AgriForm mushroomBatchForm() {
  // Three steps, from what was made through what went into it to where it stands. The filling and
  // the spawn can each name a product kept in stock, which is then taken out; that is why
  // "mushroom-batches" is among the kinds in agriMovesStock. The cost field is for money spent on
  // the day itself, since later spending is added by the row actions. The status starts as
  // "incubating", which _growing accepts, so a new batch can be picked from at once unless another
  // status is chosen.
  return {.title = "New mushroom batch",
          .editTitle = "Edit batch",
          .resource = "mushroom-batches",
          .steps = {{.title = "Batch details",
                     .fields = {agriKitField("bags", "Number of bags (if used)", MushroomKind::integer),
                                agriKitDay("spawned_on", "Batch start date", true, true),
                                agriKitListed("species", "What mushroom?", "mushroom_kinds", true, true),
                                agriKitRecord("room", "Location", mushroomRoomsSource())}},
                    {.title = "What went into them",
                     .fields = {agriKitListed("substrate", "What did you fill them with?", "substrates", false, false,
                                              "e.g. maize stalks, cotton waste, banana leaves"),
                                agriKitField("substrate_weight", "How much filling, weighed dry (kg)?", MushroomKind::number,
                                             false,
                                             "Weigh it before soaking. It tells you later how much each kilo of filling gave "
                                             "you."),
                                agriKitField("substrate_product_id", "Filling from your stock", MushroomKind::product, false,
                                             "Pick it if you keep it in stock: it is taken out. Leave empty otherwise."),
                                agriKitField("spawn_quantity", "Spawn (mushroom seed) used (kg)", MushroomKind::number),
                                agriKitField("spawn_product_id", "Spawn from your stock", MushroomKind::product, false,
                                             "Pick it if you keep it in stock: it is taken out. Leave empty if you bought it "
                                             "for this batch."),
                                agriKitField("cost", "Money spent on these bags today", MushroomKind::number, false,
                                             "e.g. spawn or bags bought for this batch. Wages and later spending are "
                                             "recorded on the batch afterwards.")}},
                    {.title = "Stage and status",
                     .fields = {agriKitListed("stage", "Production stage", "mushroom_stages", false, false,
                                              "Set up stages in Agribusiness Configuration."),
                                agriKitChoice("status", "Record status",
                                              {{"incubating", "Active"},
                                               {"fruiting", "Active (legacy)"},
                                               {"finished", "Completed"},
                                               {"failed", "Closed as lost"}},
                                              "incubating"),
                                agriKitDay("finished_on", "End date", false, false), agriKitNotes()}}},
          .savedMessage = "Batch saved. Record each picking on it as you go."};
}

AgriForm mushroomWorkForm() {
  // The status is fixed to "done" and has no field, because this form writes down work that has
  // already happened. The value under "scheduled_date" is therefore the day of the work and not a
  // plan for it. The record goes to the same "activities" resource that mushroomWorkList reads.
  return {.title = "Work on a batch",
          .editTitle = "Edit work",
          .resource = "activities",
          .steps = {{.title = "The work",
                     .fields = {agriKitRecord("mushroom_batch", "Which batch?", mushroomAllBatchesSource(), true),
                                agriKitListed("activity_type", "What work?", "mushroom_work", true, true),
                                agriKitField("title", "In a few words", MushroomKind::text, true, "e.g. Boiled the maize stalks"),
                                agriKitDay("scheduled_date", "What day?", true, true),
                                agriKitField("assigned_to", "Who did it?", MushroomKind::text),
                                agriKitField("actual_cost", "Money spent on it", MushroomKind::number, false,
                                             "e.g. firewood bought. Wages go in Labour, stock used in Farm Inputs."),
                                agriKitNotes()}}},
          .fixed = {{"status", "done"}},
          .savedMessage = "Work saved."};
}

AgriForm mushroomHarvestForm() {
  // Asks for the weight in kilograms and has no field for the unit, so the unit is put into the
  // body just before it is sent. Without it the amount column in the list would have no unit to
  // read. The picking round may stay empty, and nothing in this form works one out.
  return {.title = "Pick mushrooms",
          .editTitle = "Edit picking",
          .resource = "mushroom-harvests",
          .steps = {{.title = "The picking",
                     .fields = {agriKitRecord("batch", "From which batch?", mushroomBatchesSource(), true),
                                agriKitField("quantity", "How much did you pick? (kg)", MushroomKind::number, true,
                                             "Weigh it. It goes into stock, ready to sell at the till."),
                                agriKitDay("harvest_date", "What day?", true, true),
                                agriKitField("flush_number", "Which picking round (flush)?", MushroomKind::integer, false,
                                             "Bags give mushrooms in rounds, a week or two apart. Leave empty: the next "
                                             "round, or today's if already picking."),
                                agriKitListed("quality_grade", "Quality", "grades", false), agriKitNotes()}}},
          .savedMessage = "Picked mushrooms added to stock.",
          // Pickings are weighed: every save, new or edited, is in kilograms.
          .beforeSave = [](json& body) { body["unit"] = "kg"; }};
}

AgriForm mushroomLossForm() {
  // The cause starts as "green_mould", so a loss saved without touching that field is recorded as
  // green mould. Like the picking form it offers running batches only, and it names the batch as
  // "batch", which the start values from the batch row and the child list both rely on.
  return {.title = "Bags thrown out",
          .editTitle = "Edit loss",
          .resource = "mushroom-losses",
          .steps = {{.title = "What was lost",
                     .fields = {agriKitRecord("batch", "From which batch?", mushroomBatchesSource(), true),
                                agriKitField("bags_lost", "How many bags?", MushroomKind::integer, true),
                                agriKitChoice("cause", "Why?",
                                              {{"green_mould", "Green mould"},
                                               {"other_mould", "Other mould"},
                                               {"bacteria", "Bacteria (wet, smelly)"},
                                               {"pests", "Flies or other pests"},
                                               {"dried_out", "Dried out"},
                                               {"other", "Other"}},
                                              "green_mould", true),
                                agriKitDay("loss_date", "What day?", true, true),
                                agriKitField("action_taken", "What you did", MushroomKind::multiline, false,
                                             "e.g. Removed and burnt the bags, cleaned the room.")}}},
          .savedMessage = "Loss saved."};
}

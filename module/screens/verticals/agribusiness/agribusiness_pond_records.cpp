/*
 * Builds the lists and the forms for ponds, stockings, pond records and fish harvests as plain
 * data: titles, columns, steps, server resource names and small functions run later. The pond is
 * the centre: its list opens the other three narrowed to one pond's id, and its actions start the
 * pond record and harvest forms under that pond. Those two forms and the stocking form share one
 * pond field, which takes its choices from the pond source. The module keeps no state apart from
 * that source, made once; the pond record form alone has fields that come and go with a chosen
 * type.
 */
#include "screens/verticals/agribusiness/agribusiness_pond_records.hpp"

#include "screens/verticals/agribusiness/agribusiness_field_kit.hpp"
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"

namespace {

using json = nlohmann::json;
using PondKind = AgriFieldKind;

// Shown while the pond record's type is one of `types`.
std::function<std::optional<bool>(const AgriValues&)> pondTypeIn(std::vector<const char*> types) {
  // The vector is moved into the returned function, but it holds bare pointers, so the texts must
  // outlive the form; string literals do. No match gives false rather than an empty optional, so
  // the answer is a definite "hide".
  return [types = std::move(types)](const AgriValues& values) -> std::optional<bool> {
    for (const char* type : types) {
      if (agriKitTypeIs(values, type)) return true;
    }
    return false;
  };
}

// The key "pond" is the same word pondsList uses to narrow its child lists and to start its action
// forms, so a form opened from a pond can have this field filled in. Change the key in those
// places together.
AgriField pondField() { return agriKitRecord("pond", "Which pond?", pondsSource(), true); }

}  // namespace

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
// The form is held as a function, not as a built form, so making the source does not build
// pondForm.
const AgriRecordSource& pondsSource() {
  static const AgriRecordSource source{.resource = "aquaculture-ponds",
                                       .label = [](const AgriRow& row) { return agriKitText(row, "name"); },
                                       .form = pondForm,
                                       .addLabel = "New pond"};
  return source;
}

// The names "add_fishpondrecord" and "add_fishharvest" have the same shape as the permission
// AgriTable::_can makes, "add_" plus a list's model, so they must follow the models of
// pondRecordsList and fishHarvestsList. The entries in tableTitles repeat column titles word for
// word; rename a column in both places.
AgriList pondsList() {
  return {.title = "Ponds",
          .icon = "water",
          .resource = "aquaculture-ponds",
          .model = "aquaculturepond",
          .columns = {AgriColumn::text("Pond", "name"), AgriColumn::text("Fish", "species"),
                      AgriColumn::count("Fish in it", "fish_now"), AgriColumn::count("Harvested (kg)", "harvested_quantity"),
                      AgriColumn::text("Farm", "farm_name"), AgriColumn::status("Status", "status")},
          .form = pondForm,
          .addLabel = "New pond",
          .emptyText = "Add your ponds, then put fish in them.",
          .actions = {_formAction("Write down today", "edit_note", pondRecordForm, "add_fishpondrecord",
                                  agriKitStartUnder("pond")),
                      _formAction("Harvest fish", "set_meal", fishHarvestForm, "add_fishharvest", agriKitStartUnder("pond"))},
          .children =
              [](const AgriRow& row) {
                // Runs for the pond that is opened. For id 7 the stockings, records and harvests
                // are each narrowed with pond = 7, so the three lists must keep "pond" as the name
                // of that link.
                const json& id = JsonFields(row).value("id");
                return std::vector<AgriList>{stockingsList().under("pond", id), pondRecordsList().under("pond", id),
                                             fishHarvestsList().under("pond", id)};
              },
          .moreColumns = {AgriColumn::count("Size (sq m)", "size"), AgriColumn::count("Depth (m)", "depth"),
                          AgriColumn::text("Water from", "water_source"), AgriColumn::text("Notes", "notes")},
          .tableTitles = {"Pond", "Fish", "Fish in it", "Status"},
          .analysis = [](const AgriRow& row) -> std::optional<std::pair<std::string, json>> {
            // Names the analysis and what it is about: a pond with id 7 gives "aquaculture" with
            // {"pond": 7}. The doubled braces make a JSON object with one key.
            return std::pair<std::string, json>{"aquaculture", json{{"pond", JsonFields(row).value("id")}}};
          }};
}

// The first value of a status choice is what gets stored and the second is what the user reads.
// agriStatusColor knows "active" and paints it green; "empty" and "maintenance" are in none of its
// word lists, so they come out in its grey default. A new status needs a word there if it should
// have a colour.
AgriForm pondForm() {
  return {.title = "New pond",
          .editTitle = "Edit pond",
          .resource = "aquaculture-ponds",
          .steps = {{.title = "The pond",
                     .fields = {agriKitField("name", "Pond name", PondKind::text, true, "e.g. Pond 1"),
                                agriKitField("species", "What fish?", PondKind::text, false, "e.g. Tilapia"),
                                agriKitField("size", "Size (square metres)", PondKind::number),
                                agriKitField("depth", "Depth (metres)", PondKind::number)}},
                    {.title = "Where",
                     .fields = {agriKitRecord("farm", "Farm", farmsSource()),
                                agriKitField("water_source", "Where does the water come from?", PondKind::text),
                                agriKitChoice("status", "Status",
                                              {{"active", "In use"}, {"empty", "Empty"}, {"maintenance", "Being repaired"}},
                                              "active")}}},
          .savedMessage = "Pond saved."};
}

// The form is given as a function, so building this list for a pond's children does not build the
// form as well.
AgriList stockingsList() {
  return {.title = "Stocking",
          .icon = "add_circle_outline",
          .resource = "fish-stocking-records",
          .model = "fishstockingrecord",
          .columns = {AgriColumn::text("Pond", "pond_name"), AgriColumn::text("Fish", "species"),
                      AgriColumn::count("Fingerlings", "fingerlings_quantity"), AgriColumn::date("Day", "stocking_date"),
                      AgriColumn::date("Harvest due", "expected_harvest_date"), AgriColumn::money("Cost", "cost")},
          .form = stockingForm,
          .addLabel = "Put fish in",
          .emptyText = "Write down each time you put fingerlings in a pond.",
          .moreColumns = {AgriColumn::count("Average weight (g)", "average_weight"),
                          AgriColumn::text("Bought from", "supplier_name"), AgriColumn::text("Notes", "notes")},
          .tableTitles = {"Pond", "Fish", "Fingerlings", "Day"}};
}

// Fingerlings are a whole number while the weight and cost may have decimals. The average weight
// here is that of the fingerlings put in, in grams, the unit the list's "Average weight (g)"
// column names.
AgriForm stockingForm() {
  return {.title = "Put fish in a pond",
          .editTitle = "Edit stocking",
          .resource = "fish-stocking-records",
          .steps = {{.title = "The fish",
                     .fields = {pondField(), agriKitField("species", "What fish?", PondKind::text, true, "e.g. Tilapia"),
                                agriKitField("fingerlings_quantity", "How many fingerlings?", PondKind::integer, true),
                                agriKitField("average_weight", "Average weight (grams)", PondKind::number)}},
                    {.title = "Bought from",
                     .fields = {agriKitDay("stocking_date", "What day?", true, true),
                                agriKitField("supplier_name", "Bought from", PondKind::text),
                                agriKitField("cost", "Cost", PondKind::number, false, "Goes to this farm's costs."),
                                agriKitDay("expected_harvest_date", "Expected harvest", false, false), agriKitNotes()}}},
          .savedMessage = "Saved."};
}

// The amount is shown together with the record's own "unit", which pondRecordForm sets on saving:
// 12 of feed reads with kg, 12 deaths with no unit. The filter sends the stored word, such as
// record_type = deaths, while the "What" column shows the server's display text for it.
AgriList pondRecordsList() {
  return {.title = "Feed and checks",
          .icon = "edit_note",
          .resource = "fish-pond-records",
          .model = "fishpondrecord",
          .columns = {AgriColumn::text("What", "record_type_display"), AgriColumn::text("Pond", "pond_name"),
                      AgriColumn::count("How much", "quantity", "unit"), AgriColumn::count("Average (g)", "average_weight"),
                      AgriColumn::date("Day", "record_date"), AgriColumn::money("Cost", "cost")},
          // Treatments have no choice here: they show with the filter on "All".
          .filter = AgriFilter{"record_type", {{"feed", "Feed"}, {"deaths", "Deaths"}, {"sample", "Weights"}, {"water", "Water"}}},
          .form = pondRecordForm,
          .addLabel = "Write down today",
          .emptyText = "Write down feed, deaths and weights. The fish count stays right.",
          .moreColumns = {AgriColumn::text("Notes", "notes")},
          .tableTitles = {"What", "Pond", "How much", "Day"}};
}

// Fields on the second step follow the chosen type. Feed shows the feed amount, the stock product
// and the cost; deaths shows the number that died; sample shows the weight; treatment shows the
// cost; a water check shows just the notes. A new type needs a choice below and its word in the
// conditions of the fields it uses.
AgriForm pondRecordForm() {
  AgriField feed = agriKitField("quantity", "How much feed? (kg)", PondKind::number);
  feed.showWhen = pondTypeIn({"feed"});
  // The same value as the feed amount: at most one of the two is shown.
  AgriField died = agriKitField("quantity", "How many died?", PondKind::number, true);
  // This condition must not overlap with the one on the feed amount. Both fields write "quantity",
  // so with both on screen one value would stand under two questions.
  died.showWhen = pondTypeIn({"deaths"});
  AgriField weight = agriKitField("average_weight", "Average weight (grams)", PondKind::number);
  weight.showWhen = pondTypeIn({"sample"});
  // Tied to feed alone, so a treatment is written down with a cost but without a stock product.
  AgriField stock{.key = "product_id",
                  .label = "From your stock",
                  .kind = PondKind::product,
                  .hint = "Pick it to take it out of stock. Leave empty if bought outside."};
  stock.showWhen = pondTypeIn({"feed"});
  AgriField cost = agriKitField("cost", "Cost", PondKind::number, false, "Only money spent now. Goes to this farm's costs.");
  // The one field here shown for two types; with deaths, sample or water the condition is false
  // and the cost is hidden.
  cost.showWhen = pondTypeIn({"feed", "treatment"});
  return {.title = "Write down today",
          .editTitle = "Edit record",
          .resource = "fish-pond-records",
          .steps = {{.title = "What happened",
                     .fields = {pondField(),
                                agriKitChoice("record_type", "What do you want to write down?",
                                              {{"feed", "Feed", "grass"},
                                               {"deaths", "Deaths", "heart_broken"},
                                               {"sample", "Weighed some", "scale"},
                                               {"water", "Water check", "water_drop"},
                                               {"treatment", "Treatment", "medication"}},
                                              "feed", true),
                                agriKitDay("record_date", "What day?", true, true)}},
                    {.title = "How much",
                     .fields = {std::move(feed), std::move(died), std::move(weight), std::move(stock), std::move(cost),
                                agriKitNotes("What you saw.")}}},
          .savedMessage = "Saved.",
          .beforeSave = [](json& body) {
            // The user is not asked for a unit, so it is worked out from the type just before
            // saving. It is written for other types too, as an empty text: a feed record edited
            // into deaths would otherwise keep "kg" beside a number of fish.
            body["unit"] = agriText(JsonFields(body).value("record_type")) == "feed" ? "kg" : "";
          }};
}

// The weight is shown with the record's "unit" although fishHarvestForm asks for kilograms and
// sends no unit of its own; the text beside the number is whatever the record comes back with.
AgriList fishHarvestsList() {
  return {.title = "Harvests",
          .icon = "set_meal",
          .resource = "fish-harvests",
          .model = "fishharvest",
          .columns = {AgriColumn::text("Pond", "pond_name"), AgriColumn::count("How much", "quantity", "unit"),
                      AgriColumn::count("Fish", "fish_count"), AgriColumn::date("Day", "harvest_date")},
          .form = fishHarvestForm,
          .addLabel = "Harvest fish",
          .emptyText = "Fish you take out go into stock, ready to sell.",
          .moreColumns = {AgriColumn::text("Notes", "notes")}};
}

// The weight in kilograms may have decimals and the fish are counted in whole numbers. They are
// separate values, and the weight can be saved without a count. Unlike pondRecordForm, no step
// changes the body before saving.
AgriForm fishHarvestForm() {
  return {.title = "Harvest fish",
          .editTitle = "Edit harvest",
          .resource = "fish-harvests",
          .steps = {{.title = "The harvest",
                     .fields = {pondField(), agriKitField("quantity", "How much? (kg)", PondKind::number, true),
                                agriKitField("fish_count", "How many fish?", PondKind::integer, false,
                                             "If you counted. It keeps the number in the pond right."),
                                agriKitDay("harvest_date", "What day?", true, true), agriKitNotes()}}},
          .savedMessage = "Harvest saved and added to stock."};
}

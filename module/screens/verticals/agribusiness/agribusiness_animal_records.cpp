/*
 * Builds the lists, the forms and the herd picker for animal records, each for one species group.
 * The group text runs through everything: animalWording() turns it into words and flags, queries
 * send it as species_group, and the lists pass it on to the forms they open. herdsList() is the
 * top level and hangs the daily, health and, except for poultry, single-animal lists under a herd.
 * Daily and health records share one resource and are told apart only by their record types. The
 * callbacks run after their builder has returned, so they capture what they need by value.
 */
#include "screens/verticals/agribusiness/agribusiness_animal_records.hpp"

#include "screens/verticals/agribusiness/agribusiness_field_kit.hpp"
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"

namespace {

using json = nlohmann::json;
using AnimalKind = AgriFieldKind;

// The words and produce of one species group. Groups are compared as exact texts; anything that is not
// "poultry" or "dairy" reads as livestock.
struct AnimalWording {
  // Lower case, because it is placed inside longer texts such as "New flock" or "Which flock?".
  std::string noun;
  std::string icon;
  bool poultry = false;
  bool dairy = false;
  // The produce collected from the herd: its name, the unit it is counted in, the production choice.
  std::string produce;
  // Written into the record when it is saved, since the form does not ask for a unit when the
  // group's own produce is collected.
  std::string produceUnit;
  std::string productionLabel;
};

// The values are matched to the fields by position, so a field added to or moved within the struct
// means changing these three lines too. For livestock the produce is empty, and other code tests
// that to see whether the group has one main product.
AnimalWording animalWording(const std::string& group) {
  if (group == "poultry") return {"flock", "egg", true, false, "Eggs", "eggs", "Eggs collected"};
  if (group == "dairy") return {"dairy herd", "local_drink", false, true, "Milk", "litres", "Milk collected"};
  return {"herd", "pets", false, false, "", "", "Collected"};
}

// The record types that count animals in or out of the herd, as opposed to produce or feed
// amounts.
bool animalIsCount(const AgriValues& values) {
  return agriKitTypeIs(values, "mortality") || agriKitTypeIs(values, "sold") || agriKitTypeIs(values, "added");
}

// Looks the key up with find(), so a field not filled in yet reads as empty text.
std::string animalValueText(const AgriValues& values, const char* key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : agriText(found->second);
}

// These two lists divide the shared resource and have no type in common, so one record does not
// show up in both. They match the choices in dailyRecordForm() and healthForm(). A type added to a
// form but not here would be saved, yet left out of its list's query.
const char* kDailyTypes = "production,feed,mortality,added,sold";
const char* kHealthTypes = "vaccination,treatment,breeding,other";

}  // namespace

// Picks a herd of one group. The filter ignores the values of the form it sits in and goes by the
// captured group, so a poultry form is offered flocks only. The label puts the count after the
// name in brackets, which helps to tell similar herds apart.
AgriRecordSource herdsSource(const std::string& group) {
  return {.resource = "livestock-herds",
          .label = [](const AgriRow& row) {
            return agriKitText(row, "name") + " (" + agriQty(JsonFields(row).value("quantity")) + ")";
          },
          .filter = [group](const AgriValues&) -> std::optional<json> { return json{{"species_group", group}}; },
          .form = [group] { return herdForm(group); },
          .addLabel = group == "poultry" ? "New flock" : "New herd"};
}

AgriForm herdForm(const std::string& group) {
  // Read only while the form is being put together, so nothing in the returned form refers back to
  // it.
  const AnimalWording words = animalWording(group);
  std::vector<AgriField> about{agriKitField("name", "Name", AnimalKind::text, true,
                                            words.poultry ? "e.g. Layers house 1" : "e.g. Top kraal")};
  // Only livestock is asked for its species. For poultry and dairy the group is the species, and
  // the form's fixed values send it: a new flock carries species "poultry". This condition and the
  // one on `.fixed` have to stay opposites, or the species would be asked for twice or not sent.
  if (!words.poultry && !words.dairy) about.push_back(agriKitListed("species", "What animals?", "animal_kinds", false, true));
  about.push_back(agriKitField("breed", words.poultry ? "Type of bird" : "Breed", AnimalKind::text, false,
                               words.poultry ? std::optional<std::string>("e.g. Layers, broilers, kuroiler") : std::nullopt));
  about.push_back(agriKitField("quantity", "How many now?", AnimalKind::integer, true));
  return {.title = "New " + words.noun,
          .editTitle = "Edit " + words.noun,
          .resource = "livestock-herds",
          .steps = {{.title = "The " + words.noun, .fields = std::move(about)},
                    {.title = "Where",
                     .fields = {agriKitRecord("farm", "Farm", farmsSource()),
                                agriKitChoice("status", "Status",
                                              {{"active", "Active"}, {"quarantine", "Kept apart"}, {"closed", "Finished"}},
                                              "active"),
                                agriKitNotes()}}},
          .fixed = words.poultry || words.dairy ? json{{"species", group}} : json::object(),
          .savedMessage = "Saved."};
}

// The title comes from the caller, while the icon, the button and the empty text follow the
// group's wording.
AgriList herdsList(const std::string& group, std::string title) {
  const AnimalWording words = animalWording(group);
  std::vector<AgriColumn> columns{AgriColumn::text("Name", "name")};
  // Shown under the same condition as the species question in herdForm(); in the other groups the
  // column would repeat one value on every row.
  if (!words.poultry && !words.dairy) columns.push_back(AgriColumn::text("Animals", "species_display"));
  columns.push_back(AgriColumn::text(words.poultry ? "Type" : "Breed", "breed"));
  columns.push_back(AgriColumn::count("How many", "quantity"));
  columns.push_back(AgriColumn::text("Farm", "farm_name"));
  columns.push_back(AgriColumn::date("Last record", "last_record_date"));
  columns.push_back(AgriColumn::status("Status", "status"));
  // Both row actions name the same add permission, because daily and health records are one model.
  // Each entry in `.tableTitles` repeats a column title letter for letter, so renaming a column
  // means changing it in both places.
  return {.title = std::move(title),
          .icon = words.icon,
          .resource = "livestock-herds",
          .model = "livestockherd",
          .query = {{"species_group", group}},
          .columns = std::move(columns),
          .form = [group] { return herdForm(group); },
          .addLabel = "New " + words.noun,
          .emptyText = "Add your first " + words.noun + ". Then write down each day.",
          .actions = {_formAction("Write down today", "edit_note", [group] { return dailyRecordForm(group); },
                                  "add_livestockhealthrecord", agriKitStartUnder("herd")),
                      _formAction("Treatment or vaccine", "medical_services", [group] { return healthForm(group); },
                                  "add_livestockhealthrecord", agriKitStartUnder("herd"))},
          .children =
              [group](const AgriRow& row) {
                const json& id = JsonFields(row).value("id");
                // under() ties each list to this herd, so the records opened from a herd are its
                // own and not those of the whole group.
                std::vector<AgriList> under{dailyRecordsList(group).under("herd", id), healthList(group).under("herd", id)};
                // Flocks get no list of single birds; herds and dairy herds do.
                if (group != "poultry") under.push_back(animalsList(group).under("herd", id));
                return under;
              },
          .moreColumns = {AgriColumn::text("Notes", "notes")},
          .tableTitles = {"Name", "How many", "Last record", "Status"},
          .analysis = [group](const AgriRow& row) -> std::optional<std::pair<std::string, json>> {
            // The group doubles as the name of the analysis, and the herd goes along as an extra
            // parameter: a dairy herd with id 7 gives "dairy" and {"herd": 7}.
            return std::pair<std::string, json>{group, json{{"herd", JsonFields(row).value("id")}}};
          }};
}

// Dairy changes only the wording, to "Cows" and "New cow"; the columns and the resource are the
// same for every group. The "Group" column names the herd, which matters when the list is not
// opened from within one.
AgriList animalsList(const std::string& group) {
  const bool dairy = animalWording(group).dairy;
  return {.title = dairy ? "Cows" : "Animals",
          .icon = "cruelty_free",
          .resource = "livestock-animals",
          .model = "livestockanimal",
          .query = {{"species_group", group}},
          .columns = {AgriColumn::text("Tag", "animal_code"), AgriColumn::text("Group", "herd_name"),
                      AgriColumn::text("Sex", "sex_display"), AgriColumn::text("Breed", "breed"),
                      AgriColumn::date("Born", "birth_date"), AgriColumn::count("Weight (kg)", "current_weight"),
                      AgriColumn::status("Status", "status")},
          .form = [group] { return animalForm(group); },
          .addLabel = dairy ? "New cow" : "New animal",
          .emptyText = "Only if you tag animals one by one. Most farms do not need it.",
          .moreColumns = {AgriColumn::date("Came to the farm", "acquisition_date"), AgriColumn::text("Notes", "notes")},
          .tableTitles = {"Tag", "Group", "Sex", "Status"},
          .step = "individual_animals"};
}

// The herd picker gets the same group as the form, so a cow can only be put in a dairy herd. The
// status code "active" reads "Well" here but "Active" in herdForm(): the stored code is the same
// and only the label differs.
AgriForm animalForm(const std::string& group) {
  const AnimalWording words = animalWording(group);
  return {.title = words.dairy ? "New cow" : "New animal",
          .editTitle = "Edit animal",
          .resource = "livestock-animals",
          .steps = {{.title = "The animal",
                     .fields = {agriKitField("animal_code", "Tag number", AnimalKind::text, false,
                                             "Leave empty and it is numbered for you."),
                                agriKitRecord("herd", "In which " + words.noun + "?", herdsSource(group), true),
                                agriKitChoice("sex", "Sex", {{"female", "Female"}, {"male", "Male"}}),
                                agriKitField("breed", "Breed", AnimalKind::text)}},
                    {.title = "More",
                     .fields = {agriKitDay("birth_date", "Born", false, false),
                                agriKitDay("acquisition_date", "Came to the farm", false, false),
                                agriKitField("current_weight", "Weight (kg)", AnimalKind::number),
                                agriKitChoice("status", "Status", {{"active", "Well"}, {"sick", "Sick"}}, "active"),
                                agriKitNotes()}}},
          .savedMessage = "Animal saved."};
}

AgriList dailyRecordsList(const std::string& group) {
  const AnimalWording words = animalWording(group);
  // Starts with the livestock text and is replaced for the other two groups. At most one of the
  // tests below holds, as no wording sets both flags.
  std::string empty = "Write down births, deaths, sales and feed. The count stays right.";
  if (words.poultry) empty = "Write down eggs, deaths and feed each day. The flock count and stock stay right.";
  if (words.dairy) empty = "Write down milk, deaths and feed each day. The herd count and stock stay right.";
  // Built from two fields, because "Collected" alone does not say what was collected. The test
  // uses the raw type code and the output uses the display text, so rewording the display text
  // does not affect the choice.
  const AgriColumn what = AgriColumn::of("What", [](const AgriRow& row) {
    const std::string type = agriKitText(row, "record_type");
    const std::string shown = agriKitText(row, "record_type_display");
    // A production record displayed as "Collected" with the description "Eggs" reads "Collected:
    // Eggs". Deaths, sales and additions show the type by itself.
    if (type == "production" || type == "feed") return shown + ": " + agriKitText(row, "description");
    return shown;
  });
  // With a main product the title names it, as in "Eggs and daily"; livestock has none and gets
  // "Daily records". The filter offers the same five types as kDailyTypes, so a choice cannot ask
  // for a type that the query leaves out.
  return {.title = words.produce.empty() ? "Daily records" : words.produce + " and daily",
          .icon = "edit_note",
          .resource = "livestock-health-records",
          .model = "livestockhealthrecord",
          .query = {{"species_group", group}, {"record_types", kDailyTypes}},
          .columns = {what, AgriColumn::text("Group", "herd_name"), AgriColumn::count("How many", "quantity", "unit"),
                      AgriColumn::date("Day", "record_date"), AgriColumn::money("Cost", "cost")},
          .filter = AgriFilter{"record_type",
                               {{"production", "Collected"}, {"feed", "Feed"}, {"mortality", "Deaths"},
                                {"added", "Born or bought"}, {"sold", "Sold"}}},
          .form = [group] { return dailyRecordForm(group); },
          .addLabel = "Write down today",
          .emptyText = std::move(empty),
          .moreColumns = {AgriColumn::text("Notes", "notes")},
          .tableTitles = {"What", "Group", "How many", "Day"}};
}

// One form serves five record types. The type chosen in the first step decides which fields the
// second step shows, through the showWhen rules set below, and beforeSave then settles the unit
// for the cases where it was not asked.
AgriForm dailyRecordForm(const std::string& group) {
  const AnimalWording words = animalWording(group);
  const auto isOutput = [](const AgriValues& values) { return agriKitTypeIs(values, "production"); };
  const auto isFeed = [](const AgriValues& values) { return agriKitTypeIs(values, "feed"); };

  // Opens on the most likely entry: collecting for poultry and dairy, feed for livestock, which
  // has no main product.
  AgriField type = agriKitChoice("record_type", "What do you want to write down?",
                                 {{"production", words.productionLabel, "inventory_2"},
                                  {"feed", "Feed", "grass"},
                                  {"mortality", "Deaths", "heart_broken"},
                                  {"added", "Born or bought", "add_circle_outline"},
                                  {"sold", "Sold", "handshake"}},
                                 words.poultry || words.dairy ? "production" : "feed", true);
  // The choices come from a list named after the group, for example "poultry_products".
  AgriField collected = agriKitListed("description", "What was collected?", group + "_products", true, true,
                                      "It goes into stock under this name, ready to sell.");
  // Fills in "Eggs" or "Milk" to begin with, which also keeps the unit field hidden until
  // something else is entered. Livestock starts empty.
  if (!words.produce.empty()) collected.initial = words.produce;
  collected.showWhen = [isOutput](const AgriValues& values) -> std::optional<bool> { return isOutput(values); };
  // "How many?" and "How much feed?" edit one value: at most one of them is shown.
  AgriField count = agriKitField("quantity", "How many?", AnimalKind::number, true);
  // Covers production, deaths, sales and additions, which is each daily type except feed. Feed has
  // its own field for the same key, so the two rules must not overlap.
  count.showWhen = [isOutput](const AgriValues& values) -> std::optional<bool> {
    return isOutput(values) || animalIsCount(values);
  };
  AgriField feed = agriKitField("quantity", "How much feed?", AnimalKind::number);
  feed.showWhen = [isFeed](const AgriValues& values) -> std::optional<bool> { return isFeed(values); };
  AgriField unit = agriKitListed("unit", "Counted in", "units", true);
  // Feed always asks for a unit. Production asks only when the description differs from the main
  // product: "Eggs" in a poultry form hides the field, "Manure" shows it. With livestock `produce`
  // is empty, so the field appears as soon as a description is entered.
  unit.showWhen = [produce = words.produce, isOutput, isFeed](const AgriValues& values) -> std::optional<bool> {
    if (isFeed(values)) return true;
    return isOutput(values) && animalValueText(values, "description") != produce;
  };
  AgriField stock{.key = "product_id",
                  .label = "From your stock",
                  .kind = AnimalKind::product,
                  .hint = "Pick it to take it out of stock. Leave empty if bought outside."};
  // Copies the feed rule so that stock and cost appear and vanish together with the feed amount.
  // This has to come after the rule is set and before `feed` is moved into the form.
  stock.showWhen = feed.showWhen;
  AgriField cost = agriKitField("cost", "Cost", AnimalKind::number, false, "Only money spent now. Goes to this farm's costs.");
  cost.showWhen = feed.showWhen;

  // The fields built above are moved into the steps, so any change to them belongs before this
  // point. Their order here is the order of the questions, with the type in the first step because
  // the second depends on it.
  return {.title = "Write down today",
          .editTitle = "Edit record",
          .resource = "livestock-health-records",
          .steps = {{.title = "What happened",
                     .fields = {agriKitRecord("herd", "Which " + words.noun + "?", herdsSource(group), true), std::move(type),
                                agriKitDay("record_date", "What day?", true, true)}},
                    {.title = "How much",
                     .fields = {std::move(collected), std::move(count), std::move(feed), std::move(unit), std::move(stock),
                                std::move(cost), agriKitNotes()}}},
          .savedMessage = "Saved.",
          // Eggs are counted in eggs and milk in litres; deaths, births, purchases and sales carry no unit.
          .beforeSave = [produce = words.produce, produceUnit = words.produceUnit](json& body) {
            // Taken from the body about to be sent, not from the form's values, so it holds for
            // new and edited records alike.
            const std::string type = agriText(JsonFields(body).value("record_type"));
            // The same exact comparison as in the unit field's rule, and the two must change
            // together: where that rule hides the field, this supplies the unit. Poultry
            // production described as "Eggs" is saved with the unit "eggs"; "Manure" keeps the
            // unit the user picked.
            if (type == "production" && agriText(JsonFields(body).value("description")) == produce) {
              body["unit"] = produceUnit;
            } else if (type != "production" && type != "feed") {
              // Replaces whatever unit the body holds with empty text, so a count of deaths is not
              // saved in kilograms. Feed reaches neither branch and keeps its unit.
              body["unit"] = "";
            }
          }};
}

// Reads the same resource as dailyRecordsList(), narrowed by kHealthTypes. The name of the
// treatment leads and its kind has a column of its own, so the two need not be joined as they are
// in the daily list.
AgriList healthList(const std::string& group) {
  return {.title = "Health",
          .icon = "medical_services",
          .resource = "livestock-health-records",
          .model = "livestockhealthrecord",
          .query = {{"species_group", group}, {"record_types", kHealthTypes}},
          .columns = {AgriColumn::text("What", "description"), AgriColumn::text("Kind", "record_type_display"),
                      AgriColumn::text("Group", "herd_name"), AgriColumn::date("Day", "record_date"),
                      AgriColumn::date("Next due", "next_due_date"), AgriColumn::money("Cost", "cost")},
          .form = [group] { return healthForm(group); },
          .addLabel = "Treatment or vaccine",
          .emptyText = "Vaccines and treatments, with a reminder for the next one.",
          .moreColumns = {AgriColumn::text("Notes", "notes")},
          .tableTitles = {"What", "Group", "Day", "Next due"}};
}

// Saves to the same resource as the daily form, but needs no showWhen rules or beforeSave: its
// questions are the same for each of the four types, and it sends no quantity or unit. The date
// asked for last is the one healthList() shows as "Next due".
AgriForm healthForm(const std::string& group) {
  const AnimalWording words = animalWording(group);
  return {.title = "Treatment or vaccine",
          .editTitle = "Edit health record",
          .resource = "livestock-health-records",
          .steps = {{.title = "What was given",
                     .fields = {agriKitRecord("herd", "Which " + words.noun + "?", herdsSource(group), true),
                                agriKitChoice("record_type", "What was it?",
                                              {{"vaccination", "Vaccine"}, {"treatment", "Treatment"},
                                               {"breeding", "Breeding"}, {"other", "Other"}},
                                              "vaccination", true),
                                agriKitField("description", "Name of it", AnimalKind::text, true,
                                             "e.g. Newcastle vaccine, dipping"),
                                agriKitDay("record_date", "What day?", true, true)}},
                    {.title = "Cost and next time",
                     .fields = {agriKitField("cost", "Cost", AnimalKind::number, false, "Goes to this farm's costs."),
                                agriKitDay("next_due_date", "Next one due", false, false,
                                           "It shows on your dashboard when the day comes."),
                                agriKitNotes()}}},
          .savedMessage = "Saved."};
}

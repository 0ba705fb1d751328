/*
 * Describes beekeeping records as data, from the place where hives stand down to single checks and
 * harvests. An apiary row's id scopes the hive list and a hive row's id scopes the lists of checks
 * and honey, both through `under`, which also puts that id among the add form's start values.
 * Lists and record sources hold the form functions themselves, so a form is built when its
 * function is called, not when the list is made. The two sources and the apiary form are
 * function-local statics; the other descriptions are built anew on each call.
 */
#include "screens/verticals/agribusiness/agribusiness_hive_records.hpp"

#include "screens/verticals/agribusiness/agribusiness_field_kit.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"

namespace {

using json = nlohmann::json;
using HiveKind = AgriFieldKind;

// Shared by the check form and the honey form. The key has to stay "hive", because `hivesList`
// scopes its child lists with the same key: a check added under hive 12 starts with hive = 12, and
// this is the field that value belongs to.
AgriField hiveField(std::string label) { return agriKitRecord("hive", std::move(label), hivesSource(), true); }

}  // namespace

const AgriRecordSource& apiariesSource() {
  // Initialised on the first call and alive until the program ends, so the returned reference
  // stays valid. An `AgriField` holds its source by value, so a field built from this one keeps
  // its own copy.
  static const AgriRecordSource source{.resource = "apiaries",
                                       .label = [](const AgriRow& row) { return agriKitText(row, "name"); },
                                       .form = apiaryForm,
                                       .addLabel = "New apiary"};
  return source;
}

const AgriRecordSource& hivesSource() {
  // The label needs both texts on the hive row itself; it does not look the apiary up. A hive code
  // alone would leave hives of different apiaries harder to tell apart in a picker.
  static const AgriRecordSource source{
      .resource = "hives",
      .label = [](const AgriRow& row) { return agriKitText(row, "hive_code") + " (" + agriKitText(row, "apiary_name") + ")"; },
      .form = hiveForm,
      .addLabel = "New hive"};
  return source;
}

// Opening apiary 7 lists the hives with apiary=7, and a hive added there starts in that apiary.
// Without `tableTitles` the table takes its default columns, here all four with the status last,
// and the first one makes the apiary's name the title of the row.
AgriList apiariesList() {
  return {.title = "Apiaries",
          .icon = "forest",
          .resource = "apiaries",
          .model = "apiary",
          .columns = {AgriColumn::text("Apiary", "name"), AgriColumn::text("Where", "location"),
                      AgriColumn::count("Hives", "hive_count"), AgriColumn::status("Status", "status")},
          .form = apiaryForm,
          .addLabel = "New apiary",
          .emptyText = "An apiary is the place your hives stand. Start with one.",
          .children =
              [](const AgriRow& row) { return std::vector<AgriList>{hivesList().under("apiary", JsonFields(row).value("id"))}; },
          .moreColumns = {AgriColumn::text("Notes", "notes")}};
}

// Built once and copied out on each call, so a caller may change its copy without affecting the
// next form opened.
AgriForm apiaryForm() {
  static const AgriForm form{
      .title = "New apiary",
      .editTitle = "Edit apiary",
      .resource = "apiaries",
      .steps = {{.title = "The apiary",
                 .fields = {agriKitField("name", "Name", HiveKind::text, true, "The place your hives stand, e.g. Forest edge"),
                            agriKitField("location", "Where", HiveKind::text), agriKitNotes()}}},
      .savedMessage = "Apiary saved."};
  return form;
}

AgriList hivesList() {
  // The initialisers follow the order in which `AgriList` declares its members, as designated
  // initialisers must; a new entry in the wrong place does not compile. `tableTitles` keeps four
  // of the six columns in the table, and "Kind" and "Put up" stay reachable through `allColumns`.
  // Its entries must match column titles exactly, and the first one makes the hive code the row's
  // title.
  return {.title = "Hives",
          .icon = "hive",
          .resource = "hives",
          .model = "hive",
          .columns = {AgriColumn::text("Hive", "hive_code"), AgriColumn::text("Apiary", "apiary_name"),
                      AgriColumn::text("Kind", "hive_type"), AgriColumn::text("Bees", "colony_status"),
                      AgriColumn::date("Put up", "installation_date"), AgriColumn::status("Status", "status")},
          .form = hiveForm,
          .addLabel = "New hive",
          .emptyText = "Add your hives. They are numbered for you.",
          .actions = {_formAction("Check this hive", "search", inspectionForm, "add_hiveinspection", agriKitStartUnder("hive")),
                      _formAction("Harvest honey", "water_drop", honeyForm, "add_honeyharvest", agriKitStartUnder("hive"))},
          .children =
              [](const AgriRow& row) {
                // The reference is used within this call only. `under` copies the id into the
                // query and start values of each list, so the returned lists do not depend on the
                // row staying alive.
                const json& id = JsonFields(row).value("id");
                return std::vector<AgriList>{inspectionsList().under("hive", id), honeyList().under("hive", id)};
              },
          .tableTitles = {"Hive", "Apiary", "Bees", "Status"},
          .analysis = [](const AgriRow& row) -> std::optional<std::pair<std::string, json>> {
            // Hive 12 gives the analysis "beekeeping" with the parameters {"hive": 12}. The
            // function never answers none, so no hive row is left without an analysis.
            return std::pair<std::string, json>{"beekeeping", json{{"hive", JsonFields(row).value("id")}}};
          }};
}

// The words offered for "Bees" are stored as they are shown, and the hive list prints
// `colony_status` as plain text. Changing a stored value therefore changes what the table reads
// for new records, while older rows keep the old word.
AgriForm hiveForm() {
  // No start values: the day stays empty and no kind is preselected; a hive without a number gets the
  // server's.
  return {.title = "New hive",
          .editTitle = "Edit hive",
          .resource = "hives",
          .steps = {{.title = "The hive",
                     .fields = {agriKitRecord("apiary", "In which apiary?", apiariesSource(), true),
                                agriKitField("hive_code", "Hive number", HiveKind::text, false,
                                             "Leave empty and it is numbered for you."),
                                agriKitListed("hive_type", "What kind?", "hive_kinds", false),
                                agriKitDay("installation_date", "Put up on", false, false),
                                agriKitChoice("colony_status", "Bees", {{"Strong", "Strong"}, {"Weak", "Weak"}, {"Empty", "Empty"}})}}},
          .savedMessage = "Hive saved."};
}

// Used on its own or, through `under`, as the checks of one hive. The queen and honey columns are
// left out of the table by `tableTitles` but remain in `allColumns`, together with the problem
// texts in `moreColumns`.
AgriList inspectionsList() {
  return {.title = "Checks",
          .icon = "search",
          .resource = "hive-inspections",
          .model = "hiveinspection",
          .columns = {AgriColumn::text("Hive", "hive_code"), AgriColumn::date("Day", "inspection_date"),
                      AgriColumn::text("Bees", "colony_strength"),
                      AgriColumn::of("Queen",
                                     [](const AgriRow& row) {
                                       // The type is tested first because `get<bool>` throws on a
                                       // JSON value that is not a boolean. A null, a text or a
                                       // number thus reads "Not seen", the same as a plain false.
                                       const json& seen = JsonFields(row).value("queen_seen");
                                       return seen.is_boolean() && seen.get<bool>() ? "Seen" : "Not seen";
                                     }),
                      AgriColumn::text("Honey", "honey_stores"), AgriColumn::date("Check again", "next_inspection_date")},
          .form = inspectionForm,
          .addLabel = "Check a hive",
          .emptyText = "Write down what you see each time you open a hive.",
          .moreColumns = {AgriColumn::text("Pests", "pests_observed"), AgriColumn::text("Sickness", "diseases_observed"),
                          AgriColumn::text("What was done", "actions_taken")},
          .tableTitles = {"Hive", "Day", "Bees", "Check again"}};
}

AgriForm inspectionForm() {
  // Held as a local so that its start value can be set before it is moved into the second step; it
  // must not be read after that.
  AgriField queen = agriKitField("queen_seen", "Saw the queen", HiveKind::toggle);
  queen.initial = false;  // a saved check always says whether the queen was seen
  return {.title = "Check a hive",
          .editTitle = "Edit check",
          .resource = "hive-inspections",
          .steps = {{.title = "The hive", .fields = {hiveField("Which hive?"), agriKitDay("inspection_date", "What day?", true, true)}},
                    {.title = "What you saw",
                     .fields = {agriKitChoice("colony_strength", "How strong are the bees?",
                                              {{"Strong", "Strong"}, {"Medium", "Medium"}, {"Weak", "Weak"}}),
                                std::move(queen),
                                agriKitChoice("honey_stores", "How much honey?", {{"Full", "Full"}, {"Half", "Half"}, {"Little", "Little"}})}},
                    {.title = "Problems and next",
                     .fields = {agriKitField("pests_observed", "Pests seen", HiveKind::multiline),
                                agriKitField("diseases_observed", "Sickness seen", HiveKind::multiline),
                                agriKitField("actions_taken", "What you did", HiveKind::multiline),
                                agriKitDay("next_inspection_date", "Check again on", false, false,
                                           "It shows on your dashboard when the day comes.")}}},
          .savedMessage = "Check saved."};
}

// The quantity and its unit share one cell, so 12 with the unit "kg" reads "12 kg". The first
// column is the hive code, which makes it the row's title: two harvests from one hive carry the
// same title and differ by day and amount.
AgriList honeyList() {
  return {.title = "Honey",
          .icon = "water_drop",
          .resource = "honey-harvests",
          .model = "honeyharvest",
          .columns = {AgriColumn::text("Hive", "hive_code"), AgriColumn::count("How much", "quantity", "unit"),
                      AgriColumn::date("Day", "harvest_date"), AgriColumn::text("Quality", "quality_grade")},
          .form = honeyForm,
          .addLabel = "Harvest honey",
          .emptyText = "Honey you harvest goes into stock, ready to sell.",
          .moreColumns = {AgriColumn::text("Notes", "notes")}};
}

// Sends the amount and its unit as separate values, which the honey list joins again for display.
// The form does no stock arithmetic: it sets no note, no fixed values and no `beforeSave` step.
AgriForm honeyForm() {
  return {.title = "Harvest honey",
          .editTitle = "Edit harvest",
          .resource = "honey-harvests",
          .steps = {{.title = "The harvest",
                     .fields = {hiveField("From which hive?"), agriKitField("quantity", "How much?", HiveKind::number, true),
                                agriKitListed("unit", "In", "units", true), agriKitDay("harvest_date", "What day?", true, true),
                                agriKitListed("quality_grade", "Quality", "grades", false), agriKitNotes()}}},
          .savedMessage = "Honey saved and added to stock."};
}

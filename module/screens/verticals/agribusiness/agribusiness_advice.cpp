// The record kinds of advice to farmers (visits, advice messages, weather advice) and the farm's earlier
// sales, which stay read-only here apart from marking one paid. Saving a message only keeps a record of
// it: nothing is sent to farmers from here.

#include "core/utils/json_fields.hpp"
#include "screens/verticals/agribusiness/agribusiness_buying.hpp"
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"

namespace {

using json = nlohmann::json;
using AdviceKind = AgriFieldKind;
using AdviceColumn = AgriColumn;

// Reads one field of a row as text. Besides filling cells it feeds the status and target
// comparisons below, which therefore compare the stored codes such as "sent", not their labels.
std::string adviceCell(const AgriRow& row, const char* key) { return agriText(JsonFields(row).value(key)); }

// The farmer's name when the row holds one (an empty text included), else the group's; none for neither.
std::optional<std::string> adviceWho(const AgriRow& row) {
  const JsonFields fields(row);
  // Tests for null, not for empty text, so the group is used only when the farmer's name is null.
  // A row with a null farmer name and the group name "Hill" gives "Hill".
  if (!fields.value("farmer_name").is_null()) return agriText(fields.value("farmer_name"));
  if (!fields.value("farmer_group_name").is_null()) return agriText(fields.value("farmer_group_name"));
  return std::nullopt;
}

// The initial value must be the stored code of one of the options, not its label: "farmer", not
// "One farmer".
AgriField adviceChoice(std::string key, std::string label, std::vector<AgriOption> options, const char* initial,
                       bool required = false) {
  AgriField field = agriInput(std::move(key), std::move(label), AdviceKind::choice, required);
  field.options = std::move(options);
  field.initial = initial;
  return field;
}

AgriField adviceToday(std::string key, std::string label) {
  AgriField field = agriInput(std::move(key), std::move(label), AdviceKind::date, true);
  // Only a flag is stored, not a date. That matters for the weather form, which is built once and
  // kept: a date worked out here would stay at the day of the first use.
  field.today = true;
  return field;
}

// The returned function keeps the pointer, not a copy of the text, so the target must outlive the
// form; the callers pass string literals.
std::function<std::optional<bool>(const AgriValues&)> adviceTargetIs(const char* target) {
  return [target](const AgriValues& values) -> std::optional<bool> {
    const auto found = values.find("target_type");
    // A missing target counts as no match, so the result is a plain true or false and is never
    // left unset.
    return found != values.end() && found->second == target;
  };
}

// The weather list's filter and the weather form both take their options from here, so a level
// added or renamed changes in both. The static is built on first use, and the reference stays
// valid afterwards.
const std::vector<AgriOption>& adviceRiskLevels() {
  static const std::vector<AgriOption> levels{{"low", "Low"}, {"medium", "Medium"}, {"high", "High"}};
  return levels;
}

}  // namespace

const AgriRecordSource& customersSource() {
  static const AgriRecordSource source{.resource = "customers", .label = [](const AgriRow& row) {
                                         const std::string phone = adviceCell(row, "phone");
                                         const std::string name = adviceCell(row, "name");
                                         // The phone helps tell customers of the same name apart:
                                         // "Green Farm" with phone "555" reads "Green Farm (555)",
                                         // and without a phone the name stands alone, with no
                                         // empty brackets.
                                         return phone.empty() ? name : name + " (" + phone + ")";
                                       }};
  return source;
}

// The entries of tableTitles repeat column titles letter for letter, so renaming a column means
// changing both; "Visited by" is a column left out of that shorter set. The form is given as a
// function, not as a finished form.
AgriList visitsList() {
  return {.title = "Visits",
          .icon = "assignment_ind",
          .resource = "extension-visits",
          .model = "extensionvisit",
          .columns = {AdviceColumn::of("Who", [](const AgriRow& row) { return adviceWho(row).value_or(""); }),
                      AdviceColumn::text("Why", "purpose"), AdviceColumn::text("Visited by", "extension_officer"),
                      AdviceColumn::date("Day", "visit_date"), AdviceColumn::date("Next visit", "next_visit_date")},
          .form = visitForm,
          .addLabel = "Record visit",
          .emptyText = "Write down each visit: what you saw and what you advised.",
          .moreColumns = {AdviceColumn::text("What was seen", "observations"),
                          AdviceColumn::text("What was advised", "recommendations"),
                          AdviceColumn::text("What the farmer said", "farmer_feedback")},
          .tableTitles = {"Who", "Why", "Day", "Next visit"}};
}

// The filter and the action both work on the stored status, where "draft" is labelled "Not sent".
// Marking as sent patches that one field to "sent", and its condition holds for each row with
// another status, so a message already sent does not qualify.
AgriList messagesList() {
  return {.title = "Messages",
          .icon = "campaign",
          .resource = "advisory-messages",
          .model = "advisorymessage",
          .columns = {AdviceColumn::text("Message", "message"),
                      AdviceColumn::of("To",
                                       [](const AgriRow& row) {
                                         // A name held by the row wins over its target type. The
                                         // target is looked at only when both the farmer and the
                                         // group name are null.
                                         if (const auto who = adviceWho(row)) return *who;
                                         // With no name, "all" reads "Everyone"; any other target
                                         // gives an empty cell, not a guess.
                                         return adviceCell(row, "target_type") == "all" ? std::string("Everyone") : std::string();
                                       }),
                      AdviceColumn::text("Crop", "crop"), AdviceColumn::text("By", "channel_display"),
                      AdviceColumn::status("Status", "status")},
          .filter = AgriFilter{"status", {{"draft", "Not sent"}, {"sent", "Sent"}}},
          .form = messageForm,
          .addLabel = "New message",
          .emptyText = "Keep a record of the advice you send to farmers.",
          .actions = {_patchAction(
              "Mark as sent", "send", "advisory-messages", [] { return json{{"status", "sent"}}; },
              [](const AgriRow& row) { return adviceCell(row, "status") != "sent"; })},
          .tableTitles = {"Message", "To", "Status"},
          .step = "advice_messages"};
}

// The column, the filter and the form's choice all use the key "risk_level", and the key in each
// has to match for a saved level to be shown and filtered.
AgriList weatherList() {
  return {.title = "Weather",
          .icon = "cloud",
          .resource = "weather-advisories",
          .model = "weatheradvisory",
          .columns = {AdviceColumn::date("Day", "advisory_date"), AdviceColumn::text("Area", "location"),
                      AdviceColumn::text("Rain", "rainfall_forecast"), AdviceColumn::text("What to do", "recommendation"),
                      AdviceColumn::status("How serious", "risk_level")},
          .filter = AgriFilter{"risk_level", adviceRiskLevels()},
          .form = weatherForm,
          .addLabel = "New advice",
          .emptyText = "Write down what the weather means for farmers.",
          .moreColumns = {AdviceColumn::text("Heat", "temperature_forecast"), AdviceColumn::text("Source", "source")},
          .tableTitles = {"Day", "Area", "What to do", "How serious"},
          .step = "advice_weather"};
}

// No form or add label is given, and editing and removing are switched off, which leaves the
// payment action as the one way to change a row from this list. That action also carries the
// values for a change still waiting to sync: both the status code and its display text, because
// the status column is given both keys.
AgriList salesList() {
  return {.title = "Historical sales",
          .icon = "handshake",
          .resource = "commodity-sales",
          .model = "commoditysale",
          .columns = {AdviceColumn::text("Produce", "commodity_name"), AdviceColumn::count("How much", "quantity", "unit"),
                      AdviceColumn::text("Buyer", "buyer_display_name"), AdviceColumn::date("Day", "sold_at"),
                      AdviceColumn::money("Total", "total_amount"),
                      AdviceColumn::status("Paid?", "payment_status", "payment_status_display")},
          .filter = AgriFilter{"payment_status", {{"unpaid", "Not paid"}, {"paid", "Paid"}}},
          .emptyText = "No historical farm sales.",
          .editable = false,
          .removable = false,
          .actions = {_serverAction(
              "They have paid", "payments", "commodity-sales", "mark_paid",
              [](const AgriRow& row) {
                const std::string status = adviceCell(row, "payment_status");
                // A part payment still leaves something owed, so it qualifies like an unpaid sale.
                // Once the row's status is "paid", including the value set while waiting to sync,
                // the condition is false and the action no longer applies.
                return status == "unpaid" || status == "partial";
              },
              json{{"payment_status", "paid"}, {"payment_status_display", "Paid (waiting to sync)"}})},
          .moreColumns = {AdviceColumn::money("Price for each", "unit_price"), AdviceColumn::text("Farm", "farm_name"),
                          AdviceColumn::text("Order", "core_order_number"), AdviceColumn::text("Notes", "notes")},
          .tableTitles = {"Produce", "Buyer", "Total", "Paid?"}};
}

// The text and date keys here are the ones visitsList reads back, so they must stay equal in both.
// The person is different: the form uses "farmer" and "farmer_group", while the list shows the
// names under "farmer_name" and "farmer_group_name".
AgriForm visitForm() {
  return {.title = "Record a visit",
          .editTitle = "Edit visit",
          .resource = "extension-visits",
          .steps = {{.title = "Who was visited",
                     .fields = {agriRecord("farmer", "Farmer", farmersSource()), agriRecord("farmer_group", "Or a group", groupsSource()),
                                agriInput("extension_officer", "Who visited?", AdviceKind::text),
                                adviceToday("visit_date", "What day?")}},
                    {.title = "The visit",
                     .fields = {agriInput("purpose", "Why the visit?", AdviceKind::text, true),
                                agriInput("observations", "What you saw", AdviceKind::multiline),
                                agriInput("recommendations", "What you advised", AdviceKind::multiline)}},
                    {.title = "Next",
                     .fields = {agriInput("farmer_feedback", "What the farmer said", AdviceKind::multiline),
                                agriInput("next_visit_date", "Next visit", AdviceKind::date, false,
                                            "It shows on your dashboard when the day comes.")}}},
          .savedMessage = "Visit saved."};
}

AgriForm messageForm() {
  // The two record fields are made ahead of the form because their showWhen condition is set after
  // construction; they are then moved into the first step.
  AgriField farmer = agriRecord("farmer", "Which farmer?", farmersSource());
  // The target starts as "farmer", so a new message opens with this field showing. Choosing
  // "group" swaps it for the group field, and choosing "all" hides both.
  farmer.showWhen = adviceTargetIs("farmer");
  AgriField group = agriRecord("farmer_group", "Which group?", groupsSource());
  group.showWhen = adviceTargetIs("group");
  // The status starts as "draft", so a message saved without touching it is listed as not sent
  // until someone edits it or uses the list's "Mark as sent" action.
  return {.title = "New advice message",
          .editTitle = "Edit message",
          .resource = "advisory-messages",
          .steps = {{.title = "Who is it for?",
                     .fields = {adviceChoice("target_type", "Send to",
                                             {{"farmer", "One farmer"}, {"group", "A group"}, {"all", "Everyone"}}, "farmer", true),
                                std::move(farmer), std::move(group), agriInput("crop", "About which crop?", AdviceKind::text)}},
                    {.title = "The message",
                     .fields = {agriInput("message", "What do you want to say?", AdviceKind::multiline, true),
                                adviceChoice("channel", "How will it reach them?",
                                             {{"sms", "SMS"}, {"whatsapp", "WhatsApp"}, {"in_app", "In the app"}}, "sms"),
                                adviceChoice("status", "Is it sent?", {{"draft", "Not yet"}, {"sent", "Sent"}}, "draft")}}},
          .savedMessage = "Message saved."};
}

AgriForm weatherForm() {
  // Built once, on the first call, unlike the visit and message forms, which are built anew each
  // time. Nothing in it may therefore depend on the moment of the call.
  static const AgriForm form{
      .title = "New weather advice",
      .editTitle = "Edit weather advice",
      .resource = "weather-advisories",
      .steps = {{.title = "The weather",
                 .fields = {agriInput("location", "Which area?", AdviceKind::text), adviceToday("advisory_date", "For what day?"),
                            agriInput("rainfall_forecast", "Rain expected", AdviceKind::text),
                            agriInput("temperature_forecast", "Heat expected", AdviceKind::text)}},
                {.title = "The advice",
                 .fields = {adviceChoice("risk_level", "How serious?", adviceRiskLevels(), "low", true),
                            agriInput("recommendation", "What should farmers do?", AdviceKind::multiline),
                            agriInput("source", "Where is this from?", AdviceKind::text, false, "e.g. Met department")}}},
      .savedMessage = "Weather advice saved."};
  // Returned by value, so the caller gets its own copy and changes to it do not reach the kept
  // form.
  return form;
}

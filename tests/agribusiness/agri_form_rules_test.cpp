// The farm record form's rules without a window: what a save sends for each kind of value (new record
// and edit), the fields that are visible, the start values and their texts, and the options of choice and
// listed fields.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "screens/verticals/agribusiness/agribusiness_field_kit.hpp"
#include "screens/verticals/agribusiness/agribusiness_form_sheet.hpp"
#include "support/local_zone.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
using Kind = AgriFieldKind;

// 5 March 2026, 09:41:17 UTC.
Timestamp fixedNow() { return *parseIsoTimestamp("2026-03-05T09:41:17Z"); }

// The smallest form there is, one step with one field, so that the body shows what this field
// alone sends.
AgriForm oneFieldForm(AgriField field) {
  return {.title = "New", .resource = "things", .steps = {{.title = "One", .fields = {std::move(field)}}}};
}

// Takes the place of the sheet around agriFormBody. The visibility callback asks only the field's
// own shown(values), without settings or submodules; agriFieldVisible is tested for those further
// down. The fixed moment makes the time of saving the same in every run.
json bodyOf(const AgriForm& form, const AgriValues& values, bool editing, const AgriValues& started = {},
            const AgriValues& initial = {}) {
  return agriFormBody(form, values, started, [&](const AgriField& field) { return field.shown(values); }, editing, initial,
                      fixedNow());
}

TEST(AgriFormBody, EachKindOfValueIsSentAsTheServerTakesIt) {
  struct Case {
    Kind kind;
    json value;
    json whenNew;  // null: left out
    json whenEdited;
  };
  // A blank differs between new and edited: a new record leaves the key out, while an edit sends
  // "" or null so that the stored value is cleared. Numbers go out as text with a decimal point,
  // "1,200" as "1200.0", but integers as JSON numbers, and an integer typed as "12.7" is cut to
  // 12.
  const std::vector<Case> cases{
      {Kind::text, "", nullptr, ""},
      {Kind::text, "  Top field ", "Top field", "Top field"},
      {Kind::multiline, "   ", nullptr, ""},
      {Kind::number, "", nullptr, nullptr},
      {Kind::number, "1,200", "1200.0", "1200.0"},
      {Kind::number, "12.7", "12.7", "12.7"},
      {Kind::number, 12, "12.0", "12.0"},
      {Kind::integer, "12.7", 12, 12},
      {Kind::integer, "1,200", 1200, 1200},
      {Kind::integer, nullptr, nullptr, nullptr},
      {Kind::date, "2026-03-01", "2026-03-01", "2026-03-01"},
      {Kind::toggle, false, false, false},
      {Kind::record, -3, -3, -3},
      {Kind::choice, "done", "done", "done"},
      {Kind::commodity, " Maize ", "Maize", "Maize"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const AgriForm form = oneFieldForm({.key = "v", .label = "V", .kind = c.kind});
    const AgriValues values{{"v", c.value}};
    const json fresh = bodyOf(form, values, false);
    // In the table null means that the key is absent, which only contains can tell from a key sent
    // as null.
    if (c.whenNew.is_null()) {
      EXPECT_FALSE(fresh.contains("v"));
    } else {
      EXPECT_EQ(fresh.at("v"), c.whenNew);
    }
    // at() throws on a missing key, so for an edit an expected null means that the key is sent
    // holding null.
    EXPECT_EQ(bodyOf(form, values, true).at("v"), c.whenEdited);
  }
}

TEST(AgriFormBody, ANumberThatDoesNotReadIsAFaultOfTheFieldNotAValue) {
  const AgriField number{.key = "q", .label = "Q", .kind = Kind::number};
  const AgriField integer{.key = "n", .label = "N", .kind = Kind::integer};
  const AgriField text{.key = "t", .label = "T", .kind = Kind::text};
  // A number with a unit behind it is a fault and is not read as 12. A blank is none, since an
  // empty field has nothing to misread, and a text field accepts whatever was typed.
  EXPECT_TRUE(agriNotANumber(number, "abc"));
  EXPECT_TRUE(agriNotANumber(integer, "12kg"));
  EXPECT_FALSE(agriNotANumber(integer, "1,200"));
  EXPECT_FALSE(agriNotANumber(number, " "));
  EXPECT_FALSE(agriNotANumber(text, "abc"));
}

// A figure is read as the person typed it, under the business's separators, never by dropping a comma:
// "12,5" kg is twelve and a half where a comma marks decimals, and no number where a comma groups
// thousands. A stored figure comes back into its input in the business's form.
TEST(AgriFormBody, TypedFiguresAreReadWithTheBusinessSeparators) {
  const AgriForm form = oneFieldForm({.key = "quantity", .label = "How much?", .kind = Kind::number});
  // Taken back out of the form, so that the fault check and the body work on the same field.
  const AgriField quantity = form.steps.front().fields.front();
  const AgriField workers{.key = "number_of_workers", .label = "People", .kind = Kind::integer};
  // By default a comma groups thousands, and a single digit after it is no group of three. The
  // text is refused, where dropping the comma would have made it 125.
  EXPECT_TRUE(agriNotANumber(quantity, "12,5")) << "a comma that groups no thousands is read";
  // This result has no room for a fault: a rate that does not read comes back as 0.
  EXPECT_EQ(agriKitAmount({{"rate", "12,5"}}, "rate"), 0) << "a comma that groups no thousands is read";
  {
    // The braces end the comma convention with this block, so it reaches none of the checks
    // outside.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    struct Case {
      json typed;
      json sent;
    };
    // What goes out has a decimal point whatever was typed: "1 200,75", grouped by a space,
    // becomes "1200.75". A value that is already a JSON number, like 12.5, is not read by the
    // convention at all.
    const std::vector<Case> cases{{"12,5", "12.5"}, {"1 200,75", "1200.75"}, {"120", "120.0"}, {12.5, "12.5"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.typed.dump());
      EXPECT_FALSE(agriNotANumber(quantity, c.typed));
      EXPECT_EQ(bodyOf(form, {{"quantity", c.typed}}, false).at("quantity"), c.sent);
    }
    EXPECT_TRUE(agriNotANumber(quantity, "12.5")) << "the other convention's point is read";
    EXPECT_EQ(agriSentValue(workers, "1 200", fixedNow()), 1200);
    EXPECT_EQ(agriKitAmount({{"rate", "2,5"}}, "rate"), 2.5);
    // The server's "12.50" is edited as "12,50"; a whole figure without decimals.
    EXPECT_EQ(agriTypedText(quantity, "12.50"), "12,50");
    // A number has no trailing zeros to keep, so 12.5 gives "12,5" where the text "12.50" gave
    // "12,50". "120.00" is whole and loses its decimals altogether.
    EXPECT_EQ(agriTypedText(quantity, 12.5), "12,5");
    EXPECT_EQ(agriTypedText(quantity, "120.00"), "120");
  }
}

TEST(AgriFormBody, ADateTimeTakesTheTimeOfSavingAndAnUnchangedDateIsLeftAlone) {
  // In POSIX zone notation the sign is reversed: CAT-2 lies two hours ahead of UTC.
  const support::LocalZone zone("CAT-2");
  const AgriForm form = oneFieldForm({.key = "received_at", .label = "Day", .kind = Kind::dateTime});
  // Picked as 1 March, saved at 11:41 local time (09:41 UTC).
  EXPECT_EQ(bodyOf(form, {{"received_at", "2026-03-01"}}, false).at("received_at"), "2026-03-01T09:41:00.000Z");
  // The values the form opened with. A date equal to its start is left out, because sending it
  // would replace the stored time of day with the time of saving. A changed or cleared date is
  // sent, the cleared one as null. The seconds are dropped: 09:41:17 goes out as 09:41:00.000Z.
  const AgriValues started{{"received_at", "2026-03-01"}};
  EXPECT_FALSE(bodyOf(form, {{"received_at", "2026-03-01"}}, true, started).contains("received_at"));
  EXPECT_EQ(bodyOf(form, {{"received_at", "2026-03-02"}}, true, started).at("received_at"), "2026-03-02T09:41:00.000Z");
  EXPECT_EQ(bodyOf(form, {{"received_at", nullptr}}, true, started).at("received_at"), nullptr);
}

TEST(AgriFormBody, ANewRecordCarriesFixedAndStartValuesButNeverAHiddenField) {
  AgriField cost{.key = "actual_cost", .label = "Cost", .kind = Kind::number};
  // at() throws when status is missing, so the values given to this form must always hold it.
  cost.showWhen = [](const AgriValues& values) -> std::optional<bool> { return values.at("status") == "done"; };
  AgriForm form{.title = "New", .resource = "activities",
                .steps = {{.title = "One", .fields = {{.key = "status", .label = "Status", .kind = Kind::choice}, cost}},
                          {.title = "Two", .fields = {{.key = "notes", .label = "Notes", .kind = Kind::multiline}}}},
                .fixed = {{"kind", "weeding"}}};
  // The cost holds 40 although it is hidden while the status is "planned". Its absence from the
  // bodies below therefore comes from its visibility and not from being empty.
  const AgriValues planned{{"status", "planned"}, {"actual_cost", "40"}, {"notes", ""}};
  // Neither kind nor crop_cycle is a field of the form: the first comes from fixed, the second
  // from the start values. The empty notes are left out of the new record but sent on an edit.
  EXPECT_EQ(bodyOf(form, planned, false, {}, {{"crop_cycle", 12}}),
            (json{{"kind", "weeding"}, {"crop_cycle", 12}, {"status", "planned"}}));
  // Editing sends neither the fixed nor the start values, and a hidden field stays untouched on the server.
  EXPECT_EQ(bodyOf(form, planned, true, {}, {{"crop_cycle", 12}}), (json{{"status", "planned"}, {"notes", ""}}));
  // Gets the body by reference once the fields are in it, so its "done" replaces the "planned"
  // from the form.
  form.beforeSave = [](json& body) { body["status"] = "done"; };
  EXPECT_EQ(bodyOf(form, planned, true).at("status"), "done");
}

TEST(AgriFormFields, VisibilityFollowsSettingsStepsShowWhenAndModules) {
  AgriSettings settings;
  // Only a step stored as false hides its fields. One that the settings do not name counts as on.
  settings.steps = {{"crop_quality", false}, {"labour", true}};
  const std::set<std::string> crops{"agribusiness_crops"};
  struct Case {
    const char* what;
    AgriField field;
    AgriValues values;
    // Without a value the submodules are not known, and a field tied to one is then shown. An
    // empty set would instead say that none is on.
    std::optional<std::set<std::string>> modules;
    bool visible;
  };
  AgriField quality{.key = "grade", .label = "Grade", .step = "crop_quality"};
  AgriField labour{.key = "hours", .label = "Hours", .step = "labour"};
  AgriField unknownStep{.key = "x", .label = "X", .step = "never_stored"};
  AgriField whenDone{.key = "cost", .label = "Cost"};
  // The rule has three answers: no value means that it cannot tell, and the field stays visible.
  // Asking contains first keeps at() from throwing on empty values.
  whenDone.showWhen = [](const AgriValues& values) -> std::optional<bool> {
    if (!values.contains("status")) return std::nullopt;
    return values.at("status") == "done";
  };
  // With its submodule off this field hides only while it is empty. A herd of 4 that is already
  // held stays in view, so the form does not carry a value nobody can see.
  AgriField herd{.key = "herd", .label = "Herd", .kind = Kind::record, .modules = {"agribusiness_livestock"}};
  const std::vector<Case> cases{
      {"step switched off", quality, {}, crops, false},
      {"step switched on", labour, {}, crops, true},
      {"step never stored", unknownStep, {}, crops, true},
      {"shown-when false", whenDone, {{"status", "planned"}}, crops, false},
      {"shown-when true", whenDone, {{"status", "done"}}, crops, true},
      {"shown-when without an answer", whenDone, {}, crops, true},
      {"module off, empty", herd, {{"herd", ""}}, crops, false},
      {"module off, holding a value", herd, {{"herd", 4}}, crops, true},
      {"module keys unknown", herd, {}, std::nullopt, true},
      {"module on", herd, {}, std::set<std::string>{"agribusiness_livestock"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(agriFieldVisible(c.field, c.values, settings, c.modules), c.visible) << c.what;
  }
}

TEST(AgriFormFields, StartValuesAndTheirTexts) {
  const support::LocalZone zone("CAT-2");
  const AgriField day{.key = "day", .label = "Day", .kind = Kind::dateTime, .today = true};
  const AgriField status{.key = "status", .label = "Status", .kind = Kind::choice, .initial = "planned"};
  const AgriField amount{.key = "amount", .label = "Amount", .kind = Kind::number};
  // A new record: the caller's value, else the field's default, else today.
  EXPECT_EQ(agriStartValue(status, std::nullopt, {{"status", "done"}}), "done");
  EXPECT_EQ(agriStartValue(status, std::nullopt, {}), "planned");
  EXPECT_EQ(agriStartValue(day, std::nullopt, {}), agriToday());
  // An edit takes the row's value alone; a moment becomes its local date.
  EXPECT_EQ(agriStartValue(status, json{{"id", 1}}, {{"status", "done"}}), nullptr);
  // At two hours ahead of UTC, 23:30 on 1 March is already 01:30 on 2 March. Cutting the date out
  // of the text would give the wrong day.
  EXPECT_EQ(agriStartValue(day, json{{"day", "2026-03-01T23:30:00Z"}}, {}), "2026-03-02");
  // A text that is no date gives null. The field's today flag does not step in, as that is for new
  // records.
  EXPECT_EQ(agriStartValue(day, json{{"day", "yesterday"}}, {}), nullptr);
  EXPECT_EQ(agriStartValue(amount, json{{"amount", 12.0}}, {}), 12.0);

  // Whole figures lose their decimals, whether they come as a number or as text, while "12.50"
  // keeps the places it was stored with. "abc" comes back unchanged instead of vanishing from the
  // input.
  const std::vector<std::pair<json, std::string>> texts{{12.0, "12"}, {"12.00", "12"}, {"12.50", "12.50"}, {12.5, "12.5"}, {"abc", "abc"}};
  for (const auto& [value, text] : texts) EXPECT_EQ(agriTypedText(amount, value), text) << value.dump();
  // Only figures are rewritten: the same "12.00" in a text field stays as it is.
  EXPECT_EQ(agriTypedText({.key = "t", .label = "T", .kind = Kind::text}, "12.00"), "12.00");
}

TEST(AgriFormFields, ChoicesFollowThePaymentMethodsOnceKnown) {
  AgriField pay{.payMethods = true, .key = "method", .label = "Paid by", .kind = Kind::choice,
                .options = {{"cash", "Cash"}, {"bank", "Bank"}, {"mobile_money", "Mobile"}, {"offset", "Offset"}}};
  auto values = [](const std::vector<AgriOption>& options) {
    std::vector<std::string> kept;
    for (const auto& option : options) kept.push_back(option.value);
    return kept;
  };
  EXPECT_EQ(values(agriChoicesFor(pay, {}, nullptr)).size(), 4u);
  // Once a method is known, the options without one fall away: "bank" is matched by bank_transfer
  // though the names differ, while cash and mobile_money go. "offset" stays although no method
  // names it. The empty set above means not yet known and leaves all four.
  EXPECT_EQ(values(agriChoicesFor(pay, {"bank_transfer"}, nullptr)), (std::vector<std::string>{"bank", "offset"}));
  // The record's current value stays on offer even when its method is gone, and in its old place,
  // not at the end. Otherwise an edit could not show what is stored.
  EXPECT_EQ(values(agriChoicesFor(pay, {"bank_transfer"}, "cash")), (std::vector<std::string>{"cash", "bank", "offset"}));
}

TEST(AgriFormFields, ListedOptionsAddCatalogueUnitsAndTheStoredValue) {
  AgriSettings settings;
  settings.lists = {{"units", {{"KG", "Kilos"}, {"bag", "Bags"}}}, {"work_types", {{"weeding", "Weeding"}}}};
  std::vector<UnitOfMeasurement> units(4);
  units[0].symbol = "kg", units[0].name = "Kilogram";       // matches an entry's value in another case
  units[1].symbol = "sk", units[1].name = "BAGS";           // matches an entry's label in another case
  units[2].symbol = "t", units[2].name = "Tonne";
  units[3].symbol = "l", units[3].name = "Litre", units[3].isActive = false;
  const auto options = agriListOptions("units", settings, units);
  // The list's own two entries and the tonne. Kilogram and BAGS match those entries regardless of
  // case, and the litre is not active.
  ASSERT_EQ(options.size(), 3u);
  // A catalogue unit becomes an option with its symbol as the value and its name as the label,
  // after the list's own entries.
  EXPECT_EQ(options[2], (AgriOption{"t", "Tonne"}));
  EXPECT_EQ(agriListOptions("work_types", settings, units).size(), 1u);

  // A stored value that the list lacks is added at the end with itself as its label. One that is
  // already there, like "bag", adds nothing, and neither does an empty value.
  const auto withStored = agriWithCurrent(options, "crate");
  ASSERT_EQ(withStored.size(), 4u);
  EXPECT_EQ(withStored.back(), (AgriOption{"crate", "crate"}));
  EXPECT_EQ(agriWithCurrent(options, "bag").size(), 3u);
  EXPECT_EQ(agriWithCurrent(options, "").size(), 3u);

  const AgriField activity{.key = "activity_type", .label = "Work", .kind = Kind::listed, .list = "work_types"};
  // The list a field draws on can depend on another value: a mushroom_batch of 4 moves the
  // activity from work_types to mushroom_work, while a null batch counts as none.
  EXPECT_EQ(agriListKey(activity, {{"mushroom_batch", nullptr}}), "work_types");
  EXPECT_EQ(agriListKey(activity, {{"mushroom_batch", 4}}), "mushroom_work");
  EXPECT_TRUE(agriClosedList("mushroom_work"));
  EXPECT_TRUE(agriClosedList("mushroom_stages"));
  EXPECT_FALSE(agriClosedList("work_types"));
}

}  // namespace

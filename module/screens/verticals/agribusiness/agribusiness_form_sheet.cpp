/*
 * Shows a record form as a sheet of steps and saves it as a create or an update. initState() turns
 * the row or the given values into start values, kept in values_ by field key with a text
 * controller beside each typed field, and the inputs write back through _set(). _next() and
 * _save() check the visible fields; _save() then builds the body with agriFormBody(), sends it
 * under a write key and hands the saved row through the popup to showAgriForm(). The free
 * functions before the sheet decide on plain values, while the sheet adds providers, state and
 * drawing.
 */
#include "screens/verticals/agribusiness/agribusiness_form_sheet.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/agri_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "core/widgets/opener_scope.hpp"
#include "ui/focus.hpp"
#include "ui/layout.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/scroll.hpp"
#include "ui/step_page.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;
using Kind = AgriFieldKind;

constexpr Color kAgriSheetRed = Color::rgb(0xEF4444);
constexpr Color kAgriSheetGreen = Color::rgb(0x10B981);
constexpr Color kAgriSheetAmber = Color::rgb(0xF59E0B);
constexpr const char* kAgriFillIn = "Please fill this in";
constexpr const char* kAgriChooseOne = "Please choose one";
constexpr const char* kAgriNotANumber = "Enter a number";
constexpr const char* kAgriOffline = "Saved on this device. It reaches the server when you are back online.";

// The kinds that get a text controller in initState(). A kind drawn by _typed() must be listed
// here, since that looks its controller up with at(), which throws when there is none.
bool agriTyped(Kind kind) {
  return kind == Kind::text || kind == Kind::multiline || kind == Kind::number || kind == Kind::integer ||
         kind == Kind::commodity;
}

// For comparing, not for showing. The cast to unsigned char is needed because std::tolower is
// undefined for negative values. It works byte by byte, so in the default C locale letters outside
// ASCII keep their case.
std::string agriLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A decimal number's shortest text, always with a fractional part (12 → "12.0").
std::string agriDecimalText(double number) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  std::string text(buffer, end);
  // A point or an exponent already marks the text as a decimal, and the n catches nan and inf,
  // which must not get a ".0" behind them.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// A number as a form shows it, in the business's form: whole numbers without decimals.
std::string agriNumberText(double number) {
  // The bound keeps the cast within the range of a 64-bit integer, and below it a double still
  // holds whole numbers exactly. 1200.0 gives "1200"; 12.5, nan and infinity fall through to the
  // next line.
  if (std::trunc(number) == number && std::abs(number) < 1e15) return std::to_string(static_cast<std::int64_t>(number));
  return typedNumberText(number);
}

// The form in which a dropdown takes its value: the integer 7 becomes "7" and text stays as it is.
// Null, empty text and other JSON types give nullopt, which means that nothing is picked.
std::optional<std::string> agriOptionalText(const json& value) {
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_string() && !value.get_ref<const std::string&>().empty()) return value.get<std::string>();
  return std::nullopt;
}

std::optional<std::int64_t> agriIdOf(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), id);
  // The whole text must be the number. "12" gives 12; "12a" stops before its end, and a number too
  // large for 64 bits sets the error, so both give nullopt instead of a wrong id.
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return id;
}

std::string agriLabelOf(const AgriField& field) { return field.label + (field.required ? " *" : ""); }

// The settings change that adds an entry labelled `name` to the list: its entries as they stand, then the new one.
json agriListWithEntry(const AgriSettings& settings, const std::string& listKey, const std::string& name) {
  // The list is sent whole, with value and label of the entries it has. The new entry carries a
  // label alone, so _addToList() has to read the settings again to learn its value.
  json entries = json::array();
  for (const auto& entry : settings.list(listKey)) entries.push_back({{"value", entry.value}, {"label", entry.label}});
  entries.push_back({{"label", name}});
  json lists = json::object();
  lists[listKey] = std::move(entries);
  return json{{"lists", std::move(lists)}};
}

Node agriCaption(const std::string& text, Color color) {
  return Text{.text = text, .style = {.size = 13, .weight = 600, .color = color}};
}

}  // namespace

// ---- the rules ----

bool agriBlank(const json& value) {
  // Null and text of nothing but spaces count as blank. False and 0 do not, so a switch turned off
  // or a typed 0 satisfies a required field.
  if (value.is_null()) return true;
  return value.is_string() && trimText(value.get<std::string>()).empty();
}

// The tests run from the farm's settings over the field's own condition to the business modules. A
// field that names no modules is done after the second test, and one of the named modules is
// enough to show it.
bool agriFieldVisible(const AgriField& field, const AgriValues& values, const AgriSettings& settings,
                      const std::optional<std::set<std::string>>& moduleKeys) {
  if (field.step && !settings.on(*field.step)) return false;
  if (!field.shown(values)) return false;
  if (field.modules.empty()) return true;
  if (!_no(values, field.key)) return true;
  // The module keys are not known yet: the field is shown rather than hidden until they arrive.
  if (!moduleKeys) return true;
  return std::any_of(field.modules.begin(), field.modules.end(), [&](const std::string& key) { return moduleKeys->contains(key); });
}

// The first source that applies decides: the row, then the given value, then the field's own
// initial value, then today. A row decides even when it has no value for the field, so editing an
// old record does not put a default or today's date into a field that was left empty.
json agriStartValue(const AgriField& field, const std::optional<AgriRow>& row, const AgriValues& initial) {
  json value = nullptr;
  if (row) {
    value = JsonFields(*row).value(field.key);
  } else if (const auto given = initial.find(field.key); given != initial.end()) {
    value = given->second;
  } else if (!field.initial.is_null()) {
    value = field.initial;
  } else if (field.today) {
    value = agriToday();
  }
  if (value.is_null()) return nullptr;
  // Both date kinds are held as a plain local day, which is what the calendar returns. A moment
  // stored late in the evening UTC can therefore start as the next day in a zone ahead of it. Text
  // that does not read as a time starts the field blank.
  if (field.kind == Kind::date || field.kind == Kind::dateTime) {
    const auto instant = parseIsoTimestamp(agriText(value));
    if (!instant) return nullptr;
    return formatIsoDate(localDateOf(*instant));
  }
  return value;
}

std::string agriTypedText(const AgriField& field, const json& value) {
  if (field.kind == Kind::number || field.kind == Kind::integer) {
    // A start value is the server's or the code's: a "." point and no grouping.
    const auto number = agriNumber(value);
    // A whole value loses its decimals whatever its type: the text "12.00" reads as 12 and becomes
    // "12".
    if (number && std::trunc(*number) == *number) return agriNumberText(*number);
    // "12.50" keeps its decimals, in the business's form.
    if (value.is_string() && readTypedNumber(value.get_ref<const std::string&>(), NumberConvention::plain())) {
      return inTypedForm(trimText(value.get<std::string>()));
    }
    // A JSON number with a fraction, such as 12.5, ends here. Text that is no number falls through
    // and is shown as it came.
    if (number) return agriNumberText(*number);
  }
  return agriText(value);
}

bool agriNotANumber(const AgriField& field, const json& value) {
  if (field.kind != Kind::number && field.kind != Kind::integer) return false;
  // Blank is not an error here; whether a field may be blank is judged by `required` in
  // _checkStep().
  return !agriBlank(value) && !agriTypedNumber(value);
}

// Turns a form value into what the body carries. A number or day that does not read is passed on
// as its text instead of being dropped. _checkStep() stops a visible number like that before
// _save() gets here, so the fallback matters for other callers.
json agriSentValue(const AgriField& field, const json& value, Timestamp now) {
  switch (field.kind) {
    case Kind::text:
    case Kind::multiline:
    case Kind::commodity:
      return trimText(agriText(value));
    case Kind::number: {
      const auto number = agriTypedNumber(value);
      // Numbers travel as decimal text, while the integer kind below travels as a JSON integer.
      return number ? json(agriDecimalText(*number)) : json(agriText(value));
    }
    case Kind::integer: {
      const auto number = agriTypedNumber(value);
      // Cuts toward zero, without rounding: 3.7 is sent as 3 and -3.7 as -3.
      return number ? json(static_cast<std::int64_t>(std::trunc(*number))) : json(agriText(value));
    }
    case Kind::date:
      return agriText(value);
    case Kind::dateTime: {
      const auto day = parseIsoDate(agriText(value));
      // The person picked a day but the server wants a moment: the day is joined with the time of
      // day of `now`, which the caller passes in.
      return day ? json(dateAtCurrentTimeUtcIso(*day, now)) : json(agriText(value));
    }
    default:
      return value;
  }
}

// Later sources win. A create starts from the form's fixed values, then the initial ones, then the
// visible fields. An edit starts empty and takes the visible fields alone, so fixed and initial
// values do not overwrite the stored record.
json agriFormBody(const AgriForm& form, const AgriValues& values, const AgriValues& started,
                  const std::function<bool(const AgriField&)>& visible, bool editing, const AgriValues& initial,
                  Timestamp now) {
  json body = json::object();
  if (!editing) {
    if (form.fixed.is_object()) body.update(form.fixed);
    for (const auto& [key, value] : initial) body[key] = value;
  }
  for (const auto& step : form.steps) {
    for (const auto& field : step.fields) {
      // A hidden field sends nothing, even if something was entered before it was hidden. On a
      // create a fixed or initial value under its key stays in the body.
      if (!visible(field)) continue;
      const auto found = values.find(field.key);
      const json value = found == values.end() ? json(nullptr) : found->second;
      if (agriBlank(value)) {
        // Blank means two things. On a create the key is left out, and a fixed or initial value
        // under it goes too, since the person cleared it. On an edit the blank must be sent, or
        // the stored value would stay.
        if (!editing) {
          body.erase(field.key);
          continue;
        }
        body[field.key] = field.kind == Kind::text || field.kind == Kind::multiline ? json("") : json(nullptr);
        continue;
      }
      if (editing && field.kind == Kind::dateTime) {
        // The date was not changed: the stored moment keeps its time of day.
        const auto before = started.find(field.key);
        if (before != started.end() && before->second == value) {
          body.erase(field.key);
          continue;
        }
      }
      body[field.key] = agriSentValue(field, value, now);
    }
  }
  // Runs last, so the hook sees the values in the form in which they are sent and has the final
  // say over the body.
  if (form.beforeSave) form.beforeSave(body);
  return body;
}

// Narrows a payment field to the methods in use. An empty set, as before the methods have loaded,
// leaves the options as they are, so the field does not stand there without choices.
std::vector<AgriOption> agriChoicesFor(const AgriField& field, const std::set<std::string>& payMethods, const json& current) {
  if (!field.payMethods || payMethods.empty()) return field.options;
  const std::string now = agriText(current);
  std::vector<AgriOption> kept;
  for (const auto& option : field.options) {
    // The form and the payment methods use different words for the same thing, so "bank" is looked
    // up as "bank_transfer". With the methods cash and bank_transfer, the options cash, bank,
    // cheque and offset become cash, bank and offset; cheque stays only when it is the current
    // value.
    const std::string type = option.value == "bank" ? "bank_transfer" : option.value;
    if (option.value == now || option.value == "offset" || payMethods.contains(type)) kept.push_back(option);
  }
  return kept;
}

// The list depends on another field: the type of an activity comes from the mushroom list as soon
// as a mushroom batch is filled in, and from the general work types otherwise. The key must
// therefore be asked for again on each build.
std::string agriListKey(const AgriField& field, const AgriValues& values) {
  const std::string list = field.list.value_or("");
  if (list == "work_types" && field.key == "activity_type") {
    const auto batch = values.find("mushroom_batch");
    if (batch != values.end() && !agriBlank(batch->second)) return "mushroom_work";
  }
  return list;
}

// _listed() draws no button for adding an entry to these lists.
bool agriClosedList(const std::string& listKey) { return listKey == "mushroom_work" || listKey == "mushroom_stages"; }

std::vector<AgriOption> agriListOptions(const std::string& listKey, const AgriSettings& settings,
                                        const std::vector<UnitOfMeasurement>& units) {
  std::vector<AgriOption> options = settings.list(listKey);
  if (listKey != "units") return options;
  // Units are compared with the settings entries alone, not with units appended by this loop, so
  // the bound is fixed before the loop starts.
  const std::size_t own = options.size();
  for (const auto& unit : units) {
    if (!unit.isActive) continue;
    const std::string symbol = agriLower(unit.symbol);
    const std::string name = agriLower(unit.name);
    // A unit the settings already have, by value or by label and ignoring case, is not offered
    // twice. With an entry kg labelled Kilogram, a unit with the symbol KG is left out, whatever
    // its name.
    const bool named = std::any_of(options.begin(), options.begin() + static_cast<std::ptrdiff_t>(own), [&](const AgriOption& entry) {
      return agriLower(entry.value) == symbol || agriLower(entry.label) == name;
    });
    if (!named) options.push_back({.value = unit.symbol, .label = unit.name});
  }
  return options;
}

// A record may hold a value that the list no longer has. It is added with itself as label, so that
// it stays visible and selected instead of the field looking empty. A blank value adds nothing.
std::vector<AgriOption> agriWithCurrent(std::vector<AgriOption> options, const json& current) {
  if (agriBlank(current)) return options;
  const std::string text = agriText(current);
  const bool known = std::any_of(options.begin(), options.end(), [&](const AgriOption& option) { return option.value == text; });
  if (!known) options.push_back({.value = text, .label = text});
  return options;
}

// ---- the name dialog ----

namespace {

// Closes with the trimmed text on Enter or "Add", and without a result on "Cancel". The text may
// be empty, so callers test for a missing name and for an empty one.
class AgriAskName final : public StatefulViewOf<std::string> {
 public:
  Node build(BuildContext&) override {
    return AlertDialog{
        .key = "agri-ask-name",
        .title = props(),
        .content = TextField{.key = "agri-ask-name-input", .controller = &name_, .label = "Name", .autofocus = true,
                             .onSubmitted = [this](const std::string&) { closePopup(context(), std::any(trimText(name_.text()))); }},
        .actions = {Button{.key = "agri-ask-name-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(context()); }},
                    Button{.key = "agri-ask-name-add", .label = "Add",
                           .onPressed = [this] { closePopup(context(), std::any(trimText(name_.text()))); }}}};
  }

 private:
  TextController name_;
};

async::Task<std::optional<std::string>> agriAskName(BuildContext& context, std::string title) {
  DialogOptions options{.maxWidth = 420};
  OverlayBuilder builder = [title = std::move(title)](BuildContext&) { return view<AgriAskName>(title); };
  co_return co_await showDialog<std::string>(context, options, std::move(builder));
}

}  // namespace

// ---- the sheet ----

void AgriFormSheet::initState() {
  const auto& props = this->props();
  for (const auto& step : props.form.steps) {
    for (const auto& field : step.fields) {
      // Fields in different steps may share a key. The first one sets the start value, and they
      // then share one value and one controller.
      if (values_.contains(field.key)) continue;
      json start = agriStartValue(field, props.row, props.initial);
      // A number is held as the text its input shows, so that it reads as what the person types.
      if ((field.kind == Kind::number || field.kind == Kind::integer) && !start.is_null()) start = agriTypedText(field, start);
      if (agriTyped(field.kind)) {
        controllers_[field.key] = std::make_unique<TextController>(start.is_null() ? std::string() : agriText(start));
      }
      // started_ keeps what the form opened with; agriFormBody() compares against it to see
      // whether a date was changed. It takes its copy before the value is moved into values_.
      started_[field.key] = start;
      values_[field.key] = std::move(start);
    }
  }
}

// Reads without watching, because it is also called outside a build. Until the settings have
// loaded, default settings stand in.
AgriSettings AgriFormSheet::_settings() {
  const auto* settings = read(agriSettingsProvider).valueOrNull();
  return settings ? *settings : AgriSettings{};
}

// Judged on the values as they are now, so an answer in one field can show or hide another.
// Nothing is watched here; build() watches both providers and so redraws when one changes.
bool AgriFormSheet::_visible(const AgriField& field) {
  const auto* settings = read(agriSettingsProvider).valueOrNull();
  return agriFieldVisible(field, values_, settings ? *settings : AgriSettings{}, read(activeBusinessModuleKeysProvider));
}

AgriValues AgriFormSheet::_filterValues() const {
  // A start value that is no field of the form (the key a sub-list narrows on) still tells a picker
  // which records belong with this one.
  AgriValues asked = values_;
  // try_emplace leaves keys that are already there alone, so a field the person changed or cleared
  // is not set back to its start value.
  for (const auto& [key, value] : props().initial) asked.try_emplace(key, value);
  return asked;
}

// The way a person's entry gets in. Marking the key as touched keeps later defaults from the
// settings away from it, even when it was cleared. The error mark goes at once and returns only
// with the next check.
void AgriFormSheet::_set(const std::string& key, json value) {
  setState([&] {
    values_[key] = std::move(value);
    touched_.insert(key);
    missing_.erase(key);
  });
}

bool AgriFormSheet::_checkStep(int step) {
  const auto& steps = props().form.steps;
  // The page behind the last step has no fields of its own, so there is nothing to stop.
  if (step < 0 || step >= static_cast<int>(steps.size())) return true;
  std::vector<std::string> found;
  for (const auto& field : steps[step].fields) {
    // A hidden field cannot be filled in, so it must not hold the step up, even when it is
    // required.
    if (!_visible(field)) continue;
    const json& value = values_[field.key];
    // A number that does not read stops the step as a blank required one does; its input says why.
    if ((field.required && agriBlank(value)) || agriNotANumber(field, value)) found.push_back(field.key);
  }
  // Marks are only added here; _set() and _fillFrom() take them away.
  setState([&] { missing_.insert(found.begin(), found.end()); });
  return found.empty();
}

// Has no upper bound of its own. The button and the Enter handler in build() call it only while a
// further page exists.
void AgriFormSheet::_next() {
  if (_checkStep(stepIndex_)) setState([&] { ++stepIndex_; });
}

void AgriFormSheet::_fillFromSettings(const AgriSettings& settings) {
  if (settingsApplied_) return;
  // Set before the test for editing, so that an edit too counts as done and build() stops
  // scheduling this call.
  settingsApplied_ = true;
  if (_editing()) return;
  for (const auto& step : props().form.steps) {
    for (const auto& field : step.fields) {
      // Defaults go only into fields that ask for one, are still blank and were not touched.
      // Settings that arrive late therefore do not replace what someone has already typed.
      if (!field.number || touched_.contains(field.key) || !agriBlank(values_[field.key])) continue;
      const std::string text = std::to_string(settings.number(*field.number));
      // Written directly and not through _set(), so the field does not count as touched. It is
      // held as text, like a typed number, and the controller gets the same text or the input
      // would stay empty.
      values_[field.key] = text;
      if (const auto controller = controllers_.find(field.key); controller != controllers_.end()) controller->second->setText(text);
    }
  }
}

// Copies values of the picked row into other fields, as the source's pairs of form key and row key
// say. It replaces what stood there, while a null or empty value in the row leaves the field
// alone. The caller wraps it in setState().
void AgriFormSheet::_fillFrom(const AgriRecordSource& source, const AgriRow& picked) {
  for (const auto& [formKey, rowKey] : source.fill) {
    const json value = JsonFields(picked).value(rowKey);
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) continue;
    const auto number = agriNumber(value);
    // "45.00" in the row reads as 45 and is filled in as "45"; text that is no number is copied as
    // it is.
    const std::string text = number ? agriNumberText(*number) : agriText(value);
    values_[formKey] = text;
    if (const auto controller = controllers_.find(formKey); controller != controllers_.end()) controller->second->setText(text);
    missing_.erase(formKey);
  }
}

// The words for a value, as the check page shows them. Where no label is found, the raw value is
// shown, so a value that has left its list does not vanish from the page.
std::string AgriFormSheet::_shownValue(const AgriField& field) {
  const json& value = values_[field.key];
  switch (field.kind) {
    case Kind::date:
    case Kind::dateTime:
      return agriDate(value);
    case Kind::toggle:
      return value.is_boolean() && value.get<bool>() ? "Yes" : "No";
    case Kind::listed: {
      const std::string text = agriText(value);
      for (const auto& entry : _settings().list(field.list.value_or(""))) {
        if (entry.value == text) return entry.label;
      }
      return text;
    }
    case Kind::choice: {
      const std::string text = agriText(value);
      for (const auto& option : field.options) {
        if (option.value == text) return option.label;
      }
      return text;
    }
    case Kind::record:
    case Kind::product:
      // values_ holds just the id for these kinds. The name was remembered when the choices were
      // drawn or a new record was made; without it the id is shown.
      if (const auto name = shownNames_.find(field.key); name != shownNames_.end()) return name->second;
      return agriText(value);
    default:
      return agriText(value);
  }
}

// Words that belong to the record but not to the body, handed to the repository beside it. A
// record field "pond" with the id 4 and the remembered name "North pond" gives "pond_name";
// choices and lists give their label under a key ending in "_display".
json AgriFormSheet::_shownWords() {
  json words = json::object();
  for (const auto& step : props().form.steps) {
    for (const auto& field : step.fields) {
      if (!_visible(field) || agriBlank(values_[field.key])) continue;
      if (field.kind == Kind::record || field.kind == Kind::product) {
        if (const auto name = shownNames_.find(field.key); name != shownNames_.end()) words[field.key + "_name"] = name->second;
      } else if (field.kind == Kind::choice || field.kind == Kind::listed) {
        words[field.key + "_display"] = _shownValue(field);
      }
    }
  }
  if (const auto first = values_.find("first_name"); first != values_.end() && !first->second.is_null()) {
    const auto last = values_.find("last_name");
    const std::string lastText = last == values_.end() ? std::string() : agriText(last->second);
    // Trimming removes the space left over when there is no last name.
    words["full_name"] = trimText(agriText(first->second) + " " + lastText);
  }
  return words;
}

// The outbox's own key form, which the area's queued writes have always had.
AgriFormSheet::AgriFormSheet() : key_([] { return WriteKey::queuedKey(wallClockNow()); }) {}

async::Task<void> AgriFormSheet::_save() {
  if (saving_) co_return;
  const int steps = static_cast<int>(props().form.steps.size());
  // The steps are checked again, although _next() checked them on the way: a later answer or newly
  // loaded settings may have shown a required field in a step already passed. The sheet goes to
  // the first step that fails.
  for (int step = 0; step < steps; ++step) {
    if (!_checkStep(step)) {
      setState([&] { stepIndex_ = step; });
      co_return;
    }
  }
  const auto alive = lifetime();
  // A copy, because the resource name is needed after the await, when the sheet and its props may
  // be gone.
  const AgriForm form = props().form;
  const bool editing = _editing();
  json body = agriFormBody(form, values_, started_, [this](const AgriField& field) { return _visible(field); }, editing,
                           props().initial, wallClockNow());
  // The key follows the entries, not the body: a date and time is sent at the moment of the press.
  json entries = json::object();
  for (const auto& [name, value] : values_) entries[name] = value;
  const KeyedCreate attempt = keyedCreate(key_, entries);
  setState([&] { keyedSaveBegun(attempt, saving_, saveError_); });
  // No key means that nothing may be sent now, so it returns before the popup is held.
  if (!attempt.key) co_return;
  // A tap outside does not close the sheet while the write runs: the user would save it again.
  PopupHandle sheet = popupOf(context());
  holdPopup(context(), true);
  // Together with the shared repository this lets the refresh after the write run without the
  // sheet, which may have closed meanwhile.
  state::Container* providers = &container();
  std::shared_ptr<AgriRepository> repository = read(agriRepositoryProvider);
  std::optional<std::string> failure;
  std::exception_ptr failed;
  json saved;
  try {
    // Collected before the await, while the sheet surely still has its values and names.
    json shown = _shownWords();
    if (editing) {
      saved = co_await repository->update(form.resource, AgriRepository::idOf(*props().row), std::move(body), std::move(shown),
                                          *attempt.key);
    } else {
      saved = co_await repository->create(form.resource, std::move(body), std::move(shown), *attempt.key);
    }
    agriRecordsWritten(*providers, form.resource);
  } catch (...) {
    // The exception is kept as well as its text, since the lines below sort failures by what the
    // server may have done.
    failed = std::current_exception();
    failure = agriErrorText(failed);
  }
  // The server may hold it, or the record moved on meanwhile: its lists are read again.
  if (failureLeavesPageStale(failed)) agriRecordsWritten(*providers, form.resource);
  // The form says that it may be held.
  if (failed && writeOutcomeOf(failed) == WriteOutcome::unknown) failure = kMayHaveBeenRecorded;
  // The lists have been refreshed by now, open sheet or not. What follows touches members and the
  // popup's context.
  if (!alive.alive()) co_return;
  // The key learns how the attempt ended before the hold is lifted and saving_ falls, so the next
  // press cannot meet a key that is still undecided.
  settleCreate(key_, failed, kAnyReadBack);
  holdPopup(context(), false);
  if (failure) {
    // The sheet stays open with its entries, so the person can correct them or press again.
    setState([&] {
      saving_ = false;
      saveError_ = *failure;
    });
    co_return;
  }
  // saving_ stays set on success: the save button remains disabled until the sheet is gone. The
  // row becomes the result of showAgriForm().
  sheet.close(std::any(AgriRow(std::move(saved))));
}

// Takes the field by value, as the other coroutines here do. The one the input was drawn from may
// be a temporary of _field(), and a reference to it would not survive the wait for the calendar.
async::Task<void> AgriFormSheet::_pickDate(AgriField field) {
  const auto alive = lifetime();
  const Date first{std::chrono::year(2000), std::chrono::January, std::chrono::day(1)};
  const Date last{std::chrono::year(2100), std::chrono::January, std::chrono::day(1)};
  // A stored date outside the picker's years opens it at the nearest day it offers.
  const auto day = parseIsoDate(agriText(values_[field.key]));
  const Date initial = std::clamp(std::chrono::sys_days(day.value_or(localDateOf(wallClockNow()))), std::chrono::sys_days(first),
                                  std::chrono::sys_days(last));
  DatePickerOptions options{.initial = initial, .first = first, .last = last, .title = field.label};
  const auto chosen = co_await showDatePicker(context(), options);
  // Closing the calendar without a choice leaves the value and its marks as they were.
  if (alive.alive() && chosen) _set(field.key, formatIsoDate(*chosen));
}

async::Task<void> AgriFormSheet::_addToList(AgriField field) {
  const auto alive = lifetime();
  const auto name = co_await agriAskName(context(), field.label);
  if (!alive.alive() || !name || name->empty()) co_return;
  // The name becomes this record's value first. The rest may be refused or fail, and the form can
  // be saved with the name either way.
  _set(field.key, *name);
  const auto& user = read(authProvider).user;
  // Without this permission the name serves this record alone and the settings are left as they
  // are.
  if (!user || !user->hasPermission("change_farmsettings")) co_return;
  const std::string listKey = field.list.value_or("");
  state::Container* providers = &container();
  std::shared_ptr<AgriRepository> repository = read(agriRepositoryProvider);
  std::optional<std::string> stored;
  try {
    // The list as the server holds it now: a list this sheet could not read is never overwritten.
    const AgriSettings before = AgriSettings::fromJson(co_await repository->settings());
    json body = agriListWithEntry(before, listKey, *name);
    co_await repository->saveSettings(std::move(body));
    agriChanged(*providers);
    // The server names the new entry's value; the record keeps that, else the typed name.
    const AgriSettings after = AgriSettings::fromJson(co_await repository->settings());
    // The entry is found by its label. There is no break, so of several with the same label the
    // last one counts, and the new entry was sent as the last.
    for (const auto& entry : after.list(listKey)) {
      if (entry.label == *name) stored = entry.value;
    }
  } catch (...) {
    co_return;  // the typed name stays this record's value
  }
  if (!alive.alive() || !stored || stored->empty()) co_return;
  const auto current = values_.find(field.key);
  // The person may have picked something else while the settings were saved. The typed name gives
  // way to the stored value only if it is still there: typed "Crate" may become "crate", but a
  // later choice stays.
  if (current != values_.end() && agriText(current->second) == *name) _set(field.key, *stored);
}

// Sets this field alone and makes no write of its own; the name travels with the record.
// Controller and value are set together so that they do not differ.
async::Task<void> AgriFormSheet::_addCommodity(AgriField field) {
  const auto alive = lifetime();
  const auto name = co_await agriAskName(context(), "Add to your products");
  if (alive.alive() && name && !name->empty()) {
    if (const auto controller = controllers_.find(field.key); controller != controllers_.end()) controller->second->setText(*name);
    _set(field.key, *name);
  }
}

async::Task<void> AgriFormSheet::_addRecord(AgriField field) {
  const auto alive = lifetime();
  // Refers into the coroutine's own copy of the field, so it stays valid across the await. The
  // field must have a source with a form, which holds because _record() draws the button only
  // then.
  const AgriRecordSource& source = *field.source;
  const auto saved = co_await showAgriForm(*this, source.form());
  if (!alive.alive() || !saved) co_return;
  const json id = JsonFields(*saved).value("id");
  // Other records are referred to by integer id; a saved row without one cannot be chosen, and the
  // field keeps what it had.
  if (!id.is_number_integer()) co_return;
  // Remembered by hand, because the new record may not be in the loaded choices yet and the check
  // page would show its bare id.
  shownNames_[field.key] = source.label ? source.label(*saved) : agriText(id);
  _set(field.key, id);
}

// ---- the inputs ----

Node AgriFormSheet::_typed(const AgriField& field, int lines) {
  // A mark has two possible reasons, and the current value tells which: text that does not read as
  // a number, or nothing at all. The error takes the place of the hint.
  const bool missing = missing_.contains(field.key);
  const json& value = values_[field.key];
  std::string error;
  if (missing) error = agriNotANumber(field, value) ? kAgriNotANumber : kAgriFillIn;
  return TextField{.key = "agri-field-" + field.key, .controller = controllers_.at(field.key).get(), .label = agriLabelOf(field),
                   .helper = missing ? std::string() : field.hint.value_or(""), .error = error, .multiline = lines > 1,
                   .minLines = lines, .maxLines = lines,
                   .onChanged = [this, key = field.key](const std::string& text) { _set(key, text); }};
}

Node AgriFormSheet::_datePicker(BuildContext& context, const AgriField& field) {
  const auto& colors = context.theme().colors;
  const bool missing = missing_.contains(field.key);
  const std::string shown = agriBlank(values_[field.key]) ? std::string() : agriDate(values_[field.key]);
  // One line serves both: a missing date shows the error where the hint would stand.
  const std::string under = missing ? kAgriFillIn : field.hint.value_or("");
  Nodes parts{Box{.padding = EdgeInsets::symmetric(14, 12),
                  .border = Border{.color = missing ? kAgriSheetRed : colors.outline, .width = 1},
                  .radius = BorderRadius::all(8),
                  .child = Row{.gap = 8,
                               .children = {Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                     .mainAxisSize = MainAxisSize::min,
                                                                     .children = {Text{.text = agriLabelOf(field),
                                                                                       .style = {.size = 11, .color = colors.onSurfaceVariant}},
                                                                                  Text{.key = "agri-date-" + field.key, .text = shown}}}},
                                            Icon{.name = "calendar_today", .color = colors.onSurfaceVariant}}}}};
  if (!under.empty()) {
    parts.push_back(Text{.text = under, .style = {.size = 12, .color = missing ? kAgriSheetRed : colors.onSurfaceVariant}, .maxLines = 2});
  }
  // Tab stops on the date and Enter opens the calendar, as a tap does.
  return Tappable{.key = "agri-field-" + field.key,
                  .onTap = [this, field] { spawnFor(*this, _pickDate(field), "farm form date"); },
                  .label = agriLabelOf(field),
                  .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(parts)}};
}

Node AgriFormSheet::_toggle(const AgriField& field) {
  // A switch nobody has moved may still hold null. It is drawn as off but counts as blank, so a
  // required one stops the step until it is moved once.
  const json& value = values_[field.key];
  Nodes parts{Switch{.key = "agri-field-" + field.key, .value = value.is_boolean() && value.get<bool>(),
                     .onChanged = [this, key = field.key](bool on) { _set(key, on); }, .label = field.label}};
  if (field.hint) parts.push_back(Text{.text = *field.hint, .style = {.size = 12}});
  return Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min, .children = std::move(parts)};
}

Node AgriFormSheet::_chips(BuildContext& context, const AgriField& field, const std::vector<AgriOption>& options, bool icons,
                           Node extra) {
  const auto& colors = context.theme().colors;
  const std::string current = agriText(values_[field.key]);
  Nodes chips;
  for (const auto& option : options) {
    // The test for blank keeps an option whose value is empty text from looking selected while
    // nothing is chosen.
    const bool selected = !agriBlank(values_[field.key]) && option.value == current;
    chips.push_back(Chip{.key = "agri-chip-" + field.key + "-" + option.value, .label = option.label,
                         .icon = icons ? option.icon : std::string(), .selected = selected,
                         .onPressed = [this, key = field.key, value = option.value, selected, required = field.required] {
                           // A tap on the selected chip clears the field, but only when it may be
                           // blank; on a required field it does nothing.
                           if (!selected) {
                             _set(key, value);
                           } else if (!required) {
                             _set(key, nullptr);
                           }
                         }});
  }
  if (extra) chips.push_back(std::move(extra));
  return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                .children = {agriCaption(agriLabelOf(field), missing_.contains(field.key) ? kAgriSheetRed : colors.onSurfaceVariant),
                             Wrap{.key = "agri-field-" + field.key, .spacing = 8, .runSpacing = 8, .children = std::move(chips)}}};
}

Node AgriFormSheet::_choice(BuildContext& context, const AgriField& field) {
  const json& value = values_[field.key];
  std::set<std::string> methods;
  // The payment methods are watched only for fields that depend on them. Until they arrive the set
  // is empty, and agriChoicesFor() then returns the options unchanged.
  if (field.payMethods) {
    if (const auto* known = watch(agriPayMethodsProvider).valueOrNull()) methods = *known;
  }
  const std::vector<AgriOption> options = agriChoicesFor(field, methods, value);
  // From eight options on, a searchable dropdown replaces the chips; seven are still drawn as
  // chips.
  if (options.size() >= 8) {
    std::vector<DropdownOption> entries;
    for (const auto& option : options) entries.push_back({.value = option.value, .label = option.label});
    return SearchableDropdownField{.key = "agri-field-" + field.key + "-" + agriText(value), .options = std::move(entries),
                                   .value = agriOptionalText(value),
                                   .onChanged = [this, key = field.key](const std::optional<std::string>& picked) {
                                     _set(key, picked ? json(*picked) : json(nullptr));
                                   },
                                   .labelText = agriLabelOf(field), .helperText = field.hint.value_or("")};
  }
  Node chips = _chips(context, field, options, true, Node{});
  if (!field.hint) return chips;
  return Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(chips), Text{.text = *field.hint, .style = {.size = 12}}}};
}

Node AgriFormSheet::_listed(BuildContext& context, const AgriField& field) {
  const auto* loaded = watch(agriSettingsProvider).valueOrNull();
  const AgriSettings settings = loaded ? *loaded : AgriSettings{};
  const auto* units = watch(unitsProvider).valueOrNull();
  const std::string listKey = agriListKey(field, values_);
  const bool closed = agriClosedList(listKey);
  std::vector<AgriOption> options = agriListOptions(listKey, settings, units ? *units : std::vector<UnitOfMeasurement>{});
  // Preselects the first entry of a new record. It runs during a build, so it writes the value
  // directly, without setState() and without marking the field as touched. A field the person
  // cleared counts as touched and stays empty.
  if (field.pickFirst && !_editing() && agriBlank(values_[field.key]) && !touched_.contains(field.key) && !options.empty()) {
    values_[field.key] = options.front().value;
  }
  const json value = values_[field.key];
  // Comes after the preselection, so that a stored or typed value missing from the list is offered
  // too. It also counts toward the eight that switch to the dropdown.
  options = agriWithCurrent(std::move(options), value);
  auto add = [this, field] { spawnFor(*this, _addToList(field), "farm settings list entry"); };
  if (options.size() >= 8) {
    std::vector<DropdownOption> entries;
    for (const auto& option : options) entries.push_back({.value = option.value, .label = option.label});
    Node dropdown = SearchableDropdownField{
        .key = "agri-field-" + field.key + "-" + agriText(value) + "-" + std::to_string(options.size()),
        .options = std::move(entries), .value = agriOptionalText(value),
        .onChanged = [this, key = field.key](const std::optional<std::string>& picked) { _set(key, picked ? json(*picked) : json(nullptr)); },
        .labelText = agriLabelOf(field), .helperText = field.hint.value_or("")};
    if (closed) return dropdown;
    return Row{.gap = 8, .children = {Expanded{.child = std::move(dropdown)},
                                      IconButton{.key = "agri-add-" + field.key, .icon = "add", .onPressed = add,
                                                 .tooltip = "Add a new one", .background = context.theme().colors.secondaryContainer}}};
  }
  Node extra = closed ? Node{} : Node{Chip{.key = "agri-new-" + field.key, .label = "New", .icon = "add", .onPressed = add}};
  Node chips = _chips(context, field, options, false, std::move(extra));
  std::string under = field.hint.value_or("");
  // Asks the settings and not `options`, which may hold the record's own value even though the
  // list is empty.
  if (under.empty() && closed && settings.list(listKey).empty()) under = "Add options in Agribusiness Configuration.";
  if (under.empty()) return chips;
  return Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(chips), Text{.text = under, .style = {.size = 12}}}};
}

Node AgriFormSheet::_commodity(const AgriField& field) {
  const auto& products = watch(agriProductsProvider);
  const auto* settings = watch(agriSettingsProvider).valueOrNull();
  const std::string current = trimText(agriText(values_[field.key]));
  // Products, settings entries and the current value are merged by name, ignoring case. The first
  // spelling offered wins, so a product "Maize" with its stock line is kept and a settings entry
  // "maize" adds nothing.
  std::map<std::string, DropdownOption> byKey;
  auto offer = [&](const std::string& name, std::string subtitle) {
    const std::string key = agriLower(name);
    if (!byKey.contains(key)) byKey[key] = {.value = name, .label = name, .subtitle = std::move(subtitle)};
  };
  if (const auto* list = products.valueOrNull()) {
    for (const auto& product : *list) {
      offer(product.name, product.trackInventory ? agriQty(product.stockQuantity) + " in stock" : std::string());
    }
  }
  if (settings) {
    for (const auto& entry : settings->list(field.list.value_or(""))) offer(entry.label, {});
  }
  // Offered last: a name that is neither a product nor in the settings still has an option and can
  // be shown as chosen.
  if (!current.empty()) offer(current, {});
  std::vector<DropdownOption> options;
  for (const auto& [key, option] : byKey) options.push_back(option);
  // The map is ordered by lower-case name; this orders by the label's bytes, so labels starting
  // with a capital come before those starting with a small letter.
  std::stable_sort(options.begin(), options.end(), [](const DropdownOption& a, const DropdownOption& b) { return a.label < b.label; });
  const std::size_t count = options.size();
  const bool missing = missing_.contains(field.key);
  std::optional<std::string> chosen;
  // The chosen value takes the spelling of the option, not of the field: with "maize" stored and
  // "Maize" offered, "Maize" is selected.
  if (const auto found = byKey.find(agriLower(current)); !current.empty() && found != byKey.end()) chosen = found->second.value;
  return Row{.gap = 8,
             .children = {Expanded{.child = SearchableDropdownField{
                                       .key = "agri-field-" + field.key + "-" + current + "-" + std::to_string(count),
                                       .options = std::move(options), .value = chosen,
                                       .onChanged = [this, key = field.key](const std::optional<std::string>& picked) {
                                         if (const auto controller = controllers_.find(key); controller != controllers_.end()) {
                                           controller->second->setText(picked.value_or(""));
                                         }
                                         _set(key, picked ? json(*picked) : json(nullptr));
                                       },
                                       .labelText = agriLabelOf(field),
                                       .hintText = products.isLoading() ? "Loading..." : "Choose",
                                       .helperText = field.hint.value_or(""), .clearable = !field.required,
                                       .validator = [missing](const std::optional<std::string>&) -> std::optional<std::string> {
                                         return missing ? std::optional<std::string>(kAgriChooseOne) : std::nullopt;
                                       },
                                       .autovalidateMode = AutovalidateMode::always}},
                          IconButton{.key = "agri-add-" + field.key, .icon = "add",
                                     .onPressed = [this, field] { spawnFor(*this, _addCommodity(field), "farm form product name"); },
                                     .tooltip = "Not on the list? Add it to your products"}}};
}

Node AgriFormSheet::_product(const AgriField& field) {
  const auto* products = watch(agriProductsProvider).valueOrNull();
  const json& value = values_[field.key];
  std::vector<DropdownOption> options;
  if (products) {
    for (const auto& product : *products) {
      // The field stores an id, so a product without one cannot be chosen.
      if (!product.id) continue;
      // Remembers the name of the chosen product for the check page, which has nothing but the id
      // in values_.
      if (value.is_number_integer() && *product.id == value.get<std::int64_t>()) shownNames_[field.key] = product.name;
      options.push_back({.value = std::to_string(*product.id), .label = product.name});
    }
  }
  const std::size_t count = products ? products->size() : 0;
  return SearchableDropdownField{
      .key = "agri-field-" + field.key + "-" + agriText(value) + "-" + std::to_string(count), .options = std::move(options),
      .value = value.is_number_integer() ? agriOptionalText(value) : std::nullopt,
      .onChanged = [this, key = field.key](const std::optional<std::string>& picked) {
        // The dropdown works with text and the body with numbers: "12" goes back to the integer
        // 12, and a cleared choice becomes null.
        const auto id = agriIdOf(picked);
        _set(key, id ? json(*id) : json(nullptr));
      },
      .labelText = field.label, .helperText = field.hint.value_or(""), .clearable = true};
}

// Keeps the choices of a record field between builds, since the sheet is rebuilt with each entry
// and the page of rows may be long. The reference it returns points into recordChoices_, under the
// field's key.
const AgriFormSheet::RecordChoices& AgriFormSheet::_recordChoices(const AgriField& field,
                                                                   const state::AsyncValue<AgriPage>& answer) {
  RecordChoices& choices = recordChoices_[field.key];
  const AgriPage* page = answer.valueOrNull();
  // The same page object as last time means the same choices. Without a page, as while loading,
  // the entry is made again and stays empty.
  if (page && choices.answer.valueOrNull() == page) return choices;
  const AgriRecordSource& source = *field.source;
  choices = RecordChoices{.answer = answer};
  // Shared, because the dropdown's callback keeps this map. A callback from an earlier build still
  // finds its rows after the entry here has been replaced.
  auto rows = std::make_shared<std::map<std::string, AgriRow>>();
  if (page) {
    choices.options.reserve(page->rows.size());
    for (const auto& row : page->rows) {
      const json id = JsonFields(row).value("id");
      if (!id.is_number_integer()) continue;
      std::string label = source.label ? source.label(row) : agriText(id);
      // One row is stored three ways: id 42 gives labels under the integer 42, rows under the text
      // "42" and an option with the value "42". The two strings are moved into the option last,
      // after the maps have used them.
      std::string text = std::to_string(id.get<std::int64_t>());
      choices.labels.emplace(id.get<std::int64_t>(), label);
      rows->emplace(text, row);
      choices.options.push_back({.value = std::move(text), .label = std::move(label)});
    }
  }
  choices.rows = std::move(rows);
  return choices;
}

Node AgriFormSheet::_record(const AgriField& field) {
  const AgriRecordSource& source = *field.source;
  json params = json::object();
  if (source.filter) {
    // The filter sees the form's values and the start values that are no fields. When it gives
    // nothing, or something that is no object, the query runs without parameters.
    if (auto asked = source.filter(_filterValues()); asked && asked->is_object()) params = std::move(*asked);
  }
  const auto& answer = watch(agriOptionsProvider(AgriQuery{source.resource, std::move(params)}));
  const RecordChoices& choices = _recordChoices(field, answer);
  const json& value = values_[field.key];
  if (value.is_number_integer()) {
    // When the chosen id is not on the loaded page, the name remembered earlier stays.
    if (const auto shown = choices.labels.find(value.get<std::int64_t>()); shown != choices.labels.end()) {
      shownNames_[field.key] = shown->second;
    }
  }
  const std::size_t count = answer.valueOrNull() ? answer.valueOrNull()->rows.size() : 0;
  const bool missing = missing_.contains(field.key);
  const std::string hint = answer.isLoading() ? "Loading..." : count == 0 ? source.emptyLabelText() : "Choose";
  Node dropdown = SearchableDropdownField{
      .key = "agri-field-" + field.key + "-" + agriText(value) + "-" + std::to_string(count), .options = choices.options,
      .value = value.is_number_integer() ? agriOptionalText(value) : std::nullopt,
      .onChanged =
          [this, key = field.key, source, rows = choices.rows](const std::optional<std::string>& picked) {
            const auto id = agriIdOf(picked);
            _set(key, id ? json(*id) : json(nullptr));
            // Clearing the choice does not clear the fields that an earlier choice filled in.
            if (!picked || source.fill.empty()) return;
            if (const auto row = rows->find(*picked); row != rows->end()) setState([&] { _fillFrom(source, row->second); });
          },
      .labelText = agriLabelOf(field), .hintText = hint, .helperText = field.hint.value_or(""), .clearable = !field.required,
      .validator = [missing](const std::optional<std::string>&) -> std::optional<std::string> {
        return missing ? std::optional<std::string>(kAgriChooseOne) : std::nullopt;
      },
      .autovalidateMode = AutovalidateMode::always};
  if (!source.form) return dropdown;
  return Row{.gap = 8, .children = {Expanded{.child = std::move(dropdown)},
                                    IconButton{.key = "agri-add-" + field.key, .icon = "add",
                                               .onPressed = [this, field] { spawnFor(*this, _addRecord(field), "farm form new record"); },
                                               .tooltip = source.addLabelText()}}};
}

Node AgriFormSheet::_field(BuildContext& context, const AgriField& given) {
  AgriField labelled;
  // The label may depend on other answers, so it is worked out anew on each build, on a copy,
  // since the form's field is constant. The copy ends with this call; callbacks that need the
  // field must hold their own.
  if (given.labelFor) {
    labelled = given;
    labelled.label = given.labelFor(values_);
  }
  const AgriField& field = given.labelFor ? labelled : given;
  switch (field.kind) {
    case Kind::text:
    case Kind::number:
    case Kind::integer:
      return _typed(field, 1);
    case Kind::multiline:
      return _typed(field, 3);
    case Kind::date:
    case Kind::dateTime:
      return _datePicker(context, field);
    case Kind::choice:
      return _choice(context, field);
    case Kind::listed:
      return _listed(context, field);
    case Kind::record:
      return field.source ? _record(field) : Node{};
    case Kind::product:
      return _product(field);
    case Kind::commodity:
      return _commodity(field);
    case Kind::toggle:
      return _toggle(field);
  }
  return Node{};
}

// ---- the pages ----

Node AgriFormSheet::_stepBar(BuildContext& context) {
  const auto& colors = context.theme().colors;
  std::vector<std::string> labels;
  for (const auto& step : props().form.steps) labels.push_back(step.title);
  // The closing page counts as one more step: a form with two steps has three marks, and index 2
  // is this one.
  labels.push_back("Check");
  const bool narrow = ResponsiveBreakpoints::isMobile(context);
  const Color neutral = colors.surfaceContainerHighest;
  Nodes entries;
  for (int index = 0; index < static_cast<int>(labels.size()); ++index) {
    if (index > 0) {
      // The line leading to a mark is coloured once that mark has been reached, including the
      // current one.
      entries.push_back(Expanded{.child = Box{.margin = EdgeInsets::symmetric(6, 0), .height = 2,
                                              .color = index <= stepIndex_ ? colors.primary : neutral}});
    }
    const bool done = index < stepIndex_;
    const bool current = index == stepIndex_;
    Node mark = done ? Node{Icon{.name = "check", .size = 14, .color = colors.onPrimary}}
                     : Node{Text{.text = std::to_string(index + 1),
                                 .style = {.size = 12, .weight = 700, .color = current ? colors.onPrimary : colors.onSurfaceVariant}}};
    Nodes parts{Box{.width = 24, .height = 24, .alignment = alignment::center, .color = done || current ? colors.primary : neutral,
                    .radius = BorderRadius::all(12), .child = std::move(mark)}};
    if (!narrow) {
      parts.push_back(Text{.text = labels[index],
                           .style = {.size = 12, .weight = current ? 700 : 400, .color = current ? colors.primary : colors.onSurfaceVariant}});
    }
    // Tab stops on a step already passed, and Enter goes back to it as a tap does.
    entries.push_back(Tappable{.key = "agri-step-" + std::to_string(index),
                               .onTap = [this, index] {
                                 // Goes backward only. The way forward leads through _next(), so
                                 // that no step is passed unchecked.
                                 if (index < stepIndex_) setState([&] { stepIndex_ = index; });
                               },
                               .label = labels[index],
                               .enabled = index < stepIndex_,
                               .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(parts)}});
  }
  Nodes rows{Row{.key = "agri-step-bar", .children = std::move(entries)}};
  if (narrow) {
    rows.push_back(Text{.text = stepCaption(labels, stepIndex_),
                        .style = {.size = 12, .weight = 600, .color = colors.primary}});
  }
  return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
}

Node AgriFormSheet::_check(BuildContext& context) {
  const auto& colors = context.theme().colors;
  Nodes sections;
  const auto& steps = props().form.steps;
  for (int index = 0; index < static_cast<int>(steps.size()); ++index) {
    Nodes lines;
    for (const auto& field : steps[index].fields) {
      if (!_visible(field) || agriBlank(values_[field.key])) continue;
      lines.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {SizedBox{.width = 150, .child = Text{.text = field.labelFor ? field.labelFor(values_) : field.label,
                                                                          .style = {.color = colors.onSurfaceVariant}}},
                                       Expanded{.child = Text{.key = "agri-check-" + field.key, .text = _shownValue(field),
                                                              .style = {.weight = 700}}}}});
    }
    // Tested before the heading is put in, so a step with nothing filled in leaves no empty
    // heading behind.
    if (lines.empty()) continue;
    // "Change" opens that step; from there the way back to this page is Next again, with its
    // checks.
    lines.insert(lines.begin(),
                 Row{.children = {Expanded{.child = Text{.text = steps[index].title, .style = {.size = 14, .weight = 700}}},
                                  Button{.key = "agri-change-" + std::to_string(index), .label = "Change", .variant = ButtonVariant::text,
                                         .onPressed = [this, index] { setState([&] { stepIndex_ = index; }); }}}});
    sections.push_back(Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                              .children = std::move(lines)});
  }
  return Column{.key = "agri-check-page", .gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(sections)};
}

Node AgriFormSheet::build(BuildContext& context) {
  const auto& colors = context.theme().colors;
  const AgriForm& form = props().form;
  if (const auto* settings = watch(agriSettingsProvider).valueOrNull(); settings && !settingsApplied_) {
    // Filling in the defaults changes state, which must wait until this build is over. The
    // settings are copied for that later moment. If several builds schedule it, the first call
    // sets settingsApplied_ and the rest return at once.
    afterFrame([this, alive = lifetime(), settings = *settings] {
      if (alive.alive()) setState([&] { _fillFromSettings(settings); });
    });
  }
  // The value is not used here. Watching it redraws the sheet when the modules change, and
  // _visible() then reads the new keys.
  watch(activeBusinessModuleKeysProvider);
  Nodes page;
  if (_onCheck()) {
    page.push_back(_check(context));
  } else {
    // at() throws beyond the last step, so _onCheck() has to be true for that index.
    for (const auto& field : form.steps.at(stepIndex_).fields) {
      if (_visible(field)) page.push_back(_field(context, field));
    }
  }
  Nodes parts{Row{.children = {Expanded{.child = Text{.key = "agri-form-title", .text = _editing() ? form.editTitle : form.title,
                                                      .style = {.size = 18, .weight = 700}}},
                               IconButton{.key = "agri-form-close", .icon = "close",
                                          .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_,
                                          .tooltip = "Close"}}}};
  if (_multi()) parts.push_back(_stepBar(context));
  Node fields = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                       .children = std::move(page)};
  // Steps share one page height, so Back, Next and Save stay where they are from step to step.
  parts.push_back(_multi() ? stepPage(context, stepIndex_, std::move(fields))
                           : Node(Box{.maxHeight = context.metrics().size.height * 0.62, .child = Scroll{.child = std::move(fields)}}));
  if (form.note) {
    // Asked again on each build, so the note follows the values as they are typed. A warning is
    // shown only along with a note and turns its box red.
    if (const auto note = form.note(values_)) {
      const auto warning = form.warning ? form.warning(values_) : std::nullopt;
      TextStyle noteStyle{.weight = 700};
      if (warning) noteStyle.color = kAgriSheetRed;
      Nodes lines{Text{.text = *note, .style = noteStyle}};
      if (warning) lines.push_back(Text{.key = "agri-form-warning", .text = *warning, .style = {.color = kAgriSheetRed}});
      parts.push_back(Box{.key = "agri-form-note", .padding = EdgeInsets::all(12),
                          .color = (warning ? kAgriSheetRed : colors.primary).withOpacity(0.08), .radius = BorderRadius::all(8),
                          .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}});
    }
  }
  if (saveError_) {
    parts.push_back(Box{.key = "agri-form-error", .padding = EdgeInsets::all(12), .color = kAgriSheetRed.withOpacity(0.1),
                        .radius = BorderRadius::all(8), .child = Text{.text = *saveError_, .style = {.color = kAgriSheetRed}}});
  }
  Nodes buttons;
  // The first page has nothing before it. Back is disabled during a save, like Save and the close
  // button.
  if (stepIndex_ > 0) {
    buttons.push_back(Button{.key = "agri-form-back", .label = "Back", .icon = "arrow_back", .variant = ButtonVariant::text,
                             .onPressed = [this] { setState([&] { --stepIndex_; }); }, .enabled = !saving_});
  }
  buttons.push_back(Spacer{});
  if (stepIndex_ + 1 == _stepCount()) {
    buttons.push_back(Button{.key = "agri-form-save", .label = "Save", .icon = "check",
                             .onPressed = [this] { spawnFor(*this, _save(), "farm record save"); }, .enabled = !saving_,
                             .loading = saving_});
  } else {
    buttons.push_back(Button{.key = "agri-form-next", .label = "Next", .icon = "arrow_forward", .onPressed = [this] { _next(); }});
  }
  parts.push_back(Row{.gap = 8, .children = std::move(buttons)});
  // Enter in a one-line input does what the page's own button does: Next, or Save on the last page.
  auto enter = [this] {
    if (stepIndex_ + 1 == _stepCount()) {
      // Pressing Enter again during a save does no harm, because _save() returns while saving_ is
      // set.
      spawnFor(*this, _save(), "farm record save");
    } else {
      _next();
    }
  };
  return Inherited<FormSubmit>{
      .value = {std::move(enter)},
      .child = Box{.key = "agri-form-sheet", .padding = EdgeInsets::all(20),
                   .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .mainAxisSize = MainAxisSize::min, .children = std::move(parts)}}};
}

// Opens the form over `opener`: with a row it edits that record, without one it creates a new one
// from `initial`. The result is the saved row, or nullopt when the sheet was closed without
// saving.
async::Task<std::optional<AgriRow>> showAgriForm(StatefulView& opener, AgriForm form, AgriValues initial, std::optional<AgriRow> row) {
  const auto alive = opener.lifetime();
  // Copied first, because the form is moved into the props below and the message is needed after
  // the sheet has closed.
  const std::string savedMessage = form.savedMessage;
  ResponsiveDialogOptions options{.desktopMaxWidth = 620, .desktopMinWidth = 460, .desktopHeightFactor = 0.9,
                                  .mobileHeightFactor = 0.92};
  AgriFormSheetProps props{.form = std::move(form), .row = std::move(row), .initial = std::move(initial)};
  // The sheet is built in an overlay; the scope taken from the opener's context wraps it, so that
  // it works with the opener's providers. The props are captured by value because the builder
  // outlives this statement.
  OverlayBuilder content = [scope = openerProviders(opener.context()), props = std::move(props)](BuildContext&) -> Node {
    return scope(view<AgriFormSheet>(props));
  };
  auto saved = co_await showResponsiveDialog<AgriRow>(opener.context(), std::move(options), std::move(content));
  if (saved && alive.alive()) {
    // A row marked as pending is kept on the device and has not reached the server, so the message
    // and its colour say so instead of reporting a finished save.
    const bool pending = JsonFields(*saved).value("_pending") == json(true);
    showSnackBar(opener.context(), SnackBar{.message = pending ? std::string(kAgriOffline) : savedMessage,
                                            .background = pending ? kAgriSheetAmber : kAgriSheetGreen});
  }
  // Returned even when the opener is gone; in that case just the message is left out.
  co_return saved;
}

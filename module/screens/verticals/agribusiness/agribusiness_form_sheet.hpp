#pragma once
// The form sheet of every farm record kind: one page per step of an `AgriForm` (and a check page for a
// form of two or more steps), one value per field key, the checks, and the write through the repository.
// The rules it works by are free functions, so they can be exercised without a window.
//
//   const auto saved = co_await showAgriForm(*this, harvestForm(), {}, row);   // an edit of `row`
//   agriFormBody(form, values, started, visible, /*editing=*/true, {}, now);    // what a PATCH carries

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "screens/verticals/agribusiness/agribusiness_kit.hpp"
#include "state/async_value.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"

// ---- the rules ----

// None, or a text that is empty once trimmed.
bool agriBlank(const nlohmann::json& value);

// Switched on in the settings (no step, or none stored, counts as on), shown under `values`, and for this
// business: no modules named, a value already held, module keys unknown, or one of its modules on.
bool agriFieldVisible(const AgriField& field, const AgriValues& values, const AgriSettings& settings,
                      const std::optional<std::set<std::string>>& moduleKeys);

// A new record: the caller's start value, the field's default, or today for a `today` field; an edit: the
// row's value. Date and dateTime values become the local "yyyy-MM-dd" (none when they do not read).
nlohmann::json agriStartValue(const AgriField& field, const std::optional<AgriRow>& row, const AgriValues& initial);
// The start text of a typed input: a number or integer field's number in the business's own form, a whole
// number without decimals (12.0 → "12", 12.5 → "12,5" where it writes decimals with a comma), anything
// else as it is.
std::string agriTypedText(const AgriField& field, const nlohmann::json& value);

// A number or integer field whose value is not blank and does not read as a number.
bool agriNotANumber(const AgriField& field, const nlohmann::json& value);
// The value as the body carries it (the value must not be blank); `now` gives a dateTime its time of day.
nlohmann::json agriSentValue(const AgriField& field, const nlohmann::json& value, Timestamp now);

// The body of a save. A new record starts from the form's fixed values and the caller's start values; an
// edit sends "" (text, multiline) or null for a blank visible field, and leaves out a dateTime whose date
// is still the one it started with (its stored time of day stays). Hidden fields are never sent.
nlohmann::json agriFormBody(const AgriForm& form, const AgriValues& values, const AgriValues& started,
                            const std::function<bool(const AgriField&)>& visible, bool editing,
                            const AgriValues& initial, Timestamp now);

// The options a choice field offers: its own, cut to the business's active payment methods for a
// `payMethods` field once those are known (the current value and "offset" always stay; "bank" is
// "bank_transfer").
std::vector<AgriOption> agriChoicesFor(const AgriField& field, const std::set<std::string>& payMethods,
                                       const nlohmann::json& current);
// The settings list a listed field draws from: its own, or "mushroom_work" for the activity of a work
// record tied to a mushroom batch.
std::string agriListKey(const AgriField& field, const AgriValues& values);
// Lists the form offers no way to add to.
bool agriClosedList(const std::string& listKey);
// The list's entries, and for "units" every active catalogue unit no entry names already (by symbol or
// name, in any letter case).
std::vector<AgriOption> agriListOptions(const std::string& listKey, const AgriSettings& settings,
                                        const std::vector<UnitOfMeasurement>& units);
// The options with one more for a current value none of them has.
std::vector<AgriOption> agriWithCurrent(std::vector<AgriOption> options, const nlohmann::json& current);

// ---- the sheet ----

struct AgriFormSheetProps {
  AgriForm form;
  std::optional<AgriRow> row;
  AgriValues initial;
};

class AgriFormSheet final : public ui::ConsumerStatefulViewOf<AgriFormSheetProps> {
 public:
  AgriFormSheet();
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  const AgriValues& values() const { return values_; }
  const std::set<std::string>& missing() const { return missing_; }
  int stepIndex() const { return stepIndex_; }
  bool saving() const { return saving_; }

  void _set(const std::string& key, nlohmann::json value);
  bool _checkStep(int step);
  void _next();
  async::Task<void> _save();

 private:
  bool _editing() const { return props().row.has_value(); }
  bool _multi() const { return props().form.steps.size() >= 2; }
  int _stepCount() const { return static_cast<int>(props().form.steps.size()) + (_multi() ? 1 : 0); }
  bool _onCheck() const { return _multi() && stepIndex_ == static_cast<int>(props().form.steps.size()); }
  AgriSettings _settings();
  bool _visible(const AgriField& field);
  // The form's values, with the start values that are no field of it.
  AgriValues _filterValues() const;

  ui::Node _stepBar(ui::BuildContext& context);
  ui::Node _check(ui::BuildContext& context);
  ui::Node _field(ui::BuildContext& context, const AgriField& field);
  ui::Node _typed(const AgriField& field, int lines);
  ui::Node _datePicker(ui::BuildContext& context, const AgriField& field);
  ui::Node _toggle(const AgriField& field);
  ui::Node _chips(ui::BuildContext& context, const AgriField& field, const std::vector<AgriOption>& options,
                  bool icons, ui::Node extra);
  ui::Node _choice(ui::BuildContext& context, const AgriField& field);
  ui::Node _listed(ui::BuildContext& context, const AgriField& field);
  ui::Node _commodity(const AgriField& field);
  ui::Node _product(const AgriField& field);
  ui::Node _record(const AgriField& field);
  std::string _shownValue(const AgriField& field);
  nlohmann::json _shownWords();
  void _fillFromSettings(const AgriSettings& settings);
  void _fillFrom(const AgriRecordSource& source, const AgriRow& picked);
  async::Task<void> _pickDate(AgriField field);
  async::Task<void> _addToList(AgriField field);
  async::Task<void> _addCommodity(AgriField field);
  async::Task<void> _addRecord(AgriField field);

  // A record field's choices, made once per answer from the server: a keystroke elsewhere in the form
  // rebuilds the field from these instead of reading every row again.
  struct RecordChoices {
    state::AsyncValue<AgriPage> answer = {};  // keeps the page they were made from
    std::vector<ui::DropdownOption> options = {};
    std::shared_ptr<const std::map<std::string, AgriRow>> rows = {};
    std::map<std::int64_t, std::string> labels = {};
  };
  const RecordChoices& _recordChoices(const AgriField& field, const state::AsyncValue<AgriPage>& answer);

  AgriValues values_;
  AgriValues started_;
  std::map<std::string, RecordChoices> recordChoices_;
  std::map<std::string, std::unique_ptr<ui::TextController>> controllers_;
  std::map<std::string, std::string> shownNames_;
  std::set<std::string> missing_;
  std::set<std::string> touched_;
  bool settingsApplied_ = false;
  int stepIndex_ = 0;
  bool saving_ = false;
  std::optional<std::string> saveError_;
  // The save's key, tied to the entries: pressed again after an answer that never came or a 5xx, the same
  // entries go under the first press's key.
  WriteKey key_;
};

#pragma once
// Inputs that pick a value: drop-downs (plain, and searchable in a dialog or a sheet), a date picker with
// bounds, a slider with divisions, a +/- stepper; and forms that validate and reset fields whose value is
// not text.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "ui/element.hpp"
#include "ui/time_of_day.hpp"

namespace ui {

class TextController;

// ---- forms ----

class FormController;

// A field's view of its form.
class FormFieldState {
 public:
  virtual ~FormFieldState() = default;
  // Runs the validator, shows its error; true when there is none.
  virtual bool validate() = 0;
  virtual void reset() = 0;
};

enum class AutovalidateMode { disabled, onUserInteraction, always };

class FormController {
 public:
  // Validates every field (all of them, so each shows its error); true when all are valid. When one is
  // not, the first error shown is brought into view with the focus once the fields have rebuilt.
  bool validate();
  void reset();
  void add(FormFieldState* field) { fields_.push_back(field); }
  void remove(FormFieldState* field) { std::erase(fields_, field); }
  std::size_t fieldCount() const { return fields_.size(); }

 private:
  std::vector<FormFieldState*> fields_;
};

struct FormScope {
  FormController* controller = nullptr;
  AutovalidateMode autovalidate = AutovalidateMode::disabled;
  bool operator==(const FormScope&) const = default;
};

struct Form {
  Key key = {};
  FormController* controller = nullptr;
  AutovalidateMode autovalidate = AutovalidateMode::disabled;
  // What Enter in its one-line text fields without an `onSubmitted` of their own does (`FormSubmit`).
  std::function<void()> onSubmit = {};
  Node child = {};
  Node build(BuildContext& context) const;
};

// ---- drop-downs ----

struct DropdownOption {
  std::optional<std::string> value = {};
  std::string label = {};
  std::string subtitle = {};
  std::string icon = {};
  std::string searchText = {};  // matched by the search, not shown
  bool enabled = true;
};

// The field that opens a picker (a drop-down, a search picker, a screen's own chooser): the shown text (the
// hint's look when `placeholder`), trailing icons, the helper or error below. Its label floats on the top
// border as a filled text field's does, with the same room above, so labelled fields of both kinds in one
// row line up. Tab stops on it and Enter or Space opens it.
struct ChoiceField {
  Key key = {};
  std::string label = {};
  std::string shown = {};
  bool placeholder = false;
  std::string helper = {};
  std::string error = {};
  std::string prefixIcon = {};
  Nodes trailing = {};
  bool enabled = true;
  std::function<void()> onTap = {};
  Node build(BuildContext& context) const;
};

// A plain drop-down: a field showing the chosen label that opens a menu under itself.
struct Dropdown {
  Key key = {};
  std::optional<std::string> value = {};
  std::vector<DropdownOption> options = {};
  std::function<void(const std::optional<std::string>&)> onChanged = {};
  std::string label = {};
  std::string hint = {};
  std::string error = {};
  bool enabled = true;
  Node build(BuildContext& context) const;
};

// The options whose label, subtitle and search text, joined by spaces, contain the trimmed, lower-case
// query as one piece; all of them for an empty query; in their order.
std::vector<DropdownOption> filterOptions(const std::vector<DropdownOption>& options, const std::string& query);

// The joined, lower-case search texts of an option list, made once, so that each keystroke of a picker
// only looks for the query.
class OptionSearchIndex {
 public:
  explicit OptionSearchIndex(const std::vector<DropdownOption>& options);
  // Positions of the options that `filterOptions` keeps, in their order.
  std::vector<std::size_t> matches(const std::string& query) const;

 private:
  std::vector<std::string> texts_;
};

// Whether two values of a drop-down (either may be none) are the same one.
using CompareValues = std::function<bool(const std::optional<std::string>&, const std::optional<std::string>&)>;

// The single-choice form field with a search: a picker in a dialog from 480 wide, a bottom sheet below.
struct SearchableDropdownField {
  Key key = {};
  std::vector<DropdownOption> options = {};
  std::optional<std::string> value = {};
  std::function<void(const std::optional<std::string>&)> onChanged = {};
  std::string labelText = {};
  std::string hintText = {};
  std::string helperText = {};
  std::string searchHintText = "Search options";
  std::string prefixIcon = {};
  bool clearable = false;
  CompareValues compareValues = {};  // none: plain equality
  std::function<std::optional<std::string>(const std::optional<std::string>&)> validator = {};
  bool enabled = true;
  AutovalidateMode autovalidateMode = AutovalidateMode::disabled;
  Node build(BuildContext& context) const;
};

// Shows the searchable picker; completes with the chosen option, none when it was closed without one.
async::Task<std::optional<DropdownOption>> showSearchablePicker(BuildContext& context, std::string title,
                                                                std::string searchHint,
                                                                std::vector<DropdownOption> options,
                                                                std::optional<std::string> chosen,
                                                                CompareValues compareValues = {});

// ---- dates ----

using Date = std::chrono::year_month_day;

struct DateRange {
  Date start = {};
  Date end = {};
  bool operator==(const DateRange&) const = default;
};

struct DatePickerOptions {
  Date initial = {};
  Date first = {};  // earliest day that can be picked (none: no bound)
  Date last = {};   // latest
  std::string title = "Select date";
  // The range picker: the range shown as chosen when it opens.
  std::optional<DateRange> initialRange = {};
  // The range picker: when set, a button of this text answers the chosen range (the first day alone for a
  // range of one day), and the picker stays open after the second day; without it the second day answers.
  std::string confirmText = {};
};

// A month calendar in a dialog; completes with the chosen day (within the bounds), none when dismissed.
// Days outside the bounds are shown dimmed and take no tap. The keyboard moves a cursor over the days
// (arrows by a day or a week, Page Up and Page Down by a month, Home and End to the month's ends), which
// stops at the bounds, and Enter or Space picks the day under it.
async::Task<std::optional<Date>> showDatePicker(BuildContext& context, DatePickerOptions options);

// The same calendar, picking a first and a last day (in either order); a day tapped after both are
// chosen starts a new range.
async::Task<std::optional<DateRange>> showDateRangePicker(BuildContext& context, DatePickerOptions options);

struct TimePickerOptions {
  TimeOfDay initial = {};
  int minuteStep = 5;
  std::string title = "Select time";
};

// Hour and minute steppers under the chosen time as `formatTimeOfDay` writes it; on the 12-hour clock
// (`WindowMetrics::use24HourClock` false) the hour runs from 1 to 12 beside an AM / PM choice. Completes
// with the time on "Select", none when dismissed.
async::Task<std::optional<TimeOfDay>> showTimePicker(BuildContext& context, TimePickerOptions options);

// ---- colours ----

struct Hsv {
  double hue = 0;         // 0..360
  double saturation = 0;  // 0..1
  double value = 0;       // 0..1
};
Hsv toHsv(Color color);
Color fromHsv(const Hsv& hsv, std::uint8_t alpha = 255);

struct ColorPickerOptions {
  Color initial = Color::rgb(0x2563EB);
  std::vector<Color> presets = {};
  std::string title = "Pick a colour";
};

// Hue, saturation and value sliders with a preview and presets; completes with the colour on "Select".
async::Task<std::optional<Color>> showColorPicker(BuildContext& context, ColorPickerOptions options);

// ---- autocomplete ----

// A text field with suggestions listed under it while it has text and focus.
struct Autocomplete {
  Key key = {};
  TextController* controller = nullptr;  // none: its own
  std::string label = {};
  std::string hint = {};
  std::function<std::vector<std::string>(const std::string& query)> suggestions = {};
  std::function<void(const std::string&)> onSelected = {};
  int maxSuggestions = 6;
  Node build(BuildContext& context) const;
};

// ---- slider and stepper ----

struct Slider {
  Key key = {};
  double value = 0;
  double min = 0;
  double max = 1;
  int divisions = 0;  // > 0: the value snaps to that many equal steps
  std::function<void(double)> onChanged = {};
  std::string label = {};
  Node build(BuildContext& context) const;
};

// The value a slider takes at `fraction` (0..1) of its track.
double sliderValue(const Slider& slider, double fraction);

// "-" value "+" with bounds and a step.
struct NumberStepper {
  Key key = {};
  double value = 0;
  double min = 0;
  double max = 1e9;
  double step = 1;
  int decimals = 0;
  std::function<void(double)> onChanged = {};
  Node build(BuildContext& context) const;
};

}  // namespace ui

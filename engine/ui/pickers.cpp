/*
 * Builds the form, choice and picker controls: form validation, drop-downs, date, time and colour
 * dialogs, autocomplete, slider and number stepper. The modal pickers share one path: a show
 * function copies its options into a popup builder, a stateful view edits its own state there, and
 * closePopup hands a typed result back to the awaiting task, or no result on cancel. The fields
 * that open a picker await that task, check that they are still alive, and then report through
 * onChanged. The drop-downs draw themselves through ChoiceField, while the time and colour dialogs
 * are assembled from NumberStepper and Slider. Those two controls hold no state: they show the
 * value passed in and ask for a new one through their callback.
 */
#include "ui/pickers.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "ui/canvas.hpp"
#include "ui/controls.hpp"
#include "ui/drag.hpp"
#include "ui/focus.hpp"
#include "ui/form_errors.hpp"
#include "ui/gesture.hpp"
#include "ui/layout.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

// ---- forms ----

bool FormController::validate() {
  // Does not stop at the first bad field, so every invalid field gets to show its error in one
  // pass. Along the way it narrows down the lowest element that contains all the mounted failing
  // fields and hands that to revealFirstError.
  bool valid = true;
  // The part of the tree that holds every field found wrong: its first error is revealed once shown.
  Element* around = nullptr;
  // Loops over a copy, because validating runs caller code that may add or remove fields and so
  // change fields_ during the loop.
  for (FormFieldState* field : std::vector<FormFieldState*>(fields_)) {
    if (field->validate()) continue;
    valid = false;
    // A field that is not a mounted view still makes the form invalid; it just has no element to
    // scroll to.
    auto* view = dynamic_cast<StatefulView*>(field);
    if (!view || !view->mounted()) continue;
    Element* at = &view->context().element();
    if (!around) {
      around = at;
      continue;
    }
    // The chain starts with around itself, so a field already inside it leaves it unchanged.
    // Otherwise at climbs until it meets the chain: with around at A/B/C and a failing field at
    // A/B/D, both end up under B. If at runs out of parents, there is no shared ancestor and
    // around stays as it was.
    std::vector<Element*> above;
    for (Element* e = around; e; e = e->parent()) above.push_back(e);
    while (at && std::find(above.begin(), above.end(), at) == above.end()) at = at->parent();
    if (at) around = at;
  }
  // Stays null when all fields pass, or when no failing field is mounted.
  if (around) revealFirstError(*around);
  return valid;
}

void FormController::reset() {
  // Uses a copy for the same reason as validate.
  for (FormFieldState* field : std::vector<FormFieldState*>(fields_)) field->reset();
}

// Passes the controller and autovalidate mode down the tree as a FormScope, which a field looks up
// when it mounts in order to register itself.
Node Form::build(BuildContext&) const {
  // Always set, so that the fields of a form inside another do not submit the outer one.
  return Inherited<FormSubmit>{.value = {onSubmit},
                               .child = Inherited<FormScope>{.value = {controller, autovalidate}, .child = child}};
}

namespace {

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char holds for bytes above 127 where char is signed. It works byte by byte, so
  // multi-byte UTF-8 letters are not folded as whole characters.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\n\r");
  // Text made only of whitespace has no first character to keep; without this return, substr would
  // be given npos as its start and throw.
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\n\r");
  return text.substr(begin, end - begin + 1);
}

// Without a comparator the optionals are compared directly, so two missing values are equal and an
// option without a value counts as the match for "nothing chosen".
bool sameValue(const CompareValues& compare, const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return compare ? compare(a, b) : a == b;
}

// The result points into the options vector, so it must not outlive that vector or a change to it.
// When several options match, the first wins; null means that none does.
const DropdownOption* selectedOption(const std::vector<DropdownOption>& options, const std::optional<std::string>& value,
                                     const CompareValues& compare = {}) {
  for (const auto& option : options) {
    if (sameValue(compare, option.value, value)) return &option;
  }
  return nullptr;
}

}  // namespace

// texts_ runs parallel to options: entry i is the lower-cased search text of option i, which is
// what lets matches answer with plain positions.
OptionSearchIndex::OptionSearchIndex(const std::vector<DropdownOption>& options) {
  texts_.reserve(options.size());
  for (const auto& option : options) {
    std::string joined = option.label;
    for (const std::string* part : {&option.subtitle, &option.searchText}) {
      // Empty parts are skipped so that they add no stray space. Label "Apple" with subtitle
      // "Fruit" becomes "apple fruit", which the query "le fr" also finds, since the parts form
      // one string.
      if (!part->empty()) {
        joined += ' ';
        joined += *part;
      }
    }
    texts_.push_back(lower(std::move(joined)));
  }
}

// The whole trimmed query must occur as one piece; its words are not searched separately.
// Positions come back in option order, and a blank query keeps them all.
std::vector<std::size_t> OptionSearchIndex::matches(const std::string& query) const {
  const std::string q = lower(trim(query));
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if (q.empty() || texts_[i].find(q) != std::string::npos) kept.push_back(i);
  }
  return kept;
}

// Draws a closed picker field: an outline with the shown text, a label laid over its top edge, and
// an error or helper line below. It keeps no state; the owning view supplies the text and opens
// the picker from onTap.
Node ChoiceField::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const InputStyle& in = theme.input;
  const bool hasError = !error.empty();
  const Border border = hasError ? in.errorBorder : in.border;
  Nodes row;
  if (!prefixIcon.empty()) row.push_back(Icon{.name = prefixIcon, .size = 20, .color = in.label.color});
  // Padded as a text field's text is, inside the same outline, so both kinds stand equally high.
  row.push_back(Expanded{.child = Box{.padding = {0, std::max(0.0, in.padding.top - 1), 0, std::max(0.0, in.padding.bottom - 1)},
                                      .child = Text{.text = shown, .style = placeholder ? in.hint : theme.text.bodyMedium,
                                                    .maxLines = 1}}});
  for (const Node& node : trailing) row.push_back(node);
  // Makes border width plus extra padding come to 2 for borders up to that width. A border of 1
  // gets 1 extra and a border of 2 gets none, so changing to a thicker error border does not shift
  // the content.
  const double extra = std::max(0.0, 2 - border.width);
  Node outline = Box{.padding = {in.padding.left + extra - 1, extra, in.padding.right + extra - 1, extra},
                     .minHeight = 48,
                     .color = in.fill,
                     .border = border,
                     .radius = BorderRadius::all(in.radius),
                     .opacity = enabled ? 1.0 : 0.5,
                     .child = Row{.gap = 8, .children = std::move(row)}};
  // A Tappable, so Tab stops on the field and Enter or Space opens its picker.
  Nodes layers{Tappable{.onTap = enabled ? onTap : std::function<void()>{},
                        .label = label.empty() ? shown : label,
                        .radius = BorderRadius::all(in.radius),
                        .enabled = enabled,
                        .child = std::move(outline)}};
  if (!label.empty()) {
    // The label takes the error colour together with the border; each falls back to a theme colour
    // when the input style sets none.
    const Color labelColor = hasError ? in.error.color.value_or(theme.colors.error)
                                      : in.label.color.value_or(theme.colors.onSurfaceVariant);
    // Over the outline and over the focus ring drawn on it, so the label stays readable; a tap on it opens
    // the picker as a tap on the field does.
    layers.push_back(Positioned{
        .left = in.padding.left - 4, .top = -8,
        .child = GestureDetector{.onTap = onTap, .enabled = enabled,
                                 .child = Box{.padding = {4, 0, 4, 0}, .color = in.fill, .opacity = enabled ? 1.0 : 0.5,
                                              .child = Text{.text = label, .style = in.label.merge({.size = 12, .color = labelColor}),
                                                            .maxLines = 1}}}});
  }
  // Clipping is off because the label sits 8 above the top of the stack and would otherwise be
  // cut.
  Nodes column{Stack{.clip = false, .children = std::move(layers)}};
  // The error takes the helper's place, so the two are not shown together.
  if (hasError) {
    column.push_back(Text{.text = error, .style = in.error, .maxLines = 3});
  } else if (!helper.empty()) {
    column.push_back(Text{.text = helper, .style = in.helper, .maxLines = 3});
  }
  // The mark is present in both states and only its showing flag changes. The 8 of top padding,
  // added just when there is a label, is the room the raised label needs.
  return ErrorMark{.key = key,
                   .showing = hasError,
                   .child = Box{.padding = {0, label.empty() ? 0.0 : 8.0, 0, 0},
                                .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min, .children = std::move(column)}}};
}

// Builds an index for this single query and copies the matching options. Code that filters the
// same list repeatedly, as SearchablePicker does, keeps its own OptionSearchIndex so that the
// texts are lower-cased once.
std::vector<DropdownOption> filterOptions(const std::vector<DropdownOption>& options, const std::string& query) {
  std::vector<DropdownOption> out;
  for (std::size_t i : OptionSearchIndex(options).matches(query)) out.push_back(options[i]);
  return out;
}

// ---- plain drop-down ----

namespace {

// A controlled field: it stores no selection, so a pick becomes visible only when the parent
// rebuilds it with a new value in the props.
class DropdownView final : public StatefulViewOf<Dropdown> {
 public:
  Node build(BuildContext&) override {
    const auto& p = props();
    const DropdownOption* chosen = selectedOption(p.options, p.value);
    return ChoiceField{.label = p.label,
                       .shown = chosen ? chosen->label : (p.hint.empty() ? "Select" : p.hint),
                       .placeholder = !chosen,
                       .error = p.error,
                       .trailing = {Icon{.name = "expand_more", .size = 20}},
                       .enabled = p.enabled,
                       .onTap = [this] { open(); }};
  }

 private:
  // Minimum and maximum width are both the field's own width, so the menu lines up with it.
  void open() {
    MenuOptions menu{.anchor = anchorOf(context()), .minWidth = context().size().width, .maxWidth = context().size().width};
    for (const auto& option : props().options) {
      // Menu entries carry plain strings, so an option without a value travels as an empty string;
      // run maps it back to the option's real value.
      menu.entries.push_back({.value = option.value.value_or(std::string()), .label = option.label, .icon = option.icon,
                              .checked = option.value == props().value, .enabled = option.enabled});
    }
    // The task is kept in a member so that the coroutine's handle outlives this call while the
    // menu is open.
    task_ = run(std::move(menu));
  }
  // The menu is taken by value so that it lives in the coroutine frame rather than in the caller's
  // scope, which ends at the first suspension.
  async::Task<void> run(MenuOptions menu) {
    // Taken before the wait, because the field may be removed while its menu is open. After the
    // co_await, no member may be touched until alive has been checked.
    const auto alive = lifetime();
    const auto picked = co_await showMenu(context(), std::move(menu));
    if (!alive || !picked) co_return;
    // Looks the option up again in the current props, since a rebuild during the wait may have
    // replaced the list. If the picked value is gone, nothing is reported; among equal values the
    // first is used.
    for (const auto& option : props().options) {
      if (option.value.value_or(std::string()) == *picked) {
        if (props().onChanged) props().onChanged(option.value);
        break;
      }
    }
  }
  async::Task<void> task_;
};

}  // namespace

Node Dropdown::build(BuildContext&) const { return view<DropdownView>(*this, key); }

// ---- searchable picker ----

namespace {

// Everything the popup needs, held by value, since the popup outlives the call that opens it.
struct PickerProps {
  std::string title;
  std::string searchHint;
  std::vector<DropdownOption> options;
  std::optional<std::string> chosen;
  CompareValues compareValues;
  // Decided once from the window width when the picker opens. It selects both the popup kind and
  // whether the search field takes focus by itself.
  bool phone = false;
};

// The popup's content: a search field over a filtered list. Each rebuild runs the current query
// through index_, and a tap or Enter closes the popup with a copy of the option as its result.
class SearchablePicker final : public StatefulViewOf<PickerProps> {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    const Theme& theme = context.theme();
    Nodes rows;
    // The positions refer to the options that initState indexed, so p.options must keep the same
    // entries in the same order for as long as the view lives.
    for (std::size_t index : index_->matches(query_.text())) {
      const DropdownOption& option = p.options[index];
      Nodes line;
      if (!option.icon.empty()) line.push_back(Icon{.name = option.icon, .size = 20});
      Nodes texts{Text{.text = option.label, .maxLines = 1}};
      if (!option.subtitle.empty()) {
        texts.push_back(Text{.text = option.subtitle, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
      }
      line.push_back(Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}});
      // The check mark uses the caller's comparator, like the closed field does, so both agree on
      // which option is the chosen one.
      if (sameValue(p.compareValues, option.value, p.chosen)) line.push_back(Icon{.name = "check_circle", .size = 20, .color = theme.colors.primary});
      // The tap closure owns a copy, so it does not refer back to the loop's reference when it
      // runs later.
      DropdownOption picked = option;
      // Tab and the arrows reach the entries; Enter or Space picks one.
      rows.push_back(Tappable{
          .onTap = option.enabled ? std::function<void()>([this, picked] { closePopup(this->context(), picked); })
                                  : std::function<void()>{},
          .label = option.label,
          .hoverColor = theme.colors.primary.withOpacity(0.06),
          .radius = BorderRadius::all(10),
          .enabled = option.enabled,
          .child = Box{.padding = EdgeInsets::symmetric(12, 10),
                       .radius = BorderRadius::all(10),
                       .opacity = option.enabled ? 1.0 : 0.45,
                       .child = Row{.gap = 12, .children = std::move(line)}}});
    }
    // A Builder wraps the rows so that listKeys receives a context from inside the list instead of
    // the picker's own.
    Node list = rows.empty()
                    ? Node(Box{.padding = EdgeInsets::all(24),
                               .child = Center{.child = Text{.text = "No matching options",
                                                             .style = theme.text.bodyMedium.merge({.color = theme.colors.onSurfaceVariant})}}})
                    : Node(Builder{.builder = [rows = std::move(rows)](BuildContext& inside) -> Node {
                        // This node neither takes focus nor counts as a Tab stop; it is there to
                        // carry the key handler for the rows beneath it.
                        return Focus{.canRequestFocus = false,
                                     .skipTraversal = true,
                                     .onKey = listKeys(inside),
                                     .child = Scroll{.padding = EdgeInsets::only(8, 0, 8, 12),
                                                     .child = Column{.gap = 2,
                                                                     .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                     .children = rows}}};
                      }});
    // The text lives in query_, which the TextField edits directly, so its onChanged has nothing
    // to store and only asks for a rebuild. On a phone the field does not grab focus on opening.
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {
                      Box{.padding = EdgeInsets::only(20, 12, 8, 4),
                          .child = Row{.children = {Expanded{.child = Text{.text = p.title,
                                                                           .style = theme.text.titleMedium.merge({.weight = 700}),
                                                                           .maxLines = 1}},
                                                    IconButton{.icon = "close", .onPressed = [this] { closePopup(this->context()); },
                                                               .tooltip = "Close"}}}},
                      Box{.padding = EdgeInsets::symmetric(16, 8),
                          .child = TextField{.controller = &query_,
                                             .hint = p.searchHint,
                                             .suffix = clearSearch(),
                                             .prefixIcon = "search",
                                             .autofocus = !p.phone,
                                             .onChanged = [this](const std::string&) { setState(); },
                                             .onSubmitted = [this](const std::string&) { pickFirstMatch(); }}},
                      Expanded{.child = std::move(list)},
                  }};
  }

 protected:
  // Lower-cases the option texts once per opening, so that a keystroke costs only the substring
  // search.
  void initState() override { index_.emplace(props().options); }

 private:
  Node clearSearch() {
    // An empty node leaves the suffix blank while there is nothing to clear. Typing already
    // triggers a rebuild, so the button appears with the first character.
    if (query_.text().empty()) return {};
    return IconButton{.icon = "close",
                      .onPressed = [this] { setState([&] { query_.clear(); }); },
                      .tooltip = "Clear search",
                      .size = 32,
                      .iconSize = 18};
  }

  // Enter in the search field takes the first entry that can be chosen.
  void pickFirstMatch() {
    // Walks the same matches in the same order as the list on screen. If the first hit is disabled
    // and the second is not, Enter takes the second; with no enabled hit the picker stays open.
    for (std::size_t index : index_->matches(query_.text())) {
      const DropdownOption& option = props().options[index];
      if (option.enabled) {
        closePopup(context(), option);
        return;
      }
    }
  }

  TextController query_;
  // Optional because it is built from the props in initState; build and pickFirstMatch rely on it
  // being filled by then.
  std::optional<OptionSearchIndex> index_;
};

}  // namespace

// Not a coroutine itself: it prepares the content and passes on the task of the sheet or dialog.
// The task yields no option when the picker is closed without a choice.
async::Task<std::optional<DropdownOption>> showSearchablePicker(BuildContext& context, std::string title,
                                                                std::string searchHint,
                                                                std::vector<DropdownOption> options,
                                                                std::optional<std::string> chosen,
                                                                CompareValues compareValues) {
  const Size window = context.metrics().size;
  PickerProps props{std::move(title), std::move(searchHint), std::move(options), std::move(chosen),
                    std::move(compareValues), ResponsiveBreakpoints::isMobile(window.width)};
  // Captures the props by value, because the popup calls this builder after the function has
  // returned.
  auto content = [props](BuildContext&) -> Node { return view<SearchablePicker>(props); };
  if (props.phone) {
    // Initial and maximum height are equal, so the sheet opens at its full size straight away.
    SheetOptions sheet{.initialHeightFactor = 0.86, .maxHeightFactor = 0.86};
    return showBottomSheet<DropdownOption>(context, sheet, content);
  }
  DialogOptions dialog{.minWidth = 320, .maxWidth = 520};
  return showDialog<DropdownOption>(context, dialog, [content](BuildContext& c) -> Node {
    // A definite height gives the Expanded list something to fill. A window 600 high yields 552,
    // while one 1000 high would yield 920 and is held at 620.
    return SizedBox{.height = std::min(620.0, c.metrics().size.height * 0.92), .child = content(c)};
  });
}

namespace {

// Unlike the plain drop-down, this field owns its value: the props seed it, user picks replace it,
// and didUpdateProps decides when the parent's value takes over. As a FormFieldState it can also
// be validated and reset by a form.
class SearchableFieldView final : public StatefulViewOf<SearchableDropdownField>, public FormFieldState {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    const Theme& theme = context.theme();
    // A value that matches no option is displayed as the hint, yet it remains in value_ and is
    // still what the validator sees.
    const DropdownOption* chosen = selectedOption(p.options, value_, p.compareValues);
    const std::string shown = chosen ? chosen->label : (!p.hintText.empty() ? p.hintText : "Select");
    Nodes trailing;
    // An option that itself has no value already stands for the cleared state, so it gets no clear
    // button.
    if (p.clearable && chosen && chosen->value) {
      trailing.push_back(IconButton{.icon = "close", .onPressed = [this] { clear(); }, .enabled = p.enabled,
                                    .tooltip = "Clear", .size = 32, .iconSize = 18});
    }
    trailing.push_back(Icon{.name = "search", .size = 18, .color = p.enabled ? theme.colors.primary : theme.colors.outline});
    return ChoiceField{.label = p.labelText,
                       .shown = shown,
                       .placeholder = !chosen,
                       .helper = p.helperText,
                       .error = error_,
                       .prefixIcon = p.prefixIcon,
                       .trailing = std::move(trailing),
                       .enabled = p.enabled,
                       .onTap = [this] { open(); }};
  }
  bool validate() override {
    const auto& p = props();
    // A missing validator, no error and an empty error text all count as valid, since only the
    // emptiness of error_ is tested at the end.
    auto error = p.validator ? p.validator(value_) : std::nullopt;
    setState([&] { error_ = error.value_or(std::string()); });
    return error_.empty();
  }
  // Goes back to the value in the current props, which may differ from the one at mount. The error
  // is dropped without validating again, and onChanged is not called.
  void reset() override {
    setState([&] {
      value_ = props().value;
      error_.clear();
    });
  }
  const std::optional<std::string>& value() const { return value_; }

 protected:
  void initState() override {
    value_ = props().value;
    // Outside a form, or in one without a controller, form_ keeps its defaults. Storing the scope
    // means that dispose unregisters from the very controller joined here.
    if (const FormScope* form = context().find<FormScope>(); form && form->controller) {
      form_ = *form;
      form_.controller->add(this);
    }
  }
  void didUpdateProps(const SearchableDropdownField& old) override {
    const auto& compare = props().compareValues;
    // The parent's value wins only if the parent changed it. With an old prop of "a" and "b"
    // picked by the user, a rebuild that still passes "a" keeps "b", while one that passes "c"
    // switches to "c". A parent echoing "b" back changes nothing.
    if (!sameValue(compare, props().value, old.value) && !sameValue(compare, props().value, value_)) value_ = props().value;
  }
  void dispose() override {
    // The controller holds a raw pointer to this field, which must be gone from its list before
    // the field is destroyed.
    if (form_.controller) form_.controller->remove(this);
  }

 private:
  bool autovalidates() const {
    // A mode set on the field beats the form's; disabled on the field means the form decides.
    const auto mode = props().autovalidateMode != AutovalidateMode::disabled ? props().autovalidateMode : form_.autovalidate;
    return mode != AutovalidateMode::disabled;
  }
  // The order matters: validate reads value_, so the value is stored first, and onChanged runs
  // last so that the caller's code meets a field whose value and error are already up to date.
  void change(std::optional<std::string> value) {
    setState([&] { value_ = value; });
    if (autovalidates()) validate();
    if (props().onChanged) props().onChanged(value);
  }
  void clear() {
    if (props().enabled) change(std::nullopt);
  }
  void open() {
    if (!props().enabled) return;
    task_ = run();
  }
  // Opens the picker with the current value and waits. The title falls back from label to hint to
  // a fixed text.
  async::Task<void> run() {
    const auto alive = lifetime();
    const auto& p = props();
    const std::string title = !p.labelText.empty() ? p.labelText : !p.hintText.empty() ? p.hintText : "Select option";
    // The arguments are copied for the picker before the wait; p is not used afterwards, when the
    // props may have been replaced.
    auto picked = co_await showSearchablePicker(context(), title, p.searchHintText, p.options, value_, p.compareValues);
    // No result means the picker was closed and the value stays. Picking an option that has no
    // value is different: picked is then present, and change receives an empty value.
    if (!alive || !picked) co_return;
    change(picked->value);
  }

  std::optional<std::string> value_;
  std::string error_;
  FormScope form_;
  async::Task<void> task_;
};

}  // namespace

Node SearchableDropdownField::build(BuildContext&) const { return view<SearchableFieldView>(*this, key); }

// ---- date picker ----

namespace {

using namespace std::chrono;

// Compares by day count, which is meaningful only for valid dates; the bound checks therefore test
// ok() on a bound before calling this.
bool before(const Date& a, const Date& b) { return sys_days(a) < sys_days(b); }

struct CalendarProps {
  DatePickerOptions options;
  // Also fixes the result type: a range calendar closes with a DateRange, a single one with a
  // Date, and the show function must await the same type.
  bool range = false;
};

// One month page with two ways to choose, the pointer and the keyboard, which both end in pick.
// month_ is the page shown and cursor_ the keyboard's day; they can differ once the month buttons
// are used.
class CalendarView final : public StatefulViewOf<CalendarProps> {
 public:
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const auto& o = props().options;
    static constexpr const char* monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
    // The years 1900 and 2200 limit only the month buttons when a bound is missing; withinBounds
    // and clampToBounds treat such a bound as open.
    const year_month firstMonth = o.first.ok() ? year_month{o.first.year(), o.first.month()} : year_month{year{1900}, January};
    const year_month lastMonth = o.last.ok() ? year_month{o.last.year(), o.last.month()} : year_month{year{2200}, December};
    Nodes grid;
    // The cells are laid out by wrapping: seven of width 40 fill the 280 wide box exactly, so the
    // cell width and the box width must change together.
    for (const char* day : {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}) {
      grid.push_back(SizedBox{.width = 40, .height = 32,
                              .child = Center{.child = Text{.text = day, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}});
    }
    const weekday firstWeekday{sys_days{month_ / 1}};
    // c_encoding counts Sunday as 0, so adding 6 modulo 7 turns Monday into 0 and Sunday into 6. A
    // month starting on a Wednesday gets (3 + 6) % 7 = 2 blank cells.
    const int lead = int((firstWeekday.c_encoding() + 6) % 7);  // Monday first
    for (int i = 0; i < lead; ++i) grid.push_back(SizedBox{.width = 40, .height = 40});
    const unsigned dayCount = unsigned((month_ / std::chrono::last).day());
    // The grid takes focus as soon as it opens, so focus alone would show the ring at once; it
    // waits until a key has moved the cursor.
    const bool showCursor = keyboardUsed_ && focus_.hasFocus();
    for (unsigned d = 1; d <= dayCount; ++d) {
      const Date date = month_ / day{d};
      const bool allowed = withinBounds(date);
      // An unset selected_ is no real calendar day and therefore matches no cell.
      const bool selected = date == selected_ || (rangeStart_ && date == *rangeStart_) || (rangeEnd_ && date == *rangeEnd_);
      // Strictly between the two ends, which have the full selection colour instead of the light
      // tint.
      const bool between = rangeStart_ && rangeEnd_ && before(*rangeStart_, date) && before(date, *rangeEnd_);
      const Color fill = selected ? theme.colors.primary : between ? theme.colors.primary.withOpacity(0.14) : Color{};
      grid.push_back(GestureDetector{
          .onTap = allowed ? std::function<void()>([this, date] { pick(date); }) : std::function<void()>{},
          .hoverColor = theme.colors.primary.withOpacity(0.08),
          .overlayRadius = BorderRadius::all(20),
          .enabled = allowed,
          .child = Box{.width = 40, .height = 40, .alignment = alignment::center,
                       .color = fill, .border = showCursor && date == cursor_ ? Border{theme.colors.primary, 2} : Border{},
                       .circle = true, .opacity = allowed ? 1.0 : 0.35,
                       .child = Text{.text = std::to_string(d),
                                     .style = {.color = selected ? theme.colors.onPrimary : theme.colors.onSurface}}}});
    }
    // The month buttons turn the page without moving cursor_, so the next cursor key brings the
    // view back to the cursor's month. Year changes need no special case, since year_month
    // arithmetic carries over.
    const bool canBack = month_ > firstMonth, canForward = month_ < lastMonth;
    Nodes actions{Button{.label = "Cancel", .variant = ButtonVariant::text, .onPressed = [this] { closePopup(this->context()); }}};
    // A confirm button exists only for ranges with a confirm text. It is enabled from the first
    // picked day on, because confirmRange accepts a start alone.
    if (props().range && !o.confirmText.empty()) {
      actions.push_back(Button{.label = o.confirmText, .onPressed = [this] { confirmRange(); }, .enabled = rangeStart_.has_value()});
    }
    return Box{.padding = EdgeInsets::all(16),
               .child = Column{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = {
                   Text{.text = o.title, .style = theme.text.titleMedium.merge({.weight = 700})},
                   Row{.children = {
                       Expanded{.child = Text{.text = fmt::format("{} {}", monthNames[unsigned(month_.month()) - 1], int(month_.year())),
                                              .style = {.weight = 600}}},
                       IconButton{.icon = "chevron_left", .onPressed = [this] { setState([&] { month_ -= months{1}; }); },
                                  .enabled = canBack, .tooltip = "Previous month"},
                       IconButton{.icon = "chevron_right", .onPressed = [this] { setState([&] { month_ += months{1}; }); },
                                  .enabled = canForward, .tooltip = "Next month"}}},
                   Focus{.node = &focus_, .autofocus = true,
                         .onKey = [this](const KeyEvent& e) { return onKey(e); },
                         .debugLabel = "Calendar",
                         .child = SizedBox{.width = 280, .child = Wrap{.children = std::move(grid)}}},
                   Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end, .children = std::move(actions)}}}};
  }

 protected:
  void initState() override {
    const auto& o = props().options;
    // A range with a valid start but an invalid end opens half chosen, so the next pick completes
    // it.
    if (props().range && o.initialRange && o.initialRange->start.ok()) {
      rangeStart_ = o.initialRange->start;
      if (o.initialRange->end.ok()) rangeEnd_ = o.initialRange->end;
    } else {
      selected_ = o.initial.ok() ? o.initial : Date{};
    }
    // The opening day is the range start, else the initial date, else today as system_clock counts
    // it, in UTC.
    Date start = rangeStart_ ? *rangeStart_ : o.initial.ok() ? o.initial : Date{floor<days>(system_clock::now())};
    // Clamped before month_ is derived, so the first page shown is the one that holds the clamped
    // day.
    cursor_ = clampToBounds(start);
    month_ = cursor_.year() / cursor_.month();
  }

 private:
  // Both bounds are inclusive, and a bound that is not a valid date does not restrict anything.
  bool withinBounds(const Date& date) const {
    const auto& o = props().options;
    return !(o.first.ok() && before(date, o.first)) && !(o.last.ok() && before(o.last, date));
  }
  Date clampToBounds(Date date) const {
    const auto& o = props().options;
    if (o.first.ok() && before(date, o.first)) return o.first;
    if (o.last.ok() && before(o.last, date)) return o.last;
    return date;
  }
  // The cursor's day moved by the key, kept within the bounds; none for a key the calendar leaves alone.
  std::optional<Date> cursorAfter(const KeyEvent& e) const {
    // Stepping in day counts crosses month and year ends by itself: one day after 31 January is 1
    // February, and a week before 3 March in a common year is 24 February.
    const sys_days at{cursor_};
    if (e.key == keys::arrowLeft) return Date{at - days{1}};
    if (e.key == keys::arrowRight) return Date{at + days{1}};
    if (e.key == keys::arrowUp) return Date{at - days{7}};
    if (e.key == keys::arrowDown) return Date{at + days{7}};
    const year_month month{cursor_.year(), cursor_.month()};
    // Keeps the day of the month where it exists and otherwise takes the month's last day, so Page
    // Down from 31 January lands on 28 or 29 February instead of on an invalid date.
    auto inMonth = [&](year_month m) {
      const day last = (m / std::chrono::last).day();
      return Date{m / std::min(cursor_.day(), last)};
    };
    if (e.key == keys::pageUp) return inMonth(month - months{1});
    if (e.key == keys::pageDown) return inMonth(month + months{1});
    if (e.key == keys::home) return Date{month / 1};
    if (e.key == keys::end) return Date{month / std::chrono::last};
    return std::nullopt;
  }
  KeyResult onKey(const KeyEvent& e) {
    // Acting on the release as well would carry out each key press twice.
    if (e.kind == KeyEventKind::up) return KeyResult::ignored;
    if (e.key == keys::enter || e.key == keys::numpadEnter || e.key == keys::space) {
      if (!withinBounds(cursor_)) return KeyResult::ignored;
      pick(cursor_);
      return KeyResult::handled;
    }
    const std::optional<Date> next = cursorAfter(e);
    // Reporting unknown keys as ignored leaves them free for other handlers.
    if (!next) return KeyResult::ignored;
    setState([&] {
      keyboardUsed_ = true;
      // A move past a bound stops on it: with the last day set to the 20th, Down from the 18th
      // gives the 25th and is pulled back to the 20th. The page then follows the cursor.
      cursor_ = clampToBounds(*next);
      month_ = cursor_.year() / cursor_.month();
    });
    return KeyResult::handled;
  }
  // A single date closes the popup at once. In a range the first pick sets the start and the
  // second completes it, in either order.
  void pick(Date date) {
    // Moves the keyboard's day along with a tap, so that the arrows continue from the day last
    // chosen.
    cursor_ = date;
    if (!props().range) {
      closePopup(context(), date);
      return;
    }
    // With no start yet, or with a complete range on display, the pick begins a new range and
    // drops the old end.
    if (!rangeStart_ || rangeEnd_) {
      setState([&] {
        rangeStart_ = date;
        rangeEnd_.reset();
      });
      return;
    }
    // Both ends are worked out as copies before rangeStart_ is overwritten. A start on the 10th
    // followed by a pick of the 5th gives 5 to 10; picking the same day twice gives a one-day
    // range.
    const Date first = before(date, *rangeStart_) ? date : *rangeStart_;
    const Date second = before(date, *rangeStart_) ? *rangeStart_ : date;
    // Without a confirm text there is no confirm button, so the second pick has to close the popup
    // itself.
    if (props().options.confirmText.empty()) {
      closePopup(context(), DateRange{first, second});
      return;
    }
    setState([&] {
      rangeStart_ = first;
      rangeEnd_ = second;
    });
  }
  void confirmRange() {
    // A start without an end is returned as a one-day range.
    if (rangeStart_) closePopup(context(), DateRange{*rangeStart_, rangeEnd_.value_or(*rangeStart_)});
  }

  FocusNode focus_{"Calendar"};
  year_month month_{};
  Date selected_{};
  Date cursor_{};  // the keyboard's day
  // Set by the first key that moves the cursor and kept for the rest of the view's life.
  bool keyboardUsed_ = false;
  std::optional<Date> rangeStart_;
  std::optional<Date> rangeEnd_;
};

}  // namespace

async::Task<std::optional<Date>> showDatePicker(BuildContext& context, DatePickerOptions options) {
  // The calendar needs 280 for its grid plus 16 of padding on each side, 312 in all, which fits
  // within this maximum.
  DialogOptions dialog{.minWidth = 0, .maxWidth = 340};
  CalendarProps props{std::move(options)};
  return showDialog<Date>(context, dialog, [props](BuildContext&) -> Node { return view<CalendarView>(props); });
}

async::Task<std::optional<DateRange>> showDateRangePicker(BuildContext& context, DatePickerOptions options) {
  DialogOptions dialog{.minWidth = 0, .maxWidth = 340};
  // The second member turns on range mode, which makes the view close with the DateRange awaited
  // here.
  CalendarProps props{std::move(options), true};
  return showDialog<DateRange>(context, dialog, [props](BuildContext&) -> Node { return view<CalendarView>(props); });
}

// ---- time picker ----

namespace {

// time_ holds the hour as 0 to 23 in both clock styles; the 12-hour controls convert on display
// and on change.
class TimePickerView final : public StatefulViewOf<TimePickerOptions> {
 public:
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    // Keeps a zero, negative or oversized step from reaching the minute stepper.
    const int step = std::clamp(props().minuteStep, 1, 30);
    const bool use24Hour = context.metrics().use24HourClock;
    const bool afternoon = time_.hour >= 12;
    Nodes steppers;
    if (use24Hour) {
      steppers.push_back(NumberStepper{.key = "hour", .value = double(time_.hour), .min = 0, .max = 23,
                                       .onChanged = [this](double v) { setState([&] { time_.hour = int(v); }); }});
    } else {
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      const int shown = time_.hour % 12 == 0 ? 12 : time_.hour % 12;
      steppers.push_back(NumberStepper{.key = "hour", .value = double(shown), .min = 1, .max = 12,
                                       .onChanged = [this, afternoon](double v) {
                                         // The reverse mapping: 12 becomes 0 before the afternoon
                                         // offset is added, so 12 PM is stored as 12, 12 AM as 0
                                         // and 1 PM as 13.
                                         setState([&] { time_.hour = int(v) % 12 + (afternoon ? 12 : 0); });
                                       }});
    }
    steppers.push_back(Text{.text = ":", .style = {.size = 20, .weight = 700}});
    // Minutes neither wrap nor carry into the hour. With a step of 15, the increase button is
    // disabled at 45, since 60 would exceed the maximum.
    steppers.push_back(NumberStepper{.key = "minute", .value = double(time_.minute), .min = 0, .max = 59, .step = double(step),
                                     .onChanged = [this](double v) { setState([&] { time_.minute = int(v); }); }});
    if (!use24Hour) {
      steppers.push_back(SegmentedButtons{.key = "period",
                                          .segments = {{.value = "am", .label = "AM"}, {.value = "pm", .label = "PM"}},
                                          .selected = afternoon ? "pm" : "am",
                                          .onChanged = [this](const std::string& period) {
                                            // The remainder strips the old half of the day before
                                            // the new one is added: 11 becomes 23 for PM, and 23
                                            // becomes 11 again for AM.
                                            setState([&] { time_.hour = time_.hour % 12 + (period == "pm" ? 12 : 0); });
                                          }});
    }
    return Box{.padding = EdgeInsets::all(20),
               .child = Column{.gap = 16, .mainAxisSize = MainAxisSize::min, .children = {
                   Text{.text = props().title, .style = theme.text.titleMedium.merge({.weight = 700})},
                   Center{.child = Text{.key = "chosen-time", .text = formatTimeOfDay(time_, use24Hour),
                                        .style = {.size = 28, .weight = 600, .tabularFigures = true}}},
                   Row{.gap = use24Hour ? 16.0 : 12.0, .mainAxisAlignment = MainAxisAlignment::center,
                       .children = std::move(steppers)},
                   Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end, .children = {
                       Button{.label = "Cancel", .variant = ButtonVariant::text, .onPressed = [this] { closePopup(this->context()); }},
                       Button{.label = "Select", .onPressed = [this] { closePopup(this->context(), time_); }}}}}}};
  }

 protected:
  void initState() override {
    // An initial time outside the clock's range is pulled to the nearest valid value, so hour 24
    // opens as 23.
    time_ = {std::clamp(props().initial.hour, 0, 23), std::clamp(props().initial.minute, 0, 59)};
  }

 private:
  TimeOfDay time_;
};

}  // namespace

async::Task<std::optional<TimeOfDay>> showTimePicker(BuildContext& context, TimePickerOptions options) {
  DialogOptions dialog{.minWidth = 0, .maxWidth = 420};
  return showDialog<TimeOfDay>(context, dialog, [options](BuildContext&) -> Node { return view<TimePickerView>(options); });
}

// ---- colour picker ----

Hsv toHsv(Color c) {
  // Scales the channels to 0 to 1 and works from the largest, the smallest and their difference.
  // Hue comes out in degrees, saturation and value from 0 to 1; alpha is not read.
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
  double h = 0;
  // For greys all channels are equal, so there is no hue to compute and d must not be divided by;
  // hue stays 0.
  if (d > 0) {
    if (hi == r) {
      h = 60 * std::fmod((g - b) / d, 6.0);
    } else if (hi == g) {
      h = 60 * ((b - r) / d + 2);
    } else {
      h = 60 * ((r - g) / d + 4);
    }
  }
  // When red is largest and blue exceeds green, the hue comes out negative. {255, 0, 128} gives
  // about -30, which becomes about 330.
  if (h < 0) h += 360;
  // Black has hi = 0, so its saturation is set to 0 instead of dividing by zero.
  return {h, hi > 0 ? d / hi : 0, hi};
}

Color fromHsv(const Hsv& hsv, std::uint8_t alpha) {
  // fmod keeps the sign of its input, hence the added turn and second fmod: -30 becomes 330, and
  // 360 becomes 0.
  const double h = std::fmod(std::fmod(hsv.hue, 360.0) + 360.0, 360.0);
  const double s = std::clamp(hsv.saturation, 0.0, 1.0), v = std::clamp(hsv.value, 0.0, 1.0);
  // c is the strongest channel above the base, x the middle one, and m the base added to all
  // three. Hue 90 at full saturation and value gives c = 1, x = 0.5 and m = 0, so sector 1 yields
  // {128, 255, 0}.
  const double c = v * s, x = c * (1 - std::abs(std::fmod(h / 60, 2.0) - 1)), m = v - c;
  double r = 0, g = 0, b = 0;
  switch (int(h / 60)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  // Rounds instead of cutting off, so a channel that lands a hair below a whole number after toHsv
  // still returns to its original value.
  auto channel = [m](double f) { return std::uint8_t(std::lround((f + m) * 255)); };
  return {channel(r), channel(g), channel(b), alpha};
}

namespace {

// The state is kept as hue, saturation and value rather than as a colour: a colour with zero
// saturation is grey and has lost its hue, so the hue slider would jump to 0 when saturation
// reaches the bottom.
class ColorPickerView final : public StatefulViewOf<ColorPickerOptions> {
 public:
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const Color shown = fromHsv(hsv_);
    Nodes presets;
    for (Color preset : props().presets) {
      presets.push_back(GestureDetector{.onTap = [this, preset] { setState([&] { hsv_ = toHsv(preset); }); },
                                        .tooltip = preset.hex(),
                                        .child = Box{.width = 28, .height = 28, .color = preset, .border = {theme.colors.outline, 1},
                                                     .circle = true}});
    }
    // The maximum tells the scales apart: hue, up to 360, moves in 36 steps of 10 degrees, and the
    // two scales that end at 1 move in 20 steps of 0.05. A preset between two steps is still drawn
    // at its exact place.
    auto slider = [this](const char* label, double value, double max, std::function<void(double)> set) -> Node {
      return Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {Text{.text = label, .style = {.size = 12}},
                                 Slider{.value = value, .min = 0, .max = max, .divisions = max > 1 ? 36 : 20,
                                        .onChanged = std::move(set), .label = label}}};
    };
    return Box{.padding = EdgeInsets::all(20),
               .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {
                   Text{.text = props().title, .style = theme.text.titleMedium.merge({.weight = 700})},
                   Row{.gap = 12, .children = {Box{.width = 48, .height = 48, .color = shown, .border = {theme.colors.outline, 1},
                                                   .radius = BorderRadius::all(10)},
                                               Text{.text = shown.hex(), .style = {.weight = 600, .tabularFigures = true}}}},
                   slider("Hue", hsv_.hue, 360, [this](double v) { setState([&] { hsv_.hue = v; }); }),
                   slider("Saturation", hsv_.saturation, 1, [this](double v) { setState([&] { hsv_.saturation = v; }); }),
                   slider("Brightness", hsv_.value, 1, [this](double v) { setState([&] { hsv_.value = v; }); }),
                   presets.empty() ? Node{} : Node(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(presets)}),
                   Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end, .children = {
                       Button{.label = "Cancel", .variant = ButtonVariant::text, .onPressed = [this] { closePopup(this->context()); }},
                       Button{.label = "Select", .onPressed = [this] { closePopup(this->context(), fromHsv(hsv_)); }}}}}}};
  }

 protected:
  void initState() override { hsv_ = toHsv(props().initial); }

 private:
  Hsv hsv_;
};

}  // namespace

async::Task<std::optional<Color>> showColorPicker(BuildContext& context, ColorPickerOptions options) {
  DialogOptions dialog{.minWidth = 300, .maxWidth = 380};
  return showDialog<Color>(context, dialog, [options](BuildContext&) -> Node { return view<ColorPickerView>(options); });
}

// ---- autocomplete ----

namespace {

// The suggestions are not stored: each build asks for them again from the text, the focus and
// dismissed_, so a change to one of these has to trigger a rebuild.
class AutocompleteView final : public StatefulViewOf<Autocomplete> {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    const Theme& theme = context.theme();
    // The caller's controller takes precedence; choose makes the same selection, so both work on
    // the same text.
    TextController& text = p.controller ? *p.controller : own_;
    // Typing lifts the dismissal left by an earlier choice, which brings the list back.
    Nodes column{TextField{.controller = &text, .focusNode = &focus_, .label = p.label, .hint = p.hint,
                           .onChanged = [this](const std::string&) { setState([&] { dismissed_ = false; }); }}};
    std::vector<std::string> found;
    // The callback runs during build, so a slow one delays every rebuild of the field while it has
    // focus and text.
    if (focus_.hasPrimaryFocus() && !dismissed_ && !text.text().empty() && p.suggestions) found = p.suggestions(text.text());
    // A negative maximum is treated as 0, which hides the list; converted straight to size_t it
    // would become a huge limit.
    if (found.size() > std::size_t(std::max(0, p.maxSuggestions))) found.resize(std::size_t(std::max(0, p.maxSuggestions)));
    if (!found.empty()) {
      Nodes rows;
      for (const auto& suggestion : found) {
        // Captures the suggestion by copy, because found ends with this build.
        rows.push_back(GestureDetector{.onTap = [this, suggestion] { choose(suggestion); },
                                       .hoverColor = theme.colors.primary.withOpacity(0.06),
                                       .child = Box{.padding = EdgeInsets::symmetric(14, 10), .child = Text{.text = suggestion, .maxLines = 1}}});
      }
      column.push_back(Box{.color = theme.colors.surface, .border = {theme.colors.outline, 1}, .radius = BorderRadius::all(10),
                           .shadows = {Shadow{.color = Color::argb(0x1F000000), .offset = {0, 2}, .blur = 8}}, .clip = true,
                           .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                           .children = std::move(rows)}});
    }
    return Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(column)};
  }

 protected:
  // The build reads the focus state, so gaining or losing focus must rebuild for the list to
  // appear or go away.
  void initState() override { listener_ = focus_.addListener([this] { setState(); }); }
  // The listener captures this view and must not be called after it is gone.
  void dispose() override { focus_.removeListener(listener_); }

 private:
  void choose(const std::string& suggestion) {
    TextController& text = props().controller ? *props().controller : own_;
    // The text is set before dismissed_, so the list stays closed even if the text change is
    // reported through onChanged, which clears that flag.
    text.setText(suggestion);
    setState([&] { dismissed_ = true; });
    if (props().onSelected) props().onSelected(suggestion);
  }
  TextController own_;
  FocusNode focus_;
  int listener_ = -1;
  bool dismissed_ = false;
};

}  // namespace

Node Autocomplete::build(BuildContext&) const { return view<AutocompleteView>(*this, key); }

// ---- slider ----

double sliderValue(const Slider& s, double fraction) {
  const double f = std::clamp(fraction, 0.0, 1.0);
  double v = s.min + (s.max - s.min) * f;
  if (s.divisions > 0) {
    const double step = (s.max - s.min) / s.divisions;
    v = s.min + std::round((v - s.min) / step) * step;
  }
  // The limits are sorted because std::clamp needs the lower one first and a slider may run from a
  // high min to a low max. The clamp also removes rounding error past an end.
  return std::clamp(v, std::min(s.min, s.max), std::max(s.min, s.max));
}

// Combines three inputs, arrow keys, dragging and taps on stops, which all go through onChanged;
// the thumb moves when the parent passes back a new value.
Node Slider::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  // The handlers keep their own copy, since they may run after this Slider object is gone.
  const Slider slider = *this;
  const double range = max - min;
  // An empty range would divide by zero, so the thumb rests at the start.
  const double fraction = range != 0 ? std::clamp((value - min) / range, 0.0, 1.0) : 0;
  const Color active = theme.colors.primary, track = theme.colors.primary.withOpacity(0.24);
  // A continuous slider has no stops of its own, so it gets 20 equal tap intervals.
  const int stops = divisions > 0 ? divisions : 20;
  auto changed = onChanged;
  auto nudge = [slider, changed](int direction) {
    if (!changed) return;
    // Without divisions a key press moves one hundredth of the range. For a reversed slider the
    // step is negative, so a positive direction still leads towards max.
    const double step = slider.divisions > 0 ? (slider.max - slider.min) / slider.divisions : (slider.max - slider.min) / 100;
    changed(std::clamp(slider.value + direction * step, std::min(slider.min, slider.max), std::max(slider.min, slider.max)));
  };
  return Focus{.canRequestFocus = bool(onChanged),
               .onKey = [nudge](const KeyEvent& e) {
                 if (e.kind == KeyEventKind::up) return KeyResult::ignored;
                 // The comma expression nudges first and then returns handled.
                 if (e.key == keys::arrowRight || e.key == keys::arrowUp) return nudge(1), KeyResult::handled;
                 if (e.key == keys::arrowLeft || e.key == keys::arrowDown) return nudge(-1), KeyResult::handled;
                 return KeyResult::ignored;
               },
               .debugLabel = label,
               .child = DragDetector{.axis = Axis::horizontal,
                                     .slop = 2,
                                     .onUpdate = [&context, slider, changed](const DragDetails& d) {
                                       if (!changed) return;
                                       // The rectangle is read at drag time because scrolling or
                                       // layout may have moved the slider since it was built.
                                       const Rect track = context.element().globalRect();
                                       // The track is inset by 10 at each end, as in paint and
                                       // regions, and the three must agree. With the slider at x
                                       // 100 and 220 wide, a pointer at 210 gives (210 - 100 - 10)
                                       // / 200 = 0.5. The lower limit of 1 prevents division by
                                       // zero on a very narrow slider, and sliderValue clamps
                                       // positions beyond the ends.
                                       changed(sliderValue(slider, (d.position.x - track.x - 10) / std::max(1.0, track.width - 20)));
                                     },
                                     .child = Canvas{.height = 36,
                               .paint =
                                   [fraction, active, track](CanvasContext& c, Size size) {
                                     // The inset of 10 leaves room for the thumb's radius of 9 at
                                     // both ends.
                                     const double y = size.height / 2, x = 10 + (size.width - 20) * fraction;
                                     c.drawLine({10, y}, {size.width - 10, y}, {.color = track, .strokeWidth = 4, .cap = StrokeCap::round});
                                     c.drawLine({10, y}, {x, y}, {.color = active, .strokeWidth = 4, .cap = StrokeCap::round});
                                     c.drawCircle({x, y}, 9, {.color = active});
                                   },
                               .regions = [slider, changed, stops](Size size) {
                                 std::vector<CanvasRegion> regions;
                                 if (!changed) return regions;
                                 // Each stop gets a zone one interval wide, centred on it, so
                                 // neighbouring zones meet. At width 220 with 20 intervals a zone
                                 // is 10 wide, and the first covers 5 to 15.
                                 const double width = std::max(0.0, size.width - 20) / stops;
                                 for (int i = 0; i <= stops; ++i) {
                                   const double f = double(i) / stops;
                                   // Goes through sliderValue so that a tap and a drag to the same
                                   // place give the same value.
                                   const double v = sliderValue(slider, f);
                                   regions.push_back({.key = fmt::format("slider-stop-{}", i),
                                                      .rect = {10 + f * (size.width - 20) - width / 2, 0, width, size.height},
                                                      .onTap = [changed, v] { changed(v); }});
                                 }
                                 return regions;
                               },
                               .semanticLabel = label}}};
}

// ---- stepper ----

Node NumberStepper::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  auto changed = onChanged;
  const double v = value, lo = min, hi = max, s = step;
  // The clamp absorbs the small overshoot that the button conditions below tolerate.
  auto set = [changed, lo, hi](double next) {
    if (changed) changed(std::clamp(next, lo, hi));
  };
  // A button is disabled when a full step would pass its limit. The 1e-9 allows for floating-point
  // error: 0.2 + 0.1 is slightly more than 0.3, and without the margin the last step up to a
  // maximum of 0.3 would be blocked. A negative decimals is raised to 0, since fmt rejects a
  // negative precision.
  return Row{.gap = 4,
             .mainAxisSize = MainAxisSize::min,
             .children = {IconButton{.icon = "remove", .onPressed = [set, v, s] { set(v - s); },
                                     .enabled = bool(changed) && v - s >= lo - 1e-9, .tooltip = "Decrease", .size = 32,
                                     .outline = {theme.colors.outline, 1}, .radius = 8},
                          Box{.minWidth = 40, .alignment = alignment::center,
                              .child = Text{.text = fmt::format("{:.{}f}", value, std::max(0, decimals)),
                                            .style = {.weight = 600, .tabularFigures = true}}},
                          IconButton{.icon = "add", .onPressed = [set, v, s] { set(v + s); },
                                     .enabled = bool(changed) && v + s <= hi + 1e-9, .tooltip = "Increase", .size = 32,
                                     .outline = {theme.colors.outline, 1}, .radius = 8}}};
}

}  // namespace ui

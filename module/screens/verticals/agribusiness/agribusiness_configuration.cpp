/*
 * Draws the farm configuration page from three static tables of rows and sends each change to the
 * farm settings. The first tab turns steps into switches and numbers into tappable cards; the
 * second shows a card for each list. A switch goes straight to _save, a number first asks for its
 * value in ConfigTextDialog, and a list opens ConfigListEditor, which has its own save because it
 * must read the settings again and merge before it writes. The page keeps no copy of the settings:
 * build watches the provider, and both ways of saving call agriChanged afterwards, so what is
 * drawn follows the settings and not the press.
 */
#include "screens/verticals/agribusiness/agribusiness_configuration.hpp"

#include <algorithm>
#include <memory>

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/agri_providers.hpp"
#include "screens/shared/page_navigation.hpp"
#include "state/container.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/popup_hold.hpp"
#include "ui/reorderable_list.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

// Built on the first call and shared from then on, so the row tables below can use it while they
// are being built themselves. A row with this set shows as soon as one of the four submodules is
// on.
const std::set<std::string>& configAdvice() {
  static const std::set<std::string> value{"agribusiness_extension", "agribusiness_climate_advisory", "agribusiness_farmer_portal",
                                           "agribusiness_ai_advisory"};
  return value;
}
const std::set<std::string>& configProduce() {
  static const std::set<std::string> value{"agribusiness_crops", "agribusiness_aggregation", "agribusiness_traceability",
                                           "agribusiness_agro_processing", "agribusiness_sales"};
  return value;
}

// Takes the set by value and returns the enlarged copy, so the shared advice set stays as it is. A
// key present in both is kept once: {"agribusiness_aggregation"} comes back with five keys.
std::set<std::string> configWithAdvice(std::set<std::string> keys) {
  keys.insert(configAdvice().begin(), configAdvice().end());
  return keys;
}

// The one text field of a small dialog: a number's new value, or an entry's new label. "Save" closes it
// with the whole number (nothing happens while the text holds none) or with the trimmed text.
struct ConfigTextDialogProps {
  std::string title = {};
  std::string start = {};
  bool number = false;
};

// The type of the result depends on the mode: a std::string for text, a std::int64_t for a number.
// The opener has to call showDialog with the same type, as _rename and _changeNumber do. Cancel
// closes without a value, which both openers take as no change.
class ConfigTextDialog final : public StatefulViewOf<ConfigTextDialogProps> {
 public:
  Node build(BuildContext&) override {
    return AlertDialog{.key = "agri-config-dialog",
                       .title = props().title,
                       .content = TextField{.key = "agri-config-field",
                                            .controller = &text_,
                                            .autofocus = true,
                                            .onSubmitted = [this](const std::string&) { _done(); }},
                       .actions = {Button{.key = "agri-config-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(context()); }},
                                   Button{.key = "agri-config-save", .label = "Save", .onPressed = [this] { _done(); }}}};
  }

 protected:
  // Filled once when the dialog starts and not in build, where a rebuild would overwrite what the
  // user has typed.
  void initState() override { text_.setText(props().start); }

 private:
  // Both the Save button and submitting the field end here, so the two follow the same rules.
  void _done() {
    if (!props().number) {
      // Blank text closes the dialog too, with an empty string. Telling that apart from a real
      // label is left to the opener, and _rename drops it.
      closePopup(context(), trimText(text_.text()));
      return;
    }
    // "30" closes with 30, while "12.5" gives no number and leaves the dialog open with the text
    // in place.
    if (const auto whole = AgriConfigurationScreen::_wholeNumber(text_.text())) closePopup(context(), *whole);
  }
  TextController text_;
};

// The editor of one list: add, rename, drag to reorder and remove entries, then save the whole list.
struct ConfigListEditorProps {
  AgriConfigRow row;
  // The list as it stood when the editor opened. It is never edited, because _save compares it
  // with the settings at that later moment to find the entries added in between.
  std::vector<AgriOption> stored = {};
};

// Works on its own copy of the list. Adding, renaming, moving and removing change only that copy,
// and closing without Save drops them all.
class ConfigListEditor final : public ConsumerStatefulViewOf<ConfigListEditorProps> {
 public:
  Node build(BuildContext& context) override;

 protected:
  void initState() override {
    // Each entry keeps its stored value beside the label, so a rename changes the words shown
    // while the value still tells which entry it is.
    for (const AgriOption& option : props().stored) items_.push_back({option.value, option.label});
  }

 private:
  void _addItem();
  async::Task<void> _rename(int index);
  async::Task<void> _save();

  // The working copy, in the order in which it is sent. The order matters to users: for units and
  // land measures the first entry is the one filled in for them.
  std::vector<AgriListEntry> items_;
  TextController adding_;
  // True from the press of Save until the save fails or the editor closes. It stops a second save
  // and disables both Save and Close meanwhile.
  bool saving_ = false;
};

}  // namespace

// An entry without a value is a new one, and _listBody then sends its label alone. Blank text is
// ignored. The field is cleared only after an entry was added, ready for the next.
void ConfigListEditor::_addItem() {
  const std::string text = trimText(adding_.text());
  if (text.empty()) return;
  setState([&] { items_.push_back({std::nullopt, text}); });
  adding_.clear();
}

// Changes the label of one entry in the working copy. The stored value is left alone, so the entry
// is sent as the same one under another name.
async::Task<void> ConfigListEditor::_rename(int index) {
  // Taken before the wait for the dialog, since the editor may be gone when the coroutine resumes
  // and its members may then not be touched.
  const auto alive = lifetime();
  // The index comes from the row as it was last built, so it is checked against the list as it is
  // now.
  if (index < 0 || index >= int(items_.size())) co_return;
  const std::string start = items_[std::size_t(index)].label;
  DialogOptions options{.maxWidth = 420};
  // The builder holds its own copy of the label. A reference into items_ would dangle if the
  // vector changed while the dialog is open.
  OverlayBuilder ask = [start](BuildContext&) -> Node {
    return view<ConfigTextDialog>(ConfigTextDialogProps{.title = "Rename", .start = start});
  };
  const std::optional<std::string> renamed = co_await showDialog<std::string>(context(), options, std::move(ask));
  // No result means the dialog was cancelled, and an empty one that the text was blank. In both
  // cases the old label stays.
  if (!alive || !renamed || renamed->empty()) co_return;
  // The list may have become shorter during the wait, and the index would then point past its end.
  if (index >= int(items_.size())) co_return;
  setState([&] { items_[std::size_t(index)].label = *renamed; });
}

// Reads the settings afresh, merges in what was added elsewhere, and sends the complete list. On
// success the editor closes; on failure it stays open with the edits so the user can try again.
async::Task<void> ConfigListEditor::_save() {
  const ui::PopupHold heldOpen(context());
  // The button is disabled only once the view has been rebuilt, so a second press before that is
  // stopped here.
  if (saving_) co_return;
  const auto alive = lifetime();
  setState([this] { saving_ = true; });
  auto repository = read(agriRepositoryProvider);
  // Fetched while the view surely exists. The agriChanged call below comes before the check on
  // alive, so it must not reach the container through this view.
  state::Container& container = this->container();
  const std::string key = props().row.key;
  const std::vector<AgriOption> opened = props().stored;
  // Copied before the first wait, so the body holds the entries as they stood when Save was
  // pressed, and the coroutine needs no member of the view until alive has been checked.
  std::vector<AgriListEntry> edited = items_;
  std::exception_ptr failure;
  try {
    // Entries added from a form while the editor was open are kept.
    const AgriSettings now = AgriSettings::fromJson(co_await repository->settings());
    // The body carries the whole list, so an entry that a form stored after the editor opened
    // would be missing from it without the merge.
    json body = AgriConfigurationScreen::_listBody(key, AgriConfigurationScreen::_keepAddedSince(std::move(edited), opened, now.list(key)));
    co_await repository->saveSettings(std::move(body));
  } catch (...) {
    failure = std::current_exception();
  }
  // Saved, perhaps saved or refused as the settings moved on: the settings show what the server holds.
  if (!failure || failureLeavesPageStale(failure)) agriChanged(container);
  // The other farm views have been told by now. What follows touches the editor itself, which may
  // no longer exist.
  if (!alive) co_return;
  if (!failure) {
    closePopup(context());
    co_return;
  }
  // Enables Save and Close again. Without this a failed save would leave the editor with neither.
  setState([this] { saving_ = false; });
  AppSnackBar::showError(context(), agriErrorText(failure));
}

Node ConfigListEditor::build(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  // The same 0.72 as the height factors in _editList; change them together. The fixed height gives
  // the expanded list a limit within which it can scroll: on a window 1000 high the editor is 720.
  const double height = context.metrics().size.height * 0.72;
  // Shared by the remove buttons of all rows. The index is checked again inside, because the list
  // may have changed since the row was built. A removed stored entry does not return on saving:
  // _keepAddedSince finds its value among those the editor started with.
  auto remove = [this](int i) {
    setState([this, i] {
      if (i < int(items_.size())) items_.erase(items_.begin() + i);
    });
  };
  Node list = ReorderableList{
      .key = "agri-list-items",
      .itemCount = int(items_.size()),
      .itemBuilder = [this, tones, remove](BuildContext&, int i) -> Node {
        // The reference is used only during this build. The callbacks capture the index instead,
        // since changing items_ can move or destroy the entry.
        const AgriListEntry& item = items_[std::size_t(i)];
        return Tappable{.key = Key("agri-list-item-" + std::to_string(i)),
                        .onTap = [this, i] { spawnFor(*this, _rename(i), "renaming a list entry"); },
                        .child = Box{.padding = EdgeInsets::only(12, 4, 4, 4),
                                     .border = Border{.color = tones.border, .width = 1},
                                     .radius = BorderRadius::all(8),
                                     .child = Row{.gap = 8,
                                                  .children = {Expanded{.child = Text{.text = item.label, .maxLines = 1}},
                                                               IconButton{.key = Key("agri-list-remove-" + std::to_string(i)),
                                                                          .icon = "close",
                                                                          .onPressed = [remove, i] { remove(i); },
                                                                          .tooltip = "Remove"}}}}};
      },
      .onReorder = [this](int from, int to) { setState([&] { moveItem(items_, from, to); }); },
      .gap = 6};
  Node header = Row{.gap = 8,
                    .children = {Expanded{.child = Text{.text = props().row.title, .style = {.size = 18, .weight = 700}}},
                                 IconButton{.key = "agri-list-close", .icon = "close",
                                            .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_, .tooltip = "Close"}}};
  Node adder = Row{.gap = 8,
                   .children = {Expanded{.child = TextField{.key = "agri-list-add-field",
                                                            .controller = &adding_,
                                                            .label = "Add a new one",
                                                            .onSubmitted = [this](const std::string&) { _addItem(); }}},
                                IconButton{.key = "agri-list-add", .icon = "add", .onPressed = [this] { _addItem(); }, .tooltip = "Add"}}};
  // Only the list in the middle scrolls; the title, the field for adding and the Save button stay
  // in view however long the list grows.
  return Box{.key = "agri-list-editor",
             .padding = EdgeInsets::all(16),
             .height = height,
             .child = Column{.gap = 10,
                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {std::move(header),
                                          Text{.text = props().row.explanation, .style = {.size = 13, .color = tones.muted}},
                                          std::move(adder),
                                          Expanded{.child = Scroll{.child = std::move(list)}},
                                          Button{.key = "agri-list-save", .label = "Save", .icon = "check",
                                                 .onPressed = [this] { spawnFor(*this, _save(), "saving a farm list"); },
                                                 .enabled = !saving_, .loading = saving_}}}};
}

// The order here is the order on the page. Each key is used three ways: to read the step with
// settings.on, to name it in the body _switch sends, and to form the key of its switch. The last
// set lists the submodules of which any one is enough, so "individual_animals" shows for livestock
// and also for dairy alone.
const std::vector<AgriConfigRow>& agriConfigSteps() {
  static const std::vector<AgriConfigRow> rows{
      {"crop_seasons", "Group plantings by season", "Adds a Seasons tab, to compare one season with another.", {"agribusiness_crops"}},
      {"crop_fields", "Keep a list of fields", "Say which field each planting is on. Off for a single plot.", {"agribusiness_crops"}},
      {"crop_quality", "Write down grade and moisture at harvest", "Off if you do not measure quality when harvesting.",
       {"agribusiness_crops"}},
      {"buying_grading", "Grade what farmers bring", "Adds a Grading tab. Off if you pay one price for everything.",
       {"agribusiness_aggregation"}},
      {"buying_batches", "Keep deliveries in batches", "Lets you put a delivery in a batch, to trace where it came from.",
       {"agribusiness_aggregation"}},
      {"buying_centres", "Buy at more than one centre", "Adds a Centres tab, and asks where each delivery came in.",
       {"agribusiness_aggregation"}},
      {"buying_groups", "Farmers belong to groups", "Adds a Groups tab for clubs and cooperatives.",
       configWithAdvice({"agribusiness_aggregation"})},
      {"individual_animals", "Tag animals one by one", "Adds an Animals tab. Off if you only count them by herd.",
       {"agribusiness_livestock", "agribusiness_dairy"}},
      {"advice_messages", "Send advice messages", "Adds a Messages tab.", configAdvice()},
      {"advice_weather", "Give weather advice", "Adds a Weather tab.", configAdvice()}};
  return rows;
}

// Whole numbers, drawn below the steps on the same tab. The unit is part of the title only; the
// value is read, edited and sent as a bare integer.
const std::vector<AgriConfigRow>& agriConfigNumbers() {
  static const std::vector<AgriConfigRow> rows{
      {"harvest_soon_days", "Warn me before a harvest (days)", "Shows on the dashboard this many days before the harvest is due.",
       {"agribusiness_crops"}},
      {"fish_harvest_soon_days", "Warn me before a fish harvest (days)",
       "Shows on the dashboard this many days before the harvest is due.", {"agribusiness_aquaculture"}},
      {"death_alert_percent", "Warn me when deaths reach (%)", "Marked in red in the analysis when more than this die in a period.",
       {"agribusiness_livestock", "agribusiness_poultry", "agribusiness_dairy"}},
      {"default_payment_terms_days", "Pay new farmers after (days)", "Filled in for each new farmer. You can change it per farmer.",
       {"agribusiness_aggregation"}}};
  return rows;
}

// The lists of the second tab. An empty set shows a row to every business, which holds for units,
// kinds of input and kinds of buyer. A key here is the name under which the list is both read and
// written, so it must match the settings exactly.
const std::vector<AgriConfigRow>& agriConfigLists() {
  static const std::vector<AgriConfigRow> rows{
      {"crops", "Crops you grow", "Suggested when planting or selling.", configProduce()},
      {"work_types", "Kinds of field work", "Asked for each job.", {"agribusiness_crops"}},
      {"units", "Units", "The first one is filled in for you.", {}},
      {"area_units", "Land measured in", "The first one is filled in.", {"agribusiness_crops"}},
      {"grades", "Grades", "Used for harvests and deliveries.", configProduce()},
      {"farm_kinds", "Kinds of farm", "Asked for each farm.", {"agribusiness_crops"}},
      {"watering", "How fields are watered", "Asked for each field.", {"agribusiness_crops"}},
      {"animal_kinds", "Kinds of animal", "Asked for each herd.", {"agribusiness_livestock"}},
      {"livestock_products", "What livestock give", "Goes into stock under this name.", {"agribusiness_livestock"}},
      {"poultry_products", "What poultry give", "Goes into stock under this name.", {"agribusiness_poultry"}},
      {"dairy_products", "What the dairy gives", "Goes into stock under this name.", {"agribusiness_dairy"}},
      {"input_kinds", "Kinds of input", "Asked for each input.", {}},
      {"hive_kinds", "Kinds of hive", "Asked for each hive.", {"agribusiness_beekeeping"}},
      {"mushroom_kinds", "Kinds of mushroom", "Asked for each batch. What is picked goes into stock under this name.",
       {"agribusiness_mushrooms"}},
      {"substrates", "Substrates", "What the bags are filled with.", {"agribusiness_mushrooms"}},
      {"mushroom_stages", "Mushroom batch stages", "Add the production stages your business uses.", {"agribusiness_mushrooms"}},
      {"mushroom_work", "Work on mushroom batches", "Add your own activity types before recording work on a batch.",
       {"agribusiness_mushrooms"}},
      {"group_kinds", "Kinds of farmer group", "Asked for each group.", configWithAdvice({"agribusiness_aggregation"})},
      {"buyer_kinds", "Kinds of buyer", "Asked for each buyer.", {}}};
  return rows;
}

// One shared submodule is enough. The test for an empty set is needed because any_of over nothing
// is false and would hide the very rows meant for everyone.
bool AgriConfigurationScreen::_applies(const AgriConfigRow& row, const AgriSubmodules& submodules) {
  return row.modules.empty() ||
         std::any_of(row.modules.begin(), row.modules.end(), [&](const std::string& key) { return submodules.contains(key); });
}

bool AgriConfigurationScreen::_canChange(const std::optional<User>& user) {
  return user && user->hasPermission("change_farmsettings");
}

std::optional<std::int64_t> AgriConfigurationScreen::_wholeNumber(const std::string& text) {
  return readTypedWholeNumber(text);
}

json AgriConfigurationScreen::_listBody(const std::string& key, const std::vector<AgriListEntry>& entries) {
  // Made an array from the start, so a list whose last entry was removed is sent as [] and not as
  // null.
  json items = json::array();
  for (const AgriListEntry& entry : entries) {
    // The value tells a stored entry from a new one. An entry "maize" renamed to "Corn" goes out
    // as {"value": "maize", "label": "Corn"}, and a new one as {"label": "Beans"}.
    if (entry.value) {
      items.push_back({{"value", *entry.value}, {"label", entry.label}});
    } else {
      items.push_back({{"label", entry.label}});
    }
  }
  // The JSON library reads a braced list of pairs that start with a string as an object, so the
  // inner braces make {key: items}. Dropping a pair of them would change the shape.
  return {{"lists", {{key, std::move(items)}}}};
}

// Compares by value and not by label, so an entry renamed elsewhere counts as known and the
// editor's label for it wins. Example: opened with maize and beans, edited to beans and a new
// "Rice", while the settings now hold maize, beans and wheat. Only wheat was not there at the
// start, so the result is beans, Rice, wheat, and the removed maize stays removed.
std::vector<AgriListEntry> AgriConfigurationScreen::_keepAddedSince(std::vector<AgriListEntry> edited,
                                                                    const std::vector<AgriOption>& opened,
                                                                    const std::vector<AgriOption>& now) {
  for (const AgriOption& option : now) {
    const bool known = std::any_of(opened.begin(), opened.end(), [&](const AgriOption& was) { return was.value == option.value; });
    if (!known) edited.push_back({option.value, option.label});
  }
  return edited;
}

// The shared way out for steps and numbers. It reports its own failure, so a caller needs the
// result only if it has something more to do.
async::Task<bool> AgriConfigurationScreen::_save(json body) {
  const auto alive = lifetime();
  auto repository = read(agriRepositoryProvider);
  // Fetched before the wait, because agriChanged has to run even when the user has left the page
  // by then.
  state::Container& container = this->container();
  std::exception_ptr failure;
  try {
    co_await repository->saveSettings(std::move(body));
  } catch (...) {
    failure = std::current_exception();
  }
  // A failure can also mean that the settings differ from what is shown, so those failures cause a
  // new read just as a success does.
  if (!failure || failureLeavesPageStale(failure)) agriChanged(container);
  if (!failure) co_return true;
  // The message needs the context of the page, so it is skipped when the page is gone; the caller
  // still gets false.
  if (alive) AppSnackBar::showError(context(), agriErrorText(failure));
  co_return false;
}

// The switch keeps no state of its own: it shows settings.on and moves once the settings have been
// read again. The guard works per step, so two different steps can be on their way at once while a
// second press on the same one does nothing.
void AgriConfigurationScreen::_switch(const std::string& key, bool on) {
  if (switching_.contains(key)) return;
  // Entered before the task starts, or a task that finished at once would erase the key too early
  // and leave it blocked for good. The callback erases it after success and failure alike. No
  // setState is needed, as nothing drawn depends on this set.
  switching_.insert(key);
  spawnFor(*this, _save(json{{"steps", {{key, on}}}}), [this, key](bool) { switching_.erase(key); }, "saving a farm step");
}

// The row is taken by value so that it lives in the coroutine through the dialog and the save,
// whatever happens to the card that was tapped.
async::Task<void> AgriConfigurationScreen::_changeNumber(AgriConfigRow row, std::int64_t current) {
  const auto alive = lifetime();
  DialogOptions options{.maxWidth = 420};
  OverlayBuilder ask = [title = row.title, current](BuildContext&) -> Node {
    return view<ConfigTextDialog>(ConfigTextDialogProps{.title = title, .start = std::to_string(current), .number = true});
  };
  // The std::int64_t here has to match what ConfigTextDialog closes with when its number flag is
  // set.
  const std::optional<std::int64_t> number = co_await showDialog<std::int64_t>(context(), options, std::move(ask));
  if (!alive || !number) co_return;
  // For the row "death_alert_percent" and the answer 8 this is {"numbers": {"death_alert_percent":
  // 8}}.
  json body{{"numbers", {{row.key, *number}}}};
  co_await _save(std::move(body));
}

// Waits only for the editor to close and expects no result, because the editor saves for itself.
// The stored entries passed in become its starting list and the base of its later merge.
async::Task<void> AgriConfigurationScreen::_editList(AgriConfigRow row, std::vector<AgriOption> stored) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 520, .desktopMinWidth = 420, .desktopHeightFactor = 0.72,
                                  .mobileHeightFactor = 0.72};
  OverlayBuilder editor = withOpenerScopes(context(), [row, stored](BuildContext&) -> Node {
    return view<ConfigListEditor>(ConfigListEditorProps{.row = row, .stored = stored});
  });
  co_await openResponsiveDialog(context(), std::move(options), std::move(editor));
}

namespace {

// A window 479 wide gets 14 at each side, one 480 wide gets 24. The header, the tabs and the rows
// all use it, which keeps their left edges in line.
double configSide(BuildContext& context) { return context.metrics().size.width < 480 ? 14 : 24; }

Node configCard(const KitTones& tones, Node child) {
  return Box{.padding = EdgeInsets::symmetric(14, 12), .color = tones.surface, .border = Border{.color = tones.border, .width = 1},
             .radius = BorderRadius::all(12), .child = std::move(child)};
}

// The limit on lines concerns the lower text only. The list cards pass 1, so a long row of labels
// does not make the card grow; the steps and numbers keep the default for their explanations.
Node configTexts(const KitTones& tones, const std::string& title, const std::string& below, int belowLines = 0) {
  return Column{.gap = 3, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = title, .style = {.weight = 700}},
                             Text{.text = below, .style = {.size = 12, .color = tones.muted}, .maxLines = belowLines}}};
}

}  // namespace

// The common frame of both tabs: it scrolls, and on a wide window the rows stay in a centred
// column of at most 720.
Node AgriConfigurationScreen::_frame(BuildContext& context, Nodes rows) {
  const double side = configSide(context);
  return Scroll{.padding = EdgeInsets::only(side, 12, side, 12),
                .child = Center{.child = Box{.maxWidth = 720,
                                             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                             .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}}};
}

// Users who may not change the settings still see every row that applies, with its present value;
// only the controls are disabled.
Node AgriConfigurationScreen::_steps(BuildContext& context, const AgriSettings& settings, bool canChange) {
  const KitTones tones = kitTones(context.theme());
  Nodes rows;
  for (const AgriConfigRow& step : agriConfigSteps()) {
    if (!_applies(step, props().submodules)) continue;
    rows.push_back(configCard(tones, Row{.gap = 12,
                                         .children = {Expanded{.child = configTexts(tones, step.title, step.explanation)},
                                                      Switch{.key = Key("agri-step-" + step.key),
                                                             .value = settings.on(step.key),
                                                             .onChanged = [this, key = step.key](bool on) { _switch(key, on); },
                                                             .enabled = canChange}}}));
  }
  for (const AgriConfigRow& number : agriConfigNumbers()) {
    if (!_applies(number, props().submodules)) continue;
    // Read once and used for both the card and the dialog, so the dialog starts from the very
    // number the user tapped.
    const std::int64_t current = settings.number(number.key);
    rows.push_back(Tappable{.key = Key("agri-number-" + number.key),
                            .onTap = [this, number, current] { spawnFor(*this, _changeNumber(number, current), "changing a farm number"); },
                            .enabled = canChange,
                            .child = configCard(tones, Row{.gap = 12,
                                                           .children = {Expanded{.child = configTexts(tones, number.title, number.explanation)},
                                                                        Text{.text = std::to_string(current), .style = {.size = 22, .weight = 800}}}})});
  }
  return _frame(context, std::move(rows));
}

Node AgriConfigurationScreen::_lists(BuildContext& context, const AgriSettings& settings, bool canChange) {
  const KitTones tones = kitTones(context.theme());
  Nodes rows;
  for (const AgriConfigRow& list : agriConfigLists()) {
    if (!_applies(list, props().submodules)) continue;
    // Handed to the editor as it was when this card was built, so the merge on saving also covers
    // entries stored between drawing the card and opening the editor.
    const std::vector<AgriOption> stored = settings.list(list.key);
    std::string labels;
    // The separator goes in front of every label but the first: "Maize", then "Maize, Beans". An
    // empty list leaves the line blank.
    for (const AgriOption& option : stored) labels += (labels.empty() ? "" : ", ") + option.label;
    Nodes row{Expanded{.child = configTexts(tones, list.title, labels, 1)}};
    // The arrow promises that the card opens something, so it is left out where the tap is
    // disabled.
    if (canChange) row.push_back(Icon{.name = "chevron_right", .color = tones.muted});
    rows.push_back(Tappable{.key = Key("agri-list-" + list.key),
                            .onTap = [this, list, stored] { spawnFor(*this, _editList(list, stored), "editing a farm list"); },
                            .enabled = canChange,
                            .child = configCard(tones, Row{.gap = 12, .children = std::move(row)})});
  }
  return _frame(context, std::move(rows));
}

Node AgriConfigurationScreen::_header(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const double side = configSide(context);
  Node titles = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                       .children = {Text{.text = "Farm configuration", .style = {.size = 22, .weight = 700}},
                                    Text{.text = "Make the farm pages fit the way you work.", .style = {.size = 13, .color = tones.muted}}}};
  return Box{.padding = EdgeInsets::only(side, 16, side, 4),
             .child = Row{.gap = 12,
                          .children = {Expanded{.child = std::move(titles)},
                                       Button{.key = "agri-what-we-do", .label = "What we do", .icon = "tune",
                                              .variant = ButtonVariant::text,
                                              .onPressed = [this] { pushFromPage(this->context(), "/settings/modules"); }}}}};
}

// Watching both providers redraws the page when the settings or the signed-in user change. Until
// there are settings there is no value to put into a row, so only the progress circle shows.
Node AgriConfigurationScreen::build(BuildContext& context) {
  const auto& settingsValue = watch(agriSettingsProvider);
  const AgriSettings* settings = settingsValue.valueOrNull();
  if (!settings) return Center{.child = CircularProgress{.key = "agri-config-loading"}};
  const bool canChange = _canChange(watch(authProvider).user);
  // Only the chosen tab is built. The numbers follow the order of the tabs in the strip below, and
  // every index other than 0 means the lists, so a third tab would need its own case here.
  Node body = tab_ == 0 ? _steps(context, *settings, canChange) : _lists(context, *settings, canChange);
  const double side = configSide(context);
  return Column{.key = "agri-configuration",
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {_header(context),
                             Box{.padding = EdgeInsets::symmetric(side, 0),
                                 .child = TabStrip{.key = "agri-config-tabs",
                                                   .tabs = {TabItem{.label = "How we work", .icon = "tune"},
                                                            TabItem{.label = "Our lists", .icon = "list"}},
                                                   .selected = tab_,
                                                   .onSelected = [this](int index) { setState([this, index] { tab_ = index; }); }}},
                             Expanded{.child = std::move(body)}}};
}

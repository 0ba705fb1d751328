/*
 * Builds the tabbed configuration screen for restaurant or bar mode and its Service tab, and
 * supplies the write, category and list helpers that the set-up tabs share. A write takes one
 * path: the action is awaited, an optional settle step is told the outcome, the list is read again
 * when it may have changed, and the caller gets either no value or a message to show. Creates go
 * the same way once a key was obtained from a shared WriteKey. The Service tab copies the loaded
 * settings into its editors once; after that the editors, not the provider, are what a save reads.
 */
#include "screens/verticals/restaurant/setup/restaurant_setup_screen.hpp"

#include <algorithm>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "screens/verticals/restaurant/setup/restaurant_setup_rules.hpp"
#include "screens/verticals/restaurant/setup/setup_tabs.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

// Registered when the program's statics are set up. The mode comes from the request's "isBar" flag
// and stays in the props, so one screen class serves both configurations.
const ScreenRegistration<RestaurantSetupScreen> kRestaurantSetupScreen{
    ScreenModule::restaurantMenu,
    [](const ScreenRequest& r) { return ui::view<RestaurantSetupScreen>(RestaurantSetupScreenProps{.isBar = r.flag("isBar")}); }};

// Limits the course editors in two places: fill() cuts a longer loaded list, and the "Add course"
// button goes off at this count.
constexpr std::size_t kMostCourses = 9;

}  // namespace

// ---- shared by the tabs ----

async::Task<void> runSetupWrite(const StatefulView& view, std::function<async::Task<void>()> action, std::function<void()> onDone) {
  // Taken before the wait, because the view may be gone when the write returns. Its context is
  // used afterwards only while this token still holds, so a failure that arrives later is not
  // shown.
  const auto alive = view.lifetime();
  const std::optional<std::string> failure = co_await setupWriteInDialog(view, std::move(action), std::move(onDone));
  if (alive && failure) AppSnackBar::showError(view.context(), *failure);
}

namespace {

// `setupWriteInDialog`, with `settle(failure)` run as soon as the write came back, before the list is read again.
async::Task<std::optional<std::string>> setupWriteSettled(const StatefulView& view, std::function<async::Task<void>()> action,
                                                          std::function<void(const std::exception_ptr&)> settle,
                                                          std::function<void()> onDone, std::optional<std::string> done) {
  // Guards only the success message below. onDone is called without asking this token, so a
  // callback that touches its view has to check the view's lifetime itself.
  const auto alive = view.lifetime();
  // Keeps the exception past the catch block, so that settle, the stale check and the message text
  // all look at the same failure. Null means the write succeeded.
  std::exception_ptr failure;
  try {
    // The closure is a by-value parameter, so it stays in this coroutine's frame, with what it
    // captured, until the awaited task has finished.
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  // Runs on success too, then with a null pointer. It does not depend on the view being alive: the
  // settle function made for creates captures only the key and the path.
  if (settle) settle(failure);
  // Done, perhaps done (no answer came) or refused as the record moved on: the list shows what the server holds.
  if ((!failure || failureLeavesPageStale(failure)) && onDone) onDone();
  // A failure that leaves the page stale has called onDone by now and still returns its text, so a
  // dialog can show the message while the list behind it is read again. Other failures return the
  // text and leave the list alone.
  if (!failure) {
    if (alive && done) AppSnackBar::showSuccess(view.context(), *done);
    co_return std::nullopt;
  }
  co_return writeFailureText(failure);
}

}  // namespace

// The plain write, with no key to settle. No value means success; a text is the failure's message,
// which the caller shows where it fits, such as inside its open dialog. An exception thrown by the
// action ends up as that text instead of reaching the caller.
async::Task<std::optional<std::string>> setupWriteInDialog(const StatefulView& view, std::function<async::Task<void>()> action,
                                                           std::function<void()> onDone, std::optional<std::string> done) {
  // Left empty on purpose: setupWriteSettled tests the function before calling it.
  std::function<void(const std::exception_ptr&)> settleNothing;
  co_return co_await setupWriteSettled(view, std::move(action), std::move(settleNothing), std::move(onDone), std::move(done));
}

// A create under a key that the caller keeps across attempts. `content` only serves to obtain the
// key; `create` has to send the same content itself. `readBack` names the path that settling the
// key is told about.
async::Task<std::optional<std::string>> setupCreateInDialog(const StatefulView& view, std::shared_ptr<WriteKey> keys, nlohmann::json content,
                                                            std::string readBack, std::function<async::Task<void>(std::string key)> create,
                                                            std::function<void()> onDone, std::optional<std::string> done) {
  const KeyedCreate attempt = keyedCreate(*keys, content);
  // Without a key nothing is sent: neither the settle step nor onDone runs, and the caller gets
  // the text that an earlier create may have been recorded.
  if (!attempt.key) co_return std::string(kCreateMayHaveBeenRecorded);
  // The lambda is no coroutine itself. It hands back the task of `create`, which takes the key by
  // value, so that task does not lean on the lambda's copy.
  std::function<async::Task<void>()> action = [create, key = *attempt.key] { return create(key); };
  // Captures the shared pointer by value, so the WriteKey outlives a view that closes during the
  // write and is still told how the create ended.
  std::function<void(const std::exception_ptr&)> settle = [keys, readBack](const std::exception_ptr& failure) {
    settleCreate(*keys, failure, readBack);
  };
  co_return co_await setupWriteSettled(view, std::move(action), std::move(settle), std::move(onDone), std::move(done));
}

// Keeps no state of its own: a press reports the id and the wanted new state, and the caller
// changes its selection and builds again. Selected ids that are not in `categories` get no chip
// and stay in the caller's list untouched.
Node setupCategoryPicker(const std::vector<Category>& categories, const std::vector<std::int64_t>& selected,
                         std::function<void(std::int64_t, bool)> onChanged, bool enabled) {
  Nodes chips;
  for (const Category& category : categories) {
    // Without an id the category could be neither selected nor given a key.
    if (!category.id) continue;
    const std::int64_t id = *category.id;
    // The state as of this build goes into the press handler. With {3, 7} selected, the chip of 7
    // is on and its press reports (7, false); the chip of 5 reports (5, true).
    const bool on = std::find(selected.begin(), selected.end(), id) != selected.end();
    chips.push_back(Chip{.key = Key("setup-category-" + std::to_string(id)),
                         .label = category.name,
                         .selected = on,
                         .onPressed = enabled ? std::function<void()>([onChanged, id, on] { onChanged(id, !on); }) : nullptr});
  }
  return Wrap{.spacing = 8, .runSpacing = 6, .children = std::move(chips)};
}

// Picks one of three bodies in this order: the rows if set, even when there are none in them, then
// the error, then the spinner. A caller therefore leaves `rows` unset to show a failure, and
// passes an empty error while it is loading.
Node setupListPage(BuildContext& context, std::optional<Nodes> rows, std::string error, Key errorKey, Node floatingButton) {
  Node body;
  if (rows) {
    const double side = modulePageSidePadding(context);
    // The bottom padding of 88 lets the last row scroll clear of the floating button, which sits
    // 16 above the edge.
    body = Scroll{.child = Box{.padding = EdgeInsets{side, 16, side, 88},
                               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(*rows)}}};
  } else if (!error.empty()) {
    body = Center{.child = Text{.key = std::move(errorKey), .text = withoutExceptionPrefix(std::move(error)), .align = TextAlign::center}};
  } else {
    body = Center{.child = CircularProgress{}};
  }
  // The button lies over all three bodies, so it is there even while the list loads or after it
  // failed.
  return Stack{.fit = StackFit::expand,
               .children = {std::move(body), Positioned{.right = 16.0, .bottom = 16.0, .child = std::move(floatingButton)}}};
}

// Gives an empty map while the categories load or after they failed, so a list can be shown
// without waiting for them; stationSubtitle then writes category 7 as "#7".
std::map<std::int64_t, std::string> setupCategoryMap(const state::AsyncValue<std::vector<Category>>& categories) {
  std::map<std::int64_t, std::string> names;
  if (categories.hasError() || !categories.valueOrNull()) return names;
  for (const Category& category : *categories.valueOrNull()) {
    if (category.id) names[*category.id] = category.name;
  }
  return names;
}

// ---- the screen ----

Node RestaurantSetupScreen::build(BuildContext&) {
  const bool isBar = props().isBar;
  // The order of the labels has to match the page switch below, as only the index links the two.
  std::vector<TabItem> tabs = isBar ? std::vector<TabItem>{{.label = "Service"}, {.label = "Stations"}, {.label = "Mixers & extras"}}
                                    : std::vector<TabItem>{{.label = "Service"}, {.label = "Dining areas"}, {.label = "Stations"},
                                                           {.label = "Modifiers"}};
  // The builder is handed on to the TabView and may run after this build has returned, so it takes
  // the mode by value.
  auto page = [isBar](BuildContext&, int index) -> Node {
    const SetupTabProps tab{.isBar = isBar};
    // Brings bar positions onto the restaurant's numbering: 1 (Stations) becomes 2 and 2 (Mixers &
    // extras) becomes 3, while 0 stays the Service tab.
    if (isBar && index >= 1) ++index;  // the bar has no dining areas
    switch (index) {
      case 1:
        return view<DiningAreasTab>(tab);
      case 2:
        return view<StationsTab>(tab);
      case 3:
        return view<ModifiersTab>(tab);
      default:
        return view<ServiceSettingsTab>(tab);
    }
  };
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {AppBar{.title = isBar ? "Bar configuration" : "Restaurant configuration"},
                             Expanded{.child = TabView{.key = "setup-tabs",
                                                       .tabs = std::move(tabs),
                                                       .selected = tab_,
                                                       .onSelected = [this](int index) { setState([&] { tab_ = index; }); },
                                                       .pageBuilder = page}}}};
}

// ---- the Service tab ----

void ServiceSettingsTab::dispose() {
  // Both lists are emptied, since the tab can close before the after-frame callback has dropped a
  // removed course's editor.
  courses_.clear();
  released_.clear();
}

// Editors are held by pointer, so the address given to a TextField stays the same when the vector
// grows or courses change places.
void ServiceSettingsTab::addCourse(std::string text) { courses_.push_back(std::make_unique<TextController>(std::move(text))); }

// Called from build() for the first loaded value only. Setting filled_ keeps a later reading of
// the provider, such as the one after a save, from overwriting what is being typed. A rate of 0
// leaves the field empty.
void ServiceSettingsTab::fill(const ServiceSettings& settings) {
  filled_ = true;
  rate_.setText(servicePercentText(settings.serviceChargePercent));
  label_.setText(settings.serviceChargeLabel);
  courses_.clear();
  for (const std::string& name : settings.courseNames) addCourse(name);
  if (courses_.size() > kMostCourses) courses_.resize(kMostCourses);
  requireVoidReason_ = settings.requireVoidReason;
}

// Handles "up", "down" and "remove"; a move past either end, or removing the only course, changes
// nothing.
void ServiceSettingsTab::_changeCourse(std::size_t index, const std::string& entry) {
  // The index was captured when the menu was built, so it is checked against the list as it is
  // now.
  if (index >= courses_.size()) return;
  setState([&] {
    if (entry == "up" && index > 0) {
      // Only the pointers change places, so each text stays with its course: "up" on index 1 of
      // Soup, Main gives Main, Soup.
      std::swap(courses_[index], courses_[index - 1]);
    } else if (entry == "down" && index + 1 < courses_.size()) {
      std::swap(courses_[index], courses_[index + 1]);
    } else if (entry == "remove" && courses_.size() > 1) {
      // Moved aside before the erase, because the field on screen still points at this editor
      // until the next frame is built.
      released_.push_back(std::move(courses_[index]));
      courses_.erase(courses_.begin() + static_cast<std::ptrdiff_t>(index));
      // The field is gone from the next frame; its editor goes after it.
      afterFrame([this] { released_.clear(); });
    }
  });
}

// Checks first and sends after. The rate is checked before the courses, so its message wins when
// both are wrong.
async::Task<void> ServiceSettingsTab::_saveSettings() {
  if (saving_) co_return;
  // A blank rate reads as 0 and passes. Text that does not read gives no value and is turned back
  // below, just as 51 is.
  const std::optional<double> percent = parseServicePercent(rate_.text());
  std::vector<std::string> names;
  for (const auto& course : courses_) names.push_back(trimText(course->text()));
  // From the first press on, the fields mark their own errors as the user types; until then an
  // unfinished entry is not marked.
  setState([&] { validated_ = true; });
  if (!validServicePercent(percent)) {
    setState([&] { error_ = "Enter a service charge rate from 0 to 50."; });
    co_return;
  }
  const bool isBar = props().isBar;
  // Bar mode shows no course fields, so a blank name there could not be corrected and must not
  // block the save.
  if (!isBar && std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.empty(); })) {
    setState([&] { error_ = "Enter a name for each kitchen course."; });
    co_return;
  }
  context().engine().focus().clear();
  setState([&] {
    saving_ = true;
    error_.reset();
  });
  // Built before the wait, from the editors as they stand now. The rate check above has already
  // turned back a missing value, so percent can be dereferenced.
  const nlohmann::json body = serviceSettingsBody(
      {.percent = *percent, .label = label_.text(), .courses = names, .requireVoidReason = requireVoidReason_, .isBar = isBar});
  const auto alive = lifetime();
  auto repository = read(restaurantServiceRepositoryProvider);
  std::exception_ptr failure;
  try {
    co_await repository->saveSettings(body);
  } catch (...) {
    failure = std::current_exception();
  }
  // The tab may have been disposed during the wait, so its members and context are not touched
  // before this check.
  if (!alive) co_return;
  if (failure) {
    // Set without a setState of its own: the one at the end, reached after success and failure
    // alike, builds the page with it.
    error_ = writeFailureText(failure);
  } else {
    invalidate(serviceSettingsProvider);
    AppSnackBar::showSuccess(context(), "Service settings saved");
  }
  setState([&] { saving_ = false; });
}

Node ServiceSettingsTab::build(BuildContext& context) {
  const auto& settings = watch(serviceSettingsProvider);
  const ServiceSettings* loaded = settings.valueOrNull();
  // A value that is held wins over an error, so a failed reading again does not replace the form
  // and the text typed in it. The error page needs both an error and no value.
  if (!loaded) {
    if (settings.hasError()) {
      return ErrorRetry{.key = "setup-service-error",
                        .what = "the service settings", .failure = settings.error(),
                        .onRetry = [this] { invalidate(serviceSettingsProvider); }};
    }
    return Center{.child = CircularProgress{}};
  }
  // Has to come before the rate is parsed and the course rows are built, as both read the editors
  // in this same pass.
  if (!filled_) fill(*loaded);
  const bool isBar = props().isBar;
  const bool editable = !saving_;
  const Theme& theme = context.theme();
  const std::optional<double> percent = parseServicePercent(rate_.text());

  Nodes sections;
  sections.push_back(TavrinSectionCard{.child = Column{.gap = 12,
                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {TextField{.key = "setup-rate",
                                             .controller = &rate_,
                                             .label = "Rate (%)",
                                             .helper = "Enter 0 or leave blank to turn it off.",
                                             .error = validated_ && !validServicePercent(percent) ? "Enter a rate from 0 to 50." : "",
                                             .enabled = editable,
                                             .onChanged = [this](const std::string&) { setState(); }},
                                   TextField{.key = "setup-label",
                                             .controller = &label_,
                                             .label = "Name printed on the bill",
                                             .enabled = editable,
                                             .maxLength = 60}}},
                                       .title = "Service charge",
                                       .subtitle = "Applies to new table checks, takeaway checks and bar tabs. Open checks keep their current rate.",
                                       .look = CardLook::module});
  if (!isBar) {
    Nodes rows;
    const std::size_t count = courses_.size();
    for (std::size_t i = 0; i < count; ++i) {
      // Keys and labels follow the position, not the course: after a move, the field in place 2
      // keeps its key and gets the other course's editor.
      const std::string position = std::to_string(i + 1);
      const bool empty = trimText(courses_[i]->text()).empty();
      // The enabled flags mirror the conditions in _changeCourse. With a single course all three
      // are off; with three, the first cannot go up and the last cannot go down.
      std::vector<RowMenuAction> actions{
          {.value = "up", .label = "Move up", .enabled = editable && i > 0,
           .onSelected = [this, i] { _changeCourse(i, "up"); }},
          {.value = "down", .label = "Move down", .enabled = editable && i + 1 < count,
           .onSelected = [this, i] { _changeCourse(i, "down"); }},
          {.value = "remove", .label = "Remove course", .enabled = editable && count > 1,
           .onSelected = [this, i] { _changeCourse(i, "remove"); }}};
      rows.push_back(Row{.gap = 8,
                         .crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {Expanded{.child = TextField{.key = Key("setup-course-" + position),
                                                                  .controller = courses_[i].get(),
                                                                  .label = "Course " + position,
                                                                  .error = validated_ && empty ? "Enter a course name." : "",
                                                                  .enabled = editable,
                                                                  .maxLength = 40,
                                                                  .onChanged = [this](const std::string&) { setState(); }}},
                                      view<RowMenuButton>(RowMenuProps{.actions = std::move(actions),
                                                                       .tooltip = "Course " + position + " actions",
                                                                       .key = Key("setup-course-menu-" + position),
                                                                       .enabled = editable})}});
    }
    // A new course starts blank, so saving is refused until it has a name.
    rows.push_back(Align{.alignment = alignment::centerLeft,
                         .child = Button{.key = "setup-course-add",
                                         .label = "Add course",
                                         .icon = "add",
                                         .variant = ButtonVariant::text,
                                         .onPressed = [this] { setState([&] { addCourse({}); }); },
                                         .enabled = editable && count < kMostCourses}});
    sections.push_back(TavrinSectionCard{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)},
                                         .title = "Kitchen courses",
                                         .subtitle = "Staff use these names to group dishes and send courses to the kitchen when needed. Use one course if you "
                    "serve everything together.",
                                         .look = CardLook::module});
  }
  sections.push_back(TavrinSectionCard{.child = Column{.gap = 4,
                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {Switch{.key = "setup-void-reason",
                                          .value = requireVoidReason_,
                                          .onChanged = [this](bool on) { setState([&] { requireVoidReason_ = on; }); },
                                          .enabled = editable,
                                          .label = "Require a reason for voiding"},
                                   Text{.text = isBar ? "Applies when voiding a tab or a drink already sent."
                                                      : "Applies when voiding a check or an item already sent.",
                                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}},
                                       .title = "Voids", .look = CardLook::module});

  Nodes footer;
  // Holds the last attempt's message. Correcting a field does not clear it; the next attempt that
  // passes the checks does.
  if (error_) footer.push_back(Text{.key = "setup-service-message", .text = *error_, .style = {.color = theme.colors.error}});
  footer.push_back(Button{.key = "setup-service-save",
                          .label = saving_ ? "Saving..." : "Save settings",
                          .onPressed = [this] { spawnFor(*this, _saveSettings(), "save service settings"); },
                          .enabled = !saving_});
  const double side = modulePageSidePadding(context);
  // The footer lies outside the scroll area, so the message and the button stay in view however
  // many courses there are.
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = Scroll{.child = Box{.padding = EdgeInsets::symmetric(side, 16),
                                                                   .alignment = alignment::topCenter,
                                                                   .child = Box{.maxWidth = 720.0,
                                                                                .child = Column{.gap = 16,
                                                                                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                .children = std::move(sections)}}}}},
                             Box{.padding = EdgeInsets::symmetric(side, 12),
                                 .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(footer)}}}};
}

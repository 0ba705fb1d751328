/*
 * Shows departments and positions as two searchable lists and runs their create, edit and delete
 * flows. The selected tab index decides which list is built and what the Add button creates. Both
 * lists go through one tab template and one row layout; a row's buttons start a coroutine with
 * that row's record. The dialogs hand their values to the body functions, which turn them into the
 * JSON that is sent. Writes do not patch the shown lists: they invalidate the provider, and the
 * tab draws whatever the next read brings.
 */
#include "screens/staff/departments_screen.hpp"

#include <fmt/format.h>

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/quick_create_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/staff/components/staff_reload.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"

using json = nlohmann::json;

namespace {

// Nothing below names this object; it ties the screen type to the staff module just by existing at
// namespace scope.
const ScreenRegistration<DepartmentsScreen> kDepartmentsScreen{ScreenModule::staff};

// Reads a text value leniently: a missing key, a null or a number all give an empty string, and "
// Kitchen " gives "Kitchen".
std::string setupText(const json& values, const char* key) {
  const auto found = values.find(key);
  // The type test must come before get, which throws when the JSON value is not a string.
  return found != values.end() && found->is_string() ? trimText(found->get<std::string>()) : std::string();
}

// Counts as set only for a JSON true; a missing key, the string "true" or the number 1 gives
// false.
bool setupFlag(const json& values, const char* key) {
  const auto found = values.find(key);
  return found != values.end() && found->is_boolean() && found->get<bool>();
}

// The fields common to both dialogs. Their keys must match the ones departmentBody reads, and the
// name must stay first, because editPosition inserts its department picker by index right after
// it.
std::vector<QuickCreateField> setupFields(const std::string& name, const std::string& description, bool active) {
  return {{.key = "name", .label = "Name", .required = true, .initialValue = name},
          {.key = "description", .label = "Description", .initialValue = description, .maxLines = 3},
          {.key = "is_active", .label = "Active", .type = QuickCreateFieldType::toggle, .initialToggle = active}};
}

}  // namespace

std::string departmentRowSubtitle(const StaffDepartment& department) {
  std::vector<std::string> parts;
  if (!department.code.empty()) parts.push_back(department.code);
  // The count is added even when it is 0, so the line is never empty: a department with no code
  // and no manager reads "0 staff".
  parts.push_back(std::to_string(department.staffCount) + " staff");
  if (!department.managerName.empty()) parts.push_back("Manager: " + department.managerName);
  return fmt::format("{}", fmt::join(parts, " - "));
}

std::string positionRowSubtitle(const StaffPosition& position) {
  std::vector<std::string> parts;
  if (!position.code.empty()) parts.push_back(position.code);
  if (!position.departmentName.empty()) parts.push_back(position.departmentName);
  // With code "CK", department "Kitchen" and three members the line reads "CK - Kitchen - 3
  // staff"; unset parts leave no stray separator because the join sees only the parts that were
  // added.
  parts.push_back(std::to_string(position.staffCount) + " staff");
  return fmt::format("{}", fmt::join(parts, " - "));
}

// All three keys are written whatever the dialog held, so a description the user cleared goes out
// as an empty string instead of being left out.
json departmentBody(const json& values) {
  json body = json::object();
  body["name"] = setupText(values, "name");
  body["description"] = setupText(values, "description");
  body["is_active"] = setupFlag(values, "is_active");
  return body;
}

json positionBody(const json& values) {
  // A position shares the department's three fields, so a key added to departmentBody is sent for
  // positions as well.
  json body = departmentBody(values);
  // Null stands unless the whole text parses, so each failing path below needs no handling of its
  // own.
  json department = nullptr;
  const std::string picked = setupText(values, "department");
  if (!picked.empty()) {
    try {
      std::size_t used = 0;
      const long long id = std::stoll(picked, &used);
      // stoll stops at the first character that is no digit, so the number counts only if it used
      // the whole text: "12" gives 12, while "12a" uses two of three characters and stays null.
      // Text with no leading number, or a number too large, throws and stays null too.
      if (used == picked.size()) department = id;
    } catch (const std::exception&) {
    }
  }
  // The key is sent even when null, so picking "No department" on an existing position is stated
  // in the body rather than passed over.
  body["department"] = department;
  return body;
}

// ---- rows ----

ui::Node DepartmentsScreen::setupRow(ui::BuildContext& context, const std::string& key, const char* icon,
                                     const std::string& title, const std::string& subtitle, bool active,
                                     std::function<void()> onEdit, std::function<void()> onDelete) {
  using namespace ui;
  const Theme& theme = context.theme();
  const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
  // The child keys grow from the row's key: "department-7" gives "department-7-edit" and
  // "department-7-delete". The status icon's key also carries its state, "department-7-active" or
  // "department-7-inactive", so the state can be told from the key alone. The expanded column
  // takes the width that the icons and buttons leave, and long texts are cut by their line limits.
  return Box{
      .key = key,
      .padding = EdgeInsets::symmetric(14, 10),
      .margin = EdgeInsets::only(0, 0, 0, 8),
      .color = card.color,
      .border = card.border,
      .radius = card.radius,
      .child = Row{.gap = 12,
                   .children = {tintedIconBubble(context, icon),
                                Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = title,
                                                                           .style = {.size = 15, .weight = 800, .color = theme.colors.onSurface},
                                                                           .maxLines = 1},
                                                                      Text{.text = subtitle,
                                                                           .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                           .maxLines = 2}}}},
                                Icon{.key = key + "-" + (active ? "active" : "inactive"), .name = active ? "check_circle" : "block",
                                     .size = 20, .color = active ? theme.colors.primary : theme.colors.outline},
                                IconButton{.key = key + "-edit", .icon = "edit", .onPressed = std::move(onEdit), .tooltip = "Edit"},
                                IconButton{.key = key + "-delete", .icon = "delete", .onPressed = std::move(onDelete),
                                           .tooltip = "Delete"}}}};
}

// ---- tabs ----

namespace {

// The words of one set-up tab.
struct SetupTabTexts {
  // Prefix of the keys of the tab's states: "departments" gives "departments-error",
  // "departments-empty" and "departments-list". The tabs fill this struct by position and all
  // members have the same type, so reordering them would swap the words without a compile error.
  const char* key;
  const char* errorTitle;
  const char* emptyIcon;
  const char* emptyTitle;
  const char* emptyMessage;
  const char* searchHint;
};

// A tab's list: a skeleton while it loads, its error or empty state, else the searchable rows.
template <typename T>
ui::Node setupTabBody(const state::AsyncValue<std::vector<T>>& value, const SetupTabTexts& texts,
                      std::function<ListSearchValues(const T&)> searchTexts,
                      std::function<ui::Node(ui::BuildContext&, const T&)> row) {
  using namespace ui;
  // The error is tested first, so a failed read shows its message even if the value still carries
  // an earlier list.
  if (value.hasError()) {
    return StaffEmptyState{.key = std::string(texts.key) + "-error", .icon = "error_outline", .title = texts.errorTitle,
                           .message = withoutExceptionPrefix(value.errorMessage())};
  }
  const auto* list = value.valueOrNull();
  // A list that is being read again is replaced by the skeleton too, so rows from before a write
  // are not offered for editing while the value reports loading.
  if (!list || value.isLoading()) return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  // This concerns a business with no records at all; a search that matches nothing is left to the
  // filtered list below.
  if (list->empty()) {
    return StaffEmptyState{.key = std::string(texts.key) + "-empty", .icon = texts.emptyIcon, .title = texts.emptyTitle,
                           .message = texts.emptyMessage};
  }
  // The builder captures the row function by value because it may run after this function has
  // returned and its parameters are gone. It is handed the rows to show and builds each of them,
  // so the list is not built lazily.
  return FilteredList<T>{.key = std::string(texts.key) + "-list",
                         .items = *list,
                         .searchTexts = std::move(searchTexts),
                         .builder = [row](BuildContext& c, const std::vector<T>& shown) -> Node {
                           Nodes rows;
                           for (const T& item : shown) rows.push_back(row(c, item));
                           return Scroll{.padding = EdgeInsets::symmetric(16, 8),
                                         .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .children = std::move(rows)}};
                         },
                         .searchHint = texts.searchHint};
}

}  // namespace

ui::Node DepartmentsScreen::departmentsTab(ui::BuildContext&) {
  const SetupTabTexts texts{"departments", "Could not load departments", "apartment", "No departments",
                            "Create departments for staff grouping and workflows.", "Find a department"};
  // The search covers the name, the code and the manager's name, which are the texts a row
  // displays apart from its staff count.
  return setupTabBody<StaffDepartment>(
      watch(staffDepartmentsProvider), texts,
      [](const StaffDepartment& d) { return ListSearchValues{d.name, d.code, d.managerName}; },
      [this](ui::BuildContext& c, const StaffDepartment& d) {
        // Both handlers copy the record, so they still hold valid data if the list is replaced
        // before the press. The true passed to remove selects the department branch; positions
        // pass false.
        return setupRow(c, "department-" + std::to_string(d.id), "apartment", d.name, departmentRowSubtitle(d), d.isActive,
                        [this, d] { ui::spawnFor(*this, editDepartment(d)); },
                        [this, d] { ui::spawnFor(*this, remove(true, d.id, d.name)); });
      });
}

ui::Node DepartmentsScreen::positionsTab(ui::BuildContext&) {
  const SetupTabTexts texts{"positions", "Could not load positions", "badge", "No positions",
                            "Create positions before adding staff members.", "Find a position"};
  // Works as the departments tab does, over the positions provider, with the department's name
  // searchable in place of the manager's.
  return setupTabBody<StaffPosition>(
      watch(staffPositionsProvider), texts,
      [](const StaffPosition& p) { return ListSearchValues{p.name, p.code, p.departmentName}; },
      [this](ui::BuildContext& c, const StaffPosition& p) {
        return setupRow(c, "position-" + std::to_string(p.id), "badge", p.name, positionRowSubtitle(p), p.isActive,
                        [this, p] { ui::spawnFor(*this, editPosition(p)); },
                        [this, p] { ui::spawnFor(*this, remove(false, p.id, p.name)); });
      });
}

// ---- dialogs ----

void DepartmentsScreen::add() {
  // The numbers follow the order of the tab items in build: 0 is departments and anything else is
  // positions. Passing no record makes the dialog a create.
  if (tab_ == 0) {
    ui::spawnFor(*this, editDepartment(std::nullopt));
  } else {
    ui::spawnFor(*this, editPosition(std::nullopt));
  }
}

async::Task<void> DepartmentsScreen::editDepartment(std::optional<StaffDepartment> department) {
  state::Container& providers = container();
  auto repository = read(staffRepositoryProvider);
  // The id is what separates an edit from a create for the save: it is none for a new record, and
  // the save gets both the update and the create call of the repository.
  const std::optional<std::int64_t> id = department ? std::optional<std::int64_t>(department->id) : std::nullopt;
  // The reread holds the page's providers, should the save outlive the page.
  std::function<void()> reread = [&providers, keep = staffContainerOwner(context())] { providers.invalidate(staffDepartmentsProvider); };
  auto save = dialogRecordSave<StaffDepartment>(repository, id, "department", "/api/staff/departments/", &departmentBody,
                                                &StaffRepository::updateDepartment,
                                                &StaffRepository::createDepartment, std::move(reread));
  // A new department starts with blank texts and the active flag on; an edit starts from the
  // record's own values.
  auto fields = setupFields(department ? department->name : "", department ? department->description : "",
                            department ? department->isActive : true);
  // The dialog's result is not used, as the list is refreshed through the reread given to the
  // save. No member is touched after this wait, so no lifetime check follows it.
  co_await showQuickCreateOptionDialog<StaffDepartment>(context(), std::move(fields), "apartment", std::move(save),
                                                        department ? "Edit Department" : "Create Department",
                                                        department ? "Save" : "Create");
}

async::Task<void> DepartmentsScreen::editPosition(std::optional<StaffPosition> position) {
  // The lifetime is taken before the first wait, because the page may be left while the
  // departments are still being read.
  const auto alive = lifetime();
  state::Container& providers = container();
  auto repository = read(staffRepositoryProvider);
  std::vector<StaffDepartment> departments;
  try {
    departments = co_await read(staffDepartmentsProvider.future());
  } catch (const std::exception&) {
    // The picker then offers only "No department".
  }
  // The context used for the dialog below belongs to the page, so the coroutine must end here if
  // the page has gone.
  if (!alive) co_return;
  // The empty value is the one positionBody turns into null, and the other options carry the
  // department id as text, which it parses back into a number.
  std::vector<QuickCreateFieldOption> options{{.value = "", .label = "No department"}};
  for (const StaffDepartment& d : departments) options.push_back({.value = std::to_string(d.id), .label = d.name});
  auto fields = setupFields(position ? position->name : "", position ? position->description : "",
                            position ? position->isActive : true);
  // A new position and one without a department both preselect the empty value, which is "No
  // department".
  const std::string chosen = position && position->department ? std::to_string(*position->department) : "";
  // Index 1 puts the picker between the name and the description; the field list is never empty
  // here, since setupFields returns fixed entries.
  fields.insert(fields.begin() + 1, QuickCreateField{.key = "department", .label = "Department",
                                                     .type = QuickCreateFieldType::dropdown, .initialValue = chosen,
                                                     .options = std::move(options)});
  const std::optional<std::int64_t> id = position ? std::optional<std::int64_t>(position->id) : std::nullopt;
  // Only the positions are read again after this save, since the dialog changes no department.
  std::function<void()> reread = [&providers, keep = staffContainerOwner(context())] { providers.invalidate(staffPositionsProvider); };
  auto save = dialogRecordSave<StaffPosition>(repository, id, "position", "/api/staff/positions/", &positionBody,
                                              &StaffRepository::updatePosition,
                                              &StaffRepository::createPosition, std::move(reread));
  co_await showQuickCreateOptionDialog<StaffPosition>(context(), std::move(fields), "badge", std::move(save),
                                                      position ? "Edit Position" : "Create Position",
                                                      position ? "Save" : "Create");
}

// Deletes a department or a position after a confirmation; the flag picks the dialog's key and
// warning, the repository call and the list to read again, so these choices must stay in step.
async::Task<void> DepartmentsScreen::remove(bool department, std::int64_t id, std::string name) {
  const auto alive = lifetime();
  state::Container& providers = container();
  auto repository = read(staffRepositoryProvider);
  const bool confirmed = co_await askToConfirm(
      context(), department ? "department-remove" : "position-remove", "Delete " + name + "?",
      department ? "Departments with staff may be blocked by the server." : "Positions assigned to staff may be blocked by the server.",
      "Cancel", "Delete", true);
  // Both tests are needed: the user may cancel, and the page may be left while the question is
  // open.
  if (!confirmed || !alive) co_return;
  // The text is held here instead of being shown in the handler, so that the list is marked for
  // reading again before any message appears.
  std::optional<std::string> failure;
  try {
    if (department) {
      co_await repository->deleteDepartment(id);
    } else {
      co_await repository->deletePosition(id);
    }
  } catch (const std::exception& error) {
    // Perhaps done (no answer came): the list read below shows what the server holds.
    failure = writeFailureText(error);
  }
  // Reached after success and failure alike; only the list of the deleted kind is invalidated.
  if (department) {
    providers.invalidate(staffDepartmentsProvider);
  } else {
    providers.invalidate(staffPositionsProvider);
  }
  // The message needs the page's context, so nothing is shown once the page has been left.
  if (!alive) co_return;
  // A refused delete (staff still assigned) says why instead of doing nothing visible.
  if (failure) AppSnackBar::showError(context(), *failure);
}

// ---- page ----

ui::Node DepartmentsScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // Only the selected tab's body is built, so a build of this page watches one of the two
  // providers, not both.
  Node body = tab_ == 0 ? departmentsTab(context) : positionsTab(context);
  // The Add button stays the same on both tabs because add reads the tab index at the press.
  // Changing the tab goes through setState, which rebuilds the page with the other body. The
  // expanded slot gives that body the height left under the tab bar, which bounds the scrolling
  // list inside it.
  return SnackBarHost{.child = HeaderCardPage{
                          .title = "Staff Setup",
                          .actions = {Button{.key = "setup-add", .label = "Add", .icon = "add", .onPressed = [this] { add(); }}},
                          .body = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .children = {Box{.padding = EdgeInsets::symmetric(16, 0),
                                                          .child = TavrinTabs{.key = "setup-tabs",
                                                                              .selectedIndex = tab_,
                                                                              .onChanged = [this](int index) { setState([&] { tab_ = index; }); },
                                                                              .items = {{.label = "Departments", .icon = "apartment"},
                                                                                        {.label = "Positions", .icon = "badge"}},
                                                                              .showDescriptions = false}},
                                                      Expanded{.child = std::move(body)}}}}};
}

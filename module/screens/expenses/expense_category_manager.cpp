/*
 * Draws a searchable list of expense categories and runs the changes a user starts from it.
 * Rendering reads `props().categories`, `filter_`, `query_` and `busy_`. The coroutines at the end
 * of the file gather what they need, if need be through a dialog, wrap one repository call in a
 * function that yields a success message and pass it to `_do`. `_do` owns `busy_`, reports the
 * outcome and asks the parent to reload; the list held here is never edited in place. After a wait
 * that can outlast the view, the coroutines test `alive` before touching `this` again.
 */
#include "screens/expenses/expense_category_manager.hpp"

#include <algorithm>

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/expenses_providers.hpp"
#include "screens/expenses/expense_lists.hpp"
#include "screens/expenses/expense_review.hpp"
#include "screens/expenses/expense_widgets.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/shown_failure.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;
using namespace ui;

namespace {

using tones::kAmber;
using tones::kRed;

// Readable ledger account of a category, used in the merge warning. With code "5100" and name
// "Rent" it gives "5100 Rent"; with no code the trim drops the leading space and leaves "Rent";
// with neither it is empty, which `_merge` turns into "no account".
std::string accountText(const ExpenseCategory& category) {
  if (category.accountName.empty()) return category.accountCode;
  return trimText(category.accountCode + " " + category.accountName);
}

// Reads one field of a loosely typed JSON entry without throwing on its shape: a non-object, a
// missing key and null all give an empty string. A value that is not a string comes back as its
// JSON text, so an account code sent as the number 5100 still reads "5100".
std::string entryText(const json& entry, const char* key) {
  if (!entry.is_object()) return {};
  // The lookup goes through `find` because `operator[]` on a const JSON object must not be used
  // with a key that is absent.
  const auto found = entry.find(key);
  if (found == entry.end() || found->is_null()) return {};
  return found->is_string() ? found->get<std::string>() : found->dump();
}

// True when the entry carries a boolean `exists` set to true. A missing field or one of another
// type counts as not existing, so such an entry stays selectable and starts out ticked in the
// dialog.
bool entryExists(const json& entry) {
  if (!entry.is_object()) return false;
  const auto found = entry.find("exists");
  return found != entry.end() && found->is_boolean() && found->get<bool>();
}

// ---- the merge dialog ----

struct MergeDialogProps {
  ExpenseCategory source;
  std::vector<ExpenseCategory> candidates;
  // Target to preselect, by id; none when the merge starts from a row's menu, and then the Merge
  // button stays disabled until a category is picked.
  std::optional<std::int64_t> suggested;
};

// Lets the user pick the category that `source` is merged into. It sends nothing itself: it closes
// with the chosen id, and `_merge` does the rest.
class MergeDialogState final : public StatefulViewOf<MergeDialogProps> {
 public:
  Node build(BuildContext&) override {
    const auto& p = props();
    std::vector<DropdownOption> options;
    for (const auto& candidate : p.candidates) {
      std::string subtitle = std::to_string(candidate.expenseCount) + " expense(s)";
      if (!candidate.isActive) subtitle += " - switched off";
      // The dropdown works with string values, so the id travels as text and is parsed back in
      // `onChanged`. The search text also holds the code, so a category can be found by a code
      // that its label does not show.
      options.push_back({.value = std::to_string(candidate.id),
                         .label = candidate.name,
                         .subtitle = std::move(subtitle),
                         .searchText = candidate.name + " " + candidate.code});
    }
    const std::string text = "Its " + std::to_string(p.source.expenseCount) +
                             " expense(s) move to the category you choose, then \"" + p.source.name +
                             "\" is removed. Reports will show them under one name.";
    std::optional<std::string> value;
    if (chosen_) value = std::to_string(*chosen_);
    return SizedBox{
        .width = 480.0,
        .child = AlertDialog{
            .icon = "merge",
            .title = "Merge " + p.source.name,
            .content = Column{.gap = 14,
                              .crossAxisAlignment = CrossAxisAlignment::stretch,
                              .mainAxisSize = MainAxisSize::min,
                              .children = {Text{.text = text},
                                           SearchableDropdownField{
                                               .key = "merge-target",
                                               .options = std::move(options),
                                               .value = value,
                                               .onChanged = [this](const std::optional<std::string>& picked) {
                                                 setState([&] {
                                                   // Clearing first means that a pick of nothing leaves
                                                   // no target, which disables Merge on the rebuild.
                                                   // `std::stoll` can rely on digits here, since the
                                                   // option values were made with `std::to_string` from
                                                   // ids.
                                                   chosen_.reset();
                                                   if (picked) chosen_ = std::stoll(*picked);
                                                 });
                                               },
                                               .labelText = "Merge into",
                                               .searchHintText = "Search categories",
                                               .clearable = false}}},
            .actions = {Button{.key = "merge-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                               .onPressed = [this] { closePopup(this->context(), false); }},
                        Button{.key = "merge-confirm",
                               .label = "Merge",
                               .icon = "merge",
                               .onPressed = [this] {
                                 // Checked again although the button is disabled without a choice,
                                 // because dereferencing an empty optional would be undefined
                                 // behaviour.
                                 if (chosen_) closePopup(this->context(), *chosen_);
                               },
                               .enabled = chosen_.has_value()}}}};
  }

 protected:
  // The suggestion is copied once, when the state starts. From then on `chosen_` alone decides, so
  // a rebuild does not put the suggestion back over the user's pick.
  void initState() override { chosen_ = props().suggested; }

 private:
  std::optional<std::int64_t> chosen_;
};

// ---- the standard set ----

struct StandardDialogProps {
  std::vector<json> entries;
};

// Shows the standard categories as a checklist and closes with the names to add. `selected_` holds
// just the names that would be added, while entries that already exist are drawn ticked but locked
// and stay out of it. With 12 entries of which 5 exist, it opens with 7 selected and the button
// reads "Add 7".
class StandardDialogState final : public StatefulViewOf<StandardDialogProps> {
 public:
  Node build(BuildContext& context) override {
    const KitTones tones = kitTones(context.theme());
    Nodes rows{Text{.text = "Each category says what a cost is and posts it to one ledger account, so your profit and "
                            "loss reads cleanly. Categories you already have are left as they are."}};
    for (const json& entry : props().entries) {
      const std::string name = entryText(entry, "name");
      const bool exists = entryExists(entry);
      // An existing entry is ticked by its `exists` flag, not through `selected_`, so it shows as
      // present without being counted or sent.
      const bool ticked = exists || std::find(selected_.begin(), selected_.end(), name) != selected_.end();
      std::vector<std::string> parts;
      const std::string account =
          trimText(entryText(entry, "account_code") + " " + entryText(entry, "account_name"));
      if (!account.empty()) parts.push_back(account);
      if (exists) parts.push_back("you have this one");
      const std::string description = entryText(entry, "description");
      if (!description.empty()) parts.push_back(description);
      std::string subtitle;
      // Joins the parts that are there with " - ", with no separator before the first: "5100 Rent"
      // and "you have this one" become "5100 Rent - you have this one". An entry with no parts
      // gets an empty subtitle.
      for (const auto& part : parts) subtitle += (subtitle.empty() ? "" : " - ") + part;
      rows.push_back(Row{.key = "standard-" + name,
                         .gap = 8,
                         .crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {Checkbox{.key = "standard-check-" + name,
                                               .value = ticked,
                                               .onChanged = [this, name](bool on) {
                                                 setState([&] {
                                                   // Erasing before the push keeps a name from being
                                                   // listed twice if the box reports the same state
                                                   // again. A name that is unticked and ticked again
                                                   // moves to the end of the list.
                                                   std::erase(selected_, name);
                                                   if (on) selected_.push_back(name);
                                                 });
                                               },
                                               .enabled = !exists},
                                      Expanded{.child = Column{.gap = 2,
                                                               .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                               .mainAxisSize = MainAxisSize::min,
                                                               .children = {Text{.text = name, .style = {.weight = 700}},
                                                                            Text{.text = subtitle,
                                                                                 .style = {.size = 12, .color = tones.muted}}}}}}});
    }
    // The button's callback gets its own copy of the selection. Each tick goes through `setState`,
    // so the rebuild makes a new copy and the count in the label matches what the dialog closes
    // with.
    const std::vector<std::string> chosen = selected_;
    return SizedBox{
        .width = 620.0,
        .child = AlertDialog{
            .icon = "auto_awesome",
            .title = "Standard expense categories",
            .content = SizedBox{.height = 480.0,
                                .child = Scroll{.child = Column{.gap = 10,
                                                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min,
                                                                .children = std::move(rows)}}},
            .actions = {Button{.key = "standard-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                               .onPressed = [this] { closePopup(this->context(), false); }},
                        Button{.key = "standard-add",
                               .label = "Add " + std::to_string(chosen.size()),
                               .onPressed = [this, chosen] { closePopup(this->context(), chosen); },
                               .enabled = !chosen.empty()}}}};
  }

 protected:
  // Preselects the entries the business does not have yet, so accepting the dialog unchanged adds
  // the whole remainder.
  void initState() override {
    for (const json& entry : props().entries) {
      if (!entryExists(entry)) selected_.push_back(entryText(entry, "name"));
    }
  }

 private:
  std::vector<std::string> selected_;
};

// Asks a yes or no question and completes when the dialog has closed. `context` is a reference
// held across that wait, so the caller must check its own lifetime before using its view again.
// `destructive` changes just the colour of the confirm button.
async::Task<bool> confirmDialog(BuildContext& context, std::string title, std::string message, std::string confirm,
                                bool destructive) {
  DialogOptions options{.maxWidth = 480};
  // The texts are captured by value, so the builder owns what it draws and can be run for more
  // than one build.
  OverlayBuilder builder = [title, message, confirm, destructive](BuildContext& c) -> Node {
    return AlertDialog{.title = title,
                       .content = Text{.text = message},
                       .actions = {Button{.key = "confirm-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = "confirm-ok",
                                          .label = confirm,
                                          .onPressed = [&c] { closePopup(c, true); },
                                          .background = destructive ? std::optional<Color>(kRed) : std::nullopt}}};
  };
  const std::optional<bool> answer = co_await showDialog<bool>(context, options, builder);
  // Closing without an answer counts as a refusal, so a dismissed dialog can't start the action.
  co_return answer.value_or(false);
}

}  // namespace

// ---- the manager ----

Node _CategoryManagerState::build(BuildContext& context) {
  // The permissions are watched, not read once, so a change in what the user may do rebuilds the
  // controls that depend on it.
  const bool create = watch(canProvider(AppAction::expenseCategoryCreate));
  const bool manage = watch(canProvider(AppAction::expenseCategoryManage));
  const bool remove = watch(canProvider(AppAction::expenseCategoryDelete));
  const auto& categories = props().categories;
  // Duplicates are looked for in the full list, before search and filter apply. A group is
  // therefore still offered when some of its members are hidden in the rows below, for example
  // because they are switched off.
  const auto groups = findDuplicateCategories(categories);
  // The ids of all grouped categories in one flat list, which lets each row below be marked as a
  // possible duplicate. The marking does not depend on the merge permissions, unlike the panel.
  std::vector<std::int64_t> flagged;
  for (const auto& group : groups) {
    for (const auto& category : group) flagged.push_back(category.id);
  }

  Nodes children;
  if (create) {
    children.push_back(Align{.alignment = alignment::centerLeft,
                             .widthFactor = 1,
                             .child = Button{.key = "categories-standard",
                                             .label = "Set up standard categories",
                                             .icon = "auto_awesome",
                                             .variant = ButtonVariant::outlined,
                                             .onPressed = [this] { spawnFor(*this, _standard(), "standard categories"); },
                                             .enabled = !busy_}});
  }
  // A merge changes one category and removes another, so the panel needs both the manage and the
  // delete permission. `row` applies the same pair to its menu entry.
  if (!groups.empty() && manage && remove) children.push_back(duplicatesPanel(context, groups));
  children.push_back(TextField{.key = "categories-search",
                               .hint = "Search categories",
                               .prefixIcon = "search",
                               .onChanged = [this](const std::string& text) { setState([&] { query_ = trimText(text); }); }});
  Nodes chips;
  // The first of each pair is the value stored in `filter_` and handed to `categoryPasses`; the
  // second is the label. Renaming a value means changing it there too, and in the initial value of
  // `filter_`.
  for (const auto& [value, label] : std::vector<std::pair<std::string, std::string>>{
           {"active", "In use"}, {"inactive", "Switched off"}, {"all", "All"}}) {
    chips.push_back(Chip{.key = "categories-filter-" + value,
                         .label = label,
                         .selected = filter_ == value,
                         .onPressed = [this, value] { setState([&] { filter_ = value; }); }});
  }
  children.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  if (busy_) children.push_back(LinearProgress{.key = "categories-busy", .height = 3});
  Nodes rows;
  for (const auto& category : categories) {
    if (!categoryPasses(category, filter_, query_)) continue;
    const bool isFlagged = std::find(flagged.begin(), flagged.end(), category.id) != flagged.end();
    rows.push_back(row(context, category, isFlagged, manage, remove));
  }
  // Reached both when there are no categories at all and when the search and filter hide them all.
  if (rows.empty()) {
    children.push_back(_EmptyPanel{.key = "categories-empty", .icon = "category", .message = "No categories"});
  } else {
    for (auto& node : rows) children.push_back(std::move(node));
  }
  return Column{.gap = 10,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

// One line for each duplicate group, naming the members with their expense counts, such as "Fuel
// (12)  /  Fuels (3)", and a button that opens the merge dialog with a target already chosen.
Node _CategoryManagerState::duplicatesPanel(BuildContext& context, const std::vector<std::vector<ExpenseCategory>>& groups) {
  const KitTones tones = kitTones(context.theme());
  Nodes lines{Text{.text = "These look like the same category under different names. Merging keeps every expense and "
                           "shows them on one line in reports.",
                   .style = {.weight = 700, .color = tones.strong}}};
  int index = 0;
  for (const auto& group : groups) {
    std::string names;
    for (const auto& category : group) {
      if (!names.empty()) names += "  /  ";
      names += category.name + " (" + std::to_string(category.expenseCount) + ")";
    }
    // Picks which member goes away and which one stays. The callback below copies both, so it
    // doesn't depend on `groups`, which is a local of `build`. The target is a suggestion that can
    // still be changed in the dialog.
    const auto [source, target] = duplicateMerge(group);
    lines.push_back(Row{.key = "duplicate-group-" + std::to_string(index),
                        .gap = 8,
                        .children = {Expanded{.child = Text{.text = names, .style = {.color = tones.strong}}},
                                     Button{.key = "duplicate-merge-" + std::to_string(index),
                                            .label = "Merge",
                                            .icon = "merge",
                                            .variant = ButtonVariant::text,
                                            .onPressed = [this, source, target] {
                                              spawnFor(*this, _merge(source, target), "merge duplicates");
                                            },
                                            .enabled = !busy_}}});
    ++index;
  }
  return Box{.key = "categories-duplicates",
             .padding = EdgeInsets::all(12),
             .color = kAmber.withOpacity(0.1),
             .border = {.color = kAmber.withOpacity(0.4), .width = 1},
             .radius = BorderRadius::all(10),
             .child = Column{.gap = 8,
                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                             .mainAxisSize = MainAxisSize::min,
                             .children = std::move(lines)}};
}

// Builds one category's panel. `flagged` marks a possible duplicate, while `manage` and `remove`
// are the user's permissions, combined here with `busy_` and the category's own state to decide
// which actions are enabled.
Node _CategoryManagerState::row(BuildContext& context, const ExpenseCategory& category, bool flagged, bool manage,
                                bool remove) {
  const KitTones tones = kitTones(context.theme());
  const bool canEdit = manage && !busy_;
  // Besides both permissions, a merge needs a second category to merge into.
  const bool canMerge = manage && remove && !busy_ && props().categories.size() > 1;
  // Deleting is offered just for a category without expenses. With 3 expenses the entry is
  // disabled and its label points to merging, which moves the expenses instead.
  const bool canDelete = remove && !busy_ && category.expenseCount == 0;
  const std::string id = std::to_string(category.id);
  // The `value` strings are matched by literal comparison in `onSelected` below. An entry whose
  // value has no matching test there would do nothing when picked.
  std::vector<MenuEntry> entries{
      {.value = "toggle", .label = category.isActive ? "Switch off" : "Switch on", .enabled = canEdit},
      {.value = "merge", .label = "Merge into another category", .enabled = canMerge},
      {.value = "delete",
       .label = category.expenseCount == 0 ? "Delete" : "Delete (has expenses - merge instead)",
       .enabled = canDelete,
       .destructive = canDelete}};
  // The callbacks outlive this call and a reload can replace the list behind `category`, so they
  // hold a copy. An action thus works on the category as it was drawn.
  const ExpenseCategory c = category;
  const auto onEdit = props().onEdit;
  return _Panel{
      .key = "category-" + id,
      .child = Row{
          .gap = 12,
          .children = {Icon{.name = "category", .size = 22, .color = category.isActive ? tones.accent : tones.muted},
                       Expanded{.child = Column{.gap = 2,
                                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min,
                                                .children = {Text{.text = category.name,
                                                                  .style = {.weight = 700,
                                                                            .color = category.isActive ? tones.strong : tones.muted},
                                                                  .maxLines = 1},
                                                             Text{.text = categorySubtitle(category, flagged),
                                                                  .style = {.size = 12, .color = flagged ? kAmber : tones.muted},
                                                                  .maxLines = 2}}}},
                       IconButton{.key = "category-edit-" + id,
                                  .icon = "edit",
                                  .onPressed = [onEdit, c] {
                                    if (onEdit) onEdit(c);
                                  },
                                  .enabled = canEdit,
                                  .tooltip = "Edit"},
                       rowMenu("category-menu-" + id,
                               {.tooltip = "More",
                                .entries = std::move(entries),
                                .onSelected = [this, c](const std::string& value) {
                                  if (value == "toggle") spawnFor(*this, _setActive(c), "switch category");
                                  if (value == "merge") spawnFor(*this, _merge(c, std::nullopt), "merge category");
                                  if (value == "delete") spawnFor(*this, _delete(c), "delete category");
                                }})}},
      .padding = EdgeInsets::symmetric(12, 10)};
}

// Every server change made here passes through this runner. `action` is taken by value on purpose:
// a coroutine lambda keeps its captures in the function object, not in its own frame, so that
// object has to live until the awaited call ends, and this frame keeps it alive.
async::Task<void> _CategoryManagerState::_do(std::function<async::Task<std::string>()> action) {
  // The callers show their dialogs before `busy_` is set, so their own early checks can be out of
  // date by now. This test and the `setState` below have no wait between them, so two flows can't
  // both get past it.
  if (busy_) co_return;
  // Held while the change is on its way: closed meanwhile, how it ended would be said nowhere.
  const ui::PopupHold heldOpen(context());
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  std::optional<std::string> message;
  std::optional<std::string> failure;
  bool stale = false;
  try {
    message = co_await action();
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
    // `std::current_exception` yields the exception just inside the handler, so whether the page
    // is out of date is worked out here and kept for use after the `try`.
    stale = failureLeavesPageStale(std::current_exception());
  }
  // If the view went away during the call, nothing below may run: `props()`, `context()` and
  // `setState` all belong to it.
  if (!alive) co_return;
  // Done, perhaps done (no answer came, a 5xx) or refused as the categories moved on (a 409): they are read
  // again.
  if (message || stale) {
    // Works on a copy, so the function being called stays valid even if the reload it starts
    // replaces the props. It returns nothing to wait for, so `busy_` is cleared below without
    // waiting for a reload that is still running.
    const auto onChanged = props().onChanged;
    if (onChanged) onChanged();
  }
  if (message) {
    AppSnackBar::showSuccess(context(), *message);
  } else if (failure) {
    AppSnackBar::showError(context(), *failure);
  }
  setState([&] { busy_ = false; });
}

// Flips the in-use flag without asking first, since the same menu entry undoes it. The request
// states the wanted value rather than "toggle", so sending it twice would ask for the same result.
async::Task<void> _CategoryManagerState::_setActive(ExpenseCategory category) {
  auto repository = read(expensesRepositoryProvider);
  std::function<async::Task<std::string>()> action = [repository, category]() -> async::Task<std::string> {
    json body{{"is_active", !category.isActive}};
    co_await repository->updateCategory(category.id, std::move(body));
    // `category` is the copy from before the change, so `isActive` being true here means that it
    // has just been switched off.
    co_return category.isActive ? category.name + " switched off - it is hidden when recording expenses"
                                : category.name + " is in use again";
  };
  co_await _do(std::move(action));
}

// Deletes after a confirmation. The expense count isn't checked again here: the message relies on
// `row` enabling the entry just for a category whose count is 0.
async::Task<void> _CategoryManagerState::_delete(ExpenseCategory category) {
  if (busy_) co_return;
  const auto alive = lifetime();
  std::string title = "Delete " + category.name + "?";
  const bool confirmed =
      co_await confirmDialog(context(), std::move(title), "No expenses use it, so it can be removed for good.", "Delete", true);
  if (!alive || !confirmed) co_return;
  auto repository = read(expensesRepositoryProvider);
  std::function<async::Task<std::string>()> action = [repository, category]() -> async::Task<std::string> {
    co_await repository->deleteCategory(category.id);
    co_return category.name + " deleted";
  };
  co_await _do(std::move(action));
}

// Merges `source` into a category chosen in the dialog, with a second question when the two post
// to different ledger accounts. Leaving either dialog without agreeing ends the flow before
// anything is sent.
async::Task<void> _CategoryManagerState::_merge(ExpenseCategory source, std::optional<ExpenseCategory> suggested) {
  if (busy_) co_return;
  const auto alive = lifetime();
  // Kept as a local copy for the whole flow. The list in the props may be replaced while a dialog
  // is open, and `target` below is an iterator that must stay valid until its id is read.
  const std::vector<ExpenseCategory> candidates = mergeCandidates(props().categories, source.id);
  if (candidates.empty()) co_return;
  MergeDialogProps dialog{.source = source, .candidates = candidates,
                          .suggested = suggested ? std::optional<std::int64_t>(suggested->id) : std::nullopt};
  DialogOptions options{.width = 480.0};
  OverlayBuilder builder = [dialog](BuildContext&) -> Node { return view<MergeDialogState>(dialog); };
  const std::optional<std::int64_t> targetId = co_await showDialog<std::int64_t>(context(), options, builder);
  if (!alive || !targetId) co_return;
  const auto target = std::find_if(candidates.begin(), candidates.end(),
                                   [&](const ExpenseCategory& c) { return c.id == *targetId; });
  // A returned id need not be among the candidates, as a suggested one is preselected without
  // being checked against them. Without this test the code below would dereference the end
  // iterator.
  if (target == candidates.end()) co_return;
  // The accounts themselves are compared, not their texts, so the warning appears even if both
  // would read the same. Two categories on the same account go straight to the merge.
  if (source.account != target->account) {
    // The ledger side of a merge is the server's: say so before anything is sent.
    const std::string from = accountText(source).empty() ? "no account" : accountText(source);
    const std::string to = accountText(*target).empty() ? "no account" : accountText(*target);
    std::string message = source.name + " posts to " + from + " and " + target->name + " posts to " + to +
                          ". The server decides whether expenses already posted move to the other account.";
    const bool confirmed =
        co_await confirmDialog(context(), "Different ledger accounts", std::move(message), "Merge anyway", false);
    if (!alive || !confirmed) co_return;
  }
  auto repository = read(expensesRepositoryProvider);
  const std::int64_t into = target->id;
  std::function<async::Task<std::string>()> action = [repository, source, into]() -> async::Task<std::string> {
    // The text that the repository returns becomes the success message, unlike switching and
    // deleting, which word their own.
    co_return co_await repository->mergeCategory(source.id, into);
  };
  co_await _do(std::move(action));
}

// Loads the standard set, lets the user choose from it and installs the chosen names. The load
// runs before `_do`, so it neither sets `busy_` nor triggers a reload: up to that point nothing
// has changed.
async::Task<void> _CategoryManagerState::_standard() {
  if (busy_) co_return;
  const auto alive = lifetime();
  auto repository = read(expensesRepositoryProvider);
  std::vector<json> entries;
  // Captures by reference are fine here because `load` and the locals it uses live in this
  // coroutine's frame, which is suspended until the load has ended.
  auto load = [&]() -> async::Task<void> { entries = co_await repository->getStandardCategories(); };
  const bool loaded = co_await ranOrShowedFailure(*this, load);
  // A failed load ends the flow here, so the dialog is not opened with an empty list as if there
  // were nothing to add.
  if (!alive || !loaded) co_return;
  StandardDialogProps dialog{.entries = std::move(entries)};
  ResponsiveDialogOptions options{.desktopMaxWidth = 680};
  OverlayBuilder builder = [dialog](BuildContext&) -> Node { return view<StandardDialogState>(dialog); };
  const std::optional<std::vector<std::string>> names =
      co_await showResponsiveDialog<std::vector<std::string>>(context(), options, builder);
  // An empty selection stops here as well, so the install call is made with at least one name.
  if (!alive || !names || names->empty()) co_return;
  const std::vector<std::string> chosen = *names;
  std::function<async::Task<std::string>()> action = [repository, chosen]() -> async::Task<std::string> {
    co_return co_await repository->installStandardCategories(chosen);
  };
  co_await _do(std::move(action));
}

/*
 * Shows the dialog that adds or edits an expense category and hands the saved category back to the
 * opener. Whether props carry a category decides the mode, and with it the body, the account rule
 * and the repository call. A save runs from _save, which validates and locks the fields, through
 * _body to send, which writes, invalidates the category and account providers and closes the
 * dialog with the result. A failed write leaves the dialog open with its notice and the fields
 * unlocked. Only a create uses the idempotency key.
 */
#include "screens/expenses/expense_category_dialog.hpp"


#include <fmt/format.h>

#include "core/utils/client_keys.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "providers/accounting_providers.hpp"
#include "providers/expenses_providers.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;

namespace {

// The active expense accounts as options: "code - name", the type's label below.
std::vector<ui::DropdownOption> expenseAccountOptions(const std::vector<Account>& accounts) {
  std::vector<ui::DropdownOption> options;
  for (const auto& account : accounts) {
    // Skipped accounts cannot be picked, yet a category that already points to one keeps its id in
    // _accountId and sends it back unless another is chosen.
    if (!account.isActive || account.accountType != "expense") continue;
    // The id travels as text: account 12 with code "5100" and name "Travel" gives value "12" and
    // label "5100 - Travel".
    options.push_back({.value = std::to_string(account.id),
                       .label = account.code + " - " + account.name,
                       .subtitle = account.accountTypeDisplay,
                       .searchText = account.code + " " + account.name + " " + account.accountTypeDisplay});
  }
  return options;
}

}  // namespace

void _CategoryDialogState::initState() {
  if (const auto& category = props().category) {
    _name.setText(category->name);
    _description.setText(category->description);
    // The code has no field in the dialog; it is kept here so that an edit sends it back instead
    // of blanking it.
    _code = category->code;
    _accountId = category->account;
  }
}

// Builds the request from the current fields. Adding " Travel " with account 12 gives name
// "Travel", an empty code, account 12 and is_active true; an edit sends the kept code and leaves
// is_active out. With no account chosen, account is an explicit null.
json _CategoryDialogState::_body() const {
  json body = json::object();
  body["name"] = trimText(_name.text());
  body["code"] = _editing() ? trimText(_code) : std::string();
  body["description"] = trimText(_description.text());
  body["account"] = _accountId ? json(*_accountId) : json(nullptr);
  if (!_editing()) body["is_active"] = true;
  return body;
}

ui::Node _CategoryDialogState::accountField(ui::BuildContext& context) {
  using namespace ui;
  const auto& accounts = watch(accountingAccountsProvider);
  // The value is tested before the error, so whenever a list is there the dropdown shows, even if
  // an error is present too.
  if (const auto* list = accounts.valueOrNull()) {
    const bool adding = !_editing();
    std::optional<std::string> chosen;
    if (_accountId) chosen = std::to_string(*_accountId);
    return SearchableDropdownField{
        .key = "category-account",
        .options = expenseAccountOptions(*list),
        .value = chosen,
        .onChanged =
            [this](const std::optional<std::string>& value) {
              // Turns the option's text back into the id, the reverse of the to_string in
              // expenseAccountOptions; a cleared value becomes no account.
              setState([&] { _accountId = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt; });
            },
        .labelText = "Expense Account",
        .helperText = "Used when expenses in this category are posted to finance.",
        .searchHintText = "Search expense accounts",
        .clearable = false,
        .validator = [adding](const std::optional<std::string>& value) -> std::optional<std::string> {
          // Required only when adding, so a category that has no account can still be edited and
          // saved.
          if (adding && !value) return "Select an expense account";
          return std::nullopt;
        },
        .enabled = !saving_};
  }
  if (accounts.hasError()) {
    return Text{.key = "category-account-error", .text = withoutExceptionPrefix(accounts.errorMessage()),
                .style = {.color = context.theme().colors.error}};
  }
  return LinearProgress{.key = "category-account-loading", .height = 3};
}

ui::Node _CategoryDialogState::build(ui::BuildContext& context) {
  using namespace ui;
  Nodes fields{
      TextField{.key = "category-name", .controller = &_name, .label = "Name", .error = nameError_,
                .enabled = !saving_, .autofocus = true, .action = TextInputAction::next},
      TextField{.key = "category-description", .controller = &_description, .label = "Description (optional)",
                .enabled = !saving_, .multiline = true, .maxLines = 2},
      accountField(context),
  };
  Nodes actions{
      Button{.key = "category-cancel", .label = "Cancel", .variant = ButtonVariant::text,
             .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
      Button{.key = "category-save", .label = "Save", .onPressed = [this] { _save(); }, .enabled = !saving_,
             .loading = saving_},
  };
  std::optional<Node> failureNotice;
  // Present only after a failed save; the next valid save resets failure_ and the notice goes.
  if (failure_) failureNotice = dialogFailure(context.theme(), "category-error", *failure_);
  return SizedBox{.width = 560,
                  .child = formDialogBody(context, "category", _editing() ? "Edit Category" : "Add Category",
                                          Form{.controller = &form_,
                                               .onSubmit = [this] { _save(); },
                                               .child = Column{.gap = 14,
                                                               .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                               .mainAxisSize = MainAxisSize::min,
                                                               .children = std::move(fields)}},
                                          std::move(actions), failureNotice)};
}

void _CategoryDialogState::_save() {
  if (saving_) return;
  bool valid = true;
  setState([&] {
    nameError_ = trimText(_name.text()).empty() ? "Category name is required" : "";
    // Evaluated on its own line, not inside the && below, so that an empty name does not
    // short-circuit it and both messages appear at once.
    const bool fieldsValid = form_.validate();
    valid = nameError_.empty() && fieldsValid;
  });
  if (!valid) return;
  setState([&] {
    saving_ = true;
    failure_.reset();
  });
  ui::spawnFor(*this, send(_body()));
}

async::Task<void> _CategoryDialogState::send(json body) {
  // A local of the coroutine, so it lasts across the co_await until whichever co_return ends the
  // save.
  const ui::PopupHold heldOpen(context());
  const auto alive = lifetime();
  const auto onSaved = props().onSaved;
  // Copied, because the props belong to the dialog, which may be gone when the write answers.
  const std::optional<ExpenseCategory> existing = props().category;
  state::Container& providers = container();
  std::string createKey;
  if (!existing) {
    const KeyedCreate create = keyedCreate(createKey_, body);
    // No key means no request: the categories are reloaded, the notice is shown and the fields
    // unlock for another press.
    if (!create.key) {
      providers.invalidate(expenseCategoriesProvider);
      setState([&] {
        saving_ = false;
        failure_ = kCreateMayHaveBeenRecorded;
      });
      co_return;
    }
    createKey = *create.key;
  }
  const auto* scope = context().find<ui::ProviderContainerRef>();
  // Shares ownership of the container, so the providers reference above stays valid after the
  // co_await even if the scope has been torn down.
  const std::shared_ptr<state::Container> keep = scope ? scope->owner : nullptr;  // held while the save runs
  auto repository = read(expensesRepositoryProvider);
  std::optional<ExpenseCategory> saved;
  std::optional<std::string> failure;
  std::exception_ptr failed;
  try {
    if (existing) {
      // Makes sure an update never carries the active flag, however the body was built.
      body.erase("is_active");
      saved = co_await repository->updateCategory(existing->id, std::move(body));
    } else {
      saved = co_await repository->createCategory(std::move(body), createKey);
    }
    // The container outlives the dialog: the lists reload wherever they show, also once it has closed.
    providers.invalidate(expenseCategoriesProvider);
    providers.invalidate(allExpenseCategoriesProvider);
    providers.invalidate(accountingAccountsProvider);
    // Called before the check on alive, so the opener learns of the save even when the dialog has
    // closed.
    if (onSaved) onSaved(*saved);
  } catch (const std::exception& error) {
    failed = std::current_exception();
    failure = writeFailureText(error);
  }
  // Up to here only locals are used after the write; everything below touches the dialog's own
  // state.
  if (!alive) co_return;
  // Has to precede the failure branch, which asks the key whether the outcome is unknown. An edit
  // took no key, so there is nothing to settle.
  if (!existing) settleCreate(createKey_, failed, kAnyReadBack);
  if (failure) {
    if (createKey_.outcomeUnknown() || failureLeavesPageStale(failed)) providers.invalidate(expenseCategoriesProvider);
    setState([&] {
      saving_ = false;
      failure_ = failure;
    });
    co_return;
  }
  // The saved category becomes the dialog's result; saving_ stays true, so the form cannot be sent
  // again while it closes.
  ui::closePopup(context(), *saved);
}

async::Task<std::optional<ExpenseCategory>> showCategoryDialog(ui::StatefulView& opener,
                                                               std::optional<ExpenseCategory> category,
                                                               std::function<void(const ExpenseCategory&)> onSaved) {
  _CategoryDialog props{std::move(onSaved), std::move(category)};
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 560};
  auto builder = withOpenerScopes(opener.context(), [props](ui::BuildContext&) -> ui::Node {
    return ui::view<_CategoryDialogState>(props);
  });
  // Awaited here instead of returning the inner task, which keeps options and builder alive in
  // this frame until the dialog has closed.
  co_return co_await ui::showResponsiveDialog<ExpenseCategory>(opener.context(), options, builder);
}

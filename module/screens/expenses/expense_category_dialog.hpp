#pragma once
// The dialog that adds an expense category or edits one: its name, description and the ledger expense
// account its expenses post to. Saving creates or updates the category on the server, reloads the
// category lists and the ledger accounts, hands the saved category to `onSaved` and closes the dialog with
// it; a refusal (or a failing `onSaved`) is said inside the dialog, above its buttons (the page's snack bars
// lie under it), and the dialog stays with its inputs.
//
//   spawnFor(*this, showCategoryDialog(*this, std::nullopt, [this](const ExpenseCategory& saved) {
//     AppSnackBar::showSuccess(context(), saved.name + " added");
//   }));

#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/expenses/expense_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

// The dialog's inputs: the callback of the saved category and the category to edit (none: a new one).
struct _CategoryDialog {
  std::function<void(const ExpenseCategory&)> onSaved;
  std::optional<ExpenseCategory> category;
};

class _CategoryDialogState : public ui::ConsumerStatefulViewOf<_CategoryDialog> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  bool _editing() const { return props().category.has_value(); }
  // The request body of a save: "name", "code", "description", "account" and, when adding, "is_active".
  nlohmann::json _body() const;

 protected:
  void initState() override;

 private:
  ui::Node accountField(ui::BuildContext& context);
  void _save();
  async::Task<void> send(nlohmann::json body);

  ui::TextController _name;
  ui::TextController _description;
  std::string _code;
  std::optional<std::int64_t> _accountId;
  bool saving_ = false;
  std::string nameError_;
  std::optional<std::string> failure_;  // why the last save did not go through
  ui::FormController form_;
  WriteKey createKey_{"expense-category"};  // a new category's, kept for the retries of the same content
};

// Opens the dialog as a responsive dialog over `opener`; completes
// when it has closed, with the saved category (none when it was closed without saving).
async::Task<std::optional<ExpenseCategory>> showCategoryDialog(ui::StatefulView& opener,
                                                               std::optional<ExpenseCategory> category,
                                                               std::function<void(const ExpenseCategory&)> onSaved);

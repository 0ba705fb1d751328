#pragma once
// The body of the expenses screen's categories tab: every expense category of the business with a search
// and an in-use filter, and the actions on each (edit, switch off or on, merge into another, delete while
// unused), the duplicate groups with their merge, and the standard category set. One action runs at a
// time: every action control is disabled while one runs, and the list reloads through `onChanged`.
//
//   view<_CategoryManagerState>(_CategoryManager{.categories = all, .onEdit = edit, .onChanged = reload})

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/expenses/expense_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

struct _CategoryManager {
  std::vector<ExpenseCategory> categories = {};
  std::function<void(const ExpenseCategory&)> onEdit = {};
  std::function<void()> onChanged = {};
};

class _CategoryManagerState final : public ui::ConsumerStatefulViewOf<_CategoryManager> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  bool busy() const { return busy_; }

 private:
  ui::Node duplicatesPanel(ui::BuildContext& context, const std::vector<std::vector<ExpenseCategory>>& groups);
  ui::Node row(ui::BuildContext& context, const ExpenseCategory& category, bool flagged, bool manage, bool remove);
  // Runs one action that yields its success message; a second one is ignored while it runs.
  async::Task<void> _do(std::function<async::Task<std::string>()> action);
  async::Task<void> _setActive(ExpenseCategory category);
  async::Task<void> _delete(ExpenseCategory category);
  async::Task<void> _merge(ExpenseCategory source, std::optional<ExpenseCategory> suggested);
  async::Task<void> _standard();

  std::string filter_ = "active";
  std::string query_;
  bool busy_ = false;
};

#pragma once
// "Import Historical Expenses" at "/expenses/import-history": the past-import wizard for expenses paid
// before the business used the system. Its template is pre-filled with the chosen categories; the server
// books each expense as paid on its own date and answers a row it has imported before as a duplicate.
//
// The page closes with true when at least one row was imported.

#include <memory>
#include <string>

#include "core/utils/write_key.hpp"
#include "data/repositories/modules/expenses_repository.hpp"
#include "screens/shared/past_import_wizard.hpp"

class HistoricalExpensesImportScreen final : public PastImportWizard {
 public:
  enum class Step { selectCategories, upload, preview, importing, done };

  HistoricalExpensesImportScreen();

  Step step() const { return static_cast<Step>(wizardStep()); }
  async::Task<void> _loadCategories() { return loadChoices(); }
  void _toggleCategory(std::int64_t id) { toggleChoice(id); }
  async::Task<void> openPastImports() override;

 protected:
  async::Task<std::vector<PastImportChoice>> fetchChoices() override;
  async::Task<std::optional<std::string>> templateBytes(std::vector<PastImportChoice> chosen,
                                                        std::vector<PastImportChoice> all) override;
  PastImportReader reader() const override;
  PastImportRowBuilder rowBuilder() const override;
  PastImportSender sender() override;
  const char* numberKey() const override { return "expense_number"; }
  void afterRun() override;

 private:
  // The key of each past import's undo ("undo:<batch>"), kept past the history dialog: pressed again after
  // an outcome that is not known, the undo is a retry of the first.
  std::shared_ptr<DecisionKeys> undoKeys_ =
      std::make_shared<DecisionKeys>(ExpensesRepository::undoDecisionKeys());
};

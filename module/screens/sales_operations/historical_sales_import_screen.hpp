#pragma once
// "Import Historical Sales" at "/sales/operations/import-history": the past-import wizard for sales made
// before the business used the system. Its template is pre-filled with the chosen products; the preview
// lets the user correct any row, and may let products outside the catalogue through as text-only lines.
// The server records each sale as a paid invoice on its own date and answers a row it has imported before
// as a duplicate. The import needs the server: it is never queued.

#include <memory>
#include <string_view>

#include "core/utils/write_key.hpp"
#include "docs/workbook.hpp"
#include "screens/shared/past_import_wizard.hpp"

class HistoricalSalesImportScreen final : public PastImportWizard {
 public:
  enum class Step { selectProducts, upload, preview, importing, done };

  HistoricalSalesImportScreen();

  Step step() const { return static_cast<Step>(wizardStep()); }
  async::Task<void> _loadProducts() { return loadChoices(); }
  void _toggleProduct(std::int64_t id) { toggleChoice(id); }
  // The date of a cell under the current day order.
  std::optional<docs::Date> _parseDate(std::string_view text) const;
  void setAllowUnlisted(bool allow);
  using PastImportWizard::replaceRow;
  async::Task<void> openPastImports() override;

 protected:
  async::Task<std::vector<PastImportChoice>> fetchChoices() override;
  async::Task<std::optional<std::string>> templateBytes(std::vector<PastImportChoice> chosen,
                                                        std::vector<PastImportChoice> all) override;
  PastImportReader reader() const override;
  PastImportRowBuilder rowBuilder() const override;
  PastImportSender sender() override;
  ui::Nodes previewOptions(ui::BuildContext& context) override;
  ui::Node previewRows(ui::BuildContext& context) override;
  const char* numberKey() const override { return "invoice_number"; }

 private:
  bool allowUnlisted_ = false;
  // The key of each past import's undo ("undo:<batch>"), kept past the history dialog: pressed again after
  // an outcome that is not known, the undo is a retry of the first.
  std::shared_ptr<DecisionKeys> undoKeys_;
};

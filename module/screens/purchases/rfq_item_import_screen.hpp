#pragma once
// "Import RFQ Items": a spreadsheet or CSV list of wanted items read into rows, matched to the catalogue,
// shown for a check, and handed back to the new request once the products that were missing exist. The
// creation page shows it over its form and gets the items through `onClosed`.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "async/worker.hpp"
#include "core/utils/write_key.hpp"
#include "screens/purchases/rfq_item_import_reading.hpp"
#include "ui/consumer_view.hpp"

struct RfqItemImportProps {
  // The imported items, or none when the user leaves the page.
  std::function<void(std::optional<std::vector<RfqImportedItem>>)> onClosed = {};
  // The products to match against; none: the catalogue for matching of the product repository.
  std::function<async::Task<std::vector<Product>>()> loadCatalog = {};
};

class RfqItemImportScreen final : public ui::ConsumerStatefulViewOf<RfqItemImportProps> {
 public:
  enum class Step { upload, preview, importing };

  ui::Node build(ui::BuildContext& context) override;

  // A file chosen in the dialog: refused by its extension, else read, matched and previewed.
  async::Task<void> readFile(std::string path);
  async::Task<void> _pickFile();
  async::Task<void> _downloadTemplate();
  async::Task<void> _import();

  Step step() const { return step_; }
  const std::vector<RfqImportRow>& rows() const { return rows_; }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  ui::Node uploadStep();
  ui::Node preview(ui::BuildContext& context);
  ui::Node rowCard(ui::BuildContext& context, const RfqImportRow& row);
  async::Task<std::vector<Product>> catalog();
  void close(std::optional<std::vector<RfqImportedItem>> items);

  Step step_ = Step::upload;
  std::string fileName_;
  std::vector<RfqImportRow> rows_;
  std::vector<std::string> problems_;
  bool savingTemplate_ = false;
  bool reading_ = false;
  int done_ = 0;
  int total_ = 0;
  std::shared_ptr<async::Worker> reader_;
  // The key of each new product's create, by its name and cost: imported again after an answer that never
  // came, the same product goes under its first key (shared with the creates still running).
  std::shared_ptr<DecisionKeys> productKeys_;
};

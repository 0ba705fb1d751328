#pragma once
// "Import Products" at "/products/bulk-import": a CSV or XLSX file of products read, its headers matched
// to the product columns and previewed, then every row turned into a product (categories and units it
// names found or created on the way) and all of them sent to the server in one request; the counts and
// the rows that failed are shown at the end. Opened for a warehouse, new products start there and the
// sheet's stock becomes that warehouse's.
//
// The page closes with true after "Done" when the server processed at least one product.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "async/task.hpp"
#include "async/worker.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "screens/products/product_import_rules.hpp"
#include "ui/consumer_view.hpp"

struct ProductImportProps {
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::optional<std::string> warehouseName = std::nullopt;
};

class ProductImportScreen final : public ui::ConsumerStatefulViewOf<ProductImportProps> {
 public:
  enum class Step { upload, preview, importing, done };

  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _pickFile();
  // A chosen file: refused by its extension, else read and previewed.
  async::Task<void> readFile(std::string path);
  async::Task<void> _downloadTemplate();
  async::Task<void> _startImport();
  void _leaveImport(bool imported = false);

  Step step() const { return step_; }
  const std::vector<ProductImportError>& errors() const { return errors_; }

 private:
  // What one run learns of categories and units.
  struct RunLookups {
    std::unordered_map<std::string, std::int64_t> categories;
    std::set<std::int64_t> categoryIds;  // of the categories loaded
    std::unordered_map<std::string, std::int64_t> units;
    std::set<std::int64_t> unitIds;  // of the units loaded
    std::set<std::string> usedUnitCodes;
  };

  std::optional<std::string> warehouseLabel() const;
  ui::Node uploadStep(ui::BuildContext& context);
  ui::Node previewStep(ui::BuildContext& context, bool mraEis);
  ui::Node progressStep(ui::BuildContext& context);
  ui::Node doneStep(ui::BuildContext& context);

  // None when the cell names nothing that exists or could be made.
  async::Task<std::optional<std::int64_t>> ensureCategoryId(std::string text, std::shared_ptr<RunLookups> lookups);
  async::Task<std::optional<std::int64_t>> ensureUnitId(std::string text, std::shared_ptr<RunLookups> lookups);
  async::Task<std::optional<std::int64_t>> standardUnitId(std::string text);
  std::optional<std::int64_t> standardUnitIn(std::string_view text) const;
  async::Task<void> countExistingProducts();

  Step step_ = Step::upload;
  std::string fileName_;
  std::vector<std::string> headers_;
  std::shared_ptr<const std::vector<std::vector<std::string>>> rows_ =
      std::make_shared<const std::vector<std::vector<std::string>>>();
  ProductImportMapping mapping_;
  std::optional<std::size_t> existingMatches_;  // rows whose name or barcode is an existing product's
  int processed_ = 0;
  std::int64_t totalProcessed_ = 0;
  std::int64_t created_ = 0;
  std::int64_t updated_ = 0;
  std::int64_t skipped_ = 0;
  std::vector<ProductImportError> errors_;
  // The request's answer never came: the server may have imported the rows.
  bool outcomeUnknown_ = false;
  std::string progressLabel_;
  bool savingTemplate_ = false;
  bool reading_ = false;
  bool running_ = false;
  std::vector<UnitOfMeasurement> units_;
  bool defaultUnitsAsked_ = false;
  std::shared_ptr<async::Worker> reader_;
  // The key of each unit and category the import makes (named by its fields), kept until one attempt is
  // answered: an import run again after a lost answer does not make the unit or the category twice.
  DecisionKeys unitKeys_{[](const std::string&) { return newClientKey("import-unit"); }};
  DecisionKeys categoryKeys_{[](const std::string&) { return newClientKey("import-category"); }};
};

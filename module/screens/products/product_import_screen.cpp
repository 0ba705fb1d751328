#include "screens/products/product_import_screen.hpp"

#include <any>
#include <unordered_set>

#include "core/components/standard_page.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/import_steps.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/dashboard_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/product_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/products/units_screen.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "ui/animation.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

const ScreenRegistration<ProductImportScreen> kProductImportScreen{
    ScreenModule::productLists, [](const ScreenRequest& request) {
      return view<ProductImportScreen>(
          ProductImportProps{.warehouseId = request.id("warehouseId"), .warehouseName = request.text("warehouseName")});
    }};

using tones::kGreen;
using tones::kRed;
using tones::kAmber;
using tones::kPrimaryBlue;
constexpr int kRowsPerTurn = 250;  // rows read between two turns of the loop, so the page keeps drawing

Node summaryCard(const KitTones& tones, const std::string& key, std::int64_t count, const char* label,
                 std::optional<Color> accent = std::nullopt) {
  const Color color = accent.value_or(tones.strong);
  return Box{.key = Key(key),
             .padding = EdgeInsets::all(12),
             .width = 130.0,
             .color = accent ? accent->withOpacity(0.08) : tones.surface,
             .border = {.color = accent ? accent->withOpacity(0.4) : tones.border, .width = 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 2,
                             .crossAxisAlignment = CrossAxisAlignment::center,
                             .mainAxisSize = MainAxisSize::min,
                             .children = {Text{.text = std::to_string(count), .style = {.size = 22, .weight = 700, .color = color}},
                                          Text{.text = label, .style = {.size = 12, .color = tones.muted}, .maxLines = 1}}}};
}

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::optional<std::string> ProductImportScreen::warehouseLabel() const {
  if (!props().warehouseId) return std::nullopt;
  const std::string name = trimText(props().warehouseName.value_or(""));
  return name.empty() ? std::string("this warehouse") : name;
}

void ProductImportScreen::_leaveImport(bool imported) {
  auto* page = context().find<RoutePageInfo>();
  if (!page || !page->router) return;
  if (page->router->canPop()) {
    page->router->pop(std::any(imported));
  } else {
    page->router->go("/products/list");
  }
}

async::Task<void> ProductImportScreen::_pickFile() {
  if (reading_) co_return;
  const auto alive = lifetime();
  OpenFileOptions options{.typeGroups = {{.label = "Product import files", .extensions = {"csv", "xlsx", "xls"}}}};
  std::optional<std::string> path;
  std::string failure;
  bool failed = false;
  try {
    path = co_await FileDialogs::openFile(options);
  } catch (const std::exception& error) {
    failed = true;
    failure = failureText(error);
  }
  if (!alive) co_return;
  if (failed) {
    AppSnackBar::showError(context(), "Could not open file picker: " + failure);
    co_return;
  }
  if (!path) co_return;
  co_await readFile(*path);
}

async::Task<void> ProductImportScreen::readFile(std::string path) {
  const auto alive = lifetime();
  const std::string fileName = importFileName(path);
  const std::string extension = productImportExtension(fileName);
  if (extension != "csv" && extension != "xlsx" && extension != "xls") {
    AppSnackBar::showError(context(), "Choose a CSV or Excel file: .csv, .xlsx, or .xls.");
    co_return;
  }
  setState([&] { reading_ = true; });
  if (!reader_) reader_ = std::make_shared<async::Worker>("product import reader");
  const auto reader = reader_;
  std::optional<ProductImportSheet> sheet;
  std::string failure;
  bool legacy = false;
  try {
    auto readSheet = [path, fileName] { return readProductImportFile(fileName, readImportFile(path)); };
    sheet = co_await reader->run(std::move(readSheet));
  } catch (const std::exception& error) {
    failure = failureText(error);
    legacy = failure == kLegacyXlsMessage;
  }
  if (!alive) co_return;
  setState([&] { reading_ = false; });
  if (!sheet) {
    AppSnackBar::showError(context(), legacy ? failure : "Failed to read file: " + failure);
    co_return;
  }
  if (sheet->headers.empty()) {
    AppSnackBar::showError(context(), "The file appears to be empty.");
    co_return;
  }
  setState([&] {
    fileName_ = fileName;
    headers_ = std::move(sheet->headers);
    rows_ = std::make_shared<const std::vector<std::vector<std::string>>>(std::move(sheet->rows));
    mapping_ = autoMapProductHeaders(headers_);
    existingMatches_.reset();
    processed_ = 0;
    totalProcessed_ = 0;
    errors_.clear();
    step_ = Step::preview;
  });
  co_await countExistingProducts();
}

async::Task<void> ProductImportScreen::countExistingProducts() {
  if (!mapping_.contains("name") || rows_->empty()) co_return;
  const auto alive = lifetime();
  const auto rows = rows_;
  auto repository = read(productRepositoryProvider);
  std::vector<Product> products;
  try {
    products = co_await repository->catalogForMatching();
  } catch (const std::exception&) {
    co_return;
  }
  if (!alive || rows != rows_) co_return;
  std::unordered_set<std::string> names;
  std::unordered_set<std::string> barcodes;
  for (const auto& product : products) {
    if (!product.name.empty()) names.insert(importLookupKey(product.name));
    if (!product.barcode.empty()) barcodes.insert(trimText(product.barcode));
  }
  std::size_t matches = 0;
  for (const auto& row : *rows) {
    const std::string name = productImportCell(row, mapping_, "name");
    const std::string barcode = productImportCell(row, mapping_, "barcode");
    if (name.empty()) continue;
    if (names.contains(importLookupKey(name)) || (!barcode.empty() && barcodes.contains(barcode))) ++matches;
  }
  setState([&] { existingMatches_ = matches; });
}

async::Task<void> ProductImportScreen::_downloadTemplate() {
  if (savingTemplate_) co_return;
  const auto alive = lifetime();
  const bool mraEis = read(isMraEisIntegrationEnabledProvider);
  setState([&] { savingTemplate_ = true; });
  std::optional<std::string> saved;
  std::string failure;
  bool failed = false;
  try {
    std::string bytes = productTemplateBytes(mraEis);
    saved = co_await FileSaveHelper::saveExcel(std::move(bytes), "tavrin_products_template.xlsx", "Save products import template");
  } catch (const std::exception& error) {
    failed = true;
    failure = failureText(error);
  }
  if (!alive) co_return;
  setState([&] { savingTemplate_ = false; });
  if (failed) {
    AppSnackBar::showError(context(), "Could not save template: " + failure);
  } else if (saved) {
    AppSnackBar::showSuccess(context(), "Template saved. Open it from the folder you selected.");
  }
}

// ---- the run ----

std::optional<std::int64_t> ProductImportScreen::standardUnitIn(std::string_view text) const {
  const auto measure = standardMeasureFor(text);
  if (!measure) return std::nullopt;
  for (const auto& unit : units_) {
    if (!unit.id || unitCategoryValue(unit.category) != measure->category) continue;
    if (equalsIgnoringCase(unit.code, measure->code) || equalsIgnoringCase(unit.name, measure->name)) return unit.id;
  }
  return std::nullopt;
}

async::Task<std::optional<std::int64_t>> ProductImportScreen::standardUnitId(std::string text) {
  if (auto found = standardUnitIn(text)) co_return found;
  if (defaultUnitsAsked_) co_return std::nullopt;
  const auto alive = lifetime();
  defaultUnitsAsked_ = true;
  auto repository = read(productRepositoryProvider);
  const bool made = co_await repository->initializeDefaultUnits();
  if (!alive) co_return std::nullopt;
  if (!made) co_return std::nullopt;
  try {
    co_await revalidateCatalogueLookups();
    if (!alive) co_return std::nullopt;
    invalidate(unitsProvider);
    std::vector<UnitOfMeasurement> units = co_await read(unitsProvider.future());
    if (!alive) co_return std::nullopt;
    units_ = std::move(units);
  } catch (const std::exception&) {
    // The list stays as it was.
  }
  if (!alive) co_return std::nullopt;
  co_return standardUnitIn(text);
}

async::Task<std::optional<std::int64_t>> ProductImportScreen::ensureCategoryId(std::string text, std::shared_ptr<RunLookups> lookups) {
  if (text.empty()) co_return std::nullopt;
  // A number names a category only when it is the id of one the business has; otherwise it is a name.
  if (const auto number = importAnswerInt(json(text)); number && lookups->categoryIds.contains(*number)) co_return number;
  const std::string key = importLookupKey(text);
  if (const auto found = lookups->categories.find(key); found != lookups->categories.end()) co_return found->second;
  if (!ConnectivityService::instance().isConnected()) co_return std::nullopt;
  const auto alive = lifetime();
  auto repository = read(productRepositoryProvider);
  json data{{"name", text}, {"is_active", true}};
  std::optional<Category> created;
  const std::string decision = data.dump();
  WriteOutcome outcome = WriteOutcome::recorded;
  try {
    created = co_await repository->createCategory(std::move(data), categoryKeys_.attempt(decision));
  } catch (const std::exception&) {
    outcome = writeOutcomeOf(std::current_exception());
    created.reset();
  }
  if (!alive) co_return std::nullopt;
  categoryKeys_.settle(decision, outcome);
  if (!created || !created->id) co_return std::nullopt;
  lookups->categories[importLookupKey(created->name)] = *created->id;
  if (!created->slug.empty()) lookups->categories[importLookupKey(created->slug)] = *created->id;
  lookups->categories[key] = *created->id;
  co_return created->id;
}

async::Task<std::optional<std::int64_t>> ProductImportScreen::ensureUnitId(std::string text, std::shared_ptr<RunLookups> lookups) {
  if (text.empty()) co_return std::nullopt;
  if (const auto number = importAnswerInt(json(text)); number && lookups->unitIds.contains(*number)) co_return number;
  const auto alive = lifetime();
  const std::string key = importLookupKey(text);
  const auto measure = standardMeasureFor(text);
  if (measure) {
    std::optional<std::int64_t> standard = standardUnitIn(text);
    if (!standard) {
      standard = co_await standardUnitId(text);
      if (!alive) co_return std::nullopt;
    }
    if (standard) {
      lookups->units[key] = *standard;
      co_return standard;
    }
  }
  if (const auto found = lookups->units.find(key); found != lookups->units.end()) co_return found->second;
  // A unit made while the server is out of reach would be queued although the import cannot be sent.
  if (!ConnectivityService::instance().isConnected()) co_return std::nullopt;
  json data;
  if (measure) {
    data = json{{"name", std::string(measure->name)},
                {"code", std::string(measure->code)},
                {"symbol", std::string(measure->symbol)},
                {"category", std::string(measure->category)},
                {"decimal_places", measure->decimalPlaces},
                {"conversion_factor", numberText(measure->factor)}};
  } else {
    const std::string code = uniqueUnitCode(text, lookups->usedUnitCodes);
    data = json{{"name", text}, {"code", code}, {"symbol", code}, {"category", "quantity"}, {"decimal_places", 3},
                {"conversion_factor", "1.0"}};
  }
  data["is_base_unit"] = false;
  data["is_active"] = true;
  data["tenant_specific"] = true;
  auto repository = read(productRepositoryProvider);
  std::optional<UnitOfMeasurement> created;
  const std::string decision = data.dump();
  WriteOutcome outcome = WriteOutcome::recorded;
  try {
    created = co_await repository->createUnit(std::move(data), unitKeys_.attempt(decision));
  } catch (const std::exception&) {
    outcome = writeOutcomeOf(std::current_exception());
    created.reset();
  }
  if (!alive) co_return std::nullopt;
  unitKeys_.settle(decision, outcome);
  if (!created || !created->id) co_return std::nullopt;
  lookups->units[importLookupKey(created->name)] = *created->id;
  lookups->units[importLookupKey(created->code)] = *created->id;
  if (!created->symbol.empty()) lookups->units[importLookupKey(created->symbol)] = *created->id;
  lookups->units[key] = *created->id;
  co_return created->id;
}

async::Task<void> ProductImportScreen::_startImport() {
  if (running_ || step_ != Step::preview || !mapping_.contains("name") || rows_->empty()) co_return;
  const auto alive = lifetime();
  // The import needs the server: refused before any category or unit is made, so nothing is queued.
  if (!ConnectivityService::instance().isConnected()) {
    AppSnackBar::showError(context(), "Product import requires an internet connection");
    co_return;
  }
  running_ = true;
  const bool mraEis = read(isMraEisIntegrationEnabledProvider);
  const ImportSeparators separators{.thousands = PriceFormatter::thousandsSeparator(), .decimal = PriceFormatter::decimalSeparator()};
  const std::optional<std::int64_t> warehouseId = props().warehouseId;
  auto repository = read(productRepositoryProvider);
  auto lookups = std::make_shared<RunLookups>();
  try {
    const std::vector<Category> categories = co_await read(categoriesProvider.future());
    if (!alive) co_return;
    for (const auto& category : categories) {
      if (!category.id) continue;
      lookups->categoryIds.insert(*category.id);
      lookups->categories[importLookupKey(category.name)] = *category.id;
      if (!category.slug.empty()) lookups->categories[importLookupKey(category.slug)] = *category.id;
    }
  } catch (const std::exception&) {
    lookups->categories.clear();
  }
  if (!alive) co_return;
  try {
    std::vector<UnitOfMeasurement> units = co_await read(unitsProvider.future());
    if (!alive) co_return;
    for (const auto& unit : units) {
      if (!unit.id) continue;
      lookups->unitIds.insert(*unit.id);
      lookups->units[importLookupKey(unit.name)] = *unit.id;
      lookups->units[importLookupKey(unit.code)] = *unit.id;
      if (!unit.symbol.empty()) lookups->units[importLookupKey(unit.symbol)] = *unit.id;
      if (!unit.code.empty()) lookups->usedUnitCodes.insert(upperAscii(unit.code));
    }
    units_ = std::move(units);
    defaultUnitsAsked_ = false;
  } catch (const std::exception&) {
    lookups->units.clear();
    lookups->unitIds.clear();
    lookups->usedUnitCodes.clear();
  }
  if (!alive) co_return;
  setState([&] {
    step_ = Step::importing;
    processed_ = 0;
    totalProcessed_ = created_ = updated_ = skipped_ = 0;
    errors_.clear();
    outcomeUnknown_ = false;
  });
  const auto rows = rows_;
  const ProductImportMapping mapping = mapping_;
  json batch = json::array();
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const auto& row = (*rows)[i];
    const int n = static_cast<int>(i) + 2;
    const std::string name = productImportCell(row, mapping, "name");
    progressLabel_ = name.empty() ? "Row " + std::to_string(n) : name;
    if (name.empty()) {
      errors_.push_back({n, "Row " + std::to_string(n), "Product name is required"});
    } else {
      std::optional<std::int64_t> categoryId = co_await ensureCategoryId(productImportCell(row, mapping, "category"), lookups);
      if (!alive) co_return;
      std::optional<std::int64_t> unitId = co_await ensureUnitId(productImportCell(row, mapping, "unit"), lookups);
      if (!alive) co_return;
      ProductImportRowReading reading = readProductImportRow(row, mapping, n, mraEis, separators);
      if (!reading.problems.empty()) {
        for (auto& problem : reading.problems) errors_.push_back({n, name, std::move(problem)});
      } else {
        if (categoryId) reading.product["category_id"] = *categoryId;
        if (unitId) reading.product["unit_id"] = *unitId;
        batch.push_back(std::move(reading.product));
      }
    }
    processed_ = static_cast<int>(i) + 1;
    if (processed_ % kRowsPerTurn == 0) {
      setState([] {});
      co_await async::sleep(std::chrono::milliseconds(0));
      if (!alive) co_return;
    }
  }
  if (!batch.empty()) {
    setState([&] { progressLabel_ = "Reconciling products on server..."; });
    std::optional<ProductImportAnswer> answer;
    std::string failure;
    bool unknown = false;
    try {
      const json reply = co_await repository->bulkImportProducts(std::move(batch), warehouseId);
      answer = readProductImportAnswer(reply);
    } catch (const std::exception& error) {
      // An answer lost: the lists below are read again, and the same rows imported again go under one key.
      unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
      failure = writeFailureText(error);
    }
    if (!alive) co_return;
    if (answer) {
      totalProcessed_ = answer->totalProcessed;
      created_ = answer->created;
      updated_ = answer->updated;
      skipped_ = answer->skipped;
      for (auto& error : answer->errors) errors_.push_back(std::move(error));
    } else if (unknown) {
      // Not a failed row: the rows may all be on the server.
      outcomeUnknown_ = true;
    } else {
      errors_.push_back({0, "Product import", failure});
    }
  }
  processed_ = static_cast<int>(rows->size());
  try {
    co_await revalidateCatalogueLookups();
  } catch (const std::exception&) {
    // The lists reload on their own notices.
  }
  if (!alive) co_return;
  invalidate(productsProvider);
  invalidate(lowStockProductsProvider);
  invalidate(productDashboardStatsProvider);
  invalidate(dashboard::lowStockProductsProvider);
  invalidate(lowStockReportProvider);
  invalidate(lowStockSummaryProvider);
  invalidate(warehouseDashboardProvider);
  setState([&] {
    running_ = false;
    step_ = Step::done;
  });
}

// ---- the steps ----

Node ProductImportScreen::uploadStep(BuildContext&) {
  std::vector<std::string> optional;
  for (const auto& key : visibleProductImportFields(read(isMraEisIntegrationEnabledProvider))) {
    if (key != "name") optional.push_back(productImportLabel(key));
  }
  Node upload = ImportUploadStep{.title = "Import Products from File",
                                 .description = "Upload an Excel (.xlsx) or CSV (.csv) file to bulk-create products.",
                                 .requiredColumns = {"Name"},
                                 .optionalColumns = std::move(optional),
                                 .onPickFile = [this] { spawnFor(*this, _pickFile(), "choosing a product file"); },
                                 .onDownloadTemplate = [this] { spawnFor(*this, _downloadTemplate(), "saving the product template"); },
                                 .savingTemplate = savingTemplate_,
                                 .reading = reading_};
  const auto label = warehouseLabel();
  if (!label) return upload;
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Box{.key = "import-warehouse-notice",
                                 .padding = EdgeInsets::only(16, 16, 16, 0),
                                 .child = ImportNotice{.icon = "warehouse",
                                                      .text = "Importing into " + *label +
                                                              ". New products start here, and the stock in your sheet becomes " + *label +
                                                              "'s stock - other warehouses are not changed.",
                                                      .color = kPrimaryBlue}},
                             Expanded{.child = std::move(upload)}}};
}

Node ProductImportScreen::previewStep(BuildContext& context, bool mraEis) {
  const KitTones tones = kitTones(context.theme());
  const std::size_t count = rows_->size();
  const bool hasName = mapping_.contains("name");
  std::function<void()> onImport;
  if (hasName && count > 0 && !running_) onImport = [this] { spawnFor(*this, _startImport(), "product import"); };
  Nodes items;
  if (!hasName) {
    items.push_back(ImportNotice{.icon = "warning_amber",
                                 .text = "Missing required columns: Name. Make sure your file has headers that match these column names.",
                                 .color = kRed});
  }
  if (existingMatches_ && *existingMatches_ > 0) {
    items.push_back(ImportNotice{.icon = "sync",
                                 .text = plural(*existingMatches_, "row names", "rows name") +
                                         " a product that already exists (same name or barcode): the import updates it, its stock included.",
                                 .color = kAmber});
  }
  // Header index → matched key, hs_code shown only with MRA EIS.
  std::vector<std::optional<std::string>> matched(headers_.size());
  for (const auto& [key, index] : mapping_) {
    if (index < matched.size() && (key != "hs_code" || mraEis)) matched[index] = key;
  }
  Nodes chips;
  for (std::size_t i = 0; i < headers_.size(); ++i) {
    std::optional<std::string> label;
    if (matched[i]) label = productImportLabel(*matched[i]);
    chips.push_back(ImportMappingChip{.header = headers_[i], .fieldLabel = label, .required = matched[i] == "name"});
  }
  items.push_back(Text{.text = "Column Mapping", .style = {.size = 15, .weight = 700, .color = tones.strong}});
  items.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  items.push_back(ImportPreviewTable{.headers = headers_, .rows = rows_});
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {ImportPreviewHeader{.title = fileName_,
                                                 .subtitle = countText(static_cast<double>(count), "row") + " detected",
                                                 .buttonLabel = "Import " + countText(count, "product"),
                                                 .onImport = onImport,
                                                 .onBack = [this] { setState([&] { step_ = Step::upload; }); }},
                             Expanded{.child = Scroll{.padding = EdgeInsets::all(16),
                                                      .child = Center{.child = Box{.maxWidth = 980,
                                                                                   .child = Column{.gap = 14,
                                                                                                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                   .mainAxisSize = MainAxisSize::min,
                                                                                                   .children = std::move(items)}}}}}}};
}

Node ProductImportScreen::progressStep(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const int total = static_cast<int>(rows_->size());
  return Center{.child = Box{
                    .padding = EdgeInsets::all(24),
                    .maxWidth = 480,
                    .child = Column{.gap = 12,
                                    .crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .children = {Center{.child = Icon{.name = "cloud_upload", .size = 48, .color = kPrimaryBlue}},
                                                 Text{.text = "Importing Products...", .style = {.size = 18, .weight = 700, .color = tones.strong},
                                                      .align = TextAlign::center},
                                                 Text{.key = "import-progress-count",
                                                      .text = std::to_string(processed_) + " of " + std::to_string(total),
                                                      .style = {.color = tones.muted}, .align = TextAlign::center},
                                                 LinearProgress{.value = total > 0 ? static_cast<double>(processed_) / total : 0.0, .height = 6,
                                                                .color = kPrimaryBlue},
                                                 Text{.text = progressLabel_, .style = {.size = 12, .color = tones.muted},
                                                      .maxLines = 1, .align = TextAlign::center}}}}};
}

Node ProductImportScreen::doneStep(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const bool clean = errors_.empty() && !outcomeUnknown_;
  const char* heading = clean ? "Import Complete" : outcomeUnknown_ ? "Import Needs Attention" : "Import Finished with Errors";
  Nodes head{Center{.child = Icon{.name = clean ? "check_circle" : "info", .size = 56, .color = clean ? kGreen : kAmber}},
             Text{.text = heading, .style = {.size = 20, .weight = 700, .color = tones.strong}, .align = TextAlign::center}};
  std::vector<std::string> sentence;
  if (outcomeUnknown_) sentence.emplace_back(kMayHaveBeenRecorded);
  if (updated_ > 0) {
    sentence.push_back(std::to_string(updated_) + " already existed (same barcode or name) and were updated rather than added again.");
  }
  if (const auto label = warehouseLabel(); label && !outcomeUnknown_) {
    sentence.push_back("All " + std::to_string(created_ + updated_) + " are now in " + *label + ".");
  }
  if (!sentence.empty()) {
    std::string text;
    for (const auto& part : sentence) text += (text.empty() ? "" : " ") + part;
    head.push_back(Text{.key = "import-done-sentence", .text = text, .style = {.color = tones.muted}, .align = TextAlign::center});
  }
  Nodes cards{summaryCard(tones, "import-total", static_cast<std::int64_t>(rows_->size()), "Total rows")};
  // Without the server's answer there are no counts of what it made.
  if (!outcomeUnknown_) {
    cards.push_back(summaryCard(tones, "import-new", created_, "New", kGreen));
    cards.push_back(summaryCard(tones, "import-updated", updated_, "Updated", kPrimaryBlue));
  }
  if (skipped_ > 0) cards.push_back(summaryCard(tones, "import-skipped", skipped_, "Skipped"));
  if (!errors_.empty()) cards.push_back(summaryCard(tones, "import-failed", static_cast<std::int64_t>(errors_.size()), "Failed", kRed));
  head.push_back(Wrap{.spacing = 10, .runSpacing = 10, .alignment = WrapAlignment::center, .children = std::move(cards)});
  if (!errors_.empty()) head.push_back(Text{.text = "Errors", .style = {.size = 15, .weight = 700, .color = tones.strong}});
  auto header = std::make_shared<Node>(Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min, .children = std::move(head)});
  auto errorRow = [this](BuildContext& c, int index) -> Node {
    const KitTones t = kitTones(c.theme());
    const ProductImportError& error = errors_[static_cast<std::size_t>(index)];
    Nodes texts;
    if (!error.label.empty()) texts.push_back(Text{.text = error.label, .style = {.size = 13, .weight = 600, .color = t.strong}, .maxLines = 1});
    texts.push_back(Text{.text = error.message, .style = {.size = 12, .color = t.muted}});
    return Box{.padding = EdgeInsets::all(10),
               .color = t.surface,
               .border = {.color = t.border, .width = 1},
               .radius = BorderRadius::all(8),
               .child = Row{.gap = 10,
                            .crossAxisAlignment = CrossAxisAlignment::start,
                            .children = {Box{.padding = EdgeInsets::symmetric(8, 3), .color = kRed.withOpacity(0.12),
                                             .radius = BorderRadius::all(8),
                                             .child = Text{.text = "Row " + std::to_string(error.row),
                                                           .style = {.size = 11, .weight = 700, .color = kRed}, .maxLines = 1}},
                                         Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}}}};
  };
  const int count = 1 + static_cast<int>(errors_.size());
  Node list = LazyList{.key = "import-done-list",
                       .itemCount = count,
                       .itemBuilder = [header, errorRow](BuildContext& c, int index) -> Node {
                         if (index == 0) return *header;
                         return errorRow(c, index - 1);
                       },
                       .gap = 8,
                       .padding = EdgeInsets::all(16)};
  Node buttons = Box{.padding = EdgeInsets::all(12),
                     .color = tones.surface,
                     .border = {.color = tones.border, .width = 1},
                     .child = Row{.gap = 10,
                                  .mainAxisAlignment = MainAxisAlignment::end,
                                  .children = {Button{.key = "import-another", .label = "Import Another File", .variant = ButtonVariant::outlined,
                                                      .onPressed = [this] {
                                                        setState([&] {
                                                          step_ = Step::upload;
                                                          fileName_.clear();
                                                          headers_.clear();
                                                          rows_ = std::make_shared<const std::vector<std::vector<std::string>>>();
                                                          mapping_.clear();
                                                          existingMatches_.reset();
                                                        });
                                                      }},
                                               Button{.key = "import-done", .label = "Done",
                                                      .onPressed = [this] { _leaveImport(totalProcessed_ > 0); }}}}};
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = Align{.alignment = alignment::topCenter, .child = Box{.maxWidth = 760, .child = std::move(list)}}}, std::move(buttons)}};
}

Node ProductImportScreen::build(BuildContext& context) {
  const bool mraEis = watch(isMraEisIntegrationEnabledProvider);
  Node body;
  switch (step_) {
    case Step::upload: body = uploadStep(context); break;
    case Step::preview: body = previewStep(context, mraEis); break;
    case Step::importing: body = progressStep(context); break;
    case Step::done: body = doneStep(context); break;
  }
  const auto label = warehouseLabel();
  static const char* const kStepKeys[] = {"import-step-upload", "import-step-preview", "import-step-importing", "import-step-done"};
  return Box{.color = context.theme().scaffoldBackground,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Import Products",
                                                 .subtitle = label ? "into " + *label : std::string(),
                                                 .leading = IconButton{.key = "import-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { _leaveImport(); }, .tooltip = "Back"}},
                                          Expanded{.child = CrossFade{.duration = std::chrono::milliseconds(220),
                                                                      .child = Box{.key = Key(kStepKeys[static_cast<int>(step_)]),
                                                                                   .child = std::move(body)}}}}}};
}

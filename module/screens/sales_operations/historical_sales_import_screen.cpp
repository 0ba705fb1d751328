#include "screens/sales_operations/historical_sales_import_screen.hpp"

#include <algorithm>
#include <any>
#include <chrono>

#include "core/components/standard_page.hpp"
#include "core/utils/import_parsing.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/import_steps.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "providers/product_providers.hpp"
#include "providers/sales_operations_providers.hpp"
#include "screens/sales_operations/editable_sales_preview.hpp"
#include "screens/shared/import_history_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "ui/animation.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;
using Screen = HistoricalSalesImportScreen;

const ScreenRegistration<HistoricalSalesImportScreen> kHistoricalSalesImportScreen{ScreenModule::salesOperations};

using tones::kGreen;
using tones::kBlue;
using tones::kRed;
constexpr std::size_t kCheckChunk = 5000;
constexpr std::size_t kImportBatch = 50;

std::string sizeText(std::size_t count) { return std::to_string(count); }
std::string productsWord(std::size_t count) { return count == 1 ? "product" : "products"; }

// The business's separators, read on the UI thread for the rows built on the worker.
SalesNumberFormat businessNumberFormat() {
  return SalesNumberFormat{.thousands = PriceFormatter::thousandsSeparator(), .decimal = PriceFormatter::decimalSeparator()};
}

}  // namespace

// ---- operations ----

void Screen::initState() { spawnFor(*this, _loadProducts(), "loading products for the sales import"); }

async::Task<void> Screen::_loadProducts() {
  const auto alive = lifetime();
  setState([&] {
    loadingProducts_ = true;
    productsError_.clear();
  });
  auto repository = read(productRepositoryProvider);
  std::vector<Product> loaded;
  std::optional<std::string> failure;
  try {
    loaded = co_await repository->getProducts(2000);
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return;
  setState([&] {
    if (failure) {
      productsError_ = *failure;
    } else {
      products_ = std::move(loaded);
    }
    loadingProducts_ = false;
  });
}

std::vector<Product> Screen::_filteredProducts() const {
  const std::string search = lowerImportText(trimImportView(productSearch_));
  if (search.empty()) return products_;
  std::vector<Product> shown;
  for (const auto& product : products_) {
    if (lowerImportText(product.name).find(search) != std::string::npos ||
        lowerImportText(product.sku).find(search) != std::string::npos) {
      shown.push_back(product);
    }
  }
  return shown;
}

void Screen::setProductSearch(std::string text) { setState([&] { productSearch_ = std::move(text); }); }

void Screen::_toggleProduct(std::int64_t id) {
  setState([&] {
    if (!selectedProductIds_.erase(id)) selectedProductIds_.insert(id);
  });
}

void Screen::selectAllShown() {
  setState([&] {
    for (const auto& product : _filteredProducts()) {
      if (product.id) selectedProductIds_.insert(*product.id);
    }
  });
}

void Screen::clearSelection() { setState([&] { selectedProductIds_.clear(); }); }

async::Task<bool> Screen::_saveTemplate(std::vector<Product> selected) {
  const auto alive = lifetime();
  setState([&] { savingTemplate_ = true; });
  bool saved = false;
  std::optional<std::string> failure;
  try {
    auto bytes = buildHistoricalSalesTemplate(products_, selected);
    if (!bytes) throw std::runtime_error("Encoding failed");
    const auto path = co_await FileSaveHelper::saveExcel(std::move(*bytes), "tavrin_historical_sales_template.xlsx",
                                                         "Save historical sales template");
    saved = path.has_value();
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return false;
  setState([&] { savingTemplate_ = false; });
  if (failure) AppSnackBar::showError(context(), "Could not save template: " + *failure);
  co_return saved && !failure;
}

async::Task<void> Screen::_generateTemplateForSelection() {
  if (savingTemplate_) co_return;
  std::vector<Product> selected;
  for (const auto& product : products_) {
    if (product.id && selectedProductIds_.contains(*product.id)) selected.push_back(product);
  }
  if (selected.empty()) co_return;
  const auto alive = lifetime();
  const std::size_t count = selected.size();
  const bool saved = co_await _saveTemplate(std::move(selected));
  if (!alive || !saved) co_return;
  setState([&] {
    templateProductCount_ = count;
    step_ = Step::upload;
  });
  AppSnackBar::showSuccess(context(), "Template with " + sizeText(count) + " " + productsWord(count) +
                                          " saved. Fill in the \"Sales\" sheet: copy a row to record the same product on "
                                          "another date.");
}

async::Task<void> Screen::_downloadTemplate() {
  if (savingTemplate_) co_return;
  const auto alive = lifetime();
  std::vector<Product> none;
  const bool saved = co_await _saveTemplate(std::move(none));
  if (!alive || !saved) co_return;
  AppSnackBar::showSuccess(context(), "Template saved. Open it from the folder you selected.");
}

async::Task<void> Screen::_pickFile() {
  if (reading_) co_return;
  const auto alive = lifetime();
  OpenFileOptions options{.typeGroups = {{.label = "Sales import files", .extensions = {"csv", "xlsx", "xls"}}}};
  std::optional<std::string> path;
  std::optional<std::string> failure;
  try {
    path = co_await FileDialogs::openFile(options);
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return;
  if (failure) {
    AppSnackBar::showError(context(), "Could not open file picker: " + *failure);
    co_return;
  }
  if (!path) co_return;
  co_await readFile(*path);
}

async::Task<void> Screen::readFile(std::string path) {
  const auto alive = lifetime();
  const std::string fileName = importFileName(path);
  const std::optional<std::string> kind = pastImportExtension(fileName);
  if (!kind) {
    AppSnackBar::showError(context(), "Choose a CSV or Excel file: .csv, .xlsx, or .xls.");
    co_return;
  }
  const std::string extension = *kind;
  struct Read {
    SalesSheet sheet;
    SalesColumnMapping mapping;
    Rows kept;
    std::size_t ignored = 0;
    std::optional<bool> dayFirst;
    std::size_t ambiguous = 0;
  };
  setState([&] { reading_ = true; });
  if (!worker_) worker_ = std::make_shared<async::Worker>("sales import");
  const auto worker = worker_;
  std::optional<Read> read;
  std::optional<std::string> failure;
  try {
    auto work = [path, extension] {
      Read out;
      std::string bytes = readImportFile(path);
      out.sheet = extension == "csv" ? parseHistoricalSalesCsv(bytes) : parseHistoricalSalesWorkbook(std::move(bytes));
      out.mapping = mapHistoricalSalesHeaders(out.sheet.headers);
      out.kept = keptSalesRows(out.sheet.rows, out.mapping, &out.ignored);
      std::vector<std::string> dates;
      dates.reserve(out.kept.size());
      for (const auto& row : out.kept) dates.push_back(salesCellValue(row, out.mapping, "date"));
      out.dayFirst = detectDayFirst(dates);
      out.ambiguous = countAmbiguousDates(dates);
      return out;
    };
    read = co_await worker->run(std::move(work));
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return;
  setState([&] { reading_ = false; });
  if (failure) {
    AppSnackBar::showError(context(), "Failed to read file: " + *failure);
    co_return;
  }
  if (read->sheet.headers.empty()) {
    AppSnackBar::showError(context(), "The file appears to be empty.");
    co_return;
  }
  setState([&] {
    fileName_ = fileName;
    headers_ = std::move(read->sheet.headers);
    dataRows_ = std::make_shared<const Rows>(std::move(read->kept));
    ignoredRows_ = read->ignored;
    columnMapping_ = std::move(read->mapping);
    dayFirst_ = read->dayFirst.value_or(true);
    dayOrderDetected_ = read->dayFirst.has_value();
    ambiguousDates_ = read->ambiguous;
    step_ = Step::preview;
    processed_ = 0;
    results_.clear();
  });
}

void Screen::setDayFirst(bool dayFirst) {
  setState([&] {
    dayFirst_ = dayFirst;
    dayOrderDetected_ = false;
  });
}

void Screen::setAllowUnlisted(bool allow) { setState([&] { allowUnlisted_ = allow; }); }

void Screen::replaceRow(std::size_t index, std::vector<std::string> row) {
  if (index >= dataRows_->size()) return;
  setState([&] {
    Rows rows = *dataRows_;
    rows[index] = std::move(row);
    dataRows_ = std::make_shared<const Rows>(std::move(rows));
    results_.clear();
  });
}

std::optional<docs::Date> Screen::_parseDate(std::string_view text) const { return parseSaleDate(text, dayFirst_); }

async::Task<std::vector<SalesRowOutcome>> Screen::buildRows() {
  if (!worker_) worker_ = std::make_shared<async::Worker>("sales import");
  const auto worker = worker_;
  auto work = [rows = dataRows_, mapping = columnMapping_, dayFirst = dayFirst_, format = businessNumberFormat()] {
    return buildHistoricalSalesRows(*rows, mapping, dayFirst, format);
  };
  co_return co_await worker->run(std::move(work));
}

async::Task<void> Screen::_checkFile() {
  if (checking_ || running_) co_return;
  const auto alive = lifetime();
  setState([&] { checking_ = true; });
  std::int64_t ready = 0;
  std::int64_t duplicate = 0;
  std::int64_t failed = 0;
  std::optional<std::string> failure;
  try {
    std::vector<SalesRowOutcome> built = co_await buildRows();
    if (!alive) co_return;
    std::vector<json> sales;
    for (auto& outcome : built) {
      if (outcome.sale) {
        sales.push_back(json(std::move(*outcome.sale)));
      } else {
        ++failed;
      }
    }
    auto repository = read(salesOperationsRepositoryProvider);
    const bool allowUnlisted = allowUnlisted_;
    for (std::size_t start = 0; start < sales.size(); start += kCheckChunk) {
      const std::size_t end = std::min(sales.size(), start + kCheckChunk);
      json chunk = json::array();
      for (std::size_t at = start; at < end; ++at) chunk.push_back(std::move(sales[at]));
      const json answer = co_await repository->importHistoricalSales(std::move(chunk), allowUnlisted, true);
      if (!alive) co_return;
      ready += pastImportSummaryCount(answer, "ready");
      duplicate += pastImportSummaryCount(answer, "duplicate");
      failed += pastImportSummaryCount(answer, "failed");
    }
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return;
  setState([&] { checking_ = false; });
  if (failure) {
    AppSnackBar::showError(context(), "Could not check the file: " + *failure);
    co_return;
  }
  co_await showPastImportCheck(context(), "sales", ready, duplicate, failed);
}

async::Task<void> Screen::_startImport() {
  std::vector<std::size_t> indices(dataRows_->size());
  for (std::size_t at = 0; at < indices.size(); ++at) indices[at] = at;
  co_await _runImport(std::move(indices), true);
}

async::Task<void> Screen::_retryFailed() {
  std::vector<std::size_t> indices;
  for (const auto& [row, result] : results_) {
    if (result.status == RowStatus::failed) indices.push_back(row);
  }
  co_await _runImport(std::move(indices), false);
}

async::Task<void> Screen::_runImport(std::vector<std::size_t> indices, bool fresh) {
  if (indices.empty() || running_) co_return;
  const auto alive = lifetime();
  std::sort(indices.begin(), indices.end());
  setState([&] {
    running_ = true;
    step_ = Step::importing;
    processed_ = 0;
    total_ = static_cast<int>(indices.size());
    failedRowsSaved_ = false;
    statusFilter_.reset();
    if (fresh) {
      results_.clear();
      importBatch_ = newPastImportBatch();
    }
    progressLabel_ = "Checking rows...";
  });
  // Every kept row is built, so that a row's key never depends on which rows are sent.
  std::vector<SalesRowOutcome> built = co_await buildRows();
  if (!alive) co_return;
  std::vector<std::size_t> toSend;
  std::size_t localFailures = 0;
  setState([&] {
    for (const std::size_t index : indices) {
      if (index >= built.size()) continue;
      SalesRowOutcome& outcome = built[index];
      if (outcome.sale) {
        toSend.push_back(index);
      } else {
        results_[index] = RowResult{.row = index, .label = outcome.label, .status = RowStatus::failed, .message = outcome.message};
        ++localFailures;
      }
    }
    processed_ = static_cast<int>(localFailures);
  });

  auto repository = read(salesOperationsRepositoryProvider);
  const std::string batch = importBatch_;
  const std::string file = fileName_;
  const bool allowUnlisted = allowUnlisted_;
  std::size_t sent = 0;
  for (std::size_t start = 0; start < toSend.size(); start += kImportBatch) {
    // Closing the screen stops the run: rows already answered keep their outcome on the server.
    if (!alive) co_return;
    const std::size_t end = std::min(toSend.size(), start + kImportBatch);
    setState([&] { progressLabel_ = "Rows " + std::to_string(toSend[start] + 2) + "-" + std::to_string(toSend[end - 1] + 2); });
    json rows = json::array();
    for (std::size_t at = start; at < end; ++at) rows.push_back(json(*built[toSend[at]].sale));
    std::map<std::int64_t, json> answers;
    std::optional<std::string> failure;
    try {
      const json answer = co_await repository->importHistoricalSales(std::move(rows), allowUnlisted, false, batch, file);
      answers = pastImportAnswers(answer);
    } catch (const std::exception& error) {
      failure = withoutExceptionPrefix(error.what());
    }
    if (!alive) co_return;
    setState([&] {
      for (std::size_t at = start; at < end; ++at) {
        const std::size_t index = toSend[at];
        results_[index] = pastImportResultOf(index, built[index].label, answers, failure, "invoice_number");
      }
      sent += end - start;
      processed_ = static_cast<int>(localFailures + sent);
    });
  }
  if (!alive) co_return;
  setState([&] {
    running_ = false;
    step_ = Step::done;
    if (countWith(RowStatus::failed) > 0) statusFilter_ = RowStatus::failed;
  });
}

std::size_t Screen::countWith(RowStatus status) const {
  return static_cast<std::size_t>(
      std::count_if(results_.begin(), results_.end(), [status](const auto& entry) { return entry.second.status == status; }));
}

async::Task<void> Screen::_saveFailedRows() {
  std::vector<FailedSalesRow> failed;
  for (const auto& [row, result] : results_) {
    if (result.status == RowStatus::failed) failed.push_back({row, result.message});
  }
  if (failed.empty()) co_return;
  const auto alive = lifetime();
  const std::size_t count = failed.size();
  std::optional<std::string> saved;
  std::optional<std::string> failure;
  try {
    std::string bytes = buildFailedSalesRowsWorkbook(headers_, *dataRows_, std::move(failed));
    saved = co_await FileSaveHelper::saveExcel(std::move(bytes), failedSalesRowsFileName(fileName_), "Save failed rows");
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return;
  if (failure) {
    AppSnackBar::showError(context(), "Could not save failed rows: " + *failure);
    co_return;
  }
  if (!saved) co_return;
  setState([&] { failedRowsSaved_ = true; });
  AppSnackBar::showSuccess(context(), "Saved " + sizeText(count) + " failed rows. Fix them and import the file again.");
}

void Screen::importAnotherFile() {
  setState([&] {
    results_.clear();
    step_ = Step::upload;
    fileName_.clear();
    headers_.clear();
    dataRows_ = std::make_shared<const Rows>();
    columnMapping_.clear();
    statusFilter_.reset();
  });
}

void Screen::leaveImport(bool imported) { leavePastImport(context(), imported, "/sales/operations"); }

async::Task<void> Screen::_confirmLeave() {
  const auto alive = lifetime();
  const std::size_t failed = countWith(RowStatus::failed);
  if (step_ == Step::done && failed > 0 && !failedRowsSaved_) {
    const bool leave = co_await askToLeaveWithFailedRows(context(), failed);
    if (!alive || !leave) co_return;
  }
  leaveImport(countWith(RowStatus::imported) > 0);
}

async::Task<bool> Screen::leaveByBack() {
  co_await _confirmLeave();
  co_return false;  // left already, or stays
}

async::Task<void> Screen::openPastImports() {
  auto orders = std::make_shared<OrderRepository>();
  ImportBatchLoader load = [orders]() { return orders->invoiceImportBatches(); };
  ImportBatchUndo undo = [orders](std::string batch, std::string reason) {
    return orders->voidInvoices(std::move(batch), std::move(reason));
  };
  co_await showImportHistory(context(), std::move(load), "sales", "Past sales imports", std::move(undo));
}

// ---- the steps ----

Node Screen::productsStep(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const std::vector<Product> shown = _filteredProducts();
  const std::size_t selected = selectedProductIds_.size();
  Node list;
  if (loadingProducts_) {
    list = Center{.child = CircularProgress{.size = 32, .strokeWidth = 3}};
  } else if (!productsError_.empty()) {
    list = Center{.child = Column{.gap = 10,
                                  .crossAxisAlignment = CrossAxisAlignment::center,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "error_outline", .size = 32, .color = kRed},
                                               Text{.key = "products-error", .text = "Could not load products: " + productsError_,
                                                    .style = {.color = tones.muted}, .align = TextAlign::center},
                                               Button{.key = "products-retry", .label = "Retry", .variant = ButtonVariant::outlined,
                                                      .onPressed = [this] { spawnFor(*this, _loadProducts(), "loading products for the sales import"); }}}}};
  } else if (shown.empty()) {
    list = Center{.child = Text{.text = "No products found", .style = {.color = tones.muted}}};
  } else {
    auto rows = std::make_shared<std::vector<Product>>(shown);
    list = LazyList{.key = "import-products",
                    .itemCount = static_cast<int>(rows->size()),
                    .itemBuilder = [this, rows](BuildContext& c, int index) -> Node {
                      const KitTones t = kitTones(c.theme());
                      const Product& product = (*rows)[static_cast<std::size_t>(index)];
                      const std::optional<std::int64_t> id = product.id;
                      const auto toggle = [this, id] { if (id) _toggleProduct(*id); };
                      Node line = Box{.padding = EdgeInsets::symmetric(12, 8),
                                      .child = Row{.gap = 10,
                                                   .children = {Checkbox{.key = Key("product-" + std::to_string(id.value_or(-index))),
                                                                         .value = id && selectedProductIds_.contains(*id),
                                                                         .onChanged = [toggle](bool) { toggle(); },
                                                                         .enabled = id.has_value()},
                                                                Expanded{.child = Text{.text = product.name,
                                                                                       .style = {.size = 14, .weight = 600, .color = t.strong},
                                                                                       .maxLines = 1}},
                                                                Text{.text = product.formattedPrice(), .style = {.size = 13, .color = t.muted}}}}};
                      if (!id) return line;
                      return Tappable{.onTap = toggle, .label = product.name, .child = std::move(line)};
                    },
                    .gap = 1};
  }
  std::string generateLabel = savingTemplate_ ? "Generating..."
                              : selected > 0  ? "Generate Template (" + sizeText(selected) + ")"
                                              : "Select products first";
  std::function<void()> onGenerate;
  if (selected > 0 && !savingTemplate_) {
    onGenerate = [this] { spawnFor(*this, _generateTemplateForSelection(), "saving the sales template"); };
  }
  Node header = Column{
      .gap = 6,
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .mainAxisSize = MainAxisSize::min,
      .children = {Text{.text = "Which products did you sell?", .style = {.size = 18, .weight = 700, .color = tones.strong}},
                   Text{.text = "Pick the products you need to record historical sales for. We'll build a spreadsheet already "
                                "filled in with each product's name and current price \xE2\x80\x94 you'll just add the date, "
                                "quantity and customer for each sale.",
                        .style = {.size = 13, .color = tones.muted}},
                   TextField{.key = "product-search", .hint = "Search products by name", .prefixIcon = "search",
                             .onChanged = [this](const std::string& text) { setProductSearch(text); }},
                   Row{.gap = 8,
                       .children = {Button{.key = "products-select-all", .label = "Select all", .variant = ButtonVariant::text,
                                           .onPressed = [this] { selectAllShown(); }},
                                    Button{.key = "products-clear", .label = "Clear", .variant = ButtonVariant::text,
                                           .onPressed = [this] { clearSelection(); }, .enabled = selected > 0},
                                    Spacer{},
                                    Text{.key = "products-selected", .text = sizeText(selected) + " selected",
                                         .style = {.size = 13, .color = tones.muted}}}}}};
  Node bottom = Box{.padding = EdgeInsets::all(12),
                    .color = tones.surface,
                    .child = Row{.gap = 10,
                                 .children = {Expanded{.child = Button{.key = "products-skip", .label = "I already have a file",
                                                                       .variant = ButtonVariant::text,
                                                                       .onPressed = [this] { setState([&] { step_ = Step::upload; }); }}},
                                              Expanded{.flex = 2,
                                                       .child = Button{.key = "products-generate", .label = generateLabel,
                                                                       .icon = savingTemplate_ ? "" : "download",
                                                                       .onPressed = onGenerate, .enabled = static_cast<bool>(onGenerate),
                                                                       .loading = savingTemplate_, .expand = true}}}}};
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Box{.padding = EdgeInsets::only(16, 16, 16, 8),
                                 .child = Center{.child = Box{.maxWidth = 720, .child = header}}},
                             Expanded{.child = LayoutBuilder{.builder = [list](BuildContext&, const Constraints& constraints) -> Node {
                               // The list keeps the header's 720 wide column and starts at its top.
                               const double side = std::max(16.0, (constraints.maxWidth - 720) / 2);
                               return Box{.padding = EdgeInsets::symmetric(side, 0), .child = list};
                             }}},
                             Divider{.color = tones.border}, bottom}};
}

Node Screen::uploadStep(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  auto toProducts = [this] { setState([&] { step_ = Step::selectProducts; }); };
  Node templateBox;
  if (templateProductCount_ < 1) {
    templateBox = Box{.padding = EdgeInsets::all(14),
                      .color = kBlue.withOpacity(tones.dark ? 0.16 : 0.06),
                      .border = {.color = kBlue.withOpacity(0.35), .width = 1},
                      .radius = BorderRadius::all(12),
                      .child = Column{.gap = 10,
                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .children = {Text{.text = "Recommended: pick the products you sold and we'll build a ready-to-fill "
                                                                "spreadsheet for them \xE2\x80\x94 no codes to type, no rows to add.",
                                                        .style = {.size = 13, .color = tones.strong}},
                                                   Button{.key = "upload-select-products", .label = "Select Products",
                                                          .onPressed = toProducts, .expand = true}}}};
  } else {
    templateBox = Column{.gap = 4,
                         .crossAxisAlignment = CrossAxisAlignment::stretch,
                         .mainAxisSize = MainAxisSize::min,
                         .children = {ImportNotice{.key = "upload-template-ready", .icon = "check_circle",
                                                   .text = "Template ready with " + sizeText(templateProductCount_) + " " +
                                                           productsWord(templateProductCount_) +
                                                           " \xE2\x80\x94 fill in the dates, quantities and customers, then upload it below.",
                                                   .color = kGreen},
                                      Button{.key = "upload-change-products", .label = "Change selected products",
                                             .variant = ButtonVariant::text, .onPressed = toProducts}}};
  }
  return PastImportUpload{
      .icon = "point_of_sale",
      .title = "Import Historical Sales",
      .description = "Bring in sales from before the business joined Tavrin \xE2\x80\x94 from an Excel (.xlsx) or CSV (.csv) file. "
                     "Each row becomes one sale, dated as it actually happened and already marked paid.",
      .templateBox = std::move(templateBox),
      .reading = reading_,
      .savingTemplate = savingTemplate_,
      .onPickFile = [this] { spawnFor(*this, _pickFile(), "choosing a sales file"); },
      .onBlankTemplate = [this] { spawnFor(*this, _downloadTemplate(), "saving the sales template"); },
      .required = {"Sale Date", "Quantity", "Unit Price", "Product name"},
      .requiredNote = "A template built from \"Select Products\" already fills this in for you \xE2\x80\x94 this only matters if "
                      "you build your own file by hand.",
      .optional = {"Customer Name", "Customer Phone", "Tax Rate %", "Notes"},
      .optionalNote = "Leave Tax Rate % blank to use each product's current rate. Use YYYY-MM-DD for dates where possible."};
}

Node Screen::previewStep(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const std::size_t count = dataRows_->size();
  const std::vector<std::string> missing = missingSalesColumns(columnMapping_);
  const bool noProduct = !salesMappingHasProduct(columnMapping_);
  const bool importable = missing.empty() && !noProduct && count > 0;
  const bool enabled = importable && !checking_ && !running_;

  std::string subtitle = sizeText(count) + " sales detected";
  if (ignoredRows_ > 0) subtitle += " - " + sizeText(ignoredRows_) + " unused template rows ignored";
  Node bar = PastImportPreviewBar{.fileName = fileName_,
                                  .subtitle = subtitle,
                                  .importLabel = "Import " + sizeText(count) + " sales",
                                  .checkTooltip = "See what will be imported, skipped or rejected - without importing anything",
                                  .enabled = enabled,
                                  .checking = checking_,
                                  .onBack = [this] { setState([&] { step_ = Step::upload; }); },
                                  .onCheck = [this] { spawnFor(*this, _checkFile(), "checking the sales file"); },
                                  .onImport = [this] { spawnFor(*this, _startImport(), "importing past sales"); }};
  Nodes items;
  if (!missing.empty() || noProduct) {
    items.push_back(ImportNotice{.key = "preview-missing", .icon = "warning_amber",
                                 .text = pastImportMissingText(missing, noProduct, "No Product column found."), .color = kRed});
  }
  if (ambiguousDates_ > 0) {
    items.push_back(PastImportDayOrder{.ambiguous = ambiguousDates_, .detected = dayOrderDetected_, .dayFirst = dayFirst_,
                                       .onChanged = [this](bool dayFirst) { setDayFirst(dayFirst); }});
  }
  items.push_back(Tappable{.key = "preview-allow-unlisted",
                           .onTap = [this] { setAllowUnlisted(!allowUnlisted_); },
                           .label = "Record products that are not in my catalogue as text-only lines",
                           .child = Row{.gap = 10,
                                        .children = {Checkbox{.value = allowUnlisted_, .onChanged = [this](bool value) { setAllowUnlisted(value); }},
                                                     Expanded{.child = Column{
                                                         .gap = 2,
                                                         .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = "Record products that are not in my catalogue as text-only lines",
                                                                           .style = {.size = 13, .weight = 600, .color = tones.strong}},
                                                                      Text{.text = "Leave off to catch misspelt product names: those rows fail with a "
                                                                                   "suggestion instead.",
                                                                           .style = {.size = 12, .color = tones.muted}}}}}}}});
  PastImportMapping mapping{.headers = headers_, .labels = std::vector<std::optional<std::string>>(headers_.size()),
                            .required = std::vector<bool>(headers_.size())};
  for (const auto& [key, column] : columnMapping_) {
    if (column >= headers_.size()) continue;
    mapping.labels[column] = salesImportFieldLabel(key);
    mapping.required[column] = key == "date" || key == "quantity" || key == "unit_price";
  }
  items.push_back(std::move(mapping));
  items.push_back(view<EditableSalesPreview>(EditableSalesPreviewProps{
      .rows = dataRows_,
      .mapping = columnMapping_,
      .dateReader = [dayFirst = dayFirst_](std::string_view text) { return parseSaleDate(text, dayFirst); },
      .onRowChanged = [this](std::size_t index, std::vector<std::string> row) { replaceRow(index, std::move(row)); }}));
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {bar, Divider{.color = tones.border}, Expanded{.child = Scroll{.padding = EdgeInsets::all(16),
                                                           .child = Center{.child = Box{.maxWidth = 1100,
                                                                                        .child = Column{.gap = 14,
                                                                                                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                        .mainAxisSize = MainAxisSize::min,
                                                                                                        .children = std::move(items)}}}}}}};
}

Node Screen::doneStep(BuildContext&) {
  auto sorted = std::make_shared<std::vector<RowResult>>();
  for (const auto& [row, result] : results_) sorted->push_back(result);
  return PastImportDone{
      .results = sorted,
      .filter = statusFilter_,
      .onFilter = [this](std::optional<RowStatus> filter) { setState([&] { statusFilter_ = filter; }); },
      .failureNote = "Each row below says why. Fix them in the downloaded file and import it again, or retry if it was a "
                     "connection problem. Rows already imported are always skipped, so nothing is ever recorded twice.",
      .failedRowsSaved = failedRowsSaved_,
      .onSaveFailed = [this] { spawnFor(*this, _saveFailedRows(), "saving failed sales rows"); },
      .onRetry = [this] { spawnFor(*this, _retryFailed(), "retrying failed sales rows"); },
      .onAnother = [this] { importAnotherFile(); },
      .onDone = [this] { spawnFor(*this, _confirmLeave(), "leaving the sales import"); }};
}

Node Screen::build(BuildContext& context) {
  Node body;
  switch (step_) {
    case Step::selectProducts: body = productsStep(context); break;
    case Step::upload: body = uploadStep(context); break;
    case Step::preview: body = previewStep(context); break;
    case Step::importing:
      body = PastImportProgress{.title = "Importing past sales...", .processed = processed_, .total = total_, .label = progressLabel_};
      break;
    case Step::done: body = doneStep(context); break;
  }
  static const char* const kStepKeys[] = {"import-step-products", "import-step-upload", "import-step-preview",
                                          "import-step-importing", "import-step-done"};
  Node page = Box{.color = context.theme().scaffoldBackground,
                  .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .children = {AppBar{.title = "Import Historical Sales",
                                                      .leading = IconButton{.key = "import-back", .icon = "arrow_back",
                                                                            .onPressed = [this] { spawnFor(*this, _confirmLeave(), "leaving the sales import"); },
                                                                            .tooltip = "Back"},
                                                      .actions = {Button{.key = "import-past", .label = "Past imports", .icon = "history",
                                                                         .variant = ButtonVariant::text,
                                                                         .onPressed = [this] { spawnFor(*this, openPastImports(), "past sales imports"); }}}},
                                               Expanded{.child = CrossFade{.duration = std::chrono::milliseconds(220),
                                                                           .child = Box{.key = Key(kStepKeys[static_cast<int>(step_)]),
                                                                                        .child = std::move(body)}}}}}};
  // Escape and the back button leave the way the back arrow does.
  return LeaveGuard{.mayLeave = [this] { return leaveByBack(); }, .child = std::move(page)};
}

/*
 * Leads the user through three steps held in step_: choosing a file, previewing its rows and
 * adding them. Decoding, matching and writing the template run on the worker in reader_, and the
 * results come back to the screen through setState. The coroutines take lifetime() before their
 * first wait and check it before they touch the screen again, since it may have closed meanwhile.
 * readFile fills rows_ and problems_ for the preview, and _import passes rows_ to importRfqRows
 * with a creator that makes the missing products. The result leaves through onClosed, either as a
 * list of items or as nullopt when the user goes back.
 */
#include "screens/purchases/rfq_item_import_screen.hpp"

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/import_steps.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "docs/error.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "screens/shared/quick_purchase_product.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"

namespace {

using namespace ui;

// Forms the plural with a plain "s": 1 gives "1 item", 0 gives "0 items". Words with another
// plural don't fit.
std::string counted(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The Tag of a preview row: a small label in its colour on a faint background of it.
Node tag(const std::string& text, Color color) {
  return Box{.padding = EdgeInsets::symmetric(8, 2),
             .color = color.withOpacity(0.12),
             .radius = BorderRadius::all(8),
             .child = Text{.text = text, .style = {.size = 11, .weight = 700, .color = color}, .maxLines = 1}};
}

}  // namespace

async::Task<std::vector<Product>> RfqItemImportScreen::catalog() {
  // The local copy keeps the function alive in this coroutine's frame until its task has finished,
  // whatever happens to the props meanwhile.
  if (const auto load = props().loadCatalog) co_return co_await load();
  auto repository = read(productRepositoryProvider);
  co_return co_await repository->catalogForMatching();
}

// nullopt means the user left without importing; a list is the import's result.
void RfqItemImportScreen::close(std::optional<std::vector<RfqImportedItem>> items) {
  if (props().onClosed) props().onClosed(std::move(items));
}

async::Task<void> RfqItemImportScreen::_pickFile() {
  // A file is still being read, so a second press does nothing.
  if (reading_) co_return;
  const auto alive = lifetime();
  OpenFileOptions options{.typeGroups = {{.label = "RFQ item files", .extensions = {"csv", "xlsx", "xls"}}}};
  std::optional<std::string> path;
  try {
    path = co_await FileDialogs::openFile(options);
  } catch (const std::exception& error) {
    if (alive.alive()) AppSnackBar::showError(context(), "Could not read the file: " + failureText(error));
    co_return;
  }
  // No path and no exception means nothing was chosen, which needs no message.
  if (!path || !alive.alive()) co_return;
  co_await readFile(*path);
}

async::Task<void> RfqItemImportScreen::readFile(std::string path) {
  const auto alive = lifetime();
  const std::string fileName = importFileName(path);
  // Checked apart from the dialog's filter, because rfqSheetRows would hand any other extension to
  // the workbook decoder.
  if (!isRfqImportFile(fileName)) {
    AppSnackBar::showError(context(), "Choose a CSV or Excel file: .csv, .xlsx, or .xls.");
    co_return;
  }
  setState([&] { reading_ = true; });
  // The worker is made on first use and then shared with the template download.
  if (!reader_) reader_ = std::make_shared<async::Worker>("rfq item reader");
  // This copy keeps the worker alive across the waits below, even if the screen goes away and
  // drops its own.
  const auto reader = reader_;
  std::optional<RfqImportReading> reading;
  std::string failure;
  try {
    // Taken once, so that the cells are written as text and parsed back under the same separators.
    const NumberConvention convention = NumberConvention::current();
    // Captures copies and not the screen, because it runs on the worker while the screen may
    // change or close.
    auto readRows = [path, fileName, convention] { return rfqSheetRows(fileName, readImportFile(path), convention); };
    SheetTexts rows = co_await reader->run(std::move(readRows));
    if (!alive.alive()) co_return;
    // The catalogue is loaded only after the file could be decoded, so an unreadable file fails
    // without waiting for it.
    std::vector<Product> products = co_await catalog();
    if (!alive.alive()) co_return;
    // Rows and products are moved into the closure, so the matching owns its data on the worker
    // and a long catalogue isn't copied again.
    auto match = [rows = std::move(rows), products = std::move(products), convention] {
      return readRfqImportRows(rows, products, convention);
    };
    reading = co_await reader->run(std::move(match));
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  // Still empty only when one of the steps above threw: reading the file, loading the catalogue or
  // matching. All three share this message, and the screen stays on the step it was on.
  if (!reading) {
    setState([&] { reading_ = false; });
    AppSnackBar::showError(context(), "Could not read " + fileName + ": " + failure);
    co_return;
  }
  // Set together, so that the preview is never drawn with the new rows beside the old problems. A
  // file without a usable row goes to the preview as well, since that is where its problems are
  // shown.
  setState([&] {
    reading_ = false;
    fileName_ = fileName;
    rows_ = std::move(reading->rows);
    problems_ = std::move(reading->problems);
    step_ = Step::preview;
  });
}

async::Task<void> RfqItemImportScreen::_downloadTemplate() {
  if (savingTemplate_) co_return;
  const auto alive = lifetime();
  setState([&] { savingTemplate_ = true; });
  std::vector<Product> products;
  try {
    products = co_await catalog();
  } catch (const std::exception&) {
    // A failed catalogue load does not stop the download; the template then gets its built-in
    // example row and an empty product list.
    products.clear();
  }
  if (!alive.alive()) co_return;
  std::string failure;
  // Kept apart from saved, which can be empty without an error; in that case neither message
  // appears.
  bool failed = false;
  std::optional<std::string> saved;
  try {
    if (!reader_) reader_ = std::make_shared<async::Worker>("rfq item reader");
    auto write = [products = std::move(products)] { return rfqItemTemplateBytes(products); };
    std::string bytes = co_await reader_->run(std::move(write));
    saved = co_await FileSaveHelper::saveExcel(std::move(bytes), "tavrin_rfq_items_template.xlsx", "Save RFQ items template");
  } catch (const std::exception& error) {
    failed = true;
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  // Reset before the outcome is looked at, so the button works again after a failure too.
  setState([&] { savingTemplate_ = false; });
  if (failed) {
    AppSnackBar::showError(context(), "Could not save template: " + failure);
  } else if (saved) {
    AppSnackBar::showSuccess(context(), "Template saved. Open it from the folder you selected.");
  }
}

async::Task<void> RfqItemImportScreen::_import() {
  // Stops a second press from creating the same products twice.
  if (step_ == Step::importing) co_return;
  const auto alive = lifetime();
  setState([&] {
    step_ = Step::importing;
    done_ = 0;
    // Counts the products to create, not the rows. With every row matched it is 0, and build shows
    // "Adding items..." instead of a count.
    total_ = rfqNewProductCount(rows_);
  });
  ProductsNotifier& products = read(productsProvider.notifier());
  // Shared ownership keeps the notifier alive for a creation that is still running after the
  // screen has closed.
  auto keep = std::static_pointer_cast<ProductsNotifier>(products.shared_from_this());
  // Held by the screen and not by this call, so that a repeated import after a failure works with
  // the same keys object, which was told how the earlier attempts ended.
  if (!productKeys_) productKeys_ = std::make_shared<DecisionKeys>([](const std::string&) { return ProductRepository::newProductKey(); });
  // The coroutine reads its captures from this closure, which must therefore outlive each task it
  // returns. importRfqRows takes the closure by value and awaits each task before it ends, which
  // ensures that.
  RfqProductCreator create = [keep, keys = productKeys_](std::string name, double cost) -> async::Task<Product> {
    // Name and cost together identify the attempt, so the same name at another cost counts as a
    // different one. The text must be built before name is moved into the draft.
    const std::string product = nlohmann::json{{"name", name}, {"cost_price", cost}}.dump();
    const std::string key = keys->attempt(product);
    PurchaseProductDraft draft{.name = std::move(name), .costPrice = cost};
    try {
      Product made = co_await createPurchaseProduct(*keep, std::move(draft), key);
      keys->settle(product, WriteOutcome::recorded);
      co_return made;
    } catch (...) {
      // The attempt is settled on failure as well, with the outcome drawn from the exception. The
      // rethrow lets importRfqRows record the failure and carry on with the other rows.
      keys->settle(product, writeOutcomeOf(std::current_exception()));
      throw;
    }
  };
  // Captures this, so the lifetime check has to come before setState.
  auto progress = [this, alive](int done) {
    if (alive.alive()) setState([&] { done_ = done; });
  };
  // Closing the screen prevents the next creation but does not interrupt one already under way.
  auto keepGoing = [alive] { return alive.alive(); };
  RfqImportOutcome outcome = co_await importRfqRows(rows_, create, progress, keepGoing);
  if (!alive.alive()) co_return;
  // Partial success counts as done: of three different new products with one failure, two items go
  // back and the message names the third. Only when there are failures and not a single item does
  // the screen stay open.
  if (outcome.failures.empty() || !outcome.items.empty()) {
    // Failures come first; the reminder about selling prices appears only when there were none.
    if (!outcome.failures.empty()) {
      const std::size_t n = outcome.failures.size();
      std::string joined;
      for (const auto& failure : outcome.failures) joined += (joined.empty() ? "" : "; ") + failure;
      AppSnackBar::showError(context(), counted(n, "product") + " could not be created and " + (n == 1 ? "was" : "were") +
                                            " left out: " + joined);
    } else if (!outcome.createdNames.empty()) {
      // Made without a selling price: the user prices them before they are sold.
      std::string joined;
      for (const auto& name : outcome.createdNames) joined += (joined.empty() ? "" : ", ") + name;
      AppSnackBar::showWarning(context(), counted(outcome.createdNames.size(), "new product") + " needs a selling price: " + joined);
    }
    close(std::move(outcome.items));
    co_return;
  }
  // rows_ is left as it was, so the user can start the import again from the preview. The old
  // problems give way to the failures.
  setState([&] {
    problems_ = {"These products could not be created:"};
    for (auto& failure : outcome.failures) problems_.push_back(std::move(failure));
    step_ = Step::preview;
  });
}

// The flags passed here show what is running; _pickFile and _downloadTemplate check the same flags
// themselves.
ui::Node RfqItemImportScreen::uploadStep() {
  return Scroll{.padding = EdgeInsets::all(20),
                .child = ImportUploadStep{
                    .title = "Import Items from File",
                    .description = "Upload an Excel (.xlsx) or CSV (.csv) file with the items you want quoted. Products that are not in "
                                   "your list yet are created for you.",
                    .requiredColumns = {"Product", "Quantity"},
                    .optionalColumns = {"Target Cost", "Notes"},
                    .onPickFile = [this] { ui::spawnFor(*this, _pickFile(), "choosing an item file"); },
                    .onDownloadTemplate = [this] { ui::spawnFor(*this, _downloadTemplate(), "saving the item template"); },
                    .savingTemplate = savingTemplate_,
                    .reading = reading_}};
}

ui::Node RfqItemImportScreen::rowCard(ui::BuildContext& context, const RfqImportRow& row) {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  Node label;
  // The comparison with the product's name is exact, including letter case. If "gauze" was matched
  // to "Gauze", the label spells out the match so the user can judge it before importing.
  if (!row.matchedProduct) {
    label = tag("New product", Color::rgb(0x3B82F6));
  } else if (row.matchedProduct->name == row.productText) {
    label = tag("Existing product", Color::rgb(0x10B981));
  } else {
    label = tag("Matched: " + row.matchedProduct->name, Color::rgb(0x10B981));
  }
  Nodes middle{Text{.text = row.productText, .style = {.weight = 700}}, Row{.children = {Flexible{.child = label}}}};
  if (!row.notes.empty()) middle.push_back(Text{.text = row.notes, .style = {.size = 12, .color = muted}});
  // Follows the order importRfqRows uses for the target: the typed cost, then the matched
  // product's cost price if above 0, then none. The two must agree, or the preview would promise
  // another figure than the import delivers.
  std::string cost = "No target cost";
  if (row.targetCost) {
    cost = PriceFormatter::format(*row.targetCost);
  } else if (row.matchedProduct && row.matchedProduct->costPrice > 0) {
    cost = PriceFormatter::format(row.matchedProduct->costPrice) + " (product cost)";
  }
  // The row number is unique within a sheet, which makes it fit for a key; it differs from the
  // list position once rows were skipped.
  return ImportPanel{.child = Row{
                         .key = Key("rfq-import-row-" + std::to_string(row.rowNumber)),
                         .gap = 12,
                         .children = {Text{.text = "#" + std::to_string(row.rowNumber), .style = {.weight = 700, .color = muted}},
                                      Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(middle)}},
                                      Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                             .children = {Text{.text = "Qty " + typedNumberText(row.quantity), .style = {.weight = 600}},
                                                          Text{.text = cost, .style = {.size = 12, .color = muted}}}}}}};
}

ui::Node RfqItemImportScreen::preview(ui::BuildContext&) {
  std::vector<std::string> parts{counted(rows_.size(), "item")};
  const int newProducts = rfqNewProductCount(rows_);
  if (newProducts > 0) parts.push_back(counted(static_cast<std::size_t>(newProducts), "new product") + " will be created");
  std::size_t skipped = 0;
  // Relies on the "Row " that readRfqImportRows puts before its row messages; problems with the
  // file as a whole are not counted.
  for (const auto& problem : problems_) skipped += startsWith(problem, "Row ") ? 1 : 0;
  if (skipped > 0) parts.push_back(counted(skipped, "row") + " skipped");
  std::string summary;
  // Three items, one of them new, and two bad rows give "3 items · 1 new product will be created ·
  // 2 rows skipped".
  for (const auto& part : parts) summary += (summary.empty() ? "" : " · ") + part;
  // Stays empty without usable rows, so the header gets no import action.
  std::function<void()> onImport;
  std::string button = "Add items";
  if (!rows_.empty()) {
    button = "Add " + counted(rows_.size(), "item");
    onImport = [this] { ui::spawnFor(*this, _import(), "importing RFQ items"); };
  }
  // Shared, because the list's builder is called after this method has returned and still needs
  // these nodes.
  auto above = std::make_shared<Nodes>();
  if (!problems_.empty()) {
    above->push_back(ImportIssues{.problems = problems_, .title = skipped > 0 ? "These rows were skipped" : "The file needs attention"});
  }
  if (!rows_.empty()) above->push_back(Text{.text = "Preview", .style = {.size = 15, .weight = 700}});
  // The nodes above the rows take the first list positions. With both the issues and the "Preview"
  // title extra is 2, so index 2 shows rows_[0].
  const int extra = static_cast<int>(above->size());
  // Only the rows in view are built, so a long sheet costs the UI thread no more than a short one.
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {ImportPreviewHeader{.title = fileName_, .subtitle = summary, .buttonLabel = button, .onImport = onImport,
                                                 .onBack = [this] { setState([&] { step_ = Step::upload; }); }},
                             Expanded{.child = Align{.alignment = alignment::topCenter, .child = Box{
                                          .maxWidth = 980,
                                          .child = LazyList{.itemCount = extra + static_cast<int>(rows_.size()),
                                                            .itemBuilder = [this, above, extra](BuildContext& c, int index) -> Node {
                                                              if (index < extra) return (*above)[static_cast<std::size_t>(index)];
                                                              return rowCard(c, rows_[static_cast<std::size_t>(index - extra)]);
                                                            },
                                                            .gap = 8,
                                                            .padding = EdgeInsets::all(16)}}}}}};
}

ui::Node RfqItemImportScreen::build(ui::BuildContext& context) {
  Node body;
  switch (step_) {
    case Step::upload: body = uploadStep(); break;
    case Step::preview: body = preview(context); break;
    case Step::importing:
      body = ImportProgressStep{.message = total_ > 0 ? "Creating new products... " + std::to_string(done_) + " of " + std::to_string(total_)
                                                      : std::string("Adding items..."),
                                .total = total_,
                                .processed = done_};
      break;
  }
  // The bar's back button closes the screen from any step, while the preview's own one only
  // returns to the upload step and leaves rows_ in place until another file is read.
  return Box{.color = context.theme().scaffoldBackground,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Import RFQ Items",
                                                 .leading = IconButton{.key = "rfq-import-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { close(std::nullopt); }, .tooltip = "Back"}},
                                          Expanded{.child = body}}}};
}

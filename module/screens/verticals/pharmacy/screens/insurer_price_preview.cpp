/*
 * Takes a picked price file to created agreements in three steps: parse and match it on a worker,
 * show the rows in a popup, then send the ready ones one at a time. The rows sit in one shared
 * vector that never changes, so a row's index identifies it both for its write key and in the set
 * of rows already created. The popup answers true once a pass ends without a failure; after a
 * failure it stays open, and another press sends what is not yet created. Page and preview can
 * both go away during an await, so their lifetimes are checked before they are touched again.
 */
#include "screens/verticals/pharmacy/screens/insurer_price_preview.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "async/worker.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "screens/verticals/pharmacy/screens/insurer_price_import.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

namespace pharmacy {

namespace {

struct PriceImportPreviewProps {
  Insurer insurer;
  // Const and shared: the list builder and the sending coroutine each hold their own reference,
  // and indexes into it stay valid for as long as the preview remembers them.
  std::shared_ptr<const std::vector<PriceImportRow>> rows;
  // Not owned, and dereferenced without a null check when sending starts, so the creator of the
  // props has to set it.
  state::Container* container = nullptr;
  // Shows a failure on the page under the preview.
  std::function<void(const std::string&)> showError = {};
};

// Keeps what must survive between two presses of Import: the write keys and the indexes of rows
// already created. The counts of imported and failed rows belong to a single pass.
class PriceImportPreviewView final : public ui::StatefulViewOf<PriceImportPreviewProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    // The item builder below captures this copy of the pointer, because the list may ask for items
    // after this call has returned.
    const auto rows = props().rows;
    const auto ready = static_cast<int>(std::ranges::count_if(*rows, [](const PriceImportRow& row) { return row.ready(); }));
    const int skipped = static_cast<int>(rows->size()) - ready;
    const bool dark = context.theme().isDark();
    Node list = LazyList{.key = "price-import-rows",
                         .itemCount = static_cast<int>(rows->size()),
                         .itemBuilder = [rows, dark](BuildContext&, int index) -> Node {
                           const PriceImportRow& row = (*rows)[index];
                           const bool isReady = row.ready();
                           // Dereferencing the price is sound here because ready() requires it; a
                           // row that is not ready shows its problem instead.
                           const std::string detail = isReady ? PriceFormatter::format(*row.agreedPrice) + " · effective " + row.effectiveDate
                                                              : row.problem;
                           // Row numbers count the header as row 1, so the first data row gets the
                           // key "price-import-row-2".
                           return Box{.key = "price-import-row-" + std::to_string(row.rowNumber),
                                      .padding = EdgeInsets::symmetric(4, 6),
                                      .child = Row{.gap = 10,
                                                   .children = {Icon{.name = isReady ? "check_circle" : "warning_amber", .size = 20,
                                                                     .color = isReady ? kGreen : kAmber},
                                                                Expanded{.child = Column{
                                                                             .gap = 2,
                                                                             .crossAxisAlignment = CrossAxisAlignment::start,
                                                                             .mainAxisSize = MainAxisSize::min,
                                                                             .children = {Text{.text = row.title(), .style = {.size = 14, .weight = 600}},
                                                                                          Text{.text = detail,
                                                                                               .style = {.size = 12, .color = dark ? kLightSlate : kSlate}}}}}}}};
                         },
                         .estimatedExtent = 48};
    // Without a ready row there is nothing to send, so the button gets an empty callback, as it
    // does during a pass.
    const bool canImport = !importing_ && ready > 0;
    Node preview = Box{
        .padding = EdgeInsets::all(16),
        .child = Column{
            .gap = 12,
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .children = {Row{.gap = 8,
                             .children = {Expanded{.child = Text{.text = "Import Drug Prices", .style = {.size = 20, .weight = 700}}},
                                          IconButton{.key = "price-import-close", .icon = "close",
                                                     .onPressed = importing_ ? std::function<void()>() : std::function<void()>([this] {
                                                       // Closes without a result, which the caller reads as
                                                       // false. During a pass the button carries an empty
                                                       // callback instead, so a press cannot close the
                                                       // preview midway.
                                                       ui::closePopup(this->context());
                                                     }),
                                                     .tooltip = "Close"}}},
                         Text{.key = "price-import-summary",
                              .text = props().insurer.name + " · " + std::to_string(ready) + " to import, " + std::to_string(skipped) +
                                      " skipped",
                              .style = {.size = 13, .color = kSlate}},
                         Expanded{.child = std::move(list)},
                         Row{.gap = 12,
                             .mainAxisAlignment = MainAxisAlignment::end,
                             .children = {Button{.key = "price-import-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                                 .onPressed = importing_ ? std::function<void()>() : std::function<void()>([this] {
                                                   ui::closePopup(this->context());
                                                 })},
                                          Button{.key = "price-import-send", .label = "Import " + std::to_string(ready), .icon = "upload",
                                                 .onPressed = canImport ? std::function<void()>([this] { startImport(); })
                                                                        : std::function<void()>(),
                                                 .loading = importing_}}}}}};
    return escapeCancels(std::move(preview), importing_, [this] { ui::closePopup(this->context()); });
  }

 private:
  void startImport() {
    // A second press can arrive before the rebuild has replaced the button's callback; this keeps
    // two passes from running over the same rows.
    if (importing_) return;
    setState([&] { importing_ = true; });
    ui::spawnFor(*this, importMatched(), "insurer price import");
  }

  // Sends the ready rows in file order, waiting for each answer before the next. A failed row is
  // counted and the pass goes on. With three ready rows at indexes 0 to 2 and the second failing,
  // created_ becomes {0, 2} and the page shows "2 imported, 1 failed."; the next press sends index
  // 1 alone.
  async::Task<void> importMatched() {
    // A named local of the coroutine, so it lasts across the awaits until the coroutine ends; an
    // unnamed temporary would be gone after this line.
    const ui::PopupHold heldOpen(context());
    const auto alive = lifetime();
    // Everything needed from the view is taken before the first await, since context() and props()
    // may not be used once the view is gone.
    const ui::PopupHandle popup = ui::popupOf(context());
    const auto rows = props().rows;
    const std::int64_t insurerId = props().insurer.id;
    auto repository = props().container->read(pharmacyRepositoryProvider);
    int imported = 0;
    int failed = 0;
    for (std::size_t i = 0; i < rows->size(); ++i) {
      const PriceImportRow& row = (*rows)[i];
      // Rows created in an earlier pass are left out, so pressing Import again does not create
      // them twice.
      if (!row.ready() || created_.contains(i)) continue;
      // Built from the index, so the same row gives the same decision in a later pass.
      const std::string decision = "row:" + std::to_string(i);
      const std::string key = keys_.attempt(decision);
      try {
        co_await repository->createInsurerDrugPrice(priceAgreementBody(insurerId, row), key);
        // The set lives as long as the preview; a closed preview stops here.
        if (!alive.alive()) co_return;
        keys_.settle(decision, WriteOutcome::recorded);
        created_.insert(i);
        ++imported;
      } catch (const std::exception&) {
        // The failure path needs this check as well: keys_ is a member and is gone with the view.
        if (!alive.alive()) co_return;
        keys_.settle(decision, writeOutcomeOf(std::current_exception()));
        ++failed;
      }
    }
    // Lifetime first, then the popup: either may have ended while the last row was being sent.
    if (!alive.alive() || !popup.isOpen()) co_return;
    setState([&] { importing_ = false; });
    if (failed == 0) {
      // This true becomes the result that startPriceImport waits for.
      popup.close(true);
      co_return;
    }
    if (props().showError) props().showError(priceImportOutcomeText(imported, failed));
  }

  bool importing_ = false;
  // One key per row: a row sent again after a lost answer or a refusal is a retry of it.
  DecisionKeys keys_{[](const std::string&) { return newClientKey("insurer-price"); }};
  // Indexes into the rows whose creation succeeded; failed rows stay out and are picked up by the
  // next pass.
  std::set<std::size_t> created_;
};

// Created on the first call and then shared by later imports; initialisation of a static local is
// thread-safe.
std::shared_ptr<async::Worker> priceImportWorker() {
  static const auto worker = std::make_shared<async::Worker>("insurer price import");
  return worker;
}

// Windows at least 720 wide get a dialog, narrower ones a bottom sheet. Both fix the content's
// height, and the list expands into what the heading and buttons leave of it.
async::Task<bool> showPriceImportPreview(ui::BuildContext& context, PriceImportPreviewProps props) {
  const ui::Size window = context.metrics().size;
  ui::OverlayBuilder content = [props](ui::BuildContext&) -> ui::Node { return ui::view<PriceImportPreviewView>(props); };
  std::optional<bool> done;
  if (window.width >= 720) {
    const double width = std::min(900.0, window.width - 64);
    const double height = std::min(720.0, window.height * 0.92);
    ui::OverlayBuilder sized = [content, height](ui::BuildContext& inner) -> ui::Node {
      return ui::Box{.height = height, .child = content(inner)};
    };
    // The factor restates the height as a share of the window: 1000 high gives a height of 720 and
    // a factor of 0.72, while 700 high gives 644 and 0.92. The lower bound of 1 avoids dividing by
    // zero.
    ui::DialogOptions options{.barrierDismissible = false, .width = width, .minWidth = std::min(280.0, width), .maxWidth = 900,
                              .heightFactor = std::min(0.92, height / std::max(window.height, 1.0))};
    done = co_await ui::showDialog<bool>(context, options, std::move(sized));
  } else {
    ui::OverlayBuilder sized = [content, window](ui::BuildContext& inner) -> ui::Node {
      return ui::Box{.height = window.height * 0.92, .child = content(inner)};
    };
    // The cap lies above the content's 0.92, so the content's own height decides.
    ui::SheetOptions options{.barrierDismissible = false, .maxHeightFactor = 0.98, .radius = 18};
    done = co_await ui::showBottomSheet<bool>(context, options, std::move(sized));
  }
  // A popup closed without a value counts as not done.
  co_return done.value_or(false);
}

}  // namespace

// Runs from the file dialog to the refreshed lists. Medicines and agreements are taken by value
// because they are moved on to the worker.
async::Task<void> startPriceImport(ui::StatefulView& page, state::Container& container, Insurer insurer,
                                   std::vector<DrugProfile> medicines, std::vector<InsurerDrugPrice> agreements) {
  const auto alive = page.lifetime();
  std::string failure;
  std::shared_ptr<const std::vector<PriceImportRow>> rows;
  try {
    OpenFileOptions options{.typeGroups = {{.label = "Spreadsheets", .extensions = {"csv", "xlsx", "xls"}}}};
    const std::optional<std::string> path = co_await FileDialogs::openFile(options);
    // No path means the dialog was cancelled, which ends the import without a message.
    if (!path || !alive.alive()) co_return;
    std::string bytes = co_await readImportFileOffLoop(*path);
    // The closure owns all its inputs, so the worker shares no data with the page; today's date is
    // fixed here, before the work is queued. It is mutable so that the bytes can be moved into the
    // parser.
    auto build = [name = importFileName(*path), bytes = std::move(bytes), medicines = std::move(medicines),
                  agreements = std::move(agreements), today = dateKey(currentTimestamp())]() mutable {
      const auto fileRows = priceImportFileRows(name, std::move(bytes));
      return std::make_shared<const std::vector<PriceImportRow>>(buildPriceImportPreview(fileRows, medicines, agreements, today));
    };
    const std::shared_ptr<async::Worker> worker = priceImportWorker();
    rows = co_await worker->run(std::move(build));
  } catch (const std::exception& error) {
    failure = failureText(error);
    // An empty text means success further down, where rows is dereferenced; without this fallback
    // an error with no text would reach that line with a null pointer.
    if (failure.empty()) failure = "The file could not be read.";
  }
  if (!alive.alive()) co_return;
  if (!failure.empty()) {
    AppSnackBar::showError(page.context(), failure);
    co_return;
  }
  // A file with nothing but a header ends here, while one whose rows are all skipped still opens
  // the preview with their problems.
  if (rows->empty()) {
    AppSnackBar::showError(page.context(), "No importable rows found.");
    co_return;
  }
  // Copied before the insurer is moved into the props, as it is needed again after the preview
  // closes.
  const std::int64_t insurerId = insurer.id;
  PriceImportPreviewProps props{.insurer = std::move(insurer),
                                .rows = rows,
                                .container = &container,
                                .showError = [&page, alive](const std::string& message) {
                                  if (alive.alive()) AppSnackBar::showError(page.context(), message);
                                }};
  const bool done = co_await showPriceImportPreview(page.context(), std::move(props));
  if (!done || !alive.alive()) co_return;
  container.invalidate(insurerDrugPricesProvider);
  container.invalidate(insurerDrugPricesForInsurerProvider(insurerId));
  container.invalidate(insurersProvider);
  AppSnackBar::showSuccess(page.context(), "Drug prices imported.");
}

}  // namespace pharmacy

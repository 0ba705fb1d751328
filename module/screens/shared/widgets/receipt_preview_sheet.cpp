/*
 * Shows a receipt's PDF in a popup and runs its print, share and download actions.
 * showReceiptPreview is installed as the print service's presenter, picks a dialog or a bottom
 * sheet by window width and builds the sheet inside it. The sheet's buttons each start a small
 * coroutine through PrintService::instance(), and run() turns its outcome into a snack bar. These
 * coroutines own copies of what they need, because the sheet may be closed while they are still
 * going.
 */
#include "screens/shared/widgets/receipt_preview_sheet.hpp"

#include <fmt/format.h>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"

namespace {

constexpr double kButtonHeight = 46;

ui::Node actionButton(std::string key, std::string label, std::string icon, std::function<void()> onPressed,
                      ui::ButtonVariant variant, std::string tooltip = {}) {
  return ui::Button{.key = std::move(key),
                    .label = std::move(label),
                    .icon = std::move(icon),
                    .variant = variant,
                    .onPressed = std::move(onPressed),
                    .tooltip = std::move(tooltip),
                    .padding = ui::EdgeInsets::symmetric(4, 10),
                    .minHeight = kButtonHeight};
}

// The print service shows the sheet through this presenter.
const bool kPresenterInstalled = [] {
  // The lambda is called for its side effect while the program's static objects are initialised,
  // so no screen has to register the presenter.
  PrintService::installPreviewPresenter(showReceiptPreview);
  return true;
}();

}  // namespace

void ReceiptPreviewSheet::initState() {
  if (!props().notice) return;
  // Put off until after a frame, since initState comes before the sheet's first build.
  afterFrame([this] { ui::showSnackBar(context(), AppSnackBar::success(*props().notice)); });
}

ui::Node ReceiptPreviewSheet::build(ui::BuildContext& context) {
  const auto& p = props();
  const double height = context.metrics().size.height * 0.9;
  // The file name doubles as the PDF view's key, so the view's identity follows the receipt shown.
  const std::string name = PrintService::receiptFileName(p.receipt);
  return ui::Box{
      .key = "receipt-preview-sheet",
      .height = height,
      .child = ui::Column{
          .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
          .children = {
              ui::Center{.child = ui::SheetHandle{}},
              ui::Box{.padding = {16, 4, 8, 4},
                      .child = ui::Row{.gap = 8,
                                       .children = {ui::Icon{.name = "receipt_long", .size = 22},
                                                    ui::Expanded{.child = ui::Text{.text = "Receipt Preview",
                                                                                   .style = {.size = 17, .weight = 600}}},
                                                    ui::IconButton{.key = "receipt-preview-close",
                                                                   .icon = "close",
                                                                   .onPressed = [this] { ui::closePopup(this->context()); },
                                                                   .tooltip = "Close"}}}},
              ui::Divider{},
              ui::Expanded{.child = ui::PdfView{.key = name, .bytes = p.pdf, .maxPageWidth = 560}},
              ui::Divider{},
              ui::Box{.padding = {12, 12, 12, 16},
                      .child = ui::LayoutBuilder{.builder = [this](ui::BuildContext& inner, const ui::Constraints& c) {
                        // The width is what the 12 of padding on either side leaves: a sheet 390
                        // wide gives 366 and the stacked bar, a dialog 560 wide gives 536 and the
                        // single row.
                        return actionBar(inner, c.maxWidth);
                      }}},
          }}};
}

ui::Node ReceiptPreviewSheet::actionBar(ui::BuildContext&, double width) {
  // The size is that of the PDF on screen; a null pointer counts as 0 bytes.
  const std::string tooltip = fmt::format("Generated PDF ({} bytes)", props().pdf ? props().pdf->size() : 0);
  auto onPrint = [this] { print(); };
  auto onShare = [this] { share(); };
  auto onDownload = [this] { download(); };
  // Too narrow for three buttons side by side: print takes the full width, with download and share
  // sharing the row below under shorter labels.
  if (width < kWideActionBarFrom) {
    return ui::Column{
        .gap = 10,
        .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
        .mainAxisSize = ui::MainAxisSize::min,
        .children = {actionButton("receipt-print", "Print receipt", "print", onPrint, ui::ButtonVariant::filled, tooltip),
                     ui::Row{.gap = 10,
                             .children = {ui::Expanded{.child = actionButton("receipt-download", "Download", "download",
                                                                             onDownload, ui::ButtonVariant::outlined)},
                                          ui::Expanded{.child = actionButton("receipt-share", "Share", "share", onShare,
                                                                             ui::ButtonVariant::outlined, tooltip)}}}}};
  }
  // Print gets twice the share of the others: of 536, the two gaps take 16 and the remaining 520
  // splits into 130, 130 and 260.
  return ui::Row{
      .gap = 8,
      .children = {ui::Expanded{.child = actionButton("receipt-download", "Download PDF", "download", onDownload,
                                                      ui::ButtonVariant::outlined)},
                   ui::Expanded{.child = actionButton("receipt-share", "Share PDF", "share", onShare,
                                                      ui::ButtonVariant::outlined, tooltip)},
                   ui::Expanded{.flex = 2, .child = actionButton("receipt-print", "Print", "print", onPrint,
                                                                 ui::ButtonVariant::filled, tooltip)}}};
}

void ReceiptPreviewSheet::run(async::Task<std::optional<std::string>> action, std::string failurePrefix) {
  // The lambda captures nothing and takes everything as parameters. A coroutine's frame keeps its
  // by-value parameters, whereas captures would live in the lambda object, which is gone once
  // run() returns.
  auto body = [](async::LifetimeToken alive, StatefulView* view, async::Task<std::optional<std::string>> task,
                 std::string prefix) -> async::Task<void> {
    std::optional<std::string> message;
    // Kept for after the try block, so that both outcomes pass the same check that the sheet is
    // still there.
    std::optional<std::string> failure;
    try {
      message = co_await std::move(task);
    } catch (const std::exception& error) {
      failure = prefix + failureText(error);
    }
    // Must come before any use of the view pointer, which dangles once the sheet's state is
    // destroyed.
    if (!alive) co_return;  // the sheet was closed meanwhile: nothing to say
    if (failure) {
      ui::showSnackBar(view->context(), ui::SnackBar{.message = *failure, .kind = ui::SnackBarKind::error});
    } else if (message) {
      // An action that returns nullopt ends without a message; only text it hands back is shown.
      ui::showSnackBar(view->context(), ui::SnackBar{.message = *message, .kind = ui::SnackBarKind::success});
    }
  };
  // run() returns at once and the button handler does not wait. Closing the sheet mutes the
  // outcome but does not itself stop the action here.
  async::spawn(body(lifetime(), this, std::move(action), std::move(failurePrefix)), "receipt preview action");
}

void ReceiptPreviewSheet::print() {
  auto job = [](Receipt receipt, std::shared_ptr<const std::string> pdf) -> async::Task<std::optional<std::string>> {
    // The shown PDF is shared and const, so its bytes are copied to get a string that can be moved
    // into the print call.
    std::string bytes = pdf ? *pdf : std::string();
    async::Task<bool> printing = PrintService::instance().printShownPdf(std::move(receipt), std::move(bytes));
    co_await std::move(printing);
    // A print that ends without an exception adds no message of its own here.
    co_return std::nullopt;
  };
  run(job(props().receipt, props().pdf), "Could not print receipt: ");
}

void ReceiptPreviewSheet::share() {
  auto job = [](Receipt receipt) -> async::Task<std::optional<std::string>> {
    co_await PrintService::instance().shareReceiptPdf(std::move(receipt));
    co_return std::nullopt;
  };
  run(job(props().receipt), "Could not share receipt: ");
}

void ReceiptPreviewSheet::download() {
  auto job = [](Receipt receipt) -> async::Task<std::optional<std::string>> {
    PrintResult result = co_await PrintService::instance().downloadReceiptPdf(std::move(receipt));
    // The service's own message wins; the fixed text fills in when it gives none.
    co_return result.message.value_or("Receipt PDF is ready");
  };
  run(job(props().receipt), "Could not save receipt: ");
}

async::Task<void> showReceiptPreview(PrintContext context, Receipt receipt, std::string pdf) {
  // The page that asked may be gone by now. Then nothing is opened and the caller's await
  // completes at once.
  if (!context.alive || context.context == nullptr) co_return;
  ui::BuildContext& where = *context.context;
  // Shared so that copies of the builder and repeated builds all point at one buffer instead of
  // copying the PDF.
  auto bytes = std::make_shared<const std::string>(std::move(pdf));
  // Measured once on opening: resizing the window later does not turn a dialog into a sheet or
  // back.
  const bool asDialog = where.metrics().size.width >= ReceiptPreviewSheet::kDialogFromWidth;
  // The sheet lies above the page: its actions' snack bars show in a host of its own.
  auto builder = [receipt, bytes, asDialog, notice = context.notice](ui::BuildContext&) -> ui::Node {
    return ui::SnackBarHost{
        .child = ui::view<ReceiptPreviewSheet>(ReceiptPreviewSheetProps{receipt, bytes, asDialog, notice})};
  };
  if (asDialog) {
    ui::DialogOptions options{.maxWidth = 560, .heightFactor = 0.92, .margin = 24, .radius = 16};
    // The await lasts until the popup closes; whatever value it closes with is dropped.
    async::Task<std::any> shown = ui::openDialog(where, options, builder);
    co_await std::move(shown);
  } else {
    // The popup's own handle is off because the sheet draws one at its top.
    ui::SheetOptions options{.showHandle = false, .initialHeightFactor = 0.9, .maxHeightFactor = 1.0};
    async::Task<std::any> shown = ui::openBottomSheet(where, options, builder);
    co_await std::move(shown);
  }
}

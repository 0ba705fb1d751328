/*
 * Shows a PDF in a full-window dialog and lets the user download, print, share or keep a copy of
 * it. Each load has a `Load` record with a generation number, the result for the screen and a
 * completer for the actions. An action awaits `pdf()`, so it may be pressed while the document is
 * still loading and goes on once the bytes arrive. `openDocumentPdf` prepares the loader and the
 * library action for a stored record, then opens the viewer with them.
 */
#include "screens/shared/document_viewer_screen.hpp"

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "data/services/native/printing.hpp"
#include "data/services/write_outcome.hpp"
#include "docs/page_format.hpp"
#include "providers/document_library_providers.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/full_window_page.hpp"
#include "ui/images.hpp"
#include "ui/consumer_view.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using tones::kRed;

}  // namespace

// The load starts first and does not wait for the printing information, which only decides whether
// the print and share buttons appear.
void DocumentViewerScreen::initState() {
  start();
  ui::spawnFor(*this, Printing::info(), [this](PrintingInfo info) {
    setState([&] {
      canPrint_ = info.canPrint;
      canShare_ = info.canShare;
    });
  });
}

// Begins a load and replaces the whole `Load` record, so no bytes or failure of the previous one
// stay on the screen. It does not call `setState` itself: `initState` needs none, and `retry`
// wraps the call in one.
void DocumentViewerScreen::start() {
  const int generation = load_.generation + 1;
  load_ = Load{.generation = generation, .done = std::make_shared<async::Completer<Pdf>>(), .pdf = nullptr,
               .failure = std::nullopt};
  struct Outcome {
    Pdf pdf;
    std::optional<std::string> failure;
  };
  // The lambda captures nothing and takes what it needs as parameters. A coroutine keeps its
  // parameters in its own frame, while captures would stay in the lambda object, which is gone
  // once `start` returns.
  auto job = [](PdfLoader loader, std::shared_ptr<async::Completer<Pdf>> done) -> async::Task<Outcome> {
    Outcome outcome;
    try {
      async::Task<std::string> loading = loader();
      outcome.pdf = std::make_shared<const std::string>(co_await std::move(loading));
    } catch (...) {
      auto failure = std::current_exception();
      outcome.failure = failureText(failure);
      // Whoever waits in `pdf()` gets the original exception, while the screen gets its text. Both
      // ends must settle the completer, or an action pressed during the load would wait forever.
      done->fail(failure);
      co_return outcome;
    }
    done->complete(outcome.pdf);
    co_return outcome;
  };
  ui::spawnFor(*this, job(props().loader, load_.done), [this, generation](Outcome outcome) {
    // After a retry, a slow first load can still finish: its generation, say 1, no longer matches
    // 2, and its outcome is dropped instead of overwriting the newer one.
    if (load_.generation != generation) return;  // a newer load replaced this one
    setState([&] {
      load_.pdf = std::move(outcome.pdf);
      load_.failure = std::move(outcome.failure);
    });
  });
}

void DocumentViewerScreen::retry() { setState([&] { start(); }); }

async::Task<DocumentViewerScreen::Pdf> DocumentViewerScreen::pdf() {
  // The local copy keeps this load's completer alive if a retry replaces `load_` during the wait.
  // The action then ends with the load it was started on.
  auto done = load_.done;
  co_return co_await done->task();
}

// Saves the document to a file. The name and title are copied before the first wait, since the
// props may have changed or the view may be gone afterwards.
async::Task<void> DocumentViewerScreen::download() {
  const auto alive = lifetime();
  const std::string fileName = props().fileName;
  const std::string title = "Save " + props().title;
  try {
    Pdf bytes = co_await pdf();
    async::Task<std::optional<std::string>> saving = FileSaveHelper::savePdf(*bytes, fileName, title);
    const auto saved = co_await std::move(saving);
    // An empty result means that nothing was saved, so no message is shown. `alive` is tested
    // before `context()` is used, as the page may have been closed during the wait.
    if (saved && alive) AppSnackBar::showSuccess(context(), "Downloaded " + fileName);
  } catch (...) {
    if (alive) AppSnackBar::showError(context(), failureText(std::current_exception()));
  }
}

// Keeps a copy in the library, at most one at a time and none after a success. Loading and writing
// have separate `try` blocks because a failed write needs another text: it may have reached the
// server.
async::Task<void> DocumentViewerScreen::saveCopy() {
  const auto alive = lifetime();
  // The function is copied into this coroutine because its captures must outlive the upload, even
  // when the view and its props do not.
  const auto action = props().saveToLibrary;
  // This check and the flag set below run without a wait between them, so a quick second press
  // finds `copying_` already true.
  if (!action || saved_ || copying_) co_return;
  setState([&] { copying_ = true; });
  Pdf bytes;
  try {
    bytes = co_await pdf();
  } catch (...) {
    if (!alive) co_return;
    // The flag is cleared on failure, so that the button can be pressed again.
    setState([&] { copying_ = false; });
    AppSnackBar::showError(context(), failureText(std::current_exception()));
    co_return;
  }
  try {
    async::Task<void> saving = action(*bytes);
    co_await std::move(saving);
    if (!alive) co_return;
    setState([&] {
      saved_ = true;
      copying_ = false;
    });
    AppSnackBar::showSuccess(context(), "Copy kept in the Document Library");
  } catch (...) {
    if (!alive) co_return;
    setState([&] { copying_ = false; });
    // Its answer lost, the copy may be in the library: pressed again, the same copy is a retry of it.
    AppSnackBar::showError(context(), writeFailureText(std::current_exception()));
  }
}

// Only an exception is reported; the answer of the print call is not looked at. The page format is
// A4 whatever the document's own size.
async::Task<void> DocumentViewerScreen::print() {
  const auto alive = lifetime();
  const std::string jobName = props().fileName;
  try {
    Pdf bytes = co_await pdf();
    async::Task<bool> printing = Printing::printPdf(*bytes, jobName, docs::PageFormat::a4());
    co_await std::move(printing);
  } catch (...) {
    if (alive) AppSnackBar::showError(context(), failureText(std::current_exception()));
  }
}

// Works like `print`: the bytes are held in `bytes` until the share call ends, and only an
// exception leads to a message.
async::Task<void> DocumentViewerScreen::share() {
  const auto alive = lifetime();
  const std::string fileName = props().fileName;
  try {
    Pdf bytes = co_await pdf();
    async::Task<std::optional<std::string>> sharing = Printing::sharePdf(*bytes, fileName);
    co_await std::move(sharing);
  } catch (...) {
    if (alive) AppSnackBar::showError(context(), failureText(std::current_exception()));
  }
}

ui::Node DocumentViewerScreen::build(ui::BuildContext& context) {
  using namespace ui;
  Nodes actions{IconButton{.key = "viewer-download", .icon = "download",
                           .onPressed = [this] { ui::spawnFor(*this, download(), "document download"); },
                           .tooltip = "Download"}};
  // An empty `saveToLibrary` leaves the button out altogether. Once saved, a disabled "Saved"
  // button with another key takes its place.
  if (props().saveToLibrary) {
    if (saved_) {
      actions.push_back(Button{.key = "viewer-saved", .label = "Saved", .icon = "check", .variant = ButtonVariant::text,
                               .enabled = false, .tooltip = "Copy kept in the library"});
    } else {
      actions.push_back(Button{.key = "viewer-save-copy", .label = "Save copy", .icon = "library_add",
                               .variant = ButtonVariant::text,
                               .onPressed = [this] { ui::spawnFor(*this, saveCopy(), "document copy"); },
                               .enabled = !copying_, .loading = copying_, .tooltip = "Keep a copy in the library"});
    }
  }
  actions.push_back(IconButton{.key = "viewer-close", .icon = "close",
                               .onPressed = [this] { ui::closePopup(this->context()); }, .tooltip = "Close"});
  return Box{.color = context.theme().colors.surface,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = props().title, .actions = std::move(actions)},
                                          Expanded{.child = body(context)}}}};
}

ui::Node DocumentViewerScreen::body(ui::BuildContext& context) {
  using namespace ui;
  // The failure is checked first because a failed load also has no bytes and would otherwise show
  // the spinner for good.
  if (load_.failure) {
    return Center{.child = Box{
                      .padding = EdgeInsets::all(24),
                      .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center,
                                      .mainAxisSize = MainAxisSize::min,
                                      .children = {Icon{.name = "picture_as_pdf", .size = 64, .color = kRed},
                                                   Text{.key = "viewer-failure", .text = *load_.failure,
                                                        .align = TextAlign::center},
                                                   Button{.key = "viewer-retry", .label = "Try again", .icon = "refresh",
                                                          .onPressed = [this] { retry(); }}}}}};
  }
  if (!load_.pdf) return Center{.child = CircularProgress{}};
  // The generation is part of the PDF view's key, so the bytes of a new load get a new view
  // instead of the old one's state.
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = PdfView{.key = Key(fmt::format("viewer-pdf-{}", load_.generation)),
                                                       .bytes = load_.pdf, .maxPageWidth = 900}},
                             pdfActions(context)}};
}

ui::Node DocumentViewerScreen::pdfActions(ui::BuildContext& context) {
  using namespace ui;
  Nodes buttons;
  if (canPrint_) {
    buttons.push_back(IconButton{.key = "viewer-print", .icon = "print",
                                 .onPressed = [this] { ui::spawnFor(*this, print(), "document print"); },
                                 .tooltip = "Print"});
  }
  if (canShare_) {
    buttons.push_back(IconButton{.key = "viewer-share", .icon = "share",
                                 .onPressed = [this] { ui::spawnFor(*this, share(), "document share"); },
                                 .tooltip = "Share"});
  }
  // With neither printing nor sharing available, an empty box stands in for the bar, so no
  // coloured strip is left under the document.
  if (buttons.empty()) return SizedBox{};
  return Box{.padding = EdgeInsets::symmetric(12, 6), .color = kitTones(context.theme()).canvas,
             .child = Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::center, .children = std::move(buttons)}};
}

// Completes when the viewer is closed. The builder owns the props and copies them into the view,
// so it can run more than once.
async::Task<void> openDocumentViewer(ui::BuildContext& context, DocumentViewerProps props) {
  ui::DialogOptions options = fullWindowPage();
  // The page's own snack bar host, above the viewer, so that its messages show on the page.
  ui::OverlayBuilder page = [props = std::move(props)](ui::BuildContext&) -> ui::Node {
    return ui::SnackBarHost{.child = ui::view<DocumentViewerScreen>(props)};
  };
  co_await ui::openDialog(context, options, std::move(page));
}

// Makes the action that files a record's PDF in the library, linked to the record by type and id.
// The container is held by pointer and must outlive the returned function; everything else is
// captured by value.
SaveToLibrary saveRecordPdfToLibrary(state::Container& container, std::string docType, std::int64_t id,
                                     std::string fileName, std::string title) {
  state::Container* scope = &container;
  return [scope, docType, id, fileName, title](std::string bytes) -> async::Task<void> {
    auto repository = scope->read(documentsRepositoryProvider);
    DocumentsRepository::Upload upload{.bytes = std::move(bytes),
                                       .category = "generated",
                                       .fileName = fileName,
                                       .relatedLabel = title,
                                       .title = title,
                                       .relatedType = docType,
                                       .relatedId = std::to_string(id)};
    // The exception is kept aside so that the refresh below runs after a success and after a
    // failure that may have changed the library.
    std::exception_ptr failure;
    try {
      co_await repository->uploadDocument(std::move(upload));
    } catch (...) {
      failure = std::current_exception();
    }
    // Kept, or perhaps kept with its answer lost: the library shows what the server holds.
    if (!failure || failureLeavesPageStale(failure)) {
      scope->invalidate(documentLibraryProvider);
      scope->invalidate(documentLibrarySummaryProvider);
    }
    // Passed on after the refresh, so that `saveCopy` shows the failure and does not mark the copy
    // as saved.
    if (failure) std::rethrow_exception(failure);
  };
}

// Opens the PDF of a stored record. The loader owns its repository handle, type and id and fetches
// anew at each call, which is what lets "Try again" work. With the documents module off,
// `saveToLibrary` is an empty function and the viewer offers no copy.
async::Task<void> openDocumentPdf(ui::BuildContext& context, std::string docType, std::string fileStem, std::int64_t id,
                                  std::string title) {
  state::Container& container = ui::containerOf(context);
  auto repository = container.read(documentsRepositoryProvider);
  const bool moduleOn = container.read(documentsModuleEnabledProvider);
  const std::string fileName = fileStem + ".pdf";
  DocumentViewerProps props{
      .title = title,
      .fileName = fileName,
      .loader = [repository, docType, id] { return repository->fetchPdf(docType, id); },
      .saveToLibrary = moduleOn ? saveRecordPdfToLibrary(container, docType, id, fileName, title) : SaveToLibrary{}};
  co_await openDocumentViewer(context, std::move(props));
}

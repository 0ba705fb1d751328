/*
 * Prints PDF documents through GTK's print dialog and saves copies of them where the user chooses.
 * Both paths first parse the request's bytes with openDocument, so a bad document fails before a
 * dialog appears. For printing, GTK gets a PrintJob whose callbacks supply the page count, draw
 * the pages and report the outcome, while the coroutine waits on the job's completer. The job has
 * to outlive the signal connections, as they hold only a raw pointer to it.
 */
#include "printing/printing_plugin.hpp"

#include <cairo.h>

#include <algorithm>
#include <memory>

#include "async/log.hpp"
#include "async/loop.hpp"
#include "docs/error.hpp"
#include "docs/page_format.hpp"
#include "docs/pdf_preview.hpp"
#include "support/dialogs.hpp"
#include "support/native_service.hpp"

namespace {

constexpr const char* kChannel = "tavrin/printing";
constexpr const char* kInvalidPdf = "invalid-pdf";

// The document of a request; fails with kInvalidPdf when the bytes are no PDF or have no page.
std::shared_ptr<docs::PdfPages> openDocument(const plugins::json& arguments) {
  auto bytes = plugins::requireBytes(arguments, "bytes");
  try {
    auto pages = std::make_shared<docs::PdfPages>(std::move(bytes));
    // Caught just below, so an empty document reaches the caller as the same failure as unreadable
    // bytes.
    if (pages->pageCount() == 0) throw docs::DocumentError("The document has no pages");
    return pages;
  } catch (const docs::DocumentError& error) {
    throw engine::ChannelFailure(kInvalidPdf, error.what());
  }
}

// The page format of a request in points ({"width", "height", "margin_left", …}); A4 when none is given.
docs::PageFormat pageFormat(const plugins::json& arguments) {
  // The order of the tests matters: the key is read only once arguments is known to be an object
  // that has it. An explicit null counts as no format.
  if (!arguments.is_object() || !arguments.contains("format") || arguments["format"].is_null()) {
    return docs::PageFormat::a4();
  }
  try {
    return docs::PageFormat::fromJson(arguments["format"]);
  } catch (const docs::DocumentError& error) {
    throw engine::ChannelFailure(plugins::kBadArguments, error.what());
  }
}

// One run of the system print dialog and the job it starts. Pages are drawn with the renderer the
// previews use, scaled to fit the sheet the user prints on.
struct PrintJob {
  std::shared_ptr<docs::PdfPages> document;
  // Completed once, by the "done" signal or by print itself; both check isCompleted first.
  async::Completer<bool> done;

  static void beginPrint(GtkPrintOperation* operation, GtkPrintContext*, gpointer data) {
    // GTK asks for pages 0 to n - 1 after this signal, so the count has to be set here.
    gtk_print_operation_set_n_pages(operation, static_cast<PrintJob*>(data)->document->pageCount());
  }
  static void drawPage(GtkPrintOperation*, GtkPrintContext* context, int index, gpointer data) {
    const auto& document = *static_cast<PrintJob*>(data)->document;
    const docs::PageSize page = document.pageSize(index);
    const double width = gtk_print_context_get_width(context);
    const double height = gtk_print_context_get_height(context);
    // The smaller ratio lets the whole page fit without distortion. A 595 x 842 page on a 612 x
    // 792 sheet gives min(1.029, 0.941) = 0.941, so it fills the height and is about 560 wide,
    // with some 26 points left free on either side.
    const double scale = std::min(width / page.width, height / page.height);
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    cairo_save(cr);
    // Translating before scaling keeps the offset in sheet units rather than page units.
    cairo_translate(cr, (width - page.width * scale) / 2, (height - page.height * scale) / 2);
    cairo_scale(cr, scale, scale);
    document.renderPage(cr, index);
    cairo_restore(cr);
  }
  static void finished(GtkPrintOperation*, GtkPrintOperationResult result, gpointer data) {
    auto* self = static_cast<PrintJob*>(data);
    // Only APPLY counts as printed; a cancelled or failed run completes with false.
    if (!self->done.isCompleted()) self->done.complete(result == GTK_PRINT_OPERATION_RESULT_APPLY);
  }
};

// The caller owns the returned setup. Sizes and margins are in points, 72 to the inch.
GtkPageSetup* pageSetup(const docs::PageFormat& format) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper =
      gtk_paper_size_new_custom("tavrin-document", "Document", format.width, format.height, GTK_UNIT_POINTS);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_orientation(setup,
                                 format.landscape() ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_left_margin(setup, format.margins.left, GTK_UNIT_POINTS);
  gtk_page_setup_set_top_margin(setup, format.margins.top, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup, format.margins.right, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup, format.margins.bottom, GTK_UNIT_POINTS);
  return setup;
}

class Printing {
 public:
  explicit Printing(GtkWidget* view) : view_(view) {}

  static async::Task<plugins::json> handle(std::shared_ptr<Printing> self, std::string method,
                                           plugins::json arguments) {
    // Fixed answers: no printer is looked for.
    if (method == "info") co_return plugins::json{{"canPrint", true}, {"canShare", true}};
    if (method == "printPdf") {
      auto document = openDocument(arguments);
      auto jobName = plugins::optionalString(arguments, "jobName").value_or("Document");
      auto format = pageFormat(arguments);
      const bool printed = co_await self->print(std::move(document), jobName, format);
      co_return plugins::json{{"printed", printed}};
    }
    if (method == "sharePdf") {
      // Sharing on the desktop is saving a copy where the user chooses.
      openDocument(arguments);
      // Read again because openDocument moved its own bytes into the parsed document, which is
      // dropped here once it has passed the check. The saved copy is therefore the request's bytes
      // unchanged.
      auto bytes = plugins::requireBytes(arguments, "bytes");
      auto filename = plugins::optionalString(arguments, "filename").value_or("document.pdf");
      plugins::ChooserRequest request;
      request.action = GTK_FILE_CHOOSER_ACTION_SAVE;
      // With neither a title nor a filename in the request, the dialog is titled "Save
      // document.pdf".
      request.title = plugins::optionalString(arguments, "title").value_or("Save " + filename);
      request.suggestedName = filename;
      auto paths = co_await plugins::runChooser(std::move(request), self->view_.window());
      if (paths.empty()) co_return nullptr;
      plugins::writeFile(paths.front(), bytes);
      co_return paths.front();
    }
    plugins::failUnknownMethod(kChannel, method);
  }

 private:
  // Opens the print dialog; completes with true when a job was sent, false when the user cancelled.
  async::Task<bool> print(std::shared_ptr<docs::PdfPages> document, const std::string& jobName,
                          const docs::PageFormat& format) {
    auto job = std::make_shared<PrintJob>();
    job->document = std::move(document);
    GtkPrintOperation* operation = gtk_print_operation_new();
    gtk_print_operation_set_job_name(operation, jobName.c_str());
    // Makes the width and height that drawPage reads from the context come in points.
    gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
    // The document carries its own margins: pages are drawn on the whole sheet.
    gtk_print_operation_set_use_full_page(operation, TRUE);
    GtkPageSetup* setup = pageSetup(format);
    gtk_print_operation_set_default_page_setup(operation, setup);
    g_object_unref(setup);
    // Where the platform supports it, the run may return IN_PROGRESS and leave the main loop free
    // while the job goes on.
    gtk_print_operation_set_allow_async(operation, TRUE);
    // Offers paper size and orientation in the dialog itself, so the sheet may differ from format;
    // drawPage fits the pages to whatever was picked.
    gtk_print_operation_set_embed_page_setup(operation, TRUE);
    g_signal_connect(operation, "begin-print", G_CALLBACK((async::guardedEntry<&PrintJob::beginPrint>)), job.get());
    g_signal_connect(operation, "draw-page", G_CALLBACK((async::guardedEntry<&PrintJob::drawPage>)), job.get());
    g_signal_connect(operation, "done", G_CALLBACK((async::guardedEntry<&PrintJob::finished>)), job.get());

    GError* error = nullptr;
    const GtkPrintOperationResult result =
        gtk_print_operation_run(operation, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, view_.window(), &error);
    // The exception destroys job, so the handlers that point to it are disconnected first.
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
      std::string message = error != nullptr ? error->message : "unknown failure";
      g_clear_error(&error);
      g_signal_handlers_disconnect_by_data(operation, job.get());
      g_object_unref(operation);
      throw engine::ChannelFailure("print-failed", "Printing failed: " + message);
    }
    // A run that ended inside the call has its final result here, and "done" may already have
    // completed the job. With IN_PROGRESS the completion is left to the signal.
    if (result != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS && !job->done.isCompleted()) {
      job->done.complete(result == GTK_PRINT_OPERATION_RESULT_APPLY);
    }
    const bool printed = co_await job->done.task();
    // Disconnected while job is still alive, so an operation that GTK still holds cannot call into
    // a destroyed job.
    g_signal_handlers_disconnect_by_data(operation, job.get());
    g_object_unref(operation);
    co_return printed;
  }

  plugins::ViewRef view_;
};

}  // namespace

void tavrin_printing_plugin_register_with_registrar(TavrinPluginRegistrar* registrar) {
  GtkWidget* view = tavrin_plugin_registrar_get_view(registrar);
  plugins::registerService(registrar, kChannel, std::make_shared<Printing>(view));
}

#include "printing/printing_plugin.hpp"

#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "async/log.hpp"
#include "support/dialogs.hpp"
#include "support/native_service.hpp"

namespace {

constexpr const char* kChannel = "tavrin/printing";
constexpr const char* kInvalidPdf = "invalid-pdf";
constexpr double kA4Width = 595.28;
constexpr double kA4Height = 841.89;

// A page format in points, as the module sends it in "format".
struct PageFormat {
  double width = kA4Width;
  double height = kA4Height;
  double marginLeft = 0;
  double marginTop = 0;
  double marginRight = 0;
  double marginBottom = 0;
};

PageFormat pageFormat(const plugins::json& arguments) {
  PageFormat format;
  if (!arguments.is_object() || !arguments.contains("format") || arguments["format"].is_null()) return format;
  const auto& given = arguments["format"];
  auto read = [&](const char* name, double fallback) {
    auto value = plugins::optionalNumber(given, name);
    return value && *value >= 0 ? *value : fallback;
  };
  format.width = read("width", format.width);
  format.height = read("height", format.height);
  format.marginLeft = read("marginLeft", 0);
  format.marginTop = read("marginTop", 0);
  format.marginRight = read("marginRight", 0);
  format.marginBottom = read("marginBottom", 0);
  if (format.width < 1 || format.height < 1) {
    throw engine::ChannelFailure(plugins::kBadArguments, "A page format needs a positive width and height");
  }
  return format;
}

// A PDF held in memory; fails with kInvalidPdf when the bytes are not one.
class PdfDocument {
 public:
  explicit PdfDocument(const std::string& bytes) {
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GError* error = nullptr;
    document_ = poppler_document_new_from_bytes(data, nullptr, &error);
    g_bytes_unref(data);
    if (document_ == nullptr) {
      std::string message = error != nullptr ? error->message : "unreadable";
      g_clear_error(&error);
      throw engine::ChannelFailure(kInvalidPdf, "Not a PDF document: " + message);
    }
    if (pageCount() == 0) {
      g_object_unref(document_);
      throw engine::ChannelFailure(kInvalidPdf, "The PDF document has no pages");
    }
  }
  ~PdfDocument() { g_object_unref(document_); }
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  int pageCount() const { return poppler_document_get_n_pages(document_); }

  // Draws page `index` into `cr`, scaled to fit `width` × `height` and centred.
  void drawPage(int index, cairo_t* cr, double width, double height, bool forPrinting) const {
    PopplerPage* page = poppler_document_get_page(document_, index);
    if (page == nullptr) return;
    double pageWidth = 0;
    double pageHeight = 0;
    poppler_page_get_size(page, &pageWidth, &pageHeight);
    const double scale = std::min(width / pageWidth, height / pageHeight);
    cairo_save(cr);
    cairo_translate(cr, (width - pageWidth * scale) / 2, (height - pageHeight * scale) / 2);
    cairo_scale(cr, scale, scale);
    if (forPrinting) {
      poppler_page_render_for_printing(page, cr);
    } else {
      poppler_page_render(page, cr);
    }
    cairo_restore(cr);
    g_object_unref(page);
  }

  std::pair<double, double> pageSize(int index) const {
    PopplerPage* page = poppler_document_get_page(document_, index);
    double width = 0;
    double height = 0;
    if (page != nullptr) {
      poppler_page_get_size(page, &width, &height);
      g_object_unref(page);
    }
    return {width, height};
  }

 private:
  PopplerDocument* document_ = nullptr;
};

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The pages as PNG images at `dpi`, on white.
plugins::json raster(const PdfDocument& document, double dpi, const std::vector<int>& pages) {
  plugins::json images = plugins::json::array();
  for (int index : pages) {
    auto [width, height] = document.pageSize(index);
    const int pixelsWide = std::max(1, static_cast<int>(width * dpi / 72.0 + 0.5));
    const int pixelsHigh = std::max(1, static_cast<int>(height * dpi / 72.0 + 0.5));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsWide, pixelsHigh);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    document.drawPage(index, cr, pixelsWide, pixelsHigh, false);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, appendPng, &png);
    cairo_surface_destroy(surface);
    images.push_back(
        {{"page", index}, {"width", pixelsWide}, {"height", pixelsHigh}, {"png", plugins::encodeBase64(png)}});
  }
  return images;
}

// One run of the system print dialog and the job it starts.
struct PrintJob {
  std::shared_ptr<PdfDocument> document;
  async::Completer<bool> done;

  static void beginPrint(GtkPrintOperation* operation, GtkPrintContext*, gpointer data) {
    gtk_print_operation_set_n_pages(operation, static_cast<PrintJob*>(data)->document->pageCount());
  }
  static void drawPage(GtkPrintOperation*, GtkPrintContext* context, int index, gpointer data) {
    auto* self = static_cast<PrintJob*>(data);
    self->document->drawPage(index, gtk_print_context_get_cairo_context(context), gtk_print_context_get_width(context),
                             gtk_print_context_get_height(context), true);
  }
  static void finished(GtkPrintOperation*, GtkPrintOperationResult result, gpointer data) {
    auto* self = static_cast<PrintJob*>(data);
    if (!self->done.isCompleted()) self->done.complete(result == GTK_PRINT_OPERATION_RESULT_APPLY);
  }
};

GtkPageSetup* pageSetup(const PageFormat& format) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper =
      gtk_paper_size_new_custom("tavrin-document", "Document", format.width, format.height, GTK_UNIT_POINTS);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_orientation(
      setup, format.width > format.height ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_left_margin(setup, format.marginLeft, GTK_UNIT_POINTS);
  gtk_page_setup_set_top_margin(setup, format.marginTop, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup, format.marginRight, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup, format.marginBottom, GTK_UNIT_POINTS);
  return setup;
}

class Printing {
 public:
  explicit Printing(GtkWidget* view) : view_(view) {}

  static async::Task<plugins::json> handle(std::shared_ptr<Printing> self, std::string method,
                                           plugins::json arguments) {
    if (method == "info") co_return plugins::json{{"canPrint", true}, {"canShare", true}, {"canRaster", true}};
    if (method == "printPdf") {
      auto document = std::make_shared<PdfDocument>(plugins::requireBytes(arguments, "bytes"));
      auto jobName = plugins::optionalString(arguments, "jobName").value_or("Document");
      auto format = pageFormat(arguments);
      const bool printed = co_await self->print(std::move(document), jobName, format);
      co_return plugins::json{{"printed", printed}};
    }
    if (method == "sharePdf") {
      // Sharing on the desktop is saving a copy where the user chooses.
      auto bytes = plugins::requireBytes(arguments, "bytes");
      PdfDocument check(bytes);
      auto filename = plugins::optionalString(arguments, "filename").value_or("document.pdf");
      plugins::ChooserRequest request;
      request.action = GTK_FILE_CHOOSER_ACTION_SAVE;
      request.title = plugins::optionalString(arguments, "title").value_or("Save " + filename);
      request.suggestedName = filename;
      auto paths = co_await plugins::runChooser(std::move(request), self->view_.window());
      if (paths.empty()) co_return nullptr;
      plugins::writeFile(paths.front(), bytes);
      co_return paths.front();
    }
    if (method == "rasterPdf") {
      PdfDocument document(plugins::requireBytes(arguments, "bytes"));
      const double dpi = plugins::optionalNumber(arguments, "dpi").value_or(72.0);
      if (dpi <= 0 || dpi > 1200) throw engine::ChannelFailure(plugins::kBadArguments, "Unsupported resolution");
      std::vector<int> pages;
      if (arguments.contains("pages") && arguments["pages"].is_array()) {
        for (const auto& page : arguments["pages"]) {
          if (page.is_number_integer() && page.get<int>() >= 0 && page.get<int>() < document.pageCount()) {
            pages.push_back(page.get<int>());
          }
        }
      } else {
        for (int i = 0; i < document.pageCount(); ++i) pages.push_back(i);
      }
      co_return raster(document, dpi, pages);
    }
    if (method == "pageCount") co_return PdfDocument(plugins::requireBytes(arguments, "bytes")).pageCount();
    plugins::failUnknownMethod(kChannel, method);
  }

 private:
  // Opens the print dialog; completes with true when a job was sent, false when the user cancelled.
  async::Task<bool> print(std::shared_ptr<PdfDocument> document, const std::string& jobName, const PageFormat& format) {
    auto job = std::make_shared<PrintJob>();
    job->document = std::move(document);
    GtkPrintOperation* operation = gtk_print_operation_new();
    gtk_print_operation_set_job_name(operation, jobName.c_str());
    gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
    // The document carries its own margins: pages are drawn on the whole sheet.
    gtk_print_operation_set_use_full_page(operation, TRUE);
    GtkPageSetup* setup = pageSetup(format);
    gtk_print_operation_set_default_page_setup(operation, setup);
    g_object_unref(setup);
    gtk_print_operation_set_allow_async(operation, TRUE);
    gtk_print_operation_set_embed_page_setup(operation, TRUE);
    g_signal_connect(operation, "begin-print", G_CALLBACK(&PrintJob::beginPrint), job.get());
    g_signal_connect(operation, "draw-page", G_CALLBACK(&PrintJob::drawPage), job.get());
    g_signal_connect(operation, "done", G_CALLBACK(&PrintJob::finished), job.get());

    GError* error = nullptr;
    const GtkPrintOperationResult result =
        gtk_print_operation_run(operation, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, view_.window(), &error);
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
      std::string message = error != nullptr ? error->message : "unknown failure";
      g_clear_error(&error);
      g_signal_handlers_disconnect_by_data(operation, job.get());
      g_object_unref(operation);
      throw engine::ChannelFailure("print-failed", "Printing failed: " + message);
    }
    if (result != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS && !job->done.isCompleted()) {
      job->done.complete(result == GTK_PRINT_OPERATION_RESULT_APPLY);
    }
    const bool printed = co_await job->done.task();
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

/*
 * Opens a PDF held in memory through poppler-glib and turns its pages into cairo images, PNG
 * bytes, print drawing or text. Constructing PdfPages loads the library, checks that it loaded
 * whole and parses the bytes into the heap-held State, so the other methods use the function table
 * without checking it. The page methods get their page from State::page, which checks the index,
 * and a PageRef drops that reference on return or throw.
 */
#include "docs/pdf_preview.hpp"

#include <cmath>

#include <cairo.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <poppler.h>

#include <string>

#include "docs/error.hpp"

namespace docs {
namespace {

// poppler-glib is loaded the first time a PDF is opened, not with the program: it and the libraries it
// brings are large, and most sessions never show a PDF. Its functions are reached through this table.
struct PopplerGlib {
  decltype(&poppler_document_new_from_bytes) documentNewFromBytes = nullptr;
  decltype(&poppler_document_get_n_pages) documentGetNPages = nullptr;
  decltype(&poppler_document_get_page) documentGetPage = nullptr;
  decltype(&poppler_page_get_size) pageGetSize = nullptr;
  decltype(&poppler_page_render) pageRender = nullptr;
  decltype(&poppler_page_render_for_printing) pageRenderForPrinting = nullptr;
  decltype(&poppler_page_get_text) pageGetText = nullptr;
  std::string problem;  // why it could not be loaded; empty when it was
};

// Looks up one function and keeps the first error alone. With a null library dlsym is skipped, and
// since the dlopen error already fills `problem`, dlerror is not asked again.
template <typename F>
void bind(void* library, const char* name, F& function, std::string& problem) {
  function = library != nullptr ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
  if (function == nullptr && problem.empty()) problem = dlerror();
}

const PopplerGlib& popplerGlib() {
  // Filled once, by the first caller. A failed load is stored rather than thrown, so it stays for
  // the rest of the process and later PdfPages report the same problem.
  static const PopplerGlib table = [] {
    PopplerGlib t;
    void* library = dlopen(TAVRIN_POPPLER_GLIB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) t.problem = dlerror();
    bind(library, "poppler_document_new_from_bytes", t.documentNewFromBytes, t.problem);
    bind(library, "poppler_document_get_n_pages", t.documentGetNPages, t.problem);
    bind(library, "poppler_document_get_page", t.documentGetPage, t.problem);
    bind(library, "poppler_page_get_size", t.pageGetSize, t.problem);
    bind(library, "poppler_page_render", t.pageRender, t.problem);
    bind(library, "poppler_page_render_for_printing", t.pageRenderForPrinting, t.problem);
    bind(library, "poppler_page_get_text", t.pageGetText, t.problem);
    return t;
  }();
  return table;
}

}  // namespace

struct PdfPages::State {
  // The buffer that `data` points into without copying: it must stay unchanged and outlive both
  // handles. The destructor body releases them before this member goes.
  std::string bytes;
  GBytes* data = nullptr;
  PopplerDocument* document = nullptr;
  ~State() {
    if (document) g_object_unref(document);
    if (data) g_bytes_unref(data);
  }

  // Takes an index from 0 but names pages from 1 in messages: index 3 of a three-page document
  // gives "no page 4". The caller owns the returned reference.
  PopplerPage* page(int index) const {
    if (index < 0 || index >= popplerGlib().documentGetNPages(document))
      throw DocumentError(fmt::format("The document has no page {}", index + 1));
    PopplerPage* page = popplerGlib().documentGetPage(document, index);
    if (!page) throw DocumentError(fmt::format("Page {} could not be read", index + 1));
    return page;
  }
};

namespace {
struct PageRef {
  PopplerPage* page;
  ~PageRef() { g_object_unref(page); }
};
}  // namespace

PdfPages::PdfPages(std::string bytes) : state_(std::make_unique<State>()) {
  if (bytes.empty()) throw DocumentError("The document is empty");
  if (const std::string& problem = popplerGlib().problem; !problem.empty()) {
    throw DocumentError(fmt::format("PDF documents cannot be shown: {}", problem));
  }
  // The bytes settle in the heap-held State before their address is taken, so moving a PdfPages
  // later leaves the address valid, even for a short string stored inside the string object. If a
  // later step throws, state_ frees what was set.
  state_->bytes = std::move(bytes);
  state_->data = g_bytes_new_static(state_->bytes.data(), state_->bytes.size());
  GError* error = nullptr;
  state_->document = popplerGlib().documentNewFromBytes(state_->data, nullptr, &error);
  if (!state_->document) {
    std::string reason = error ? error->message : "unknown reason";
    if (error) g_error_free(error);
    throw DocumentError(fmt::format("The document is not a readable PDF: {}", reason));
  }
}

PdfPages::~PdfPages() = default;
PdfPages::PdfPages(PdfPages&&) noexcept = default;
PdfPages& PdfPages::operator=(PdfPages&&) noexcept = default;

int PdfPages::pageCount() const { return popplerGlib().documentGetNPages(state_->document); }

PageSize PdfPages::pageSize(int index) const {
  PageRef ref{state_->page(index)};
  PageSize size;
  popplerGlib().pageGetSize(ref.page, &size.width, &size.height);
  return size;
}

PageImage PdfPages::renderImage(int index, double scale, long long maxPixels) const {
  PageRef ref{state_->page(index)};
  double width = 0, height = 0;
  popplerGlib().pageGetSize(ref.page, &width, &height);
  // Written as a negation so that NaN is refused along with zero and negatives.
  if (!(scale > 0)) throw DocumentError("The page scale must be above zero");
  const double pixels = width * scale * height * scale;
  // Both sides shrink by the same factor, hence the square root: a 1000 × 1000 point page at scale
  // 10 is 100 million pixels; with maxPixels at 25 million the factor is sqrt(0.25) = 0.5 and the
  // scale becomes 5.
  if (pixels > static_cast<double>(maxPixels)) scale *= std::sqrt(static_cast<double>(maxPixels) / pixels);
  PageImage image;
  image.width = std::max(1, static_cast<int>(std::ceil(width * scale)));
  image.height = std::max(1, static_cast<int>(std::ceil(height * scale)));
  image.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, image.width);
  image.pixels.assign(static_cast<size_t>(image.stride) * image.height, 0);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(image.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                                 image.width, image.height, image.stride);
  cairo_t* cr = cairo_create(surface);
  // The buffer starts as zeros, which is transparent in ARGB32, so white is painted before the
  // page.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  popplerGlib().pageRender(ref.page, cr);
  cairo_destroy(cr);
  // Pending drawing must reach image.pixels before the surface, which borrows that buffer, is
  // dropped.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return image;
}

void PdfPages::renderPage(cairo_t* cr, int index) const {
  PageRef ref{state_->page(index)};
  popplerGlib().pageRenderForPrinting(ref.page, cr);
}

std::string PdfPages::pageText(int index) const {
  PageRef ref{state_->page(index)};
  gchar* text = popplerGlib().pageGetText(ref.page);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

std::string PageImage::toPng() const {
  std::string png;
  // cairo reads the pixels only; the surface does not own them.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, width, height, stride);
  // Without captures the lambda converts to cairo's C callback; the string arrives through the
  // closure pointer.
  auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, write, &png);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw DocumentError("Could not encode the page image");
  return png;
}

}  // namespace docs

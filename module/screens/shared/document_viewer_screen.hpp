#pragma once
// The full-page viewer of one PDF: the pages with print and share, "Download" through the save dialog
// and, when given a save-to-library action, "Save copy" into the business's file library. The loader runs
// once; every later use (preview, download, save) waits for that same load, and "Try again" starts a new
// one that is used from then on.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "ui/view.hpp"

namespace state {
class Container;
}

using PdfLoader = std::function<async::Task<std::string>()>;
using SaveToLibrary = std::function<async::Task<void>(std::string bytes)>;

struct DocumentViewerProps {
  std::string title;
  std::string fileName;  // proposed when saving, the print job's and the shared file's name
  PdfLoader loader;
  SaveToLibrary saveToLibrary = {};  // none: no "Save copy"
};

class DocumentViewerScreen final : public ui::StatefulViewOf<DocumentViewerProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> download();
  async::Task<void> saveCopy();
  void retry();

 protected:
  void initState() override;

 private:
  using Pdf = std::shared_ptr<const std::string>;
  struct Load {
    int generation = 0;
    std::shared_ptr<async::Completer<Pdf>> done;
    Pdf pdf;
    std::optional<std::string> failure;
  };
  void start();
  async::Task<Pdf> pdf();
  ui::Node body(ui::BuildContext& context);
  ui::Node pdfActions(ui::BuildContext& context);
  async::Task<void> print();
  async::Task<void> share();

  Load load_;
  bool saved_ = false;
  bool copying_ = false;  // a copy on its way to the library
  bool canPrint_ = false;
  bool canShare_ = false;
};

// Opens the viewer on a page of its own over the current one; completes when it is closed.
async::Task<void> openDocumentViewer(ui::BuildContext& context, DocumentViewerProps props);

// Opens the server's PDF of a business record ("invoice", 42) under `fileStem` + ".pdf"; with the
// documents module on, "Save copy" keeps it in the library as a "generated" file related to the record.
async::Task<void> openDocumentPdf(ui::BuildContext& context, std::string docType, std::string fileStem, std::int64_t id,
                                  std::string title);

// The save-to-library action of a record's PDF: an upload of category "generated" with the record as its
// relation, then the library's lists and totals reload.
SaveToLibrary saveRecordPdfToLibrary(state::Container& container, std::string docType, std::int64_t id,
                                     std::string fileName, std::string title);

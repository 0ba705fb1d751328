#pragma once
// The system print dialog for PDF documents, and saving a copy ("share"), through the printing service.
// Page images for previews come from docs::PdfPages in the module itself.

#include <optional>
#include <string>

#include "async/task.hpp"
#include "docs/page_format.hpp"

struct PrintingInfo {
  bool canPrint = false;
  bool canShare = false;
};

class Printing {
 public:
  static constexpr const char* kChannel = "tavrin/printing";

  // Opens the print dialog for `pdf` as the job `jobName` on `format`'s paper; true when a job was sent,
  // false when the user cancelled.
  static async::Task<bool> printPdf(std::string pdf, std::string jobName, docs::PageFormat format);
  // Offers the document through the save dialog under `filename`; the saved path, or none when cancelled.
  static async::Task<std::optional<std::string>> sharePdf(std::string pdf, std::string filename);
  // What the service offers; all false when it is missing.
  static async::Task<PrintingInfo> info();
};

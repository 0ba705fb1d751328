#pragma once
// The system print dialog for PDF documents, saving a copy ("share"), and page images for previews,
// through the printing service.

#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"

// A page format in points (1/72 inch).
struct PdfPageFormat {
  double width = 0;
  double height = 0;
  double marginLeft = 0;
  double marginTop = 0;
  double marginRight = 0;
  double marginBottom = 0;

  static PdfPageFormat a4();
  static PdfPageFormat letter();
};

// One page rendered as a PNG image.
struct PdfPageImage {
  int page = 0;
  int width = 0;
  int height = 0;
  std::string png{};
};

struct PrintingInfo {
  bool canPrint = false;
  bool canShare = false;
  bool canRaster = false;
};

class Printing {
 public:
  static constexpr const char* kChannel = "tavrin/printing";

  // Opens the print dialog for `pdf`; true when a job was sent, false when the user cancelled.
  static async::Task<bool> printPdf(std::string pdf, std::string jobName, PdfPageFormat format);
  // Offers the document through the save dialog under `filename`; the saved path, or none when cancelled.
  static async::Task<std::optional<std::string>> sharePdf(std::string pdf, std::string filename);
  // The pages at `dpi` (all pages when `pages` is empty).
  static async::Task<std::vector<PdfPageImage>> rasterPdf(std::string pdf, double dpi, std::vector<int> pages = {});
  // What the service offers; all false when it is missing.
  static async::Task<PrintingInfo> info();
};

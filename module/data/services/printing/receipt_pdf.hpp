#pragma once
// A receipt as a PDF for a roll of receipt paper: one page sequence per copy (1 to 5), flowing onto
// further pages when long, in the design's font, accent colour and scale; the legal fiscal form for a
// fiscal receipt, with its verification QR code.

#include <memory>
#include <optional>
#include <string>

#include "data/models/receipts/receipt.hpp"
#include "data/services/printing/printer_config.hpp"
#include "docs/image.hpp"
#include "docs/pdf_document.hpp"

namespace receipt_pdf {

// "#RRGGBB" (the "#" optional); anything else gives #00796B.
docs::Color accentColor(const std::optional<std::string>& text);
// Regular and bold faces of a design font: "times", "courier", else Helvetica.
std::pair<std::string, std::string> fontFaces(const std::optional<std::string>& family);

std::string build(const Receipt& receipt, PaperSize paperSize, const std::shared_ptr<const docs::ImageData>& logo);

}  // namespace receipt_pdf

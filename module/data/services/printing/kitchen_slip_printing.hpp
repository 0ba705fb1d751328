#pragma once
// The kitchen slip as a PDF for the print dialog: the station in bold at 18 points, then every text line
// at 12 points, on the roll's page format; what does not fit on one page goes on to further pages.

#include <string>

#include "data/models/restaurant/kitchen_slip.hpp"
#include "data/services/printing/printer_config.hpp"

std::string buildKitchenSlipPdf(const KitchenSlip& slip, PaperSize paperSize);

/*
 * Takes a kitchen slip to paper by one of two routes, chosen from the print service's settings:
 * ESC/POS bytes over TCP, or a PDF through the print dialog. The settings are loaded before the
 * route is picked. A TCP failure is answered as a failed result within its own route, and other
 * exceptions are caught one level up, around both routes. The explanations for printer types that
 * cannot be used here are kept alongside.
 */
#include "data/services/printing/kitchen_slip_printing.hpp"

#include <exception>

#include "core/utils/text.hpp"
#include "data/services/printing/print_service.hpp"
#include "docs/pdf_document.hpp"
#include "tcp/tcp_connection.hpp"

// An empty slip line goes in as a single blank, so it still has a text block of its own between
// its neighbours.
std::string buildKitchenSlipPdf(const KitchenSlip& slip, PaperSize paperSize) {
  docs::PdfDocument pdf({.format = PrintService::pdfPageFormat(paperSize), .title = "Kitchen slip " + slip.reference});
  pdf.add(docs::Text{.text = slip.station, .style = {.size = 18, .bold = true}});
  pdf.add(docs::Spacer{.height = 6});
  // One block per line, so that a long slip breaks between lines onto the next page.
  for (const std::string& line : slip.toLines()) pdf.add(docs::Text{.text = line.empty() ? " " : line, .style = {.size = 12}});
  return pdf.build();
}

std::optional<std::string> PrintService::availabilityMessage(PrinterType type) {
  switch (type) {
    case PrinterType::thermalBluetooth:
      return "Direct Bluetooth printing is not enabled in this build. Pair the printer in device settings and use "
             "System Printer.";
    case PrinterType::thermalUsb:
      return "Direct USB thermal printing is not enabled in this build. Install the printer driver and use System "
             "Printer.";
    case PrinterType::systemPdf:
    case PrinterType::thermalNetwork:
    case PrinterType::preview: break;
  }
  return std::nullopt;
}

async::Task<PrintResult> PrintService::printKitchenSlip(KitchenSlip slip) {
  try {
    co_await loadSavedConfig();
    const PrinterConfig config = config_;
    // The slip is a by-value parameter held in this coroutine's frame, so the reference passed on
    // stays valid while the send is awaited.
    if (config.type == PrinterType::thermalNetwork) co_return co_await printSlipNetwork(slip);
    // The preview type ends here too: a device still on the built-in settings gets this failure,
    // not a dialog.
    if (config.type != PrinterType::systemPdf) co_return PrintResult::failed("No receipt printer is set up.");
    std::string pdf = buildKitchenSlipPdf(slip, config.paperSize);
    async::Task<bool> job = printThroughDialog(std::move(pdf), "kitchen-slip-" + slip.reference, pdfPageFormat(config.paperSize));
    // A cancelled dialog printed nothing: the caller shows the slip's lines instead.
    if (!co_await std::move(job)) co_return PrintResult::failed(kPrintCancelled);
    co_return PrintResult::ok();
  } catch (const std::exception& error) {
    co_return PrintResult::failed(std::string("Print failed: ") + error.what());
  }
}

async::Task<PrintResult> PrintService::printSlipNetwork(const KitchenSlip& slip) {
  const std::string address = trimText(config_.networkIp.value_or(""));
  if (address.empty()) co_return PrintResult::failed("No printer IP configured");
  const int port = config_.networkPort;
  std::string bytes = kitchenSlipEscPos(slip);
  bool sent = false;
  try {
    // Connect and write time-outs of the print service's connections: an unreachable printer fails.
    async::Task<void> send = tcp::sendBytes(address, port, std::move(bytes), networkOptions_);
    co_await std::move(send);
    // Reached only when the awaited send ends without throwing. Exceptions other than TcpFailure
    // pass on to printKitchenSlip, which reports them as "Print failed: ".
    sent = true;
  } catch (const tcp::TcpFailure&) {
    sent = false;
  }
  if (!sent) co_return PrintResult::failed("Could not reach the printer at " + address + ".");
  co_return PrintResult::ok("Slip printed");
}

#pragma once
// The "POS Device Settings" sheet the till's "Devices" button opens: the receipt printer (type, network
// address and port, paper) and the handheld scanner settings of this device, a demo receipt to print or
// preview, and a one-scan scanner test.
//
//   co_await showPrinterSettingsSheet(context(), lifetime());   // from the till's "Devices" button

#include <optional>
#include <string>
#include <variant>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/countries.hpp"
#include "data/models/devices/barcode_scanner_config.hpp"
#include "data/models/receipts/receipt.hpp"
#include "data/models/tenant/tenant.hpp"
#include "data/services/printing/printer_config.hpp"
#include "ui/ui.hpp"

// The sheet; completes when it closes, true when the settings were saved (the page of `context` then shows
// "Device settings saved" while `alive` holds).
async::Task<bool> showPrinterSettingsSheet(ui::BuildContext& context, async::LifetimeToken alive);

// The printer settings the form describes, or the notice that refuses them. An empty port is the usual
// 9100; a port typed that does not read as a whole number is refused as one out of range is.
std::variant<PrinterConfig, std::string> buildPrinterConfig(PrinterType type, std::string_view address,
                                                            std::string_view port, PaperSize paperSize);
// The refusal of a network printer's port text, none when it is empty or a whole number from 1 to 65535.
std::optional<std::string> printerPortError(std::string_view port);

// The scanner settings of the form: the switches as they are, each number text read as a whole number (its
// default when empty) and clamped.
struct ScannerForm {
  BarcodeScannerConfig switches = {};  // the seven flags; its numbers are ignored
  std::string minLength = {};
  std::string interKeyTimeoutMs = {};
  std::string bufferClearMs = {};
};
// The field errors of a scanner form whose number text does not read; the settings are kept as they were.
struct ScannerFormErrors {
  std::optional<std::string> minLength = {};
  std::optional<std::string> interKeyTimeoutMs = {};
  std::optional<std::string> bufferClearMs = {};
  bool any() const { return minLength || interKeyTimeoutMs || bufferClearMs; }
  bool operator==(const ScannerFormErrors&) const = default;
};
std::variant<BarcodeScannerConfig, ScannerFormErrors> buildScannerConfig(const ScannerForm& form);

// The sample receipt of the test print and the preview, made at `now` for the business. With the fiscal
// link on it carries sample fiscal references, plainly marked as a test receipt with a QR text that
// verifies nothing.
Receipt buildTestReceipt(Timestamp now, const std::optional<Tenant>& business, const Country* country, bool eisLinked);
inline constexpr const char* kTestReceiptMark = "TEST RECEIPT - NOT A FISCAL DOCUMENT";

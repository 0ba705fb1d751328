/*
 * Converts printer settings to and from their stored JSON and builds ready-made settings and print
 * outcomes. Two enum tables hold the stored names; the name functions, fromJson and toJson go
 * through them, so a value written by toJson is read back through the same table. Reading settings
 * is lenient, as fromJson swaps unknown names for defaults, while the two FromName functions
 * report them as absent.
 */
#include "data/services/printing/printer_config.hpp"

#include <array>
#include <utility>

#include "core/utils/enum_table.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"

namespace {

using json = nlohmann::json;

// The first argument is the fallback that fromJson ends up with for an unknown stored name. The
// quoted member names are the stored form, so changing one would make settings saved under the old
// name read as preview.
inline constexpr auto kPrinterTypes = makeEnumTable(PrinterType::preview, {
    EnumEntry<PrinterType>{PrinterType::systemPdf, "systemPdf", "System Printer"},
    EnumEntry<PrinterType>{PrinterType::thermalBluetooth, "thermalBluetooth", "Bluetooth Thermal"},
    EnumEntry<PrinterType>{PrinterType::thermalUsb, "thermalUsb", "USB Thermal"},
    EnumEntry<PrinterType>{PrinterType::thermalNetwork, "thermalNetwork", "Network Thermal"},
    EnumEntry<PrinterType>{PrinterType::preview, "preview", "Preview"},
});

inline constexpr auto kPaperSizes = makeEnumTable(PaperSize::mm80, {
    EnumEntry<PaperSize>{PaperSize::mm58, "mm58", "58 mm"},
    EnumEntry<PaperSize>{PaperSize::mm80, "mm80", "80 mm"},
    EnumEntry<PaperSize>{PaperSize::mm112, "mm112", "112 mm"},
});

// Keeps the key in the JSON with a null value when the text is absent, so toJson writes the same
// five keys for each config.
json optionalText(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

std::string_view printerTypeName(PrinterType type) { return kPrinterTypes.wire(type); }
std::optional<PrinterType> printerTypeFromName(std::string_view name) { return kPrinterTypes.find(name); }
std::string_view paperSizeName(PaperSize size) { return kPaperSizes.wire(size); }
std::optional<PaperSize> paperSizeFromName(std::string_view name) { return kPaperSizes.find(name); }

int paperSizeMillimetres(PaperSize size) {
  switch (size) {
    case PaperSize::mm58: return 58;
    case PaperSize::mm80: return 80;
    case PaperSize::mm112: return 112;
  }
  // Reached only by a value outside the three enumerators, such as one made by a cast; it matches
  // the default roll.
  return 80;
}

// Zero and negative widths also fall into the first branch and give the 58 mm roll.
PaperSize paperSizeForWidth(int millimetres) {
  if (millimetres <= 60) return PaperSize::mm58;
  if (millimetres < 100) return PaperSize::mm80;
  return PaperSize::mm112;
}

// Leaves type at the member default, so changing that default in the struct would change what this
// returns.
PrinterConfig PrinterConfig::preview(PaperSize paperSize) {
  PrinterConfig config;
  config.paperSize = paperSize;
  return config;
}

PrinterConfig PrinterConfig::systemPdf(PaperSize paperSize) {
  PrinterConfig config;
  config.type = PrinterType::systemPdf;
  config.paperSize = paperSize;
  return config;
}

PrinterConfig PrinterConfig::network(std::string ip, int port, PaperSize paperSize) {
  PrinterConfig config;
  config.type = PrinterType::thermalNetwork;
  config.networkIp = std::move(ip);
  config.networkPort = port;
  config.paperSize = paperSize;
  return config;
}

PrinterConfig PrinterConfig::bluetooth(std::string deviceName, PaperSize paperSize) {
  PrinterConfig config;
  config.type = PrinterType::thermalBluetooth;
  config.bluetoothDeviceName = std::move(deviceName);
  config.paperSize = paperSize;
  return config;
}

PrinterConfig PrinterConfig::fromJson(const json& value) {
  JsonFields fields(value);
  PrinterConfig config;
  config.type = kPrinterTypes.fromWire(fields.text("type"));
  config.paperSize = kPaperSizes.fromWire(fields.text("paperSize"));
  config.networkIp = fields.optText("networkIp");
  config.bluetoothDeviceName = fields.optText("bluetoothDeviceName");
  // The port is read from its text form, so 9101 and "9101" agree and 9100.5 is no port.
  config.networkPort = kDefaultPort;
  // Absent or unusable text leaves the default set above: "abc" keeps 9100, "9101" replaces it.
  if (auto text = fields.optText("networkPort")) {
    if (auto port = json_value::integer(json(*text))) config.networkPort = static_cast<int>(*port);
  }
  return config;
}

json PrinterConfig::toJson() const {
  return json{{"type", std::string(printerTypeName(type))},
              {"networkIp", optionalText(networkIp)},
              {"networkPort", networkPort},
              {"bluetoothDeviceName", optionalText(bluetoothDeviceName)},
              {"paperSize", std::string(paperSizeName(paperSize))}};
}

PrintResult PrintResult::ok(std::optional<std::string> message) {
  PrintResult result;
  result.success = true;
  result.message = std::move(message);
  return result;
}

// success keeps its initial false, and message stays absent.
PrintResult PrintResult::failed(std::string error) {
  PrintResult result;
  result.error = std::move(error);
  return result;
}

PrintResult PrintResult::cancelled() { return ok("Save cancelled."); }

#pragma once
// The device's receipt printer settings and the outcome of one print.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// Stored by member name.
enum class PrinterType { systemPdf, thermalBluetooth, thermalUsb, thermalNetwork, preview };
// Receipt roll widths of 58, 80 and 112 mm; stored by member name.
enum class PaperSize { mm58, mm80, mm112 };

std::string_view printerTypeName(PrinterType type);
std::optional<PrinterType> printerTypeFromName(std::string_view name);
std::string_view paperSizeName(PaperSize size);
std::optional<PaperSize> paperSizeFromName(std::string_view name);
// 58, 80 or 112.
int paperSizeMillimetres(PaperSize size);
// The roll a width names: up to 60 mm the 58 mm roll, 61 to 99 the 80 mm roll, 100 and more the 112 mm
// roll.
PaperSize paperSizeForWidth(int millimetres);

struct PrinterConfig {
  static constexpr int kDefaultPort = 9100;

  PrinterType type = PrinterType::preview;
  std::optional<std::string> networkIp;
  int networkPort = kDefaultPort;
  std::optional<std::string> bluetoothDeviceName;
  PaperSize paperSize = PaperSize::mm80;

  static PrinterConfig preview(PaperSize paperSize = PaperSize::mm80);
  static PrinterConfig systemPdf(PaperSize paperSize);
  static PrinterConfig network(std::string ip, int port, PaperSize paperSize);
  static PrinterConfig bluetooth(std::string deviceName, PaperSize paperSize);

  // Tolerant: an unknown type reads as preview, an unknown paper size as 80 mm, a port that is no whole
  // number as 9100.
  static PrinterConfig fromJson(const nlohmann::json& json);
  // {"type", "networkIp", "networkPort", "bluetoothDeviceName", "paperSize"}; absent texts as null.
  nlohmann::json toJson() const;

  bool operator==(const PrinterConfig&) const = default;
};

struct PrintResult {
  bool success = false;
  std::optional<std::string> error;    // set on failure
  std::optional<std::string> message;  // optional detail on success

  static PrintResult ok(std::optional<std::string> message = std::nullopt);
  static PrintResult failed(std::string error);
  // A save the user cancelled: success with the message "Save cancelled.".
  static PrintResult cancelled();

  bool operator==(const PrintResult&) const = default;
};

#pragma once
// What a printed receipt shows and how: the business's receipt template laid over a built-in default,
// read through accessors that never fail, so that a receipt always prints.

#include <optional>
#include <string>
#include <string_view>

#include "core/utils/json.hpp"
#include "data/models/receipts/receipt.hpp"

struct ReceiptDesign {
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
  bool fromServer = false;

  // The built-in design.
  static const ReceiptDesign& defaults();

  // The setting when it is a boolean, else the default's, else false.
  bool flag(std::string_view key) const;
  // The setting (a null as empty) when present, else the default's; trimmed; empty gives none.
  std::optional<std::string> text(std::string_view key) const;
  // "font_scale" as a decimal; 1 when unreadable.
  double number() const;
  // The "columns" map, or the default's.
  nlohmann::ordered_json map() const;
  bool column(std::string_view key) const;
  // "copies" as a whole number within 1 … 5.
  int copies() const;
  // 58 for "thermal58", else 80.
  int paperWidthMm() const;

  // The receipt options of this design (texts, switches, columns, copies; the paper is the device's).
  void applyTo(ReceiptOptions& options) const;
};

// Whether a template's type belongs to the receipt design: "receipt", "sales_receipt", "pos_receipt" or
// "till_receipt", trimmed, lower-cased, "-" read as "_".
bool isReceiptTemplateType(std::string_view docType);
// The built-in settings, then the template's defaults, then its settings; "columns" merged the same way.
nlohmann::ordered_json mergeReceiptTemplateSettings(const nlohmann::json& defaults, const nlohmann::json& settings);

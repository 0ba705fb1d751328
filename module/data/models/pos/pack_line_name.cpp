/*
 * Builds the label of a sales line from the product name and its pack, dropping the parts that are
 * blank or add nothing.
 */
#include "data/models/pos/pack_line_name.hpp"

#include "core/utils/pack_units.hpp"
#include "core/utils/text.hpp"

std::string packLineName(std::string_view productName, std::string_view packLabel,
                         const std::optional<std::string>& unitSymbol, double unitsPerPack) {
  const std::string label = trimText(packLabel);
  if (label.empty()) return std::string(productName);
  // A size of 1, zero or less gets no count: "Juice (Crate)".
  if (unitsPerPack <= 0 || unitsPerPack == 1) return std::string(productName) + " (" + label + ")";
  const std::string symbol = unitSymbol ? trimText(*unitSymbol) : std::string();
  return std::string(productName) + " (" + label + " of " + formatQuantity(unitsPerPack) +
         (symbol.empty() ? "" : " " + symbol) + ")";
}

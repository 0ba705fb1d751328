#pragma once
// The label of a sales line sold in a pack: "Juice (Crate of 24 btl)".

#include <optional>
#include <string>
#include <string_view>

std::string packLineName(std::string_view productName, std::string_view packLabel,
                         const std::optional<std::string>& unitSymbol, double unitsPerPack);

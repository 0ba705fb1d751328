#pragma once
// Texts joined into one.

#include <string>
#include <string_view>
#include <vector>

// The texts one after the other with `separator` between them.
std::string joinTexts(const std::vector<std::string>& texts, std::string_view separator);

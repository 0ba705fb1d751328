#pragma once
// Bytes cross the service channels as Base64 text.

#include <string>
#include <string_view>

std::string encodeNativeBytes(std::string_view bytes);
// Fails with std::invalid_argument when the text is not Base64.
std::string decodeNativeBytes(std::string_view text);

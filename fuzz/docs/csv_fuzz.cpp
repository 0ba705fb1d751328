// libFuzzer target: the CSV reader takes any bytes, and what it reads writes back to the same records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "docs/csv.hpp"
#include "docs/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto rows = docs::readCsv(text);
    const std::string written = docs::writeCsv(rows);
    if (docs::readCsv(written) != rows) std::abort();  // a round trip must keep every record
  } catch (const docs::DocumentError&) {
  }
  return 0;
}

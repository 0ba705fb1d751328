#include "screens/accounting/accounting_write_key.hpp"

#include <random>

#include <fmt/format.h>

std::string newAccountingWriteKey(std::string_view kind) {
  static std::mt19937_64 random{std::random_device{}()};
  const auto high = random();
  const auto low = random();
  return fmt::format("{}-{:016x}{:016x}", kind, high, low);
}

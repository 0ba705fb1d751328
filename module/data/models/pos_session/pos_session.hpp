#pragma once
// A cash session (a till shift) of one register. Only its identifier is declared so far: the session
// orders route reads it when its path carries none it can read.

#include <cstdint>
#include <optional>

struct POSSession {
  std::optional<std::int64_t> id;
  bool operator==(const POSSession&) const = default;
};

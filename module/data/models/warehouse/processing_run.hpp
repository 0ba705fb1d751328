#pragma once
// Processing runs and their templates. Only the saved process's identifier is declared so far: the
// processing form route passes the record on unchanged.

#include <cstdint>
#include <optional>

// A saved processing recipe that a new processing run starts from.
struct SavedProcess {
  std::optional<std::int64_t> id;
  bool operator==(const SavedProcess&) const = default;
};

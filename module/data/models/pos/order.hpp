#pragma once
// A sales order as screens hand it from one page to the next. Only its identifier is declared so far: the
// order detail route passes the record on unchanged and reads nothing of it.

#include <cstdint>

struct Order {
  std::int64_t id = 0;
  bool operator==(const Order&) const = default;
};

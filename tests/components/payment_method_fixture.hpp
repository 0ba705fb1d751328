#pragma once
// An active configured payment method for the tests.

#include <cstdint>
#include <string>

#include "data/models/tenant/payment_method_config.hpp"

inline PaymentMethodConfig activeMethod(std::int64_t id, std::string name, std::string type) {
  PaymentMethodConfig m;
  m.id = id;
  m.name = std::move(name);
  m.methodType = std::move(type);
  m.isActive = true;
  return m;
}

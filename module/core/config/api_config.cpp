/*
 * Looks the server address up afresh on each call, so a changed environment variable takes effect
 * at the next call; nothing is cached here.
 */
#include "core/config/api_config.hpp"

#include <cstdlib>

#include "core/utils/text.hpp"

#ifndef TAVRIN_API_BASE_URL
#error "TAVRIN_API_BASE_URL must name the built-in server address"
#endif

std::string ApiConfig::builtInBaseUrl() { return TAVRIN_API_BASE_URL; }

std::string ApiConfig::getBaseUrl() {
  if (const char* configured = std::getenv("TAVRIN_API_BASE_URL")) {
    std::string address = trimText(configured);
    if (!address.empty()) return address;
  }
  return builtInBaseUrl();
}

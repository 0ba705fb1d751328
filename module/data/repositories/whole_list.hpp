#pragma once
// Whether a list answer of the server is the whole list it was asked for.

#include <string>

#include "core/utils/json.hpp"

// A list, or an object that names no further page (a `next` absent, null or empty) and announces no more
// rows (`count`) than it holds in `entries`.
inline bool wholeList(const nlohmann::json& body, const nlohmann::json& entries) {
  if (body.is_array()) return true;
  if (!body.is_object() || !entries.is_array()) return false;
  const auto next = body.find("next");
  if (next != body.end() && !next->is_null() && !(next->is_string() && next->get_ref<const std::string&>().empty())) {
    return false;
  }
  const auto count = body.find("count");
  if (count == body.end() || count->is_null()) return true;
  return count->is_number() && count->get<double>() <= static_cast<double>(entries.size());
}

/*
 * Builds the SQL expression for an order's session id on the first call and returns that same
 * string afterwards.
 */
#include "data/database/order_session_key.hpp"

#include <fmt/format.h>

const std::string& orderSessionKeySql() {
  static const std::string text = [] {
    std::string cases;
    for (const char* member : {"session_id", "session", "pos_session_id", "pos_session", "_session_id"}) {
      // A missing member has json_type NULL, so its WHEN fails and the next name is tried.
      cases += fmt::format(
          " WHEN json_type(data_json, '$.{0}') <> 'null' THEN CASE json_type(data_json, '$.{0}') WHEN 'object' THEN "
          "json_extract(data_json, '$.{0}.id') ELSE json_extract(data_json, '$.{0}') END",
          member);
    }
    return "CAST(CASE WHEN NOT json_valid(data_json) THEN NULL" + cases + " END AS INTEGER)";
  }();
  return text;
}

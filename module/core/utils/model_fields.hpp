#pragma once
// Small readers of JSON values that the records and the repositories share.

#include <string>

#include "core/utils/json.hpp"

// Any value as text: a text as it stands, null as "", anything else as its JSON text (2.50 → "2.5",
// true → "true", [1] → "[1]").
std::string jsonDumpText(const nlohmann::json& value);

// The text form of a value: null as "", a scalar by `json_value::text` (a real by `numberText`, so 1e-7
// stays "1e-07" only in `jsonDumpText`), a list or an object as its JSON text.
std::string jsonText(const nlohmann::json& value);

// The value when it is an object, else an empty object.
nlohmann::json objectOrEmpty(nlohmann::json value);

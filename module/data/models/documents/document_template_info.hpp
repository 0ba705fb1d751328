#pragma once
// One document template as the server lists it: the type, its names, and the business's settings laid
// over the server's standard ones.

#include <string>

#include "core/utils/json.hpp"

struct DocumentTemplateInfo {
  std::string docType;
  std::string label;
  std::string defaultTitle;
  bool customized = false;          // only a JSON true counts
  nlohmann::json settings = nlohmann::json::object();  // an object
  nlohmann::json defaults = nlohmann::json::object();  // an object

  static DocumentTemplateInfo fromJson(const nlohmann::json& json);
};

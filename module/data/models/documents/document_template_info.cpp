/*
 * Reads one document template from JSON, taking its texts through `JsonFields` and putting an
 * empty object in place of settings or defaults that are not objects.
 */
#include "data/models/documents/document_template_info.hpp"

#include "core/utils/json_fields.hpp"

namespace {

nlohmann::json objectOrEmpty(const nlohmann::json* value) {
  return value != nullptr && value->is_object() ? *value : nlohmann::json::object();
}

}  // namespace

DocumentTemplateInfo DocumentTemplateInfo::fromJson(const nlohmann::json& json) {
  JsonFields fields(json);
  DocumentTemplateInfo info;
  info.docType = fields.text("doc_type");
  info.label = fields.text("label");
  info.defaultTitle = fields.text("default_title");
  const nlohmann::json* customized = fields.find("customized");
  // The type check comes first because `get<bool>` throws on a value that is not a boolean.
  info.customized = customized != nullptr && customized->is_boolean() && customized->get<bool>();
  info.settings = objectOrEmpty(fields.find("settings"));
  info.defaults = objectOrEmpty(fields.find("defaults"));
  return info;
}

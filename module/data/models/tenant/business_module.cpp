#include "data/models/tenant/business_module.hpp"

#include <algorithm>
#include <initializer_list>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using config_fields::anyText;

namespace {

std::string anyTextOf(const JsonFields& fields, std::initializer_list<std::string_view> keys, std::string_view fallback) {
  const json* value = fields.findFirst(keys);
  return value != nullptr ? anyText(*value) : std::string(fallback);
}

// True, a number other than 0, or a text equal to "true" in any letter case.
bool moduleFlag(const JsonFields& fields, std::initializer_list<std::string_view> keys) {
  const json* value = fields.findFirst(keys);
  if (value == nullptr) return false;
  if (value->is_string()) return equalsIgnoringCase(value->get_ref<const std::string&>(), "true");
  return json_value::isTrue(*value, FlagRule::trueTextOrNumber());
}

json objectOrEmpty(const json& value) { return value.is_object() ? value : json::object(); }

}  // namespace

BusinessModule BusinessModule::fromJson(const json& object) {
  requireObject(object, "business module");
  const JsonFields fields(object);
  const Timestamp now = currentTimestamp();
  BusinessModule m;
  m.id = fields.optInteger("id");
  m.key = anyTextOf(fields, {"key", "module_key", "code", "slug"}, "");
  m.name = anyTextOf(fields, {"name", "display_name", "label"}, "");
  m.description = fields.strictText("description");
  m.moduleType = anyTextOf(fields, {"module_type", "type"}, m.moduleType);
  m.moduleTypeDisplay = fields.strictOptText("module_type_display");
  m.category = anyTextOf(fields, {"category", "group"}, "");
  m.icon = fields.strictText("icon");
  m.route = anyTextOf(fields, {"route", "path"}, "");
  m.displayOrder = fields.integer("display_order", 0);
  m.isEnabled = moduleFlag(fields, {"is_enabled", "enabled", "is_active", "active"});
  m.isCore = moduleFlag(fields, {"is_core"});
  const json& dependencies = fields.value("dependencies");
  if (dependencies.is_array()) {
    for (const auto& dependency : dependencies) m.dependencies.push_back(anyText(dependency));
  }
  m.config = objectOrEmpty(fields.value("config"));
  m.metadata = objectOrEmpty(fields.value("metadata"));
  m.createdAt = fields.timestamp("created_at").value_or(now);
  m.updatedAt = fields.timestamp("updated_at").value_or(now);
  return m;
}

json BusinessModule::toJson() const {
  json out = json::object();
  if (id) out["id"] = *id;
  out["key"] = key;
  out["name"] = name;
  out["description"] = description;
  out["module_type"] = moduleType;
  if (moduleTypeDisplay) out["module_type_display"] = *moduleTypeDisplay;
  out["category"] = category;
  out["icon"] = icon;
  out["route"] = route;
  out["display_order"] = displayOrder;
  out["is_enabled"] = isEnabled;
  out["is_core"] = isCore;
  out["dependencies"] = dependencies;
  out["config"] = config;
  out["metadata"] = metadata;
  out["created_at"] = formatIsoTimestamp(createdAt);
  out["updated_at"] = formatIsoTimestamp(updatedAt);
  return out;
}

std::string BusinessModule::normalizedKey() const { return lowerText(trimView(key)); }

bool AgribusinessSubmoduleKeys::isSubmodule(std::string_view key) {
  const std::string normalized = lowerText(trimView(key));
  return std::find(all.begin(), all.end(), normalized) != all.end();
}

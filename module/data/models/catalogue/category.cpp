/*
 * Reads a category with its ancestors and descendants from JSON, writes it back and compares it by
 * value. Reading recurses both ways: up through a nested parent object and down through the list
 * of children. Writing flattens the parent to its id and name, which reading accepts again and
 * turns into a placeholder parent.
 */
#include "data/models/catalogue/category.hpp"

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "data/models/catalogue/catalogue_json.hpp"

namespace {

std::shared_ptr<const Category> parentOf(const JsonFields& fields) {
  using namespace catalogue_json;
  // A full parent object goes through `Category::fromJson`, which calls this function again for
  // the grandparent, so the chain is as long as the nesting in the JSON.
  if (const auto* parent = fields.find("parent"); parent && parent->is_object())
    return std::make_shared<const Category>(Category::fromJson(*parent));
  const auto id = integerByText(fields.findFirst({"parent", "parent_id"}));
  // An id decides whether there is a parent: a `parent_name` without one is dropped.
  if (!id) return nullptr;
  Category placeholder;
  placeholder.id = id;
  placeholder.name = textForm(fields.find("parent_name"));
  return std::make_shared<const Category>(std::move(placeholder));
}

}  // namespace

Category Category::fromJson(const nlohmann::json& json) {
  using namespace catalogue_json;
  const JsonFields fields(json);
  Category category;
  category.id = integerByText(fields.find("id"));
  category.name = fields.strictText("name");
  category.slug = fields.strictText("slug");
  category.description = fields.strictText("description");
  category.parent = parentOf(fields);
  category.image = fields.strictOptText("image");
  category.icon = fields.strictOptText("icon");
  category.color = fields.strictOptText("color");
  category.isActive = yesNoFlag(fields.find("is_active"), true);
  category.displayOrder = integerByText(fields.find("display_order")).value_or(0);
  category.productCount = integerByText(fields.find("product_count")).value_or(0);
  category.createdAt = timestampOrNow(fields.find("created_at"));
  category.updatedAt = timestampOrNow(fields.find("updated_at"));
  category.fullPath = fields.strictOptText("full_path");
  category.level = integerByText(fields.find("level"));
  if (const auto* children = fields.strictOptArray("children")) {
    // Set before the loop, so a given but empty list stays an empty list, which `toJson` writes as
    // [], while an absent one stays none and is not written.
    category.children.emplace();
    for (const auto& child : *children) {
      // Elements that are not objects are skipped. A child's `parent` comes from the child's own
      // JSON alone; it is not linked to the category being built here.
      if (child.is_object()) category.children->push_back(Category::fromJson(child));
    }
  }
  category.salesAccount = integerByText(fields.find("sales_account"));
  category.costAccount = integerByText(fields.find("cost_account"));
  category.inventoryAccount = integerByText(fields.find("inventory_account"));
  return category;
}

nlohmann::json Category::toJson() const {
  nlohmann::json json = nlohmann::json::object();
  if (id) json["id"] = *id;
  json["name"] = name;
  if (!slug.empty()) json["slug"] = slug;
  json["description"] = description;
  // A parent without an id is left out whole, its name included, since `parentOf` could not
  // rebuild it from the name. With id 3 and name "Drinks", the three keys written here read back
  // as a placeholder holding both.
  if (parent && parent->id) {
    json["parent"] = *parent->id;
    json["parent_id"] = *parent->id;
    if (!parent->name.empty()) json["parent_name"] = parent->name;
  }
  if (image) json["image"] = *image;
  if (icon) json["icon"] = *icon;
  if (color) json["color"] = *color;
  json["is_active"] = isActive;
  json["display_order"] = displayOrder;
  json["product_count"] = productCount;
  if (fullPath) json["full_path"] = *fullPath;
  if (level) json["level"] = *level;
  if (children) {
    json["children"] = nlohmann::json::array();
    for (const auto& child : *children) json["children"].push_back(child.toJson());
  }
  return json;
}

std::string Category::displayName() const { return parent ? parent->name + " > " + name : name; }

bool Category::operator==(const Category& other) const {
  // The pointer test settles a shared parent and two missing ones without going further; otherwise
  // both must exist and are compared by value, up the whole chain.
  const bool sameParent = parent == other.parent || (parent && other.parent && *parent == *other.parent);
  return id == other.id && name == other.name && slug == other.slug && description == other.description &&
         sameParent && image == other.image && icon == other.icon && color == other.color &&
         isActive == other.isActive && displayOrder == other.displayOrder && productCount == other.productCount &&
         createdAt == other.createdAt && updatedAt == other.updatedAt && fullPath == other.fullPath &&
         level == other.level && children == other.children;
}

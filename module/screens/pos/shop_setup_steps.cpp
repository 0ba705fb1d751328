/*
 * Turns a step of the set-up checklist into what the user reads and can open: texts, icon and page
 * routes looked up by the step's key, and a status line worked out from its state and count. The
 * texts sit in one table that is filled on first use and stays constant. The status line is built
 * apart from it, from setupPlural through shopSetupCountText to shopSetupStatusText, and tests the
 * same keys in a chain of its own, so a new step needs an entry in both places.
 */
#include "screens/pos/shop_setup_steps.hpp"

#include <map>

#include <fmt/format.h>

#include "data/models/setup/shop_setup_progress.hpp"

namespace {

const std::map<std::string, ShopSetupStepInfo>& stepTable() {
  // Built once, on the first call, and const from then on, so the address of an entry holds until
  // the program ends. The map sorts by key, so the order written here has no effect on the order
  // of steps.
  static const std::map<std::string, ShopSetupStepInfo> kSteps{
      {"business",
       {"Business details", "Your phone number and address print on every receipt and invoice. Add your logo too.",
        "storefront",
        {{"Business details", "edit", "/settings/general?tab=0"}, {"Logo and colours", "palette", "/settings/general?tab=1"}}}},
      {"taxes",
       {"Taxes",
        "Set the VAT (or other tax) you charge, so prices and receipts show it correctly. Skip if you do not charge tax.",
        "percent",
        {{"Tax rates", "percent", "/settings/general?tab=3"}}}},
      {"payments",
       {"How customers pay",
        "Cash, mobile money, card or bank: each payment method becomes a button at the till and is counted in the till "
        "at closing.",
        "payments",
        {{"Payment methods", "payments", "/settings/general?tab=4"}}}},
      {"warehouse",
       {"Where stock is kept",
        "The shop floor, a back store or a warehouse. Sales take stock out of it and deliveries put stock in.",
        "warehouse",
        {{"Stores and warehouses", "warehouse", "/warehouse/warehouses"}}}},
      {"categories",
       {"Categories",
        "Group products (Drinks, Groceries, Household...) so cashiers find them fast and reports show what sells.",
        "category",
        {{"Categories", "category", "/products/categories"}, {"Units of measure", "straighten", "/products/units"}}}},
      {"products",
       {"Products", "What you sell, with prices and barcodes. Many products? Import them from an Excel sheet in one go.",
        "inventory_2",
        {{"Import from Excel", "upload_file", "/products/bulk-import"}, {"Add a product", "add", "/products/create"}}}},
      {"stock",
       {"Opening stock",
        "Count what is on the shelves now, so stock levels, low-stock alerts and the value of your stock are right from "
        "day one.",
        "checklist",
        {{"Count stock", "checklist", "/warehouse/stock-takes"},
         {"Receive a delivery", "local_shipping", "/purchases/receipts/create"},
         {"Import with quantities", "upload_file", "/products/bulk-import"}}}},
      {"register",
       {"A till (register)",
        "Each till has its own cash drawer and session, opened at the start of a shift and counted at the end.",
        "point_of_sale",
        {{"Registers", "point_of_sale", "/settings/registers"}}}},
      {"staff",
       {"Cashiers", "Give each cashier their own sign-in, so every sale and every till count shows who did it.", "badge",
        {{"Staff", "groups", "/staff/list"}}}},
      {"first_sale",
       {"First sale", "Open the till with its starting cash and ring up your first sale. You are in business!",
        "rocket_launch",
        {{"Open the till", "shopping_cart", "/pos/terminal"}}}},
  };
  return kSteps;
}

}  // namespace

// The pointer leads into the static table: the caller may keep it but must not delete it, and has
// to test it for null before use.
const ShopSetupStepInfo* shopSetupStepInfo(const std::string& key) {
  const auto& table = stepTable();
  auto found = table.find(key);
  return found == table.end() ? nullptr : &found->second;
}

// Only a count of exactly 1 takes the singular, so 0 goes with the plural. A given plural replaces
// the whole word and is not an ending: "category" needs "categories", not "ies".
std::string setupPlural(std::int64_t count, const std::string& word, std::optional<std::string> plural) {
  if (count == 1) return fmt::format("{} {}", count, word);
  return fmt::format("{} {}", count, plural ? *plural : word + "s");
}

std::string shopSetupCountText(const ShopSetupStep& step) {
  const std::string& key = step.key;
  if (key == "business") return "Phone and address set";
  if (key == "taxes") return setupPlural(step.count, "tax rate");
  if (key == "payments") return setupPlural(step.count, "payment method");
  if (key == "warehouse") return setupPlural(step.count, "store");
  if (key == "categories") return setupPlural(step.count, "category", "categories");
  if (key == "products") return setupPlural(step.count, "product");
  // The suffix is added after the plural is chosen, so a count of 1 reads "1 product in stock".
  if (key == "stock") return setupPlural(step.count, "product") + " in stock";
  if (key == "register") return setupPlural(step.count, "register");
  if (key == "staff") return setupPlural(step.count, "team member");
  if (key == "first_sale") return setupPlural(step.count, "sale");
  // A key outside the chain gives an empty line.
  return {};
}

// The order of the tests is the rule: done beats skipped, and optional beats next, so an optional
// step that is also the next one reads "Optional".
std::string shopSetupStatusText(const ShopSetupStep& step, bool next) {
  if (step.done) return shopSetupCountText(step);
  if (step.skipped) return "Skipped - you can do it any time";
  if (step.optional) return "Optional";
  if (next) return "Next step";
  return "To do";
}

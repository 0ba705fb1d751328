// The document designer and the shop set-up checklist drawn by the GTK renderer over fixed data, light
// and dark, at a desktop and a compact width; the screenshots are saved next to the binary.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "providers/receipt_design_providers.hpp"
#include "providers/shop_setup_providers.hpp"
#include "screens/documents/document_designer_content.hpp"
#include "screens/pos/shop_setup_screen.hpp"
#include "documents/screen_shots.hpp"

namespace {

std::vector<DocumentTemplateInfo> templates() {
  const auto row = nlohmann::json::parse(R"({"doc_type": "receipt", "label": "Receipt", "customized": true,
      "default_title": "Receipt", "settings": {"paper": "thermal80", "show_logo": true, "copies": 2,
      "accent_color": "#1D4ED8", "columns": {"quantity": true, "line_total": true}}})");
  return {DocumentTemplateInfo::fromJson(row)};
}

ShopSetupProgress progress() {
  return ShopSetupProgress::fromJson(nlohmann::json::parse(R"({"done": 2, "total": 10, "steps": [
      {"key": "business", "done": true}, {"key": "taxes", "done": true, "count": 2},
      {"key": "payments", "count": 0}, {"key": "warehouse", "skipped": true, "optional": true},
      {"key": "categories"}, {"key": "products"}, {"key": "stock"}, {"key": "register"},
      {"key": "staff", "optional": true}, {"key": "first_sale"}]})"));
}

void shoot(const std::string& name, const std::function<ui::Node()>& page) {
  shootPage(name, page,
            {documentTemplatesProvider.overrideWithValue(templates()), shopSetupProgressProvider.overrideWithValue(progress())},
            600);
}

TEST(DesignerScreensGtk, DrawLightAndDarkAtBothWidths) {
  gtk_init(nullptr, nullptr);
  shoot("document_designer", [] { return ui::view<DocumentDesignerContent>(); });
  shoot("shop_setup", [] { return ui::view<ShopSetupScreen>(ShopSetupScreenProps{.welcome = true}); });
}

}  // namespace

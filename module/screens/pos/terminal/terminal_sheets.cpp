#include "screens/pos/terminal/terminal_sheets.hpp"

std::string quantitySheetInput(std::string input, std::string_view) { return input.empty() ? "0" : input; }
async::Task<void> openTouchQuantityEditor(ui::BuildContext&, CartItem, std::function<void(const std::string&)>, bool) {
  co_return;
}
std::string customerInitials(std::string_view) { return "?"; }
void openCustomerPicker(ui::BuildContext&, bool) {}
async::Task<void> openTablePicker(ui::BuildContext&, bool) { co_return; }
async::Task<std::optional<SellUnitChoice>> showSellUnitPicker(ui::BuildContext&, Product, double) { co_return std::nullopt; }
async::Task<std::optional<ProductVariant>> showVariantPicker(ui::BuildContext&, Product, std::vector<ProductVariant>) {
  co_return std::nullopt;
}
async::Task<void> showIncludedSidesSheet(ui::BuildContext&, IncludedSidesRequest) { co_return; }

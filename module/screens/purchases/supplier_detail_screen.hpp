#pragma once
// One supplier at "/purchases/suppliers/:id": a header with its identity, type and status chips, contacts
// and three service figures, then four tabs: Details (the record in sections), Performance (score, lead
// time, on-time delivery and money position), Products (its catalogue links) and Orders (its purchase
// orders and deliveries). "Edit" opens the supplier's form; refresh reloads every part of the page.

#include <cstdint>
#include <string>
#include <vector>

#include "data/models/purchases/supplier.hpp"
#include "data/models/purchases/supplier_product.hpp"
#include "state/async_value.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// The currency code, a blank and the amount with two decimals, ungrouped: "MWK 1500.00".
std::string supplierCodeAmount(const std::string& currency, double amount);
std::string formattedCreditLimit(const Supplier& supplier);
std::string formattedOutstandingBalance(const Supplier& supplier);
// "Manufacturer" … "Local Supplier" for the type's wire value (the header's own wording).
std::string supplierTypeChipLabel(const std::string& wire);
// Green from 90 %, else amber.
ui::Color onTimeRateColor(double rate);
// The title of a product card: the supplier's own name when not blank, else the product's.
std::string supplierProductTitle(const SupplierProduct& link);

struct SupplierDetailProps {
  std::int64_t supplierId = 0;
};

class SupplierDetailScreen final : public ui::ConsumerStatefulViewOf<SupplierDetailProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  int selectedTab() const { return selectedTab_; }
  void _refreshData();
  void _goBack();

 private:
  ui::Node _buildTabContent(ui::BuildContext& context, int index, const Supplier& supplier,
                            const state::AsyncValue<std::vector<SupplierProduct>>& products, bool dark);

  int selectedTab_ = 0;
};

#include "screens/pos/terminal/fiscal_buyer_details.hpp"

bool isFiscalRegister(const std::optional<Register>& activeRegister) {
  return activeRegister && activeRegister->mraEisEnabled && activeRegister->mraEisHasCredentials;
}

nlohmann::json fiscalReplyData(const nlohmann::json&) { return nlohmann::json::object(); }

async::Task<FiscalMetadataResult> buildFiscalMetadata(std::optional<Register>, FiscalBuyerEntries, FiscalChecks,
                                                      std::function<void(bool)>) {
  co_return FiscalMetadataResult{.metadata = nlohmann::ordered_json::object()};
}

ui::Node FiscalBuyerPanel::build(ui::BuildContext&) const { return ui::Text{.text = "Fiscal sale details"}; }

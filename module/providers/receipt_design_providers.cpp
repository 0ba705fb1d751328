/*
 * Turns the first receipt template of the awaited list into a design and saves its settings under
 * the business's key, from which a later load can answer.
 */
#include "providers/receipt_design_providers.hpp"

#include "async/log.hpp"
#include "data/services/storage_service.hpp"

std::optional<std::string> receiptDesignCacheKey(const std::optional<std::string>& schema) {
  if (!schema || schema->empty()) return std::nullopt;
  return std::string(kReceiptDesignCachePrefix) + "." + *schema;
}

async::Task<ReceiptDesign> loadReceiptDesign(async::Task<std::vector<DocumentTemplateInfo>> templates,
                                             std::optional<std::string> schema) {
  const auto key = receiptDesignCacheKey(schema);
  std::optional<ReceiptDesign> fromServer;
  // The merge stands inside the try as well, so settings that throw also lead to the fallback.
  try {
    const std::vector<DocumentTemplateInfo> list = co_await std::move(templates);
    for (const auto& info : list) {
      if (!isReceiptTemplateType(info.docType)) continue;
      fromServer = ReceiptDesign{mergeReceiptTemplateSettings(info.defaults, info.settings), true};
      break;
    }
  } catch (const std::exception& error) {
    async::logDebug("Receipt design falls back to the saved copy: {}", error.what());
  }
  if (fromServer) {
    if (key) co_await StorageService::saveString(*key, fromServer->settings.dump());
    co_return *fromServer;
  }
  // Reached too when the list arrived but held no receipt template.
  if (key) {
    if (auto text = StorageService::getString(*key)) {
      // With exceptions off, broken text parses to a discarded value, which is no object and so
      // ends in the defaults.
      auto cached = nlohmann::ordered_json::parse(*text, nullptr, false);
      if (cached.is_object()) co_return ReceiptDesign{std::move(cached), false};
    }
  }
  co_return ReceiptDesign::defaults();
}

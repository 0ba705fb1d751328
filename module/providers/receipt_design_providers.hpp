#pragma once
// The business's document templates and its receipt design. The design comes from the first receipt
// template of the list; when the list cannot be had, from the copy last stored on this device for the
// business (keyed by its schema name, so that it survives restarts), and else from the built-in default.

#include <memory>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/documents/document_template_info.hpp"
#include "data/models/receipts/receipt_design.hpp"
#include "data/repositories/documents_repository.hpp"
#include "data/services/business_scope.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_read.hpp"
#include "state/provider.hpp"

inline constexpr const char* kReceiptDesignCachePrefix = "documents.receipt_design.v1";

// "documents.receipt_design.v1." + the schema name; none without a business.
std::optional<std::string> receiptDesignCacheKey(const std::optional<std::string>& schema);

// Loads the design from the list task (its failure is a fallback, never an error of the design).
async::Task<ReceiptDesign> loadReceiptDesign(async::Task<std::vector<DocumentTemplateInfo>> templates,
                                             std::optional<std::string> schema);

inline const state::Provider documentsRepositoryProvider{
    [](state::Ref&) { return std::make_shared<DocumentsRepository>(); }, {.name = "documentsRepository"}};

inline const state::FutureProvider<std::vector<DocumentTemplateInfo>> documentTemplatesProvider{
    TenantRead<documentsRepositoryProvider, &DocumentsRepository::listTemplates>{}, {.name = "documentTemplates"}};

inline const state::FutureProvider receiptDesignProvider{
    [](state::Ref ref) -> async::Task<ReceiptDesign> {
      ref.watch(tenantEpochProvider);
      const auto schema = BusinessScope::capture().schema;
      auto templates = ref.watch(documentTemplatesProvider.future());
      co_return co_await loadReceiptDesign(std::move(templates), schema);
    },
    {.name = "receiptDesign"}};

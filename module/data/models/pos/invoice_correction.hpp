#pragma once
// The correction of an invoice that the invoice detail screen hands to the direct invoice dialog once the
// user gave a reason: the invoice, its number, the reason and the server's draft of the correcting invoice.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/json.hpp"
#include "data/models/pos/invoice.hpp"

struct InvoiceCorrection {
  std::int64_t invoiceId = 0;
  std::string invoiceNumber = {};
  std::string reason = {};
  // The detail's `correction_draft` object.
  nlohmann::json draft = nlohmann::json::object();

  // None when the server offered no draft (the invoice cannot be corrected).
  static std::optional<InvoiceCorrection> of(const InvoiceDetail& detail, std::string reason) {
    if (!detail.correctionDraft || !detail.correctionDraft->is_object()) return std::nullopt;
    return InvoiceCorrection{.invoiceId = detail.invoice.id,
                             .invoiceNumber = detail.invoice.invoiceNumber,
                             .reason = std::move(reason),
                             .draft = *detail.correctionDraft};
  }
};

#pragma once
// The fiscal (e-invoicing) members a sale and its invoice share, in the order both records keep them: the
// submission's status ("not_required" when there is none), the numbers, address, QR code and signature the
// fiscal service gave, when the sale was submitted and the last error. Each record reads them by its own
// rules: `status` reads the status, `text` each optional text and `time` the submission time. The list
// gives members as data/models/record_fields.hpp describes.

#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "data/models/record_fields.hpp"

#define TAVRIN_FISCAL_FIELDS(F, R, status, text, time) \
  F(R, std::string, mraEisStatus, "not_required", "mra_eis_status", status) \
  F(R, std::optional<std::string>, mraEisInvoiceNumber, {}, "mra_eis_invoice_number", text, Put::ifSet) \
  F(R, std::optional<std::string>, mraEisGlobalInvoiceNumber, {}, "mra_eis_global_invoice_number", text, Put::ifSet) \
  F(R, std::optional<std::string>, mraEisValidationUrl, {}, "mra_eis_validation_url", text, Put::ifSet) \
  F(R, std::optional<std::string>, mraEisQrCode, {}, "mra_eis_qr_code", text, Put::ifSet) \
  F(R, std::optional<std::string>, mraEisOfflineSignature, {}, "mra_eis_offline_signature", text, Put::ifSet) \
  F(R, std::optional<Timestamp>, mraEisSubmittedAt, {}, "mra_eis_submitted_at", time, Put::ifSet) \
  F(R, std::optional<std::string>, mraEisLastError, {}, "mra_eis_last_error", text, Put::ifSet)

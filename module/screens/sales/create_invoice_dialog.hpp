#pragma once
// The direct invoice dialog: an invoice that does not come from a till sale. Any screen opens it over
// itself and learns, when it closes, the id of the invoice the server created or changed (none when it was
// cancelled, when the invoice was only queued offline, or when the answer named no id). The mode follows
// from the options:
//
//   // A new invoice, kept as a draft or issued at once ("Create invoice").
//   std::optional<std::int64_t> id = co_await showCreateInvoiceDialog(*this, {});
//
//   // Edit a draft invoice and issue it, or keep it a draft ("Edit draft invoice"); online only.
//   co_await showCreateInvoiceDialog(*this, {.draftInvoiceId = detail.invoice.id, .initialDraft = *detail.correctionDraft});
//
//   // Correct an issued invoice ("Correct invoice INV-7"): one request records the corrected invoice, and
//   // the server voids the old one in its place. Online only, never queued; the id is the new invoice's.
//   if (auto correction = InvoiceCorrection::of(detail, reason))
//     co_await showCreateInvoiceDialog(*this, {.correction = *correction});
//
//   // A past sale (the business's superuser): create mode with "Keep as draft" off and an earlier sale date,
//   // with its paid state, its effect on stock and the tax rates of the time. A correction whose draft has
//   // an earlier `invoice_date` starts in it. `initialDraft` may carry that date (and `already_paid`,
//   // `took_stock`) to open a past sale prefilled.
//
// The dialog computes no totals: each line sends its quantity and its tax-inclusive selling price
// (`unit_price`), and the server prices the invoice as the till does.

#include <cstdint>
#include <functional>
#include <optional>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/pos/invoice_correction.hpp"
#include "ui/view.hpp"

struct CreateInvoiceOptions {
  std::optional<InvoiceCorrection> correction = std::nullopt;
  std::optional<std::int64_t> draftInvoiceId = std::nullopt;  // with `initialDraft`: edit that draft
  std::optional<nlohmann::json> initialDraft = std::nullopt;  // else the correction's draft, else empty
  // Told, while the dialog is open, of each save that went through (queued too), whose outcome is unknown, or
  // that was refused because the record moved on meanwhile (a 409).
  std::function<void()> wrote = {};
};

// Opens the dialog over `opener` (its messages show on the opener while it is there); completes when the
// dialog has closed.
async::Task<std::optional<std::int64_t>> showCreateInvoiceDialog(ui::StatefulView& opener, CreateInvoiceOptions options = {});

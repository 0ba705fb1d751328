#pragma once
// The cached invoices' figures for the local sales dashboard, stored beside each invoice of the device's
// invoices table (in "invoice_keys", made and kept with that table), so that the dashboard reads them
// without decoding every invoice.

#include <cstdint>
#include <optional>
#include <vector>

#include "async/task.hpp"
#include "data/models/pos/invoice.hpp"

class LocalDbService;

// The part of an invoice the dashboard reads.
struct InvoiceFigures {
  std::int64_t id = 0;
  Timestamp invoiceDate{};
  std::optional<Timestamp> dueDate{};
  InvoiceStatus status = InvoiceStatus::draft;
  double amountDue = 0;

  static InvoiceFigures of(const Invoice& invoice) {
    return {.id = invoice.id, .invoiceDate = invoice.invoiceDate, .dueDate = invoice.dueDate, .status = invoice.status,
            .amountDue = invoice.amountDue};
  }
};

// The figures of every readable cached invoice, in the order the cached list gives them; none when two
// rows hold one invoice id, which only the decoded list can settle. Rows stored before the figures existed
// get theirs first.
async::Task<std::optional<std::vector<InvoiceFigures>>> storedInvoiceFigures(LocalDbService& local);

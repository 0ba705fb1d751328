#pragma once
// The cached invoices' figures for the local sales dashboard, stored beside each invoice of the device's
// invoices table (in "invoice_keys", made and kept with that table), so that the dashboard reads them
// without decoding every invoice.

#include <optional>
#include <vector>

#include "async/task.hpp"
#include "data/models/pos/invoice.hpp"

class LocalDbService;

// Every readable cached invoice with only its id, status, amount due, invoice date and due date set, in
// the order the cached list gives them; none when two rows hold one invoice id, which only the decoded
// list can settle. Rows stored before the figures existed get theirs first.
async::Task<std::optional<std::vector<Invoice>>> storedInvoiceFigures(LocalDbService& local);

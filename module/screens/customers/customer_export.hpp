#pragma once
// The customer directory's "Export": the customers matching the list's search and filter chips, asked
// of the server page by page with exactly the filters the list uses, confirmed in a panel and saved as a
// workbook of one "Customers" sheet. Text cells that begin like a formula are written as literal text.

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/customers/customer.hpp"
#include "data/repositories/customer_repository.hpp"

// Rows asked for per page.
inline constexpr int kCustomerExportPageSize = 1000;

// Every customer of the query, pages of kCustomerExportPageSize from page 1 on until a page comes back
// short (or repeats only customers already read, as a saved copy may).
async::Task<std::vector<CustomerListItem>> readCustomersForExport(std::shared_ptr<CustomerRepository> repository,
                                                                  CustomerRepository::ListQuery query);

// The workbook's bytes; fails with "Could not create Excel file." when encoding gives none.
std::string encodeCustomersWorkbook(const std::vector<CustomerListItem>& customers, const std::string& currencyCode);
// "customers_" + year, month, day, hour, minute and second + ".xlsx".
std::string customersExportFileName(const std::tm& local);
// "Export 1 customer record to Excel." / "Export 12 customer records to Excel."
std::string customerExportQuestion(std::size_t count);

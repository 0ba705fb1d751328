// The enumeration headers made from the vocabulary files: a table keeps every line in the file's order (a
// further wire value of a member included), and an unknown wire value reads as the fallback.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "data/models/auth/user_role.hpp"
#include "data/models/pos/invoice.hpp"

namespace {

// Works for any table whose entries carry value, wire and label. The member's number is part of
// the line, so moving a member within the enumeration shows up as well as a changed text.
template <typename Table>
std::vector<std::string> lines(const Table& table) {
  std::vector<std::string> out;
  for (const auto& entry : table.entries()) {
    out.push_back(std::to_string(static_cast<int>(entry.value)) + " " + std::string(entry.wire) + " | " +
                  std::string(entry.label));
  }
  return out;
}

// Number 3 appears twice because stockKeeper has two wire values; both lines stay in the table.
TEST(Vocabularies, TablesKeepEveryLineInOrder) {
  EXPECT_EQ(lines(userRoleTable), (std::vector<std::string>{
                                      "0 admin | Admin",
                                      "1 manager | Manager",
                                      "2 cashier | Cashier",
                                      "3 stock_keeper | Stock Keeper",
                                      "3 stockkeeper | Stock Keeper",
                                      "4 customer | Customer",
                                      "5 supplier | Supplier",
                                      "6 viewer | Viewer",
                                  }));
  // The fallback member has a line of its own with an empty label, so its text ends in the blank
  // after the bar.
  EXPECT_EQ(lines(invoiceStatusTable), (std::vector<std::string>{
                                           "0 draft | Draft",
                                           "1 sent | Sent",
                                           "2 partially_paid | Partially paid",
                                           "3 paid | Paid",
                                           "4 overdue | Overdue",
                                           "5 cancelled | Cancelled",
                                           "6 credit_note | Credit Note",
                                           "7 other | ",
                                       }));
}

TEST(Vocabularies, AMemberIsWrittenByItsFirstLineAndUnknownTextReadsAsTheFallback) {
  EXPECT_EQ(userRoleTable.fromWire("stockkeeper"), UserRole::stockKeeper);
  // Reading "stockkeeper" and writing the member again therefore gives "stock_keeper": the second
  // spelling is accepted but not kept.
  EXPECT_EQ(userRoleTable.wire(UserRole::stockKeeper), "stock_keeper");
  EXPECT_EQ(userRoleTable.fromWire("owner"), UserRole::viewer);
  // The lookup compares case exactly, so a caller that wants to accept "Admin" has to fold the
  // case first.
  EXPECT_EQ(userRoleTable.fromWire("Admin"), UserRole::viewer);
  // An unknown status does not throw; it becomes other, the same member that fallback() names.
  EXPECT_EQ(invoiceStatusTable.fromWire("on_hold"), InvoiceStatus::other);
  EXPECT_EQ(invoiceStatusTable.fallback(), InvoiceStatus::other);
}

}  // namespace

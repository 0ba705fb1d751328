#pragma once
// The state of the split payment dialog: one total spread over several configured methods, amount by
// amount. Every row but the last holds an entered amount in whole cents; the last row takes what is left.
// References are kept per method id, so a removed or changed row never passes its reference on to
// another method.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/models/tenant/payment_method_config.hpp"

// An amount typed into a field, in cents: a typed number (the business's separators) without a sign,
// below 10^12 and with at most two decimals; anything else is 0.
std::int64_t splitAmountCents(std::string_view text);

class SplitPaymentForm {
 public:
  // `offered` are the methods a split may use, each with an id; the first two start as the rows.
  SplitPaymentForm(std::vector<PaymentMethodConfig> offered, double total);

  std::int64_t totalCents() const { return totalCents_; }
  std::string title() const;  // "Split payment · " and the total

  std::size_t rowCount() const { return rows_.size(); }
  const PaymentMethodConfig& method(std::size_t row) const { return offered_.at(rows_.at(row)); }
  const std::vector<PaymentMethodConfig>& offered() const { return offered_; }
  bool isLast(std::size_t row) const { return row + 1 == rows_.size(); }

  // Cents of a row: the entered amount, or the remainder for the last row.
  std::int64_t amountCents(std::size_t row) const;
  std::int64_t remainderCents() const;
  // The text of a row's amount field: two decimals, or empty below one cent.
  std::string amountText(std::size_t row) const;
  void enterAmount(std::size_t row, std::string_view text);
  // The last row's line: "Remaining payment: …" or "Over the total by …".
  std::string remainderLine() const;
  bool withinLimits(std::size_t row) const;
  // "Allowed amount: …" while a row's amount is above 0 but outside its method's limits.
  std::optional<std::string> limitsLine(std::size_t row) const;

  // A method may be chosen for a row when it is the row's own or used by no other row.
  bool selectable(std::size_t row, std::size_t offeredIndex) const;
  void chooseMethod(std::size_t row, std::size_t offeredIndex);

  bool canRemove(std::size_t row) const { return !isLast(row) && rows_.size() > 2; }
  void remove(std::size_t row);
  bool showsAdd() const;
  bool canAdd() const;
  void add();

  const std::string& reference(std::size_t row) const;
  void setReference(std::size_t row, std::string_view text);

  bool canConfirm() const;
  // One map per row: payment_method_config_id, payment_method, method_name, amount ("12.50"), reference.
  nlohmann::json result() const;

 private:
  bool inRows(std::size_t offeredIndex) const;

  std::vector<PaymentMethodConfig> offered_;
  std::int64_t totalCents_ = 0;
  std::vector<std::size_t> rows_;        // indexes into offered_
  std::vector<std::int64_t> entered_;    // one per row but the last
  std::map<std::int64_t, std::string> references_;  // by method id
};

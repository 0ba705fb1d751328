#include "data/models/pos/order_keys.hpp"

#include "core/utils/json.hpp"
#include "core/utils/text.hpp"

std::string orderSearchText(const Order& order) {
  std::string text = order.orderNumber;
  const auto add = [&text](const std::string& part) {
    text += ' ';
    text += part;
  };
  add(order.receiptNumber.value_or(""));
  add(order.customer ? order.customer->fullName() : std::string());
  add(order.customer ? order.customer->email : std::string());
  add(order.customer ? order.customer->phone : std::string());
  add(order.cashierName.value_or(""));
  add(order.paymentMethod.value_or(""));
  return lowerText(text);
}

OrderSummary OrderSummary::of(const Order& order) {
  OrderSummary summary;
  summary.id = order.id;
  summary.status = order.status;
  summary.createdAt = order.createdAt;
  summary.total = order.total;
  summary.lines.reserve(order.items.size());
  for (const auto& item : order.items) {
    summary.lines.push_back({.sku = item.productSku, .name = item.productName, .quantity = item.quantity, .totalPrice = item.totalPrice});
  }
  if (order.customer) {
    summary.customerName = order.customer->fullName();
    summary.customerEmail = order.customer->email;
  }
  summary.paymentMethodName = order.paymentMethodName;
  summary.paymentMethod = order.paymentMethod;
  return summary;
}

std::string OrderSummary::linesText() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& line : lines) list.push_back(nlohmann::json::array({line.sku, line.name, line.quantity, line.totalPrice}));
  return list.dump();
}

namespace {

// Reads the stored lines straight off the parser, without building the list first: each entry that is a
// list of exactly [text, text, number, number] becomes a line and any other entry is skipped; a text that
// is no list, or does not parse, gives none.
class LinesReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<OrderSummary::Line> lines;
  bool isList = false;

  bool null() override { return other(); }
  bool boolean(bool) override { return other(); }
  bool number_integer(number_integer_t value) override { return number(static_cast<double>(value)); }
  bool number_unsigned(number_unsigned_t value) override { return number(static_cast<double>(value)); }
  bool number_float(number_float_t value, const string_t&) override { return number(value); }
  bool string(string_t& value) override {
    if (depth_ != kInEntry || fields_ >= 2) return other();
    (fields_ == 0 ? line_.sku : line_.name) = std::move(value);
    ++fields_;
    return true;
  }
  bool binary(binary_t&) override { return other(); }
  bool key(string_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (depth_ == 0) isList = true;
    if (depth_ == kInList) {
      line_ = {};
      fields_ = 0;
      entryValid_ = true;
    }
    return open();
  }
  bool end_array() override {
    if (depth_ == kInEntry && entryValid_ && fields_ == 4) lines.push_back(std::move(line_));
    return close();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  static constexpr int kInList = 1;   // the values of the stored list, each an entry
  static constexpr int kInEntry = 2;  // the values of one entry

  // A value that is no field of a line: inside an entry it spoils the entry.
  bool other() {
    if (depth_ == kInEntry) entryValid_ = false;
    return true;
  }
  bool number(double value) {
    if (depth_ != kInEntry || fields_ < 2 || fields_ >= 4) return other();
    (fields_ == 2 ? line_.quantity : line_.totalPrice) = value;
    ++fields_;
    return true;
  }
  bool open() {
    other();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  int fields_ = 0;
  bool entryValid_ = false;
  OrderSummary::Line line_;
};

}  // namespace

std::vector<OrderSummary::Line> OrderSummary::linesOf(std::string_view text) {
  LinesReader reader;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader) || !reader.isList) return {};
  return std::move(reader.lines);
}

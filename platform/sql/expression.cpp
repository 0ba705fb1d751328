/*
 * Builds SQL text by nesting strings and carries the bound values alongside in the same order.
 * Operators put their operands in parentheses, and the text search passes its input through
 * `containsPattern` before binding it.
 */
#include "sql/expression.hpp"

namespace sql {

namespace {
// The parentheses keep an OR inside an AND from regrouping. The right values must follow the left
// ones, because each plain ? takes the next position.
Condition combine(Condition left, std::string_view op, Condition right) {
  Condition combined{"(" + left.sql + ") " + std::string(op) + " (" + right.sql + ")", std::move(left.args)};
  combined.args.insert(combined.args.end(), std::make_move_iterator(right.args.begin()),
                       std::make_move_iterator(right.args.end()));
  return combined;
}
}  // namespace

Condition operator&&(Condition left, Condition right) { return combine(std::move(left), "AND", std::move(right)); }
Condition operator||(Condition left, Condition right) { return combine(std::move(left), "OR", std::move(right)); }
Condition operator!(Condition condition) { return {"NOT (" + condition.sql + ")", std::move(condition.args)}; }

Expression<std::string> trim(const Expression<std::string>& text) { return Expression<std::string>("TRIM(" + text.sql() + ")"); }
Expression<std::string> lower(const Expression<std::string>& text) {
  return Expression<std::string>("LOWER(" + text.sql() + ")");
}

// For 50%_a the result is %50\%\_a%; empty text gives %%, which matches any text that is not NULL.
std::string containsPattern(std::string_view text) {
  std::string pattern = "%";
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

Condition containsText(const Expression<std::string>& expression, std::string_view text) {
  Condition condition{expression.sql() + " LIKE ? ESCAPE '\\'", {}};
  condition.args.emplace_back(containsPattern(text));
  return condition;
}

}  // namespace sql

#include "screens/pos/terminal/terminal_selling.hpp"

void TerminalSelling::scheduleAutomaticDiscountRefresh(const CartState*, const CartState&) {}
async::Task<void> TerminalSelling::refreshAutomaticDiscount(std::string) { co_return; }

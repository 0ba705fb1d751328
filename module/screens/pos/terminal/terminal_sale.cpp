#include "screens/pos/terminal/terminal_selling.hpp"

async::Task<void> TerminalSelling::completeOrder(PaymentSelection) { co_return; }
async::Task<void> TerminalSelling::submitOrder(PaymentSelection) { co_return; }
void TerminalSelling::prepareEisSigning() {}

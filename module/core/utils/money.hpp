#pragma once
// Rounding of amounts. Money is a double; every rule that rounds "half away from zero" goes through here,
// never through printf (which rounds exact ties to even).

#include <string>

// `value` rounded to `decimals` places (0 to 15), an exact tie going away from zero. The tie is judged on
// the exact binary value: 0.125 is a tie and gives 0.13, while 1.005 is stored as 1.00499999999999989...
// and gives 1.00. Non-finite values, and values too large to have decimals left, come back unchanged.
double roundHalfAwayFromZero(double value, int decimals);

// An amount rounded to 2 decimals on its exact value (totals, amounts sent as text with two decimals).
double roundMoney(double amount);

// An amount as sent to the server: rounded by `roundMoney` and written with exactly two decimals
// (1250 → "1250.00", 0.125 → "0.13"); a value that rounds to zero reads "0.00", never "-0.00".
std::string twoDecimalText(double amount);

// The line rounding of the till: the amount times 100, moved 0.000001 away from zero, rounded half away
// from zero and divided by 100, so that 1.005 gives 1.01.
double roundMoneyNudged(double amount);

#pragma once
// Checkout runs under faults, against a loopback server that keeps its own record of the sales: every run
// records one sale in a till process of its own (`checkout_child`) while the server fails, the connection
// is refused, the answer is lost after the server committed, or the till is killed mid-checkout or
// mid-replay; the till is started again on the same data folder, retries and replays. The server's record
// then tells whether a sale was lost or recorded twice, and the till's stock whether it took a queued sale
// off once.

#include <filesystem>
#include <string>
#include <vector>

struct CheckoutFaultReport {
  int runs = 0;
  int lost = 0;          // keys the server never recorded
  int duplicated = 0;    // keys the server recorded more than once
  int stockDecrements = 0;   // on the server
  int deviceDecrements = 0;  // sales the till queued, and so took off its own stock
  int deviceStockWrong = 0;  // runs after which the till's stock was not the seeded one less its queued sales
  int leftQueued = 0;        // queue rows still waiting after the last replay
  std::vector<std::string> problems;
};

// `child` is the checkout_child program; `folder` the till's data folder (kept for all runs).
CheckoutFaultReport runCheckoutFaults(int runs, const std::filesystem::path& child, const std::filesystem::path& folder,
                                      unsigned seed);

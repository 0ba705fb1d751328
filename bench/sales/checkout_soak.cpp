// The checkout soak: many checkouts under injected faults (see tests/sales/checkout_faults.hpp), each in a
// till process against the loopback server, killed and restarted on one data folder. Run by hand:
//
//   build/bench/checkout_soak [runs=1000] [seed]
//
// It prints "N runs, L lost, D duplicated" and exits with 1 when a sale was lost or recorded twice.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "sales/checkout_faults.hpp"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : std::random_device{}();
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const auto child = self.parent_path().parent_path() / "tests" / "checkout_child";
  const auto folder = std::filesystem::temp_directory_path() / ("tavrin-soak-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const CheckoutFaultReport report = runCheckoutFaults(runs, child, folder, seed);
  std::filesystem::remove_all(folder);
  for (const auto& problem : report.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  std::printf("%d runs, %d lost, %d duplicated\n", report.runs, report.lost, report.duplicated);
  std::printf("(seed %u; %d stock decrements on the server, %d sales queued by the till, %d runs with the till's "
              "stock wrong, %d left queued)\n",
              seed, report.stockDecrements, report.deviceDecrements, report.deviceStockWrong, report.leftQueued);
  return report.lost == 0 && report.duplicated == 0 && report.problems.empty() ? 0 : 1;
}

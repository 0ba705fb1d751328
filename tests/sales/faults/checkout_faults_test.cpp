// Checkouts under injected faults end to end: a till process against the loopback server, killed and
// started again on the same data folder; the server's own record must hold each sale exactly once.

#include <gtest/gtest.h>

#include <unistd.h>

#include "database/temp_folder.hpp"
#include "sales/checkout_faults.hpp"

namespace {

std::filesystem::path childProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "checkout_child";
}

TEST(CheckoutFaults, EverySaleIsRecordedExactlyOnceWhateverFails) {
  TempFolder folder;
  // Six rounds of the five faults (server error, refused connection, answer lost after the commit, killed
  // mid-checkout — online and offline in turn —, killed mid-replay), the kill points drawn at random.
  const unsigned seed = static_cast<unsigned>(::getpid());
  const CheckoutFaultReport report = runCheckoutFaults(30, childProgram(), folder.path(), seed);
  for (const auto& problem : report.problems) ADD_FAILURE() << problem << " (seed " << seed << ")";
  EXPECT_EQ(report.runs, 30);
  EXPECT_EQ(report.lost, 0) << "seed " << seed;
  EXPECT_EQ(report.duplicated, 0) << "seed " << seed;
  EXPECT_EQ(report.stockDecrements, 30);
  EXPECT_EQ(report.deviceStockWrong, 0) << "seed " << seed;
  EXPECT_GT(report.deviceDecrements, 0);  // refused connections at least: the device's decrement was checked
  EXPECT_EQ(report.leftQueued, 0);
}

}  // namespace

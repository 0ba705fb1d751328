// The inventory record tests run in a fixed local time zone two hours east of UTC (POSIX form, so no zone
// database is needed): times written by the records are local, and a zone other than UTC shows it.
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

class CentralAfricaTime : public ::testing::Environment {
 public:
  void SetUp() override { setenv("TZ", "CAT-2", 1); }
};

[[maybe_unused]] const auto* const kZone = ::testing::AddGlobalTestEnvironment(new CentralAfricaTime);

}  // namespace

#pragma once
// Console pages inside the console frame over the program's route table and the loopback server, for a
// stored user whose platform administrator flag the test chooses.
//
//   class PaymentsTest : public ConsoleFrameTest {};
//   TEST_F(PaymentsTest, Opens) { signIn(true); open("/system/platform/merchant-payments"); ... }

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/routes/pos_routes.hpp"
#include "app/shell/business_shell.hpp"
#include "support/loopback_screen_test.hpp"

class ConsoleFrameTest : public LoopbackScreenTest {
 protected:
  ConsoleFrameTest() : LoopbackScreenTest({}) {}

  void signIn(bool superuser) {
    const nlohmann::json user{{"id", 1}, {"email", "root@example.com"}, {"name", "Root Admin"}, {"is_superuser", superuser}};
    keyring.entries["user_data"] = user.dump();
  }
  void open(const std::string& location) {
    PosRouteBuilders builders;
    builders.router = [this]() -> ui::AppRouter& { return *appRouter; };
    builders.businessShell = businessShellFrame(builders.router);
    builders.platformShell = platformShellFrame(builders.router);
    startRouter(PosRoutes::routes(std::move(builders)), location);
  }
  // The requests of `method` the server got at `path`, in order.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> matching;
    for (auto& request : server.requestsTo(path)) {
      if (request.method == method) matching.push_back(request);
    }
    return matching;
  }
};

#pragma once
// A console page on the headless tester over the program's route table (both shells) and the loopback
// server, signed in as the platform administrator root@example.com.
//
//   class PaymentsTest : public ConsolePageTest {};
//   TEST_F(PaymentsTest, Opens) { server.get(...); open("/system/platform/audit"); ... sent("POST", path) ... }

#include <string>
#include <vector>

#include "app/routes/pos_routes.hpp"
#include "app/shell/business_shell.hpp"
#include "screens/platform/platform_shell.hpp"
#include "support/loopback_screen_test.hpp"

class ConsolePageTest : public LoopbackScreenTest {
 protected:
  ConsolePageTest() : LoopbackScreenTest({}) {
    const nlohmann::json user{{"id", 1}, {"email", "root@example.com"}, {"name", "Root Admin"}, {"is_superuser", true}};
    keyring.entries["user_data"] = user.dump();
  }

  // Shows `location` in a window `size` big.
  void open(const std::string& location, ui::Size size) {
    tester.setWindowSize(size);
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

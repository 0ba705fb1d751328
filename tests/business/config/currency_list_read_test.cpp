// The currency list behind the settings page: a read that fails says so in the state, so a screen can tell
// a business without currencies from a list that was never read.
#include <gtest/gtest.h>

#include "providers/tenant_config_provider.hpp"
#include "session/session_fixture.hpp"

using nlohmann::json;
using net::Method;

namespace {

class CurrencyListReadTest : public SessionTest {
 protected:
  CurrencyListReadTest() { signIn("acme"); }
  TenantConfigNotifier& config() { return container->read(tenantConfigProvider.notifier()); }
};

TEST_F(CurrencyListReadTest, AFailedReadLeavesAnEmptyListMarkedUnreadUntilAReadSucceeds) {
  http->on(Method::get, "/api/tenant-config/currencies/").reply(500, {{"detail", "Currencies are unavailable"}});
  EXPECT_TRUE(loop.await(config().getCurrencies()).empty());
  ASSERT_TRUE(config().state().currencies);
  EXPECT_TRUE(config().state().currencies->empty());
  EXPECT_EQ(config().state().currenciesError, "Currencies are unavailable");
  EXPECT_FALSE(config().state().error) << "the list read never fails the state";

  http->on(Method::get, "/api/tenant-config/currencies/").reply(200, json::array({{{"iso_code", "MWK"}, {"name", "Kwacha"}}}));
  ASSERT_EQ(loop.await(config().getCurrencies()).size(), 1u);
  EXPECT_FALSE(config().state().currenciesError);
  EXPECT_EQ(config().state().currencies->front().isoCode, "MWK");

  // An answer that is not a list of currencies is no list either.
  http->on(Method::get, "/api/tenant-config/currencies/").reply(200, json::array({42}));
  EXPECT_TRUE(loop.await(config().getCurrencies()).empty());
  EXPECT_TRUE(config().state().currenciesError);
}

}  // namespace

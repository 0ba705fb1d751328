/*
 * Exercises the TCP client against local sockets: ordered delivery over one connection, and a
 * failure kind for each way an exchange can break. Successful exchanges go through finish(),
 * failing ones through failureOf(), which turns the exception held by the task into a value to
 * inspect. Short timeouts keep the cases with silent peers quick.
 */
#include "tcp/tcp_connection.hpp"

#include <gtest/gtest.h>

#include <string>

#include "printing/fake_tcp_printer.hpp"
#include "printing/glib_runner.hpp"
#include "support/raw_listener.hpp"

namespace {

using namespace std::chrono_literals;
using testprinting::finish;

// Waits until the task is ready, then takes its result, which rethrows the stored exception. A
// TcpFailure is returned; another exception type passes on to the test. If nothing was thrown, the
// test is marked as failed and a placeholder is returned so that the caller can go on.
tcp::TcpFailure failureOf(async::GLibLoop& loop, async::Task<void>&& task) {
  EXPECT_TRUE(testprinting::runGLibUntil(loop, [&] { return task.ready(); }));
  try {
    std::move(task).take();
  } catch (const tcp::TcpFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "the exchange did not fail";
  return tcp::TcpFailure(tcp::TcpFailureKind::closed, "");
}

TEST(TcpConnectionTest, DeliversEveryWriteInOrderOnOneConnection) {
  async::GLibLoop loop;
  testprinting::FakeTcpPrinter printer;
  // The lambda is kept in a named variable because its coroutine reaches the captures through the
  // closure, which must outlive the exchange.
  auto exchange = [&]() -> async::Task<void> {
    auto connection = co_await tcp::TcpConnection::open("localhost", printer.port());
    // The explicit length counts two control bytes, six characters of " first" and the newline: 9.
    co_await connection->write(std::string("\x1b\x40 first\n", 9));
    co_await connection->write(std::string(100000, 'x'));
    co_await connection->write("last");
    co_await connection->flush();
    connection->close();
  };
  finish(loop, exchange());
  auto jobs = printer.waitForJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], std::string("\x1b\x40 first\n", 9) + std::string(100000, 'x') + "last");
}

TEST(TcpConnectionTest, FailuresCarryTheirKind) {
  async::GLibLoop loop;
  tcp::TcpOptions quick{.connectTimeout = 300ms, .writeTimeout = 300ms};

  auto refused = failureOf(loop, tcp::sendBytes("127.0.0.1", testprinting::closedPort(), "x", quick));
  EXPECT_EQ(refused.kind(), tcp::TcpFailureKind::connect);
  EXPECT_NE(std::string(refused.what()).find("refused"), std::string::npos) << refused.what();

  auto unknown = failureOf(loop, tcp::sendBytes("no-such-host.invalid", 9100, "x", quick));
  EXPECT_EQ(unknown.kind(), tcp::TcpFailureKind::lookup) << unknown.what();

  testsupport::RawListener silent(testsupport::RawListener::Mode::neverAccept);
  if (silent.ready()) {
    auto unanswered = failureOf(loop, tcp::sendBytes("127.0.0.1", silent.port(), "x", quick));
    EXPECT_EQ(unanswered.kind(), tcp::TcpFailureKind::timeout) << unanswered.what();
  }
}

TEST(TcpConnectionTest, APeerThatNeverReadsFailsWithinTheWriteTimeout) {
  async::GLibLoop loop;
  testsupport::RawListener deaf(testsupport::RawListener::Mode::acceptAndIgnore);
  tcp::TcpOptions quick{.connectTimeout = 2s, .writeTimeout = 300ms};
  // 32 << 20 is 33,554,432 bytes, meant to exceed what the socket buffers take, so the write has
  // to wait for the peer.
  auto failure = failureOf(loop, tcp::sendBytes("127.0.0.1", deaf.port(), std::string(32 << 20, 'x'), quick));
  EXPECT_EQ(failure.kind(), tcp::TcpFailureKind::timeout) << failure.what();
}

TEST(TcpConnectionTest, WritesAfterCloseFail) {
  async::GLibLoop loop;
  testprinting::FakeTcpPrinter printer;
  auto connection = finish(loop, tcp::TcpConnection::open("127.0.0.1", printer.port()));
  connection->close();
  EXPECT_FALSE(connection->isOpen());
  auto failure = failureOf(loop, connection->write("x"));
  EXPECT_EQ(failure.kind(), tcp::TcpFailureKind::closed);
}

}  // namespace

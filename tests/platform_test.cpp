#include "base/platform.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

// A TCP socket on 127.0.0.1 with a port of the system's choice, listening with the given backlog
// (or not listening at all); closed at the end.
class TLoopbackSocket {
 public:
  explicit TLoopbackSocket(int backlog) : handle_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(handle_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
    if (backlog >= 0) {
      EXPECT_EQ(listen(handle_, backlog), 0);
    }
  }
  ~TLoopbackSocket() { close(handle_); }
  TLoopbackSocket(const TLoopbackSocket&) = delete;
  TLoopbackSocket& operator=(const TLoopbackSocket&) = delete;
  unsigned short Port() const { return port_; }

 private:
  int handle_;
  unsigned short port_ = 0;
};

TEST(TcpConnection, ConnectedAndRefused) {
  TLoopbackSocket listening(4);
  std::string reason;
  EXPECT_EQ(platform::TryTcpConnection("127.0.0.1", listening.Port(), 3000, reason), platform::tcpConnected);
  TLoopbackSocket bound(-1);  // bound to a port, but nothing listens there
  EXPECT_EQ(platform::TryTcpConnection("127.0.0.1", bound.Port(), 3000, reason), platform::tcpRefused);
  EXPECT_EQ(platform::TryTcpConnection("no address", listening.Port(), 3000, reason), platform::tcpFailed);
  EXPECT_EQ(reason, "not a dotted IPv4 address");
}

// A listener whose accept queue is full drops further connection requests unanswered, as a
// firewall that drops port 102 does: the attempt ends when its time is up.
TEST(TcpConnection, NoAnswerWithinTheTime) {
  TLoopbackSocket full(0);
  std::string reason;
  // The connections that fill the queue are made and closed again by the attempt itself; the
  // queue keeps them until they are accepted, which never happens here.
  int filled = 0;
  platform::TTcpOutcome outcome = platform::tcpConnected;
  while (outcome == platform::tcpConnected && filled++ < 16) {
    outcome = platform::TryTcpConnection("127.0.0.1", full.Port(), 500, reason);
  }
  EXPECT_EQ(outcome, platform::tcpNoAnswer);
}

}  // namespace
}  // namespace morvane

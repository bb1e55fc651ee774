#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "daemonclient/socket.h"

namespace vantle::client {
namespace {

// A socket of this process listening on an ephemeral port of `address`.
struct Listener {
  int fd = -1;
  std::int32_t port = -1;
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
};

bool listenOn(Listener& l, bool v6, const char* address) {
  l.fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l.fd < 0) return false;
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    if (::inet_pton(AF_INET6, address, &a->sin6_addr) != 1) return false;
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    if (::inet_pton(AF_INET, address, &a->sin_addr) != 1) return false;
    length = sizeof *a;
  }
  if (::bind(l.fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) return false;
  if (::listen(l.fd, 4) != 0) return false;
  if (::getsockname(l.fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return false;
  l.port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                    : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return true;
}

// The kernel's socket diagnostics and the /proc tables agree on which
// listeners take connections to 127.0.0.1, and the check follows them.
TEST(ListenerOwnerLookup, DiagnosticsAndProcTablesAgree) {
  struct Case {
    bool v6;
    const char* address;
    bool takesLoopback;
  };
  const Case cases[] = {
      {false, "127.0.0.1", true}, {false, "0.0.0.0", true},         {false, "127.0.0.2", false},
      {true, "::", true},         {true, "::ffff:127.0.0.1", true}, {true, "::1", false},
  };
  const std::vector<std::uint32_t> self{static_cast<std::uint32_t>(::geteuid())};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const std::vector<std::uint32_t> expected =
        c.takesLoopback ? self : std::vector<std::uint32_t>{};
    // Another process of this machine (a parallel test) may listen on the same
    // ephemeral port at another address, which both lookups rightly count;
    // such an attempt is taken again on a fresh port.
    for (int attempt = 1;; ++attempt) {
      Listener l;
      if (!listenOn(l, c.v6, c.address)) {
        ADD_FAILURE() << "cannot listen on " << c.address;
        break;
      }
      const std::optional<std::vector<std::uint32_t>> diag = diagLoopbackListenerUids(c.v6, l.port);
      ASSERT_TRUE(diag.has_value()) << "the kernel refused the socket diagnostics";
      const std::vector<std::uint32_t> proc = procLoopbackListenerUids(c.v6, l.port);
      // The other family never reports this listener.
      const std::optional<std::vector<std::uint32_t>> other =
          diagLoopbackListenerUids(!c.v6, l.port);
      const std::optional<ListenerOwner> owner = diagLoopbackListenerOwner(l.port);
      ASSERT_TRUE(owner.has_value()) << "the kernel refused the exact lookup";
      const std::vector<std::uint32_t> exact =
          owner->found ? std::vector<std::uint32_t>{owner->uid} : std::vector<std::uint32_t>{};
      const bool own = loopbackListenerIsOwn(l.port);
      const bool asExpected = *diag == expected && proc == expected && exact == expected &&
                              other == std::vector<std::uint32_t>{} && own == c.takesLoopback;
      if (asExpected || attempt == 5) {
        EXPECT_EQ(*diag, expected);
        EXPECT_EQ(proc, expected);
        EXPECT_EQ(exact, expected);
        EXPECT_EQ(other, std::vector<std::uint32_t>{});
        EXPECT_EQ(own, c.takesLoopback);
        break;
      }
    }
  }
}

// A v6-only listener on "::" shares the port of a v4 one but never gets a
// connection to 127.0.0.1: the exact lookup finds the v4 listener alone.
TEST(ListenerOwnerLookup, TheExactLookupFindsTheListenerAConnectionReaches) {
  Listener v4;
  ASSERT_TRUE(listenOn(v4, false, "127.0.0.1"));
  Listener v6only;
  v6only.fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(v6only.fd, 0);
  const int on = 1;
  ASSERT_EQ(::setsockopt(v6only.fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on), 0);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_port = htons(static_cast<std::uint16_t>(v4.port));
  ASSERT_EQ(::bind(v6only.fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(::listen(v6only.fd, 4), 0);
  const std::optional<ListenerOwner> owner = diagLoopbackListenerOwner(v4.port);
  ASSERT_TRUE(owner.has_value());
  EXPECT_TRUE(owner->found);
  EXPECT_EQ(owner->uid, static_cast<std::uint32_t>(::geteuid()));
  ::close(v4.fd);
  v4.fd = -1;
  // Only the v6-only listener is left: nothing takes 127.0.0.1 connections.
  const std::optional<ListenerOwner> none = diagLoopbackListenerOwner(v4.port);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->found);
  EXPECT_FALSE(loopbackListenerIsOwn(v4.port));
}

TEST(ListenerOwnerLookup, AConnectedSocketIsNoListener) {
  Listener l;
  ASSERT_TRUE(listenOn(l, false, "127.0.0.1"));
  Socket client = Socket::connectLoopback(l.port);
  // The client's own port is in state ESTABLISHED, never LISTEN.
  EXPECT_EQ(diagLoopbackListenerUids(false, client.localPort()), std::vector<std::uint32_t>{});
  EXPECT_EQ(diagLoopbackListenerUids(false, l.port),
            std::vector<std::uint32_t>{static_cast<std::uint32_t>(::geteuid())});
}

}  // namespace
}  // namespace vantle::client

// The TCP and UDP ports against loopback peers made here: through the
// exports where a caller would use them, and on the transport objects for
// what only the SDK itself reaches.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handle/KxHandleRegistry.h"
#include "handle/KxSdkHandle.h"
#include "io/transports/KxTcpClientIO_posix.h"
#include "io/transports/KxUdpClientIO_posix.h"
#include "morvane.h"
#include "support/bytes.h"
#include "support/debug_channel.h"
#include "support/descriptor_io.h"
#include "support/loopback.h"
#include "support/wait.h"

using namespace morvane;
using morvane::testing_support::Eventually;
using morvane::testing_support::Pattern;
using morvane::testing_support::ReadUpTo;
using morvane::testing_support::Text;
using morvane::testing_support::WriteAll;

namespace {

using morvane::testing_support::Bytes;

// What the port events reported, per handle.
struct EventLog {
  // A single mutex guards every map, because the hooks run on the ports' threads.
  std::mutex mutex;
  std::map<MV_HANDLE, int> opened, closed;
  std::map<MV_HANDLE, Bytes> received;
  std::map<MV_HANDLE, int> largestChunk;
  std::vector<std::string> openedNames, failedNames;

  // A single log for the process. The hooks are registered with null user data and reach it only
  // through Get.
  static EventLog &Get() {
    static EventLog log;
    return log;
  }
  static void OnOpened(MV_HANDLE h, const char *name, void *) {
    std::lock_guard<std::mutex> lock(Get().mutex);
    ++Get().opened[h];
    Get().openedNames.push_back(name);
  }
  static void OnOpenFailed(MV_HANDLE, const char *name, void *) {
    std::lock_guard<std::mutex> lock(Get().mutex);
    Get().failedNames.push_back(name);
  }
  static void OnClosed(MV_HANDLE h, void *) {
    std::lock_guard<std::mutex> lock(Get().mutex);
    ++Get().closed[h];
  }
  // Appends each chunk in arrival order and keeps the largest single chunk for each handle.
  static void OnReceived(MV_HANDLE h, const unsigned char *data, int count, void *) {
    std::lock_guard<std::mutex> lock(Get().mutex);
    Bytes &bytes = Get().received[h];
    bytes.insert(bytes.end(), data, data + count);
    int &largest = Get().largestChunk[h];
    largest = std::max(largest, count);
  }
  // One field of the log for one handle, read under the lock.
  template <typename T>
  T Read(std::map<MV_HANDLE, T> EventLog::*field, MV_HANDLE h) {
    std::lock_guard<std::mutex> lock(mutex);
    return (this->*field)[h];
  }
  int Closed(MV_HANDLE h) { return Read(&EventLog::closed, h); }
  int Opened(MV_HANDLE h) { return Read(&EventLog::opened, h); }
  Bytes Received(MV_HANDLE h) { return Read(&EventLog::received, h); }
  int LargestChunk(MV_HANDLE h) { return Read(&EventLog::largestChunk, h); }
  std::vector<std::string> FailedNames() {
    std::lock_guard<std::mutex> lock(mutex);
    return failedNames;
  }
};

class PortEventsTest : public ::testing::Test {
 protected:
  // Each test registers the four hooks with null user data, and TearDown removes them. The log
  // itself persists across tests, so checks are per handle.
  void SetUp() override {
    MV_Port_AddOnPortOpenedEvent(&EventLog::OnOpened, nullptr);
    MV_Port_AddOnPortOpenFailedEvent(&EventLog::OnOpenFailed, nullptr);
    MV_Port_AddOnPortClosedEvent(&EventLog::OnClosed, nullptr);
    MV_Port_AddOnPortReceivedEvent(&EventLog::OnReceived, nullptr);
  }
  void TearDown() override {
    MV_Port_RemoveOnPortOpenedEvent(&EventLog::OnOpened);
    MV_Port_RemoveOnPortOpenFailedEvent(&EventLog::OnOpenFailed);
    MV_Port_RemoveOnPortClosedEvent(&EventLog::OnClosed);
    MV_Port_RemoveOnPortReceivedEvent(&EventLog::OnReceived);
  }
  EventLog &log_ = EventLog::Get();
};

// A printer at the far end of a TCP port: the accepted connection.
class TcpPortTest : public PortEventsTest {
 protected:
  void TearDown() override {
    if (peer_ >= 0) close(peer_);
    PortEventsTest::TearDown();
  }
  // Opens the port to the listener and accepts its connection.
  MV_HANDLE Open(const char *localAddress = nullptr, const char *host = "127.0.0.1") {
    MV_HANDLE h = MV_Port_OpenTcp(localAddress, host, listener_.Port(), 3000, 0);
    if (h != nullptr) peer_ = listener_.Accept();
    return h;
  }
  // The printer closes its side when it sees ours shut down, as a printer
  // does; the port's close then needs no linger wait.
  std::thread PeerClosingOnEndOfStream() {
    const int fd = peer_;
    peer_ = -1;
    return std::thread([fd] {
      while (!ReadUpTo(fd, 4096, 10000).empty()) {
      }
      close(fd);
    });
  }
  bool PeerWrite(const Bytes &bytes) { return WriteAll(peer_, bytes.data(), bytes.size()); }
  void ClosePeer() {
    close(peer_);
    peer_ = -1;
  }

  loopback::TcpListener listener_;
  int peer_ = -1;
};

TEST_F(TcpPortTest, HostNameIsResolvedAndBytesFlowBothWays) {
  MV_HANDLE h = Open(nullptr, "localhost");
  ASSERT_NE(h, nullptr);
  ASSERT_GE(peer_, 0);
  EXPECT_EQ(MV_Port_IsOpened(h), 1);
  // The opened event comes from another thread, hence the polling.
  EXPECT_TRUE(Eventually([&] { return log_.Opened(h) == 1; }));
  EXPECT_EQ(MV_Port_Available(h), 0);

  const Bytes ping = Text("ping");
  EXPECT_EQ(MV_Port_Write(h, ping.data(), 4, 1000), 4);
  EXPECT_EQ(ReadUpTo(peer_, 4, 2000), ping);
  ASSERT_TRUE(PeerWrite(Text("pong!")));
  unsigned char reply[5] = {};
  EXPECT_EQ(MV_Port_Read(h, reply, 5, 2000), 5);
  EXPECT_EQ(Bytes(reply, reply + 5), Text("pong!"));

  // Started before the close so that the close finds the peer already gone.
  std::thread peer = PeerClosingOnEndOfStream();
  EXPECT_EQ(MV_Port_Close(h), 1);
  peer.join();
  EXPECT_TRUE(Eventually([&] { return log_.Closed(h) == 1; }));
  EXPECT_EQ(MV_Port_IsOpened(h), 0);
}

// The address the peer sees the connection come from.
std::string PeerSource(int fd) {
  sockaddr_in from{};
  socklen_t size = sizeof from;
  getpeername(fd, reinterpret_cast<sockaddr *>(&from), &size);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  return text;
}

TEST_F(TcpPortTest, LocalAddressIsBoundOrTheOpenFails) {
  struct Case {
    const char *localAddress;
    bool opens;
    const char *source;  // as the peer sees it
  } const cases[] = {
      /* 0 */ {nullptr, true, "127.0.0.1"},
      /* 1 */ {"", true, "127.0.0.1"},
      /* 2 */ {"127.0.0.2", true, "127.0.0.2"},  // all of 127/8 is this host's
      /* 3 */ {"192.0.2.1", false, ""},          // documentation range: nobody's
      /* 4 */ {"not an address", false, ""},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    const Case &c = cases[i];
    // Counting the failures beforehand lets the check below see exactly one new failure.
    const size_t failedBefore = log_.FailedNames().size();
    MV_HANDLE h = Open(c.localAddress);
    EXPECT_EQ(h != nullptr, c.opens);
    if (h == nullptr) {
      // A 100 ms accept confirms that nothing reached the listener.
      EXPECT_EQ(listener_.Accept(100), -1);  // no connection was made
      ASSERT_TRUE(Eventually([&] { return log_.FailedNames().size() == failedBefore + 1; }));
      EXPECT_EQ(log_.FailedNames().back(), "127.0.0.1");  // the host, not the local address
      continue;
    }
    EXPECT_EQ(PeerSource(peer_), c.source);
    // The peer closes first, so the port's close has no peer to wait for.
    ClosePeer();
    EXPECT_EQ(MV_Port_Close(h), 1);
  }
}

TEST_F(TcpPortTest, ConnectNotDoneWithinTheTimeOutFailsTheOpen) {
  // A listener whose accept queue is full drops further connection requests,
  // as an unreachable host would: the connect would wait minutes.
  loopback::TcpListener full(0);
  std::vector<int> fillers;
  // Two non-blocking connects are made to fill the queue. Their results are not checked.
  for (int i = 0; i < 2; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(full.Port());
    connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to);
    fillers.push_back(fd);
  }
  // Gives the two handshakes time to land in the queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::testing::internal::CaptureStderr();
  // The open's own 300 ms connect time-out ends it, and its debug line names that time.
  EXPECT_EQ(MV_Port_OpenTcp(nullptr, "127.0.0.1", full.Port(), 300, 0), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("not connected within 300 ms"),
            std::string::npos);
  for (int fd : fillers) close(fd);

  // Nobody listening: refused at once.
  const uint16_t closedPort = [] {
    loopback::TcpListener gone;
    return gone.Port();
  }();
  EXPECT_EQ(MV_Port_OpenTcp(nullptr, "127.0.0.1", closedPort, 3000, 0), nullptr);
  // A name under .invalid never resolves.
  EXPECT_EQ(MV_Port_OpenTcp(nullptr, "no-such-host.invalid", listener_.Port(), 3000, 0), nullptr);
  EXPECT_EQ(MV_Port_OpenTcp(nullptr, nullptr, listener_.Port(), 3000, 0), nullptr);
}

TEST_F(TcpPortTest, PrinterClosingItsSideLeavesThePortOpenUntilClosed) {
  MV_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(PeerWrite(Text("bye")));
  ClosePeer();
  {
    KxHandleRef ref(h);
    ASSERT_TRUE(ref);
    // The reference is held only inside this block, so it is released before the close.
    // IsReadDisabled turns true once the port sees the peer's end of stream.
    ASSERT_TRUE(Eventually([&] { return ref->PortAs<KxTcpClientIO_posix>()->IsReadDisabled(); }));
  }
  EXPECT_EQ(MV_Port_IsOpened(h), 1);
  unsigned char buffer[8] = {};
  // The three bytes sent before the peer closed are still readable. After them a read gives 0, not
  // -1, and no closed event is raised.
  EXPECT_EQ(MV_Port_Read(h, buffer, 8, 100), 3);
  EXPECT_EQ(MV_Port_Read(h, buffer, 8, 100), 0);
  EXPECT_EQ(log_.Closed(h), 0);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MV_Port_Close(h), 1);
  const std::string debug = ::testing::internal::GetCapturedStderr();
  // The peer had already closed, so the close needs no forced close.
  EXPECT_EQ(debug.find("force closesocket"), std::string::npos) << debug;
  EXPECT_TRUE(Eventually([&] { return log_.Closed(h) == 1; }));
}

TEST_F(TcpPortTest, PeerThatNeverClosesIsForcedClosedAfterTheLingerWait) {
  // peer_ stays open here, and TearDown closes it after the forced close.
  MV_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MV_Port_Close(h), 1);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "KxTcpClientIO_posix BaseClose: force closesocket\n"),
            std::string::npos);
  // The linger wait counts whole seconds: more than 3 of them passed.
  EXPECT_GE(waited, std::chrono::seconds(3));
  EXPECT_TRUE(Eventually([&] { return log_.Closed(h) == 1; }));
}

TEST_F(TcpPortTest, UnreadBytesBeyondTheQueuesAreDroppedAfterTheEventSawThem) {
  MV_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  const Bytes sent = Pattern(20000);
  ASSERT_TRUE(PeerWrite(sent));
  // The event sees all 20000 bytes, even though the queue keeps fewer.
  ASSERT_TRUE(Eventually([&] { return log_.Received(h).size() == sent.size(); }));
  EXPECT_EQ(log_.Received(h), sent);
  EXPECT_EQ(log_.LargestChunk(h), 1024);  // the receive thread's chunks
  // The queue keeps the first 16383 bytes, as the comparison below shows, and the later bytes are
  // dropped.
  EXPECT_EQ(MV_Port_Available(h), 16383);
  {
    KxHandleRef ref(h);
    ASSERT_TRUE(
        Eventually([&] { return ref->PortAs<KxTcpClientIO_posix>()->QueuedCount() == 16383; }));
    Bytes queued(16383);
    // A read with time-out 0 straight on the transport empties the queue.
    ASSERT_EQ(ref->PortAs<KxTcpClientIO_posix>()->Read(queued.data(), 16383, 0), 16383);
    EXPECT_EQ(queued, Pattern(16383));
  }
  std::thread peer = PeerClosingOnEndOfStream();
  MV_Port_Close(h);
  peer.join();
}

TEST_F(TcpPortTest, PeerResetFaultsThePortWhichClosesAndReleasesItsHandleOnce) {
  MV_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  ::testing::internal::CaptureStderr();
  // The peer resets its connection, so the port's receive fails instead of seeing an orderly end
  // of stream.
  loopback::CloseWithReset(peer_);
  peer_ = -1;
  ASSERT_TRUE(Eventually([&] { return log_.Closed(h) == 1; }));
  // The closed hook drops the registration: the handle is gone.
  ASSERT_TRUE(Eventually([&] { return MV_Port_IsOpened(h) == 0 && MV_Port_Available(h) == -1; }));
  // The handle was released by the closed hook, so Close reports 0.
  EXPECT_EQ(MV_Port_Close(h), 0);
  const std::string debug = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(debug.find("KxTcpClientIO_posix socket_recv: recv failed with error: 104\n"),
            std::string::npos)
      << debug;
  // After a pause there is still one closed event: the fault close does not repeat.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log_.Closed(h), 1);
}

TEST_F(TcpPortTest, ResetRacingWithACloseClosesOnce) {
  // The fault close and the caller's close meet at every point of each other.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    MV_HANDLE h = Open();
    ASSERT_NE(h, nullptr);
    loopback::CloseWithReset(peer_);
    peer_ = -1;
    // The delay grows by 50 µs per round, from 0 to 950 µs, moving the caller's close across the
    // fault close.
    std::this_thread::sleep_for(std::chrono::microseconds(50 * i));
    MV_Port_Close(h);  // 0 when the closed hook released the handle first
    ASSERT_TRUE(Eventually([&] { return log_.Closed(h) == 1; }));
    // A second close finds no handle, whichever close came first.
    EXPECT_EQ(MV_Port_Close(h), 0);
  }
}

// The port's own socket, found by the two ends of the connection.
int FindSocket(uint16_t localPort, uint16_t remotePort) {
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_in local{}, remote{};
    socklen_t size = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &size) != 0) continue;
    size = sizeof remote;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&remote), &size) != 0) continue;
    if (local.sin_family == AF_INET && ntohs(local.sin_port) == localPort &&
        ntohs(remote.sin_port) == remotePort)
      return fd;
  }
  return -1;
}

TEST_F(TcpPortTest, KeepAliveProbesAfterSixSecondsThenEveryTwo) {
  MV_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  sockaddr_in client{};
  socklen_t size = sizeof client;
  getpeername(peer_, reinterpret_cast<sockaddr *>(&client), &size);
  // The peer's remote port is the port's local port.
  const int fd = FindSocket(ntohs(client.sin_port), listener_.Port());
  ASSERT_GE(fd, 0);
  int on = 0, idle = 0, interval = 0;
  // A single size serves all three options, since each is an int; the results are not checked.
  size = sizeof(int);
  getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &size);
  getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size);
  getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &size);
  EXPECT_EQ(on, 1);
  // TCP_KEEPIDLE and TCP_KEEPINTVL are counted in seconds.
  EXPECT_EQ(idle, 6);
  EXPECT_EQ(interval, 2);
  ClosePeer();
  MV_Port_Close(h);
}

TEST_F(TcpPortTest, SendCutByItsTimeOutIsAShortWrite) {
  MV_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  // The peer reads nothing: the socket buffers fill up.
  const Bytes block(16 << 20, 'x');
  const int first = MV_Port_Write(h, block.data(), static_cast<int>(block.size()), 300);
  EXPECT_GT(first, 0);
  EXPECT_LT(first, static_cast<int>(block.size()));
  // Once the buffers are full for good, nothing goes before the time-out.
  int later = 0;
  // Up to 100 writes of 1 MiB with 50 ms each. The loop stops at the first write that sends
  // nothing or fails.
  for (int i = 0; i < 100; ++i) {
    later = MV_Port_Write(h, block.data(), 1 << 20, 50);
    if (later <= 0) break;
  }
  // A write that times out gives 0, not -1, and the port stays open.
  EXPECT_EQ(later, 0);
  EXPECT_EQ(MV_Port_IsOpened(h), 1);
  ClosePeer();
  MV_Port_Close(h);
}

TEST_F(TcpPortTest, CloseRacesWithWritesAndReads) {
  MV_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  // An echoing printer that closes when we do.
  const int fd = peer_;
  peer_ = -1;
  // Echoes back everything it reads. It stops on end of stream, on an empty read or on a failed
  // write.
  std::thread echo([fd] {
    for (;;) {
      const Bytes got = ReadUpTo(fd, 4096, 10000);
      if (got.empty() || !WriteAll(fd, got.data(), got.size())) break;
    }
    close(fd);
  });
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    const Bytes block = Pattern(700);
    // Each loop ends on the flag or on a negative result, once the close has taken the port away.
    while (!stop && MV_Port_Write(h, block.data(), static_cast<int>(block.size()), 200) >= 0) {
    }
  });
  std::thread reader([&] {
    unsigned char buffer[256];
    while (!stop && MV_Port_Read(h, buffer, sizeof buffer, 20) >= 0) {
    }
  });
  std::thread queueReader([&] {
    KxHandleRef ref(h);
    uint8_t buffer[256];
    // The reference keeps the port object alive through the close. The loop ends when Read turns
    // negative or the flag is set.
    while (!stop && ref &&
           ref->PortAs<KxTcpClientIO_posix>()->Read(buffer, sizeof buffer, 0) >= 0) {
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(MV_Port_Close(h), 1);
  // The flag is set only after the close, so every loop can end through the port's own -1 results.
  stop = true;
  writer.join();
  reader.join();
  queueReader.join();
  echo.join();
  EXPECT_TRUE(Eventually([&] { return log_.Closed(h) == 1; }));
}

// Each setter reports false before the connection exists, true once connected, and false again
// after the close.
TEST(TcpOptions, EverySetterReportsWhetherTheSystemTookIt) {
  const std::vector<std::pair<const char *, std::function<bool(KxTcpClientIO_posix &)>>> setters = {
      {"linger", [](KxTcpClientIO_posix &io) { return io.SetLinger(1, 0x10005); }},
      {"reuse address", [](KxTcpClientIO_posix &io) { return io.SetReuseAddress(1); }},
      {"send buffer", [](KxTcpClientIO_posix &io) { return io.SetSendBufferSize(65536); }},
      {"receive buffer", [](KxTcpClientIO_posix &io) { return io.SetReceiveBufferSize(65536); }},
      {"receive time-out", [](KxTcpClientIO_posix &io) { return io.SetReceiveTimeout(1500); }},
      {"send time-out", [](KxTcpClientIO_posix &io) { return io.SetSendTimeout(0); }},
      {"keep-alive", [](KxTcpClientIO_posix &io) { return io.SetKeepAlive(1); }},
      {"keep-alive values",
       [](KxTcpClientIO_posix &io) { return io.SetKeepAliveValues(1, 6000, 2000, 3); }},
  };
  loopback::TcpListener listener;
  KxTcpClientIO_posix io;
  for (const auto &setter : setters) EXPECT_FALSE(setter.second(io)) << setter.first << " closed";
  // Binding before any socket exists fails.
  EXPECT_FALSE(io.Bind("127.0.0.1", 0));
  // An empty local address means no bind.
  ASSERT_TRUE(io.ConnectWide(u"", u"127.0.0.1", listener.Port(), 1000));
  const int peer = listener.Accept();
  for (const auto &setter : setters) EXPECT_TRUE(setter.second(io)) << setter.first << " open";
  close(peer);
  io.Close();
  EXPECT_FALSE(io.SetKeepAlive(1));
}

class UdpPortTest : public PortEventsTest {
 protected:
  // Local port 0 lets the system choose the port; the remote is the peer.
  MV_HANDLE Open() { return MV_Proto_OpenUdp("127.0.0.1", 0, "127.0.0.1", peer_.Port()); }
  // Our port, learnt from a first datagram.
  uint16_t Greet(MV_HANDLE h) {
    const unsigned char hello = 'h';
    EXPECT_EQ(MV_Port_Write(h, &hello, 1, 1000), 1);
    uint16_t port = 0;
    EXPECT_EQ(peer_.Receive(2000, &port), Bytes{'h'});
    return port;
  }
  loopback::UdpPeer peer_;
};

// UDP ports raise neither opened nor closed events, which the checks after the 20 ms pause
// confirm.
TEST_F(UdpPortTest, DatagramsGoToTheRemoteAndComeBackWithoutEvents) {
  MV_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  const uint16_t port = Greet(h);
  ASSERT_TRUE(peer_.SendTo(port, Text("reply")));
  unsigned char buffer[5] = {};
  EXPECT_EQ(MV_Port_Read(h, buffer, 5, 2000), 5);
  EXPECT_EQ(Bytes(buffer, buffer + 5), Text("reply"));
  EXPECT_EQ(MV_Port_Close(h), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(log_.Opened(h), 0);
  EXPECT_EQ(log_.Closed(h), 0);
}

TEST_F(UdpPortTest, OversizedDatagramIsDiscardedAndThePortStaysOpen) {
  MV_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  const uint16_t port = Greet(h);
  ::testing::internal::CaptureStderr();
  // The 2000-byte datagram comes first, so the read must skip it to reach "ok".
  ASSERT_TRUE(peer_.SendTo(port, Bytes(2000, 'L')));
  ASSERT_TRUE(peer_.SendTo(port, Text("ok")));
  unsigned char buffer[4] = {};
  EXPECT_EQ(MV_Port_Read(h, buffer, 2, 2000), 2);
  EXPECT_EQ(Bytes(buffer, buffer + 2), Text("ok"));
  const std::string debug = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(debug.find("datagram of 2000 bytes discarded"), std::string::npos) << debug;
  EXPECT_EQ(MV_Port_IsOpened(h), 1);
  // Nothing of the large datagram stays queued.
  EXPECT_EQ(MV_Port_Available(h), 0);
  EXPECT_EQ(MV_Port_Close(h), 1);
}

TEST_F(UdpPortTest, OpenFailsWithoutADottedRemoteOrOnATakenLocalPort) {
  // The remote must be a dotted address: a null pointer, an empty string, a host name, three parts
  // and an octet above 255 all fail.
  for (const char *remote :
       {static_cast<const char *>(nullptr), "", "printer.local", "10.1.2", "256.0.0.1"}) {
    EXPECT_EQ(MV_Proto_OpenUdp(nullptr, 0, remote, 5100), nullptr) << (remote ? remote : "null");
  }
  // The peer already holds this local port.
  EXPECT_EQ(MV_Proto_OpenUdp("127.0.0.1", peer_.Port(), "127.0.0.1", 5100), nullptr);
  // An address that is not this host's cannot be bound.
  EXPECT_EQ(MV_Proto_OpenUdp("192.0.2.1", 0, "127.0.0.1", 5100), nullptr);
}

TEST(UdpNoThread, CallerReceivesWithTheSendersAddressInNetworkOrder) {
  loopback::UdpPeer peer;
  KxUdpClientIO_posix io;
  // No receive thread: the caller receives through SocketRecvFrom. Addresses and ports are passed
  // and returned in network order.
  ASSERT_TRUE(io.OpenNoThreadWide(u"127.0.0.1", 0, u"127.0.0.1", peer.Port()));
  EXPECT_TRUE(io.SetBroadcast(1));
  ASSERT_TRUE(io.SetSendTimeout(1000));
  const uint8_t hello[] = {'h', 'i'};
  EXPECT_EQ(io.SocketSendTo(hello, 2, htonl(INADDR_LOOPBACK), peer.Port()), 2);
  uint16_t ourPort = 0;
  ASSERT_EQ(peer.Receive(2000, &ourPort), (Bytes{'h', 'i'}));

  ASSERT_TRUE(io.SetReceiveTimeout(50));
  uint8_t buffer[4] = {};
  uint32_t fromAddress = 0;
  uint16_t fromPort = 0;
  // A receive that times out gives 0.
  EXPECT_EQ(io.SocketRecvFrom(buffer, 4, &fromAddress, &fromPort), 0);  // time-out

  ASSERT_TRUE(io.SetReceiveTimeout(2000));
  // The 10-byte datagram is larger than the 4-byte buffer. The next receive gives the 3 bytes of
  // the second datagram, so the large one was dropped.
  ASSERT_TRUE(peer.SendTo(ourPort, Bytes(10, 'x')));  // larger than the buffer
  ASSERT_TRUE(peer.SendTo(ourPort, Bytes{1, 2, 3}));
  EXPECT_EQ(io.SocketRecvFrom(buffer, 4, &fromAddress, &fromPort), 3);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(fromAddress, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(fromPort, htons(peer.Port()));
  EXPECT_TRUE(io.IsOpened());
  EXPECT_FALSE(io.IsFaulted());
  io.Close();
  // After the close a send gives -1.
  EXPECT_EQ(io.SocketSendTo(hello, 2, htonl(INADDR_LOOPBACK), peer.Port()), -1);
}

TEST(UdpNoThread, CloseEndsAReceiveThatWaitsWithoutLimit) {
  loopback::UdpPeer peer;
  KxUdpClientIO_posix io;
  ASSERT_TRUE(io.OpenNoThread("127.0.0.1", 0, "127.0.0.1", peer.Port()));
  // 0 is taken as no limit.
  ASSERT_TRUE(io.SetReceiveTimeout(0));
  std::atomic<bool> inReceive{false};
  std::atomic<int32_t> received{-2};
  std::thread receiver([&] {
    uint8_t buffer[16];
    inReceive = true;
    received = io.SocketRecvFrom(buffer, sizeof buffer, nullptr, nullptr);
  });
  ASSERT_TRUE(Eventually([&] { return inReceive.load(); }));
  // Give the receive time to block in the system before the close comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  io.Close();
  receiver.join();
  // The close makes the blocked receive return 0 without faulting the port.
  EXPECT_EQ(received.load(), 0);
  EXPECT_FALSE(io.IsFaulted());
}

}  // namespace

TEST_F(TcpPortTest, CloseEndsABlockedReadBeforeTheLingerWaitEnds) {
  MV_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  std::atomic<bool> readReturned{false}, closeReturned{false};
  std::atomic<int> readResult{-2};
  std::thread reader([&] {
    unsigned char buffer[16];
    readResult.store(MV_Port_Read(h, buffer, sizeof buffer, 60000));
    readReturned.store(true);
  });
  // The read waits for bytes that never come; the peer never closes, so the
  // port's close lingers for seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::thread closer([&] {
    MV_Port_Close(h);
    closeReturned.store(true);
  });
  // The read returns while the close is still lingering, because the peer never closes.
  EXPECT_TRUE(Eventually([&] { return readReturned.load(); }));
  EXPECT_FALSE(closeReturned.load());
  // The ended read returns 0, not an error.
  EXPECT_EQ(readResult.load(), 0);
  reader.join();
  // The closer finishes after its linger wait, and TearDown then closes the peer.
  closer.join();
}

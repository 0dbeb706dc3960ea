// The bounds that keep one client from exhausting the service: ranges, header sizes, slow and
// trickling clients, the listen backlog, malformed framing, and streams that stop being read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/unique_fd.h"
#include "http/byte_range.h"
#include "http/push_stream.h"
#include "test_service.h"

namespace vmr::service::testing {
namespace {

using namespace std::chrono_literals;
// These tests put a live service under hostile or broken clients and check that it stays bounded
// and keeps answering others. Well-formed requests go through the HTTP client, while raw sockets
// send what such a client would not: endless headers, a byte at a time, or broken framing. The
// service runs in the test process, so its memory can be measured here too. Range decisions and
// the push stream are also tested on their own, without a connection.
constexpr std::size_t kMiB = 1024 * 1024;

// Connects over loopback and ignores connect's result. A non-blocking socket returns while the
// handshake is still going on, so the caller must poll it; with a blocking one, a failure shows up
// at the first send.
vmr::UniqueFd connect_to(int port, bool blocking = true) {
  vmr::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  return socket;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a send to a closed connection return an error; otherwise SIGPIPE would
    // end the whole test process. A short send is continued from where it stopped.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Resident memory of this process (the service runs in it), in bytes.
std::size_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      std::size_t kib = 0;
      // The kernel reports this value in kilobytes, hence the factor of 1024.
      status >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

// Each range spans a full MiB, the size of the test file, so answering 200 of them one by one
// would send about 200 MiB for one small request.
std::string many_ranges(int count) {
  std::string header = "bytes=";
  for (int i = 0; i < count; ++i) {
    if (i > 0) header += ',';
    header += "0-1048575";
  }
  return header;
}

class HttpLimitsTest : public ::testing::Test {
 protected:
  RunningService service_{ServiceSetup{true,
                                       true,
                                       {},
                                       [](app::Options& options) {
                                         // Short limits keep the tests quick. The header deadline
                                         // is below the idle timeout, so a client that keeps
                                         // sending can be ended only by the former.
                                         options.limits.header_deadline = 1s;
                                         options.limits.idle_timeout = 2s;
                                       },
                                       {}}};
};

TEST_F(HttpLimitsTest, ManyRangesGetTheWholeFileOnceAndJsonIgnoresRanges) {
  service_.dir().write("web/assets/big.bin", std::string(kMiB, 'x'));
  httplib::Client client = service_.client();
  auto whole = client.Get("/assets/big.bin", {{"Range", many_ranges(200)}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body.size(), kMiB);

  // Both ends of a range count, so 10-19 is ten bytes.
  auto single = client.Get("/assets/big.bin", {{"Range", "bytes=10-19"}});
  ASSERT_TRUE(single);
  EXPECT_EQ(single->status, 206);
  EXPECT_EQ(single->get_header_value("Content-Range"), "bytes 10-19/1048576");
  EXPECT_EQ(single->body, std::string(10, 'x'));

  // The file ends at byte 1048575, so a start of 2000000 can't be met; the 416 answer gives the
  // real size in place of a range.
  auto beyond = client.Get("/assets/big.bin", {{"Range", "bytes=2000000-"}});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 416);
  EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */1048576");

  auto json = client.Get("/api/health", {{"Range", many_ranges(200)}});
  ASSERT_TRUE(json);
  EXPECT_EQ(json->status, 200);
  EXPECT_FALSE(json->has_header("Content-Range"));
  EXPECT_LT(json->body.size(), 1000u);
}

// Each header is decided for a length of 100. "bytes=-5" is the last five bytes, so it starts at
// 95, and "bytes=50-500" is cut at byte 99 and gives 50 bytes. Several ranges, a reversed range,
// another unit or a syntax error fall back to the whole content, while a start at 100 or an empty
// suffix is unsatisfiable.
TEST(ByteRange, OnlyOneSatisfiableRangeIsServedAsAPart) {
  using http::RangeAnswer;
  struct Case {
    const char* header;
    RangeAnswer answer;
    std::uint64_t first;
    std::uint64_t length;
  };
  const Case cases[] = {
      {"bytes=0-9", RangeAnswer::partial, 0, 10},       {"bytes=90-", RangeAnswer::partial, 90, 10},
      {"bytes=-5", RangeAnswer::partial, 95, 5},        {"bytes=50-500", RangeAnswer::partial, 50, 50},
      {"bytes=100-", RangeAnswer::unsatisfiable, 0, 0}, {"bytes=0-1,5-6", RangeAnswer::whole, 0, 0},
      {"bytes=9-3", RangeAnswer::whole, 0, 0},          {"items=0-1", RangeAnswer::whole, 0, 0},
      {"bytes=x-1", RangeAnswer::whole, 0, 0},          {"bytes=-0", RangeAnswer::unsatisfiable, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    http::RangeDecision decision = http::decide_range(std::string_view(c.header), 100);
    EXPECT_EQ(decision.answer, c.answer);
    // The range is compared for partial answers only, so the zeros in the other rows carry no
    // meaning.
    if (c.answer == RangeAnswer::partial) {
      EXPECT_EQ(decision.range.first, c.first);
      EXPECT_EQ(decision.range.length, c.length);
    }
  }
}

TEST_F(HttpLimitsTest, EndlessHeaderLinesAreCutOffWithinTheHeaderLimit) {
  std::size_t before = resident_bytes();
  std::vector<std::thread> senders;
  std::atomic<std::size_t> most_accepted = 0;
  for (int i = 0; i < 3; ++i) {
    senders.emplace_back([&] {
      vmr::UniqueFd socket = connect_to(service_.port());
      std::string block(kMiB, 'a');
      send_all(socket.get(), "GET /api/health HTTP/1.1\r\nX-Long: ");
      std::size_t sent = 0;
      // Stops at the first failed send, so the count covers blocks the kernel took in full.
      // Without a limit, the three senders together would push 192 MiB of header.
      for (int j = 0; j < 64 && send_all(socket.get(), block); ++j) sent += block.size();
      std::size_t seen = most_accepted.load();
      // Raises the shared maximum without a lock. A failed exchange loads the current value into
      // seen, and the loop ends once another thread has stored as much or more.
      while (sent > seen && !most_accepted.compare_exchange_weak(seen, sent)) {
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  // The service stops reading (and closes) long before 64 MiB; what was sent sits in socket buffers.
  EXPECT_LT(most_accepted.load(), 32 * kMiB);
  // The senders' own blocks live in this process too; the allowance leaves room for them but not
  // for a service that buffers whole headers.
  EXPECT_LT(resident_bytes(), before + 64 * kMiB);
  EXPECT_EQ(service_.client().Get("/api/health")->status, 200);
}

// Forty connections each send one header byte about every 100 ms. An ordinary request must still
// be answered in the meantime, and all forty must be closed soon after the header deadline of one
// second.
TEST_F(HttpLimitsTest, TricklingClientsNeitherBlockOthersNorOutliveTheHeaderDeadline) {
  std::vector<vmr::UniqueFd> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(connect_to(service_.port()));
    send_all(slow.back().get(), "GET /api/health HTTP/1.1\r\nX-Slow: ");
  }
  std::atomic<bool> done = false;
  std::thread trickle([&] {
    while (!done) {
      for (vmr::UniqueFd& socket : slow) send_all(socket.get(), "a");
      std::this_thread::sleep_for(100ms);
    }
  });
  httplib::Client client = service_.client();
  // With these timeouts, a service blocked by the slow clients fails the test instead of hanging
  // it.
  client.set_read_timeout(3, 0);
  client.set_connection_timeout(3, 0);
  auto others = client.Get("/api/health");
  // EXPECT and not ASSERT: returning here would destroy a thread that is still joinable, which
  // calls std::terminate.
  EXPECT_TRUE(others);
  if (others) {
    EXPECT_EQ(others->status, 200);
  }

  // Each byte keeps the connection busy, yet the deadline for its headers ends it.
  std::this_thread::sleep_for(2500ms);
  // The writer is stopped and joined before the sockets are examined, so nothing is sent to them
  // during the check.
  done = true;
  trickle.join();
  std::size_t closed = 0;
  for (vmr::UniqueFd& socket : slow) {
    pollfd watched{socket.get(), POLLIN, 0};
    char byte = 0;
    // Readable with nothing to receive means the peer closed or reset the connection. A socket
    // that stays silent for a second, or that has data waiting, is not counted.
    if (::poll(&watched, 1, 1000) > 0 && ::recv(socket.get(), &byte, 1, MSG_DONTWAIT) <= 0) ++closed;
  }
  EXPECT_EQ(closed, slow.size());
}

TEST(HttpBacklog, ABurstOfConnectionsWaitsInTheBacklogInsteadOfBeingDropped) {
  TempDir dir;
  app::Options options;
  options.data_dir = dir.path() / "data";
  options.web_root = dir.path() / "web";
  // Port 0 lets the system choose a free port, which the service then reports through port().
  options.port = 0;
  auto service = app::Service::start(options, {});
  ASSERT_TRUE(service) << service.error().message;
  // Bound but not serving: every handshake completes only if the backlog has room for it.
  std::vector<vmr::UniqueFd> sockets;
  // The sockets are kept in the vector so that all 200 connections wait at the same time. They
  // don't block, since a connect without room in the backlog could otherwise hold up the loop.
  for (int i = 0; i < 200; ++i) sockets.push_back(connect_to(service.value()->port(), false));
  std::size_t connected = 0;
  for (vmr::UniqueFd& socket : sockets) {
    pollfd watched{socket.get(), POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    // A socket becomes writable when its connect ends, whether it succeeded or failed; SO_ERROR
    // tells the two apart.
    if (::poll(&watched, 1, 300) > 0 &&
        ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
      ++connected;
    }
  }
  EXPECT_EQ(connected, sockets.size());
}

std::string many_headers(int count) {
  std::string request = "GET /api/health HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < count; ++i) {
    request += "X-";
    request += std::to_string(i);
    request += ": 1\r\n";
  }
  request += "\r\n";
  return request;
}

// One request sent byte for byte, and the status it must get. With 0, an error status from 400 to
// 599 is accepted as well as a plain close.
struct WireCase {
  const char* name;
  std::string request;
  int status;  // 0: the connection may also just close without an answer
};

TEST_F(HttpLimitsTest, MalformedFramingIsRefusedAndOthersAreUnaffected) {
  const WireCase cases[] = {
      {"absurd chunk size",
       "POST /api/_test/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "fffffffffffffffffff\r\nabc\r\n",
       0},
      {"length and chunked together",
       "POST /api/_test/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
       "0\r\n\r\n",
       400},
      {"HTTP/0.9", "GET /\r\n\r\n", 0},
      {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 0},
      {"space in a header name", "GET /api/health HTTP/1.1\r\nHost: x\r\nBad Name: 1\r\n\r\n", 400},
      {"too many headers", many_headers(150), 431},
      {"refused upload that expects 100-continue",
       "POST /api/_test/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\nExpect: "
       "100-continue\r\n\r\n",
       413},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string response = raw_exchange(service_.port(), c.request);
    int status = raw_status(response);
    if (c.status != 0) {
      EXPECT_EQ(status, c.status) << response.substr(0, 200);
    } else {
      EXPECT_TRUE(status == 0 || (status >= 400 && status < 600)) << response.substr(0, 200);
    }
    // The last case announces 100 MiB and waits for permission to send it. An interim 100 would
    // invite the body, so the refusal must come first.
    EXPECT_EQ(response.find("100 Continue"), std::string::npos);
  }
  // A fresh connection must still be served after all the malformed ones.
  EXPECT_EQ(service_.client().Get("/api/health")->status, 200);
}

TEST_F(HttpLimitsTest, PipelinedRequestsAreAnsweredInOrder) {
  // Both requests go out together, before any answer is read. Their different statuses tell the
  // answers apart, and only the second asks for the connection to be closed.
  std::string response =
      raw_exchange(service_.port(),
                   "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n"
                   "GET /api/_test/status/201 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::size_t first = response.find("HTTP/1.1 200");
  std::size_t second = response.find("HTTP/1.1 201");
  EXPECT_NE(first, std::string::npos) << response;
  // Needed besides the order check: npos is the largest value, so a missing second answer would
  // still compare as later than the first.
  EXPECT_NE(second, std::string::npos) << response;
  EXPECT_LT(first, second);
}

// The bound is 1024 bytes: 1000 fit, and 100 more would make 1100, so that write is refused and
// the stream cancelled. Afterwards even one byte is refused, though it would fit, and the callback
// has run once, not once per refused write.
TEST(PushStreamBuffer, AStreamNobodyReadsIsDroppedAtItsBoundAndTheWriterTold) {
  std::shared_ptr<http::PushStream> stream = http::PushStream::create(1024);
  std::atomic<int> cancelled = 0;
  stream->on_cancel([&] { ++cancelled; });
  EXPECT_TRUE(stream->write(std::string(1000, 'a')));
  EXPECT_FALSE(stream->write(std::string(100, 'b')));
  EXPECT_TRUE(stream->cancelled());
  EXPECT_FALSE(stream->write("c"));
  EXPECT_EQ(cancelled.load(), 1);
}

}  // namespace
}  // namespace vmr::service::testing

/*
 * Drives the line reader, the printer and the transport over a real socket, with a SocketPeer
 * playing the daemon's end. Tests that move megabytes send or receive on a second thread, because
 * a full socket buffer would otherwise block the only thread there is. Failures are compared by
 * their exact text, and most failure cases then read one more line to show that the stream is
 * still in step.
 */
#include "rpc/wire_transport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/error.h"
#include "rpc/test_peer.h"
#include "serial/core/trace_visitor.h"
#include "serial/typed/codec.h"
#include "testsupport/test_support.h"

namespace vantle::rpc {
namespace {

using testing::SocketPeer;

std::unique_ptr<VantleRpcWireTransport> transportOver(SocketPeer& peer) {
  SocketStreams streams = peer.launcherStreams();
  return std::make_unique<VantleRpcWireTransport>("Test", std::move(streams.reader),
                                                  std::move(streams.printer));
}

// The text of a failed traced read: the JSON path, then the cause's text.
template <class F>
std::string traced(F&& f) {
  // A wrong kind of failure, or none, also becomes text, so the caller's comparison shows what
  // happened instead of the exception ending the test.
  try {
    f();
  } catch (const quarlo::core::TraceException& e) {
    return e.jsonPath() + " " + base::errorText(e.cause());
  } catch (const std::exception& e) {
    return "untraced " + base::errorText(e);
  }
  return "no failure";
}

// Each case sends its chunks, then shuts down writing so that the read loop meets the end. Only a
// line feed directly after "\r" belongs to it: "x\r\r\ny" gives x, an empty line for the second
// "\r" with its "\n", and y. No bytes at all give no lines, not one empty line.
TEST(SocketLineReader, SplitsAtEveryTerminatorAndKeepsTheLastUnterminatedLine) {
  const struct {
    std::vector<std::string> chunks;  // sent one by one
    std::vector<std::string> lines;
  } cases[] = {
      {{"a\nb\r\nc\rd"}, {"a", "b", "c", "d"}},
      {{"a\r", "\nb\n"}, {"a", "b"}},  // CRLF split across two reads
      {{"a\r", "b\n"}, {"a", "b"}},
      {{"\n\n{}\n"}, {"", "", "{}"}},
      {{"x\r\r\ny"}, {"x", "", "y"}},
      {{"  \n"}, {"  "}},
      {{"\xc3\xa9t\xc3\xa9\n"}, {"\xc3\xa9t\xc3\xa9"}},
      {{""}, {}},
  };
  for (const auto& c : cases) {
    SocketPeer peer;
    SocketStreams streams = peer.launcherStreams();
    std::vector<std::string> got;
    std::thread writer([&] {
      for (const auto& chunk : c.chunks) peer.send(chunk);
      peer.shutdownWrite();
    });
    while (auto line = streams.reader->readLine()) got.push_back(*line);
    writer.join();
    EXPECT_EQ(got, c.lines) << ::testing::PrintToString(c.chunks);
    EXPECT_EQ(streams.reader->readLine(), std::nullopt);  // the end stays the end
  }
}

TEST(SocketLineReader, LinesLongerThanItsBufferAndMalformedText) {
  SocketPeer peer;
  SocketStreams streams = peer.launcherStreams();
  // 3145745 characters, well past the 1 MiB that the buffer reaches for a steady stream, so it has
  // to grow for this one line.
  const std::string big(3 * 1024 * 1024 + 17, 'x');
  std::thread writer([&] {
    peer.send(big + "\nok\n\xff\xfe\nafter\n\xed\xa0\x80\n\xe2\x82\n");
    peer.shutdownWrite();
  });
  EXPECT_EQ(streams.reader->readLine(), big);
  EXPECT_EQ(streams.reader->readLine(), "ok");
  // Strict decoding: the malformed line fails and is consumed.
  EXPECT_EQ(::vantle::testing::errorOf([&] { streams.reader->readLine(); }),
            "java.nio.charset.MalformedInputException: Input length = 1");
  EXPECT_EQ(streams.reader->readLine(), "after");
  // ED A0 80 is the encoded surrogate U+D800, refused as one sequence of three bytes.
  EXPECT_EQ(::vantle::testing::errorOf([&] { streams.reader->readLine(); }),
            "java.nio.charset.MalformedInputException: Input length = 3");
  // E2 82 starts a three-byte sequence that the end of the line cuts short, so both bytes count.
  EXPECT_EQ(::vantle::testing::errorOf([&] { streams.reader->readLine(); }),
            "java.nio.charset.MalformedInputException: Input length = 2");
  EXPECT_EQ(streams.reader->readLine(), std::nullopt);
  writer.join();
  streams.reader->close();
  EXPECT_EQ(::vantle::testing::errorOf([&] { streams.reader->readLine(); }),
            "java.io.IOException: Stream closed");
}

TEST(SocketLineReader, AStreamOfLinesOfEveryLengthComesOutWhole) {
  SocketPeer peer;
  SocketStreams streams = peer.launcherStreams();
  std::vector<std::string> lines;
  std::string bytes;
  const char* const terminators[] = {"\n", "\r\n", "\r"};
  // Lengths run 0, 7919, 15838 and so on, wrapping at 70000. Only the first line is empty, which
  // matters: an empty line ended by "\n" right after a line ended by "\r" would read as a single
  // CRLF.
  for (std::size_t i = 0; bytes.size() < 6 * 1024 * 1024; ++i) {
    lines.push_back(std::string(i * 7919 % 70000, static_cast<char>('a' + i % 26)));
    bytes += lines.back() + terminators[i % 3];
  }
  std::thread writer([&] {
    // Uneven pieces, so that lines and CRLF pairs straddle the reads.
    for (std::size_t pos = 0, step = 1; pos < bytes.size(); pos += step, step = step * 3 % 100003) {
      // The piece sizes run 1, 3, 9 up to 59049, then 177147 % 100003 = 77144. They never become
      // 0, so the loop always moves on, and substr shortens the last piece.
      peer.send(std::string_view(bytes).substr(pos, step));
    }
    peer.shutdownWrite();
  });
  std::size_t n = 0;
  while (auto line = streams.reader->readLineView()) {
    ASSERT_LT(n, lines.size());
    ASSERT_EQ(*line, lines[n]) << n;
    ++n;
  }
  writer.join();
  EXPECT_EQ(n, lines.size());
}

TEST(WireTransport, ReadAndTryToParseSkipsEmptyLinesAndNotesTheEnd) {
  SocketPeer peer;
  auto transport = transportOver(peer);
  // Holds two empty lines, [1,2] ended by CRLF, another empty line, and [3] with blanks around it,
  // which the parser accepts.
  peer.send("\n\n[1,2]\r\n\r\n  [3] \n");
  peer.shutdownWrite();
  std::vector<std::string> log;
  const LogLine note = [&](std::string_view s) { log.emplace_back(s); };
  const auto& ints = quarlo::codec<std::vector<std::int32_t>>().reader;
  EXPECT_EQ(transport->readAndTryToParse(note, ints), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(transport->readAndTryToParse(note, ints), (std::vector<std::int32_t>{3}));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(transport->readAndTryToParse(note, ints), std::nullopt);
  // The end can be read again, and each such read notes it anew, hence two entries in the log.
  EXPECT_EQ(transport->readAndTryToParse(note, ints), std::nullopt);
  EXPECT_EQ(log, (std::vector<std::string>{"Transport wire broken.", "Transport wire broken."}));
}

// A line of one blank is not empty, so it is not skipped but parsed, and fails for want of a
// value. The [7] sent after each bad line shows that the failure used up exactly one line.
TEST(WireTransport, ALineThatIsNotOneValueFailsAndIsConsumed) {
  const struct {
    std::string line;
    std::string error;
  } cases[] = {
      {" ", "$ quarjson.IncompleteParseException: exhausted input"},
      {"[1] [2]", "$ quarjson.ParseException: expected whitespace or eof got \"[\" at index 4"},
      {"[1,", "$[1] quarjson.IncompleteParseException: exhausted input"},
      {"nope", "$ quarjson.ParseException: expected null got \"n\" at index 0"},
      {"[1,true]", "$[1] quarlo.core.AbortException: expected number got boolean at index 3"},
  };
  for (const auto& c : cases) {
    SocketPeer peer;
    auto transport = transportOver(peer);
    peer.send(c.line + "\n[7]\n");
    const auto& ints = quarlo::codec<std::vector<std::int32_t>>().reader;
    const LogLine none = [](std::string_view) {};
    EXPECT_EQ(traced([&] { transport->readAndTryToParse(none, ints); }), c.error) << c.line;
    EXPECT_EQ(transport->readAndTryToParse(none, ints), (std::vector<std::int32_t>{7})) << c.line;
  }
}

TEST(WireTransport, WritesOneCompactLinePerMessage) {
  SocketPeer peer;
  auto transport = transportOver(peer);
  // The line feed inside the first text must come out escaped, or it would split the message in
  // two. The third text holds a lone surrogate, U+D83D, which the printer turns into "?".
  const std::vector<std::string> texts{"a\nb\tc", "\xc3\xa9\xe2\x82\xac", "x\xed\xa0\xbdy"};
  transport->writeSerialized(texts, quarlo::codec<std::vector<std::string>>().writer);
  transport->write("plain");
  EXPECT_EQ(peer.received(false), "[\"a\\nb\\tc\",\"\xc3\xa9\xe2\x82\xac\",\"x?y\"]\nplain\n");
}

TEST(WireTransport, WritersOnSeveralThreadsNeverMixTheirLines) {
  SocketPeer peer;
  auto transport = transportOver(peer);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::string reading;
  // Takes the text in while the writers run: 800 lines come to 8002000 bytes, more than can be
  // counted on to fit in the socket's buffers.
  std::thread reader([&] { reading = peer.received(); });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      // Each thread has its own letter and its own length, so a line mixed from two threads fails
      // the comparison below.
      const std::string line(10000 + t, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) transport->write(line);
    });
  }
  for (auto& w : writers) w.join();
  // Comes after the writers are joined, since close takes no lock, and before the reader is
  // joined, so that the peer meets the end of the text.
  transport->close();
  reader.join();
  int count[kThreads] = {};
  std::size_t pos = 0;
  while (pos < reading.size()) {
    const auto nl = reading.find('\n', pos);
    ASSERT_NE(nl, std::string::npos);
    const std::string line = reading.substr(pos, nl - pos);
    const int t = line[0] - 'a';
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(line, std::string(10000 + t, static_cast<char>('a' + t)));
    ++count[t];
    pos = nl + 1;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(count[t], kLines);
}

TEST(WireTransport, WritingToAClosedPeerReturnsAndIsRecorded) {
  SocketPeer peer;
  auto transport = transportOver(peer);
  peer.closePeer();
  transport->write("one");  // no SIGPIPE, no error raised
  transport->write("two");
  // Looked at only after the second write, because a first send to a closed peer can still succeed
  // on some kinds of socket.
  EXPECT_TRUE(transport->clientToServer().checkError());
  const LogLine none = [](std::string_view) {};
  EXPECT_EQ(transport->readAndTryToParse(none, quarlo::codec<std::int32_t>().reader), std::nullopt);
  transport->close();
  // println finds the socket closed, records the failure and returns without sending; the test
  // passes if nothing is thrown.
  transport->write("after close");
}

}  // namespace
}  // namespace vantle::rpc

/*
 * Checks that byte strings compare and hash by content, and what text they yield when decoded or
 * trimmed. The decoding and trimming tests walk tables of raw bytes and expected text, and a
 * failing row prints its description. The chunk-list tests compare addresses as well as contents,
 * because the joined string must be built once and then shared, even between threads.
 */
#include "fsproc/bytes.h"

#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

namespace strevo {
namespace {

TEST(Bytes, EqualityAndHashByContent) {
  const std::string a = "abc";
  const Bytes x(std::string("abc"));
  const Bytes y(reinterpret_cast<const std::uint8_t*>(a.data()), a.size());
  EXPECT_EQ(x, y);
  EXPECT_EQ(x.hash(), y.hash());
  EXPECT_NE(x, Bytes(std::string("abd")));
  EXPECT_NE(x, Bytes(std::string("ab")));
  EXPECT_EQ(Bytes(), Bytes(std::string()));
  // `x` and `y` collapse into one element only if hash and equality agree, so three values go in
  // and two stay.
  const std::unordered_set<Bytes> set{x, y, Bytes(std::string("z"))};
  EXPECT_EQ(set.size(), 2u);
  static_assert(!std::is_convertible_v<std::string, Bytes>,
                "a text never silently becomes a byte string");
}

TEST(Bytes, TextFormsDecodeLossily) {
  struct Case {
    const char* description;
    std::string bytes;
    std::string text;
  };
  // Some literals are split before `b` because a hex escape takes in all the hex digits that
  // follow it, and `b` is one.
  const Case cases[] = {
      {"plain", "hello", "hello"},
      {"malformed byte",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"encoded surrogate is one U+FFFD", "\xED\xA0\x80", "\xEF\xBF\xBD"},
      {"truncated at the end", "x\xE2\x82", "x\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(c.bytes).toString(), c.text) << c.description;
    EXPECT_EQ(ByteData::Chunks({Bytes(c.bytes)}).text(), c.text) << c.description;
  }
}

TEST(ByteData, TrimRemovesControlsAndSpacesOnly) {
  struct Case {
    const char* description;
    std::string bytes;
    std::string trimmed;
  };
  // The limit is 0x20: 0x1F is cut, while 0x7F stops the trimming. Both bytes of the no-break
  // space, C2 and A0, lie above it.
  const Case cases[] = {
      {"spaces and line feed", "  12 34\n", "12 34"},
      {"tabs, returns and other controls; DEL stays", "\t\r\x01x\x7F\x1F", "x\x7F"},
      {"only white space", " \n\t ", ""},
      {"no-break space stays", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ByteData::Chunks({Bytes(c.bytes)}).trim(), c.trimmed) << c.description;
  }
}

TEST(ByteDataChunks, ConcatenatesOnceInOrder) {
  const ByteData::Chunks empty;
  EXPECT_EQ(empty.bytes(), "");
  EXPECT_EQ(empty.text(), "");

  // A multi-byte character split across chunks decodes whole.
  const ByteData::Chunks chunks(
      {Bytes(std::string("ab\xE2")), Bytes(std::string("\x82\xAC")), Bytes(std::string("c"))});
  EXPECT_EQ(chunks.bytes(),
            "ab\xE2\x82\xAC"
            "c");
  EXPECT_EQ(&chunks.bytes(), &chunks.bytes()) << "the same string is kept";
  EXPECT_EQ(chunks.text(),
            "ab\xE2\x82\xAC"
            "c");
  const ByteData::Chunks copy = chunks;
  EXPECT_EQ(copy, chunks);
  EXPECT_NE(chunks, ByteData::Chunks({Bytes(std::string("ab\xE2\x82\xAC"
                                                        "c"))}))
      << "equality is by chunks, not by their concatenation";
}

TEST(ByteDataChunks, ConcurrentFirstUseSharesOneResult) {
  std::vector<Bytes> parts;
  for (int i = 0; i < 1000; ++i)
    parts.emplace_back(std::string(100, static_cast<char>('a' + i % 26)));
  const ByteData::Chunks chunks(parts);
  // Each thread writes only its own slot, so the vector needs no lock, and the slots are read
  // after all the joins.
  std::vector<const std::string*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] { seen[t] = &chunks.bytes(); });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string* s : seen) EXPECT_EQ(s, seen[0]);
  // 1000 parts of 100 bytes each.
  EXPECT_EQ(seen[0]->size(), 100000u);
}

TEST(ByteDataChunks, TextFormShowsEachChunk) {
  EXPECT_EQ(ByteData::Chunks().toString(), "Chunks()");
  EXPECT_EQ(ByteData::Chunks({Bytes(std::string("out")), Bytes(std::string("\xFF"))}).toString(),
            "Chunks(out, \xEF\xBF\xBD)");
}

}  // namespace
}  // namespace strevo

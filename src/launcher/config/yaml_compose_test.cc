/*
 * Checks the composer through its one public function, on small texts whose offsets, tags and
 * messages can be counted by hand. Successful cases walk the node tree, failing ones compare the
 * error's kind, full message and position. Each limit is tried from both sides: the largest input
 * that passes and the first that does not.
 */
#include "launcher/config/yaml_compose.h"

#include <gtest/gtest.h>

namespace vantle::internal::yaml {
namespace {

// The returned reference points into the given result, or to a static empty document after a
// failure, so the result must live as long as the reference is used.
const Document& composed(const base::Result<std::optional<Document>, ComposeError>& r) {
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.failure().message);
  static const Document kEmpty;
  return r.ok() && r.value() ? *r.value() : kEmpty;
}

TEST(ComposeFirstDocument, PositionsCountCodePoints) {
  // The first key takes two characters but five bytes, so x is at index 4 though its byte offset
  // is 7. The emoji counts as one, which puts the bracket at 9 and y at 10.
  const auto r = composeFirstDocument("é€: x\n😀: [y]\n");
  const Node& root = *composed(r).root;
  ASSERT_EQ(root.pairs.size(), 2u);
  EXPECT_EQ(root.pairs[0].first->index, 0);
  EXPECT_EQ(root.pairs[0].second->index, 4);
  EXPECT_EQ(root.pairs[1].first->index, 6);
  EXPECT_EQ(root.pairs[1].second->index, 9);
  EXPECT_EQ(root.pairs[1].second->items[0]->index, 10);
}

TEST(ComposeFirstDocument, NullRuleAndTags) {
  const auto r = composeFirstDocument(
      "a:\nb: null\nc: ~\nd: Null\ne: 'null'\nf: !!null x\ng: \"\"\nh: ! null\ni: !append [1]\n");
  const Node& root = *composed(r).root;
  const struct {
    const char* key;
    bool isNull;
  } cases[] = {{"a", true},  {"b", true}, {"c", false}, {"d", false},
               {"e", false}, {"f", true}, {"g", false}, {"h", false}};
  // Eight entries go through the table; the ninth, with its custom tag, is checked on its own
  // below.
  ASSERT_EQ(root.pairs.size(), 9u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(root.pairs[i].first->text, cases[i].key);
    EXPECT_EQ(root.pairs[i].second->isNull(), cases[i].isNull) << cases[i].key;
  }
  EXPECT_EQ(root.pairs[8].second->tag, "!append");
  EXPECT_EQ(root.tag, kMapTag);
}

TEST(ComposeFirstDocument, NoDocumentAndFirstDocumentOnly) {
  for (const char* text : {"", "# only a comment\n\n", "\n"}) {
    const auto r = composeFirstDocument(text);
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_FALSE(r.value().has_value()) << text;
  }
  // The second document has an unclosed bracket and would fail if it were read.
  const auto r = composeFirstDocument("a: 1\n---\nb: [\n");
  EXPECT_EQ(composed(r).root->pairs.size(), 1u);
}

TEST(ComposeFirstDocument, AnchorsShareNodesAndMayRecurse) {
  const auto r = composeFirstDocument("a: &x [1]\nb: *x\nc: &r [*r]\n");
  const Node& root = *composed(r).root;
  // Compares addresses: the alias yields the very same node, not an equal copy.
  EXPECT_EQ(root.pairs[0].second, root.pairs[1].second);
  const Node* rec = root.pairs[2].second;
  EXPECT_EQ(rec->items[0], rec);
}

TEST(ComposeFirstDocument, Errors) {
  // The anchored list is a collection, so each of the 51 aliases counts and the last one breaks
  // the limit. The trailing comma is valid in a flow sequence.
  std::string fiftyOne = "a: &a [x]\nb: [";
  for (int i = 0; i < 51; ++i) fiftyOne += "*a,";
  fiftyOne += "]\n";
  // The bracket at column 1001 arrives while 1000 sequences are open, hence the column in the
  // expected message.
  std::string deep(1001, '[');
  deep += std::string(1001, ']');
  const struct {
    const char* what;
    std::string text;
    ComposeError::Kind kind;
    std::string message;
    // A real offset for Parser errors only, -1 for the others. In "- a\nb: c" the b follows four
    // characters, which gives 4.
    std::int64_t index;
  } cases[] = {
      {"parser", "a: [1", ComposeError::Kind::Parser, "did not find expected ',' or ']'", 5},
      {"parser, block", "- a\nb: c\n", ComposeError::Kind::Parser,
       "did not find expected '-' indicator", 4},
      {"scanner", "a: b: c", ComposeError::Kind::Other,
       "mapping values are not allowed in this context at line 1, column 5", -1},
      {"scanner with context", "\ta", ComposeError::Kind::Other,
       "while scanning for the next token: found character that cannot start any token at line "
       "1, column 1",
       -1},
      {"reader", "a: \x01", ComposeError::Kind::Other,
       "control characters are not allowed (character #x1 at code point 3)", -1},
      {"undefined alias", "a: *x", ComposeError::Kind::Other,
       "found undefined alias x at line 1, column 4", -1},
      {"alias limit", fiftyOne, ComposeError::Kind::Other,
       "Number of aliases for non-scalar nodes exceeds the specified max=50", -1},
      {"nesting", deep, ComposeError::Kind::Other,
       "Nesting of mappings and sequences exceeds the limit of 1000 levels at line 1, column 1001",
       -1},
  };
  for (const auto& c : cases) {
    const auto r = composeFirstDocument(c.text);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.failure().kind, c.kind) << c.what;
    EXPECT_EQ(r.failure().message, c.message) << c.what;
    EXPECT_EQ(r.failure().index, c.index) << c.what;
  }
}

TEST(ComposeFirstDocument, LimitsAllowWhatTheyPromise) {
  std::string fifty = "a: &a [x]\ns: &s y\nb: [";
  for (int i = 0; i < 50; ++i) fifty += "*a,";
  // Aliases to a scalar are not counted, so 200 more are accepted and the list ends up with 250
  // items.
  for (int i = 0; i < 200; ++i) fifty += "*s,";
  fifty += "]\n";
  EXPECT_EQ(composed(composeFirstDocument(fifty)).root->pairs[2].second->items.size(), 250u);

  std::string atLimit = "a: ";
  // The three characters of "a: " are subtracted, so the text is exactly at the limit and one more
  // x exceeds it.
  atLimit += std::string(kCodePointLimit - atLimit.size(), 'x');
  EXPECT_TRUE(composeFirstDocument(atLimit).ok());
  const auto over = composeFirstDocument(atLimit + "x");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.failure().message,
            "The incoming YAML document exceeds the limit: 3145728 code points.");
}

}  // namespace
}  // namespace vantle::internal::yaml

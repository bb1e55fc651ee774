/*
 * Pulls libyaml events one at a time and feeds those of the first document to a composer, which
 * links nodes through a stack of open containers until the root is complete. The code-point limit
 * is checked before the parser starts; the nesting and alias limits are checked as nodes arrive.
 * Nodes refer to one another by raw pointer, while the document owns them on the heap, so moving
 * the finished document leaves those pointers valid. Failures come back as a ComposeError, except
 * lack of memory, which is thrown.
 */
#include "launcher/config/yaml_compose.h"

#include <yaml.h>

#include <cstdio>
#include <map>
#include <new>

#include "base/text.h"

namespace vantle::internal::yaml {

namespace {

// Owns one libyaml event and frees it on every path.
struct Event {
  yaml_event_t raw{};
  // True only while raw holds an event that libyaml filled in, so an event is deleted once and a
  // failed parse leaves nothing to delete.
  bool live = false;
  ~Event() { reset(); }
  void reset() {
    if (live) yaml_event_delete(&raw);
    live = false;
  }
};

// Owns the libyaml parser.
struct Parser {
  yaml_parser_t raw{};
  Parser() {
    if (yaml_parser_initialize(&raw) == 0) throw std::bad_alloc();
  }
  ~Parser() { yaml_parser_delete(&raw); }
  // A copy would delete the same libyaml parser twice.
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

std::string markText(const yaml_mark_t& mark) {
  return "line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1);
}

ComposeError otherError(std::string message) {
  return ComposeError{ComposeError::Kind::Other, std::move(message), -1};
}

// Maps libyaml's failure to the two kinds of composing errors.
ComposeError parserFailure(const yaml_parser_t& p, std::string_view text) {
  const std::string problem = p.problem != nullptr ? p.problem : "YAML syntax error";
  switch (p.error) {
    case YAML_MEMORY_ERROR:
      throw std::bad_alloc();
    case YAML_PARSER_ERROR:
      // The mark's index counts characters, not bytes, so it fits the offsets stored in the nodes.
      return ComposeError{ComposeError::Kind::Parser, problem,
                          static_cast<std::int64_t>(p.problem_mark.index)};
    case YAML_READER_ERROR: {
      // The reader reports a byte offset; the message gives code points.
      std::size_t cps = 0;
      // Steps through whole characters until the byte offset is reached. With a two-byte character
      // before the bad one, the offset is 2 but the count is 1.
      for (std::size_t pos = 0; pos < text.size() && pos < p.problem_offset; ++cps) {
        base::nextCodePoint(text, pos);
      }
      // An unsigned value needs at most eight hex digits and the terminator.
      char value[16];
      std::snprintf(value, sizeof value, "%X", static_cast<unsigned>(p.problem_value));
      return otherError(problem + " (character #x" + value + " at code point " +
                        std::to_string(cps) + ")");
    }
    // Scanner errors end up here. Their context, if there is one, goes in front: "while scanning
    // for the next token: found character ...".
    default: {
      std::string message = problem + " at " + markText(p.problem_mark);
      if (p.context != nullptr) message = std::string(p.context) + ": " + message;
      return otherError(message);
    }
  }
}

const char* text(const yaml_char_t* s) { return reinterpret_cast<const char*>(s); }

// Builds the node tree from the events of one document.
class Composer {
 public:
  Document doc;

  // Adds one event of the document; an error ends composing. `done` becomes
  // true once the root node is complete.
  std::optional<ComposeError> add(const yaml_event_t& e) {
    switch (e.type) {
      case YAML_SCALAR_EVENT:
        return attach(scalar(e), e.data.scalar.anchor);
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        return open(e);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        // libyaml sends an end event only for a container it has started, so the stack is not
        // empty here.
        stack_.pop_back();
        if (stack_.empty()) done = true;
        return std::nullopt;
      case YAML_ALIAS_EVENT:
        return alias(e);
      default:
        return std::nullopt;
    }
  }

  bool done = false;

 private:
  // An open container. In a mapping, keys and values arrive as alternate nodes: a null pendingKey
  // means that the next node is a key, otherwise it is that key's value.
  struct Frame {
    Node* node;
    const Node* pendingKey = nullptr;
  };

  Node* make(NodeKind kind, const yaml_event_t& e) {
    // Growing the vector moves the owning pointers but not the nodes, so pointers held in frames,
    // anchors and parents stay valid.
    doc.nodes.push_back(std::make_unique<Node>());
    Node* n = doc.nodes.back().get();
    n->kind = kind;
    n->index = static_cast<std::int64_t>(e.start_mark.index);
    return n;
  }

  Node* scalar(const yaml_event_t& e) {
    Node* n = make(NodeKind::Scalar, e);
    const auto& s = e.data.scalar;
    n->text.assign(text(s.value), s.length);
    // A lone "!" is no real tag but rules out the null tag: "! null" becomes a string.
    const bool tagged = s.tag != nullptr && std::string_view(text(s.tag)) != "!";
    if (tagged) {
      n->tag = text(s.tag);
    } else if (s.tag == nullptr && s.style == YAML_PLAIN_SCALAR_STYLE &&
               (n->text.empty() || n->text == "null")) {
      // Only the plain style counts, so 'null' in quotes stays a string, as do ~ and Null.
      n->tag = kNullTag;
    } else {
      n->tag = kStrTag;
    }
    return n;
  }

  std::optional<ComposeError> open(const yaml_event_t& e) {
    // Checked before the node is made: with 1000 containers open, the 1001st is refused.
    if (stack_.size() >= kMaxNestingDepth) {
      return otherError("Nesting of mappings and sequences exceeds the limit of " +
                        std::to_string(kMaxNestingDepth) + " levels at " + markText(e.start_mark));
    }
    const bool seq = e.type == YAML_SEQUENCE_START_EVENT;
    Node* n = make(seq ? NodeKind::Sequence : NodeKind::Mapping, e);
    const yaml_char_t* tag = seq ? e.data.sequence_start.tag : e.data.mapping_start.tag;
    n->tag = tag != nullptr && std::string_view(text(tag)) != "!"
                 ? std::string(text(tag))
                 : std::string(seq ? kSeqTag : kMapTag);
    // The anchor is known while the node's own children are read, so an
    // alias inside may refer to it (a recursive node).
    auto err = attach(n, seq ? e.data.sequence_start.anchor : e.data.mapping_start.anchor, true);
    // Pushed after attach, or the container would be added to itself instead of its parent.
    stack_.push_back(Frame{n});
    return err;
  }

  std::optional<ComposeError> alias(const yaml_event_t& e) {
    const std::string name = text(e.data.alias.anchor);
    const auto it = anchors_.find(name);
    if (it == anchors_.end()) {
      return otherError("found undefined alias " + name + " at " + markText(e.start_mark));
    }
    // Scalars skip the counter because the kind is tested first. The 50th alias to a collection
    // passes, the 51st fails.
    if (it->second->kind != NodeKind::Scalar && ++collectionAliases_ > kMaxAliasesForCollections) {
      return otherError("Number of aliases for non-scalar nodes exceeds the specified max=" +
                        std::to_string(kMaxAliasesForCollections));
    }
    return attach(it->second, nullptr);
  }

  // Adds a node to the open container, or makes it the root. A container
  // that is being opened is complete only at its end event.
  std::optional<ComposeError> attach(const Node* n, const yaml_char_t* anchor,
                                     bool opening = false) {
    // A repeated anchor name replaces the earlier one for later aliases; those already attached
    // keep their old node.
    if (anchor != nullptr) anchors_[text(anchor)] = n;
    if (stack_.empty()) {
      doc.root = n;
      // A scalar root completes the document at once, a container root only when its end event
      // empties the stack.
      done = !opening;
      return std::nullopt;
    }
    Frame& top = stack_.back();
    if (top.node->kind == NodeKind::Sequence) {
      top.node->items.push_back(n);
    } else if (top.pendingKey == nullptr) {
      top.pendingKey = n;
    } else {
      // Entries keep their source order, and a repeated key is added again rather than replaced or
      // refused.
      top.node->pairs.emplace_back(top.pendingKey, n);
      top.pendingKey = nullptr;
    }
    return std::nullopt;
  }

  std::vector<Frame> stack_;
  std::map<std::string, const Node*> anchors_;
  std::size_t collectionAliases_ = 0;
};

}  // namespace

base::Result<std::optional<Document>, ComposeError> composeFirstDocument(std::string_view input) {
  std::size_t codePoints = 0;
  for (std::size_t pos = 0; pos < input.size(); ++codePoints) base::nextCodePoint(input, pos);
  if (codePoints > kCodePointLimit) {
    return otherError("The incoming YAML document exceeds the limit: " +
                      std::to_string(kCodePointLimit) + " code points.");
  }

  Parser parser;
  // libyaml keeps a pointer to the input without copying it, so the text must outlive the parser.
  yaml_parser_set_input_string(&parser.raw, reinterpret_cast<const unsigned char*>(input.data()),
                               input.size());
  yaml_parser_set_encoding(&parser.raw, YAML_UTF8_ENCODING);
  Composer composer;
  bool inDocument = false;
  Event event;
  for (;;) {
    // Frees the previous event before libyaml overwrites the struct.
    event.reset();
    if (yaml_parser_parse(&parser.raw, &event.raw) == 0) return parserFailure(parser.raw, input);
    event.live = true;
    const yaml_event_type_t type = event.raw.type;
    // The stream ended before any document was complete, which is a success without a value.
    if (type == YAML_STREAM_END_EVENT) return std::optional<Document>();
    if (type == YAML_DOCUMENT_START_EVENT) {
      inDocument = true;
      continue;
    }
    // Skips the stream start event, which comes before any document.
    if (!inDocument) continue;
    if (auto err = composer.add(event.raw)) return *err;
    // Returns before the rest is parsed, so a syntax error in a later document goes unnoticed.
    if (composer.done) return std::optional<Document>(std::move(composer.doc));
  }
}

}  // namespace vantle::internal::yaml

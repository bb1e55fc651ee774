// Tagged families: a closed set of member types read and written through one
// codec, the member named by a tag. A record member is an object whose entry
// "$type" holds the member's name; a field-less member is the bare string of
// its name. Writers write the short name first; readers accept the short or
// the full (dotted) name, with "$type" at any position of the object. When
// "$type" comes first the object streams into the member's reader; otherwise
// it is buffered until its end and then replayed without its tag entries.
//
// In C++ a family is a std::variant of its members, declared with one
// `member` per alternative, in the variant's order:
//
//   using Shape = std::variant<Circle, Empty>;
//   const ReadWriter<Shape> kShape = family<Shape>(
//       member<Circle>("geo.Shape.Circle", "Circle", circleCodec),
//       singletonMember<Empty>("geo.Shape.Empty", "Empty"));
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "serial/typed/record.h"
#include "serial/typed/types.h"

namespace quarlo {

/// The tag key of every family.
inline constexpr std::string_view kTagKey = "$type";

/// The reader of a family: finds the member reader that answers to a tag.
class TaggedReaderImpl final : public SimpleVisitor {
 public:
  /// One member: its two names and a reader whose results hold the family type.
  struct Leaf {
    std::string fullName;
    std::string shortName;
    std::shared_ptr<AnyVisitor> reader;
  };

  explicit TaggedReaderImpl(std::vector<Leaf> leaves) : leaves_(std::move(leaves)) {}
  std::string expectedMsg() const override { return "expected dictionary"; }

  /// The reader of the first member whose full or short name is `tag`
  /// (exact, case-sensitive), or nullptr.
  AnyVisitor* findReader(std::string_view tag) const;
  const std::vector<Leaf>& leaves() const { return leaves_; }

  /// A bare tag: the member's reader gets the same string event.
  Any visitString(std::string_view s, std::int32_t index) override;
  /// A tagged object.
  ObjCtxPtr visitObject(std::int32_t length, bool jsonableKeys, std::int32_t index) override;
  /// Arrays are refused with exactly "expected dictionary".
  ArrCtxPtr visitArray(std::int32_t length, std::int32_t index) override;

 private:
  std::vector<Leaf> leaves_;
};

/// Whether an object key (a text or a buffered string) is the tag key.
bool isTagName(const Any& key);

/// One member of a family of type V: its names, and how to read it and write
/// it with its tag.
template <class V>
struct FamilyMember {
  std::vector<TaggedReaderImpl::Leaf> leaves;
  std::function<Any(AnyVisitor&, const V&)> write;
};

namespace detail {

template <class V, class M>
std::shared_ptr<AnyVisitor> readerOfFamily(const Reader<M>& reader) {
  return reader.map([](M&& m) { return V(std::move(m)); }).shared();
}

// Writes a record member: "$type" and the tag first, then its fields.
template <class M>
Any writeTagged(AnyVisitor& out, const ObjectWriterImpl<M>& writer, const std::string& tag,
                const M& value) {
  const std::int32_t length = writer.length(value) + 1;
  ObjCtxPtr ctx = out.visitObject(length, true, -1);
  AnyVisitor& keyVisitor = ctx->visitKey(-1);
  ctx->visitKeyValue(keyVisitor.visitString(kTagKey, -1));
  AnyVisitor& sub = ctx->subVisitor();
  ctx->visitValue(sub.visitString(tag, -1), -1);
  writer.writeToObject(*ctx, value);
  return ctx->visitEnd(-1);
}

}  // namespace detail

/// A member description, turned into a `FamilyMember` by `family`.
template <class M>
struct Member {
  using Type = M;
  std::string fullName;
  std::string shortName;
  ReadWriter<M> codec;
  bool isSingleton;
};

/// A member that is itself a family, described by its codec.
template <class M>
struct NestedFamily {
  using Type = M;
  ReadWriter<M> codec;
};

/// A record member; its codec's writer must write object entries (`record`).
template <class M>
Member<M> member(std::string fullName, std::string shortName, ReadWriter<M> codec) {
  return Member<M>{std::move(fullName), std::move(shortName), std::move(codec), false};
}

/// A field-less member, written as the bare string of its short name.
template <class M>
Member<M> singletonMember(std::string fullName, std::string shortName) {
  return Member<M>{std::move(fullName), std::move(shortName), singleton<M>(), true};
}

/// A member that is itself a family: its members are searched in place,
/// depth first, and it writes its own tags.
template <class M>
NestedFamily<M> familyMember(ReadWriter<M> codec) {
  return NestedFamily<M>{std::move(codec)};
}

namespace detail {

// Fails the building of a family whose member at `position` has no tagged
// reader (`side` "Readers") or no object-entries writer (`side` "Writers"):
// AssertionError "assertion failed: Can only merge <side> of case classes,
// not member <position>".
[[noreturn]] void notTaggable(const char* side, std::size_t position);

template <class V, std::size_t I, class M>
FamilyMember<V> familyPart(NestedFamily<M> m) {
  FamilyMember<V> out;
  const auto* nested = dynamic_cast<const TaggedReaderImpl*>(&m.codec.reader.visitor());
  if (!nested) notTaggable("Readers", I);
  for (const auto& leaf : nested->leaves()) {
    out.leaves.push_back(
        {leaf.fullName, leaf.shortName, readerOfFamily<V, M>(Reader<M>(leaf.reader))});
  }
  Writer<M> w = m.codec.writer;
  out.write = [w](AnyVisitor& o, const V& v) { return w.write(o, std::get<I>(v)); };
  return out;
}

template <class V, std::size_t I, class M>
FamilyMember<V> familyPart(Member<M> m) {
  FamilyMember<V> out;
  std::string tag = m.shortName;
  out.leaves.push_back(
      {std::move(m.fullName), std::move(m.shortName), readerOfFamily<V, M>(m.codec.reader)});
  if (m.isSingleton) {
    out.write = [tag](AnyVisitor& o, const V&) { return o.visitString(tag, -1); };
    return out;
  }
  Writer<M> w = m.codec.writer;
  if (!w.asObjectWriter()) notTaggable("Writers", I);
  out.write = [w, tag](AnyVisitor& o, const V& v) {
    return writeTagged(o, *w.asObjectWriter(), tag, std::get<I>(v));
  };
  return out;
}

template <class V, class... Ds, std::size_t... Is>
ReadWriter<V> family(std::index_sequence<Is...>, Ds... members) {
  std::vector<TaggedReaderImpl::Leaf> leaves;
  std::vector<std::function<Any(AnyVisitor&, const V&)>> writers;
  leaves.reserve(sizeof...(Ds));
  writers.reserve(sizeof...(Ds));
  const auto add = [&](FamilyMember<V>&& part) {
    for (auto& leaf : part.leaves) leaves.push_back(std::move(leaf));
    writers.push_back(std::move(part.write));
  };
  // In the members' order.
  (add(familyPart<V, Is>(std::move(members))), ...);
  return ReadWriter<V>{Reader<V>(std::make_shared<TaggedReaderImpl>(std::move(leaves))),
                       makeWriter<V>([writers = std::move(writers)](AnyVisitor& out, const V& v) {
                         return writers[v.index()](out, v);
                       })};
}

}  // namespace detail

/// The codec of the family V = std::variant<Ms...>, one member description
/// per alternative in the variant's order. When two members answer to one
/// name, the first wins. A record member whose writer does not write object
/// entries, or a nested member that is no family, fails with AssertionError.
template <class V, class... Ds>
ReadWriter<V> family(Ds... members) {
  static_assert(std::is_same_v<V, std::variant<typename Ds::Type...>>,
                "members must be given in the order of the variant's alternatives");
  return detail::family<V>(std::index_sequence_for<Ds...>{}, std::move(members)...);
}

}  // namespace quarlo

/*
 * Reads a tagged family by finding the member's reader from the tag and passing it the rest of the
 * object. A TaggedObjectContext decides on the first key: if it is the tag, later events go
 * straight to the member; otherwise the object is built as a BufferedValue and, at its end,
 * replayed into the member without the tag. A plain string is looked up as a tag too, and arrays
 * are refused.
 */
#include "serial/typed/tagged.h"

#include "base/error.h"
#include "serial/core/buffered_value.h"

namespace quarlo {

namespace {

using core::BufferedValue;

[[noreturn]] void missingTag() {
  throw core::Abort("Missing key \"" + std::string(kTagKey) + "\" for tagged dictionary");
}

const std::string kInvalidTag = "invalid tag for tagged object: ";

// Reads one tagged object: streams it into the member's reader when "$type"
// comes first, else buffers it and replays it at the end.
class TaggedObjectContext final : public ObjCtx {
 public:
  TaggedObjectContext(const TaggedReaderImpl& reader, std::int32_t index)
      : reader_(reader), index_(index) {}

  // Until the first key is known there is no context, so that key, and a tag's value after it, are
  // read as plain strings.
  AnyVisitor& visitKey(std::int32_t index) override {
    return context_ ? context_->visitKey(index) : core::StringVisitor::instance();
  }
  void visitKeyValue(Any&& key) override {
    if (context_) return context_->visitKeyValue(std::move(key));
    if (isTagName(key)) return;  // the tag's value comes next
    context_ = BufferedValue::builder().visitObject(-1, true, index_);
    // The first key was read before buffering began, so it is wrapped by hand, with the object's
    // own index as its position.
    const std::string* text = key.tryGet<std::string>();
    context_->visitKeyValue(
        BufferedValue(core::buffered::Str{text ? *text : std::string(), index_}));
  }
  AnyVisitor& subVisitor() override {
    return context_ ? context_->subVisitor() : core::StringVisitor::instance();
  }
  void visitValue(Any&& v, std::int32_t index) override {
    if (context_) return context_->visitValue(std::move(v), index);
    const std::string* tag = v.tryGet<std::string>();
    AnyVisitor* member = tag ? reader_.findReader(*tag) : nullptr;
    if (!member) throw core::Abort(kInvalidTag + (tag ? *tag : std::string("null")));
    context_ = member->visitObject(-1, true, index);
    fastPath_ = true;
  }
  Any visitEnd(std::int32_t index) override {
    if (!context_) missingTag();
    if (fastPath_) return context_->visitEnd(index);
    return replay(context_->visitEnd(index).take<BufferedValue>(), index);
  }

 private:
  Any replay(const BufferedValue& buffered, std::int32_t endIndex) {
    const auto& entries = buffered.as<core::buffered::Obj>()->value0;
    const BufferedValue* tagValue = nullptr;
    // If the tag is repeated, the first one counts; the loop that feeds the member skips them all.
    for (const auto& [key, value] : entries) {
      if (isTagName(Any(key))) {
        tagValue = &value;
        break;
      }
    }
    if (!tagValue) missingTag();
    const auto* str = tagValue->as<core::buffered::Str>();
    if (!str) {
      // The input has been read to the end of the object by now, so the failure names the position
      // stored with the tag.
      throw core::AbortException(kInvalidTag + BufferedValue::valueToSortKey(*tagValue),
                                 tagValue->index(), -1, -1, nullptr);
    }
    AnyVisitor* member = reader_.findReader(str->value0);
    if (!member) {
      throw core::AbortException(kInvalidTag + str->value0, str->index, -1, -1, nullptr);
    }
    ObjCtxPtr mc = member->visitObject(-1, true, -1);
    for (const auto& [key, value] : entries) {
      if (isTagName(Any(key))) continue;
      // The key has to be delivered before subVisitor is called, since the member chooses the
      // value's visitor by the key it saw last.
      mc->visitKeyValue(BufferedValue::transform(key, mc->visitKey(-1)));
      mc->visitValue(BufferedValue::transform(value, mc->subVisitor()), -1);
    }
    return mc->visitEnd(endIndex);
  }

  // Held by reference, so the family's reader must outlive a read in progress.
  const TaggedReaderImpl& reader_;
  std::int32_t index_;
  bool fastPath_ = false;
  ObjCtxPtr context_;
};

}  // namespace

namespace detail {

void notTaggable(const char* side, std::size_t position) {
  throw vantle::base::AssertionError(std::string("assertion failed: Can only merge ") + side +
                                     " of case classes, not member " + std::to_string(position));
}

}  // namespace detail

bool isTagName(const Any& key) {
  // Keys arrive as std::string while streaming and as BufferedValue from replay.
  if (const auto* text = key.tryGet<std::string>()) return *text == kTagKey;
  if (const auto* buffered = key.tryGet<BufferedValue>()) {
    const auto* str = buffered->as<core::buffered::Str>();
    return str && str->value0 == kTagKey;
  }
  return false;
}

// Takes the first leaf that has the tag as either of its names. The leaf keeps ownership of the
// reader; null means an unknown tag, which the callers turn into a failure.
AnyVisitor* TaggedReaderImpl::findReader(std::string_view tag) const {
  for (const Leaf& leaf : leaves_) {
    if (leaf.fullName == tag || leaf.shortName == tag) return leaf.reader.get();
  }
  return nullptr;
}

Any TaggedReaderImpl::visitString(std::string_view s, std::int32_t index) {
  AnyVisitor* member = findReader(s);
  if (!member) throw core::AbortException(kInvalidTag + std::string(s), index, -1, -1, nullptr);
  // The member decides whether its bare name is enough: a record such as Print in the shapes test
  // refuses it with "expected dictionary got string".
  return member->visitString(s, index);
}

ObjCtxPtr TaggedReaderImpl::visitObject(std::int32_t, bool, std::int32_t index) {
  return std::make_unique<TaggedObjectContext>(*this, index);
}

ArrCtxPtr TaggedReaderImpl::visitArray(std::int32_t, std::int32_t) {
  throw core::Abort("expected dictionary");
}

}  // namespace quarlo

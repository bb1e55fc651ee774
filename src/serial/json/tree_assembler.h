// quarjson::TreeAssembler: builds a value tree from the tokens of one parse.
// The values of the open containers wait on one scratch stack; a container
// is laid out at its exact size when it closes, in the parse's arena, so a
// parsed tree takes few heap blocks and goes without a visit to its nodes.
#pragma once

#include <cstddef>
#include <string_view>

#include "serial/core/small_stack.h"
#include "serial/json/value.h"

namespace quarjson {

class TreeAssembler {
 public:
  /// An assembler for the parse of a text of `sourceSize` bytes.
  explicit TreeAssembler(std::size_t sourceSize) noexcept : sourceSize_(sourceSize) {}
  TreeAssembler(const TreeAssembler&) = delete;
  TreeAssembler& operator=(const TreeAssembler&) = delete;
  /// Frees whatever an unfinished parse left on the stack.
  ~TreeAssembler();

  /// Whether the innermost open container is an object.
  bool isObj() const noexcept { return opens_.back().obj; }
  void openArray() { opens_.push(Open{size_, false}); }
  void openObject() { opens_.push(Open{size_, true}); }
  /// The next key of the innermost object.
  void key(std::string_view text) { string(text); }
  [[gnu::always_inline]] void string(std::string_view text) {
    if (text.size() > Value::kInlineText) return push(Value::longText(text, arena()));
    Value::placeShortText(slot(), text);
    ++size_;
  }
  void number(double d) {
    Value::placeNumber(slot(), d);
    ++size_;
  }
  /// true, false or null.
  void literal(Value::Kind k) {
    Value::placeKind(slot(), k);
    ++size_;
  }
  /// Whether a key or value is a text kept in a block of its own.
  static bool isLongText(const Value& v) noexcept {
    return v.kind_ == Value::Kind::Str && v.small_ == Value::kLongText;
  }
  /// Closes the innermost container; true when it was the outermost one.
  /// A repeated key keeps its first place and takes the later value.
  bool close();
  /// The tree, once the outermost container has closed.
  Value take() { return std::move(result_); }

 private:
  struct Open {
    std::size_t start;
    bool obj;
  };
  storage::Arena* arena() {
    if (!arena_) arena_ = storage::Arena::create();
    return arena_;
  }
  /// The raw slot on top of the stack.
  void* slot() {
    if (size_ == cap_) growScratch();
    return scratch_ + size_;
  }
  void push(Value&& v) {
    new (slot()) Value(std::move(v));
    ++size_;
  }
  void growScratch();
  detail::ArrBlock* arrayBlock(Value* items, std::size_t n);
  detail::ObjBlock* objectBlock(Value* keysAndValues, std::size_t n);
  static void keepFirstPlaces(detail::ObjBlock* b) noexcept;

  static constexpr std::size_t kInlineSlots = 32;

  // Raw slots; [0, size_) hold values. Small documents use the inline ones.
  Value* scratch_ = reinterpret_cast<Value*>(inline_);
  std::size_t size_ = 0;
  std::size_t cap_ = kInlineSlots;
  alignas(Value) unsigned char inline_[kInlineSlots * sizeof(Value)];
  quarlo::core::SmallStack<Open, 16> opens_;
  storage::Arena* arena_ = nullptr;
  Value result_;
  bool rootHasBlock_ = false;
  std::size_t sourceSize_;
};

}  // namespace quarjson

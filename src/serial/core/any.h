// quarlo::core::Any: the one type-erased value that passes between a visitor's
// container contexts and their sub-visitors. Small nothrow-movable values (up
// to four words, a std::string included) live inside it without allocation; it
// has an explicit empty state, which stands for "no value" (null) throughout
// the visitor protocol.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "base/error.h"

namespace quarlo::core {

class Any {
 public:
  static constexpr std::size_t kInlineSize = 4 * sizeof(void*);

  /// The empty value.
  Any() noexcept = default;
  Any(std::nullptr_t) noexcept {}  // NOLINT: implicit, so null reads as null

  /// Holds a copy (or the moved value) of `value`.
  template <class T, class D = std::decay_t<T>,
            class = std::enable_if_t<!std::is_same_v<D, Any> && !std::is_same_v<D, std::nullptr_t>>>
  Any(T&& value) {  // NOLINT: implicit, so results read naturally
    emplace<D>(std::forward<T>(value));
  }

  Any(Any&& other) noexcept { moveFrom(other); }
  Any& operator=(Any&& other) noexcept {
    if (this != &other) {
      reset();
      moveFrom(other);
    }
    return *this;
  }
  /// Copies the held value; throws `UnsupportedOperationException` when its
  /// type cannot be copied.
  Any(const Any& other) { copyFrom(other); }
  Any& operator=(const Any& other) {
    if (this != &other) {
      Any copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  ~Any() { reset(); }

  /// Replaces the held value with a T made from `args`.
  template <class T, class... A>
  T& emplace(A&&... args) {
    reset();
    if constexpr (fitsInline<T>()) {
      T* p = new (buf_) T(std::forward<A>(args)...);
      ops_ = &opsFor<T>;
      return *p;
    } else {
      T* p = new T(std::forward<A>(args)...);
      *reinterpret_cast<T**>(buf_) = p;
      ops_ = &opsFor<T>;
      return *p;
    }
  }

  /// Whether no value is held.
  bool empty() const noexcept { return ops_ == nullptr; }
  explicit operator bool() const noexcept { return ops_ != nullptr; }
  /// Drops the held value; the Any is empty afterwards.
  void reset() noexcept {
    if (ops_) {
      ops_->destroy(buf_);
      ops_ = nullptr;
    }
  }

  /// Whether the held value is a T.
  template <class T>
  bool is() const noexcept {
    return ops_ == &opsFor<T>;
  }
  /// The held T, or nullptr when empty or of another type.
  template <class T>
  T* tryGet() noexcept {
    return is<T>() ? ptr<T>() : nullptr;
  }
  template <class T>
  const T* tryGet() const noexcept {
    return is<T>() ? const_cast<Any*>(this)->ptr<T>() : nullptr;
  }
  /// The held T; throws `IllegalStateException` when the Any holds something else.
  template <class T>
  T& get() {
    if (!is<T>()) badType(typeid(T));
    return *ptr<T>();
  }
  template <class T>
  const T& get() const {
    if (!is<T>()) badType(typeid(T));
    return *const_cast<Any*>(this)->ptr<T>();
  }
  /// Moves the held T out; the Any is empty afterwards.
  template <class T>
  T take() {
    T value = std::move(get<T>());
    reset();
    return value;
  }
  /// The type of the held value (`typeid(void)` when empty).
  const std::type_info& type() const noexcept { return ops_ ? *ops_->type : typeid(void); }

 private:
  struct Ops {
    void (*destroy)(void* buf) noexcept;
    void (*move)(void* dst, void* src) noexcept;  // leaves src destroyed
    void (*copy)(void* dst, const void* src);     // nullptr: not copyable
    const std::type_info* type;
  };

  template <class T>
  static constexpr bool fitsInline() {
    return sizeof(T) <= kInlineSize &&  // NOLINT(bugprone-sizeof-expression): T may be a pointer
           alignof(T) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<T>;
  }

  template <class T>
  T* ptr() noexcept {
    if constexpr (fitsInline<T>()) {
      return std::launder(reinterpret_cast<T*>(buf_));
    } else {
      return *reinterpret_cast<T**>(buf_);
    }
  }

  template <class T>
  static void destroyImpl(void* buf) noexcept {
    if constexpr (fitsInline<T>()) {
      std::launder(reinterpret_cast<T*>(buf))->~T();
    } else {
      delete *reinterpret_cast<T**>(buf);
    }
  }
  template <class T>
  static void moveImpl(void* dst, void* src) noexcept {
    if constexpr (fitsInline<T>()) {
      T* s = std::launder(reinterpret_cast<T*>(src));
      new (dst) T(std::move(*s));
      s->~T();
    } else {
      *reinterpret_cast<T**>(dst) = *reinterpret_cast<T**>(src);
    }
  }
  template <class T>
  static void copyImpl(void* dst, const void* src) {
    if constexpr (fitsInline<T>()) {
      new (dst) T(*std::launder(reinterpret_cast<const T*>(src)));
    } else {
      *reinterpret_cast<T**>(dst) = new T(**reinterpret_cast<T* const*>(src));
    }
  }
  template <class T>
  static constexpr Ops makeOps() {
    if constexpr (std::is_copy_constructible_v<T>) {
      return Ops{&destroyImpl<T>, &moveImpl<T>, &copyImpl<T>, &typeid(T)};
    } else {
      return Ops{&destroyImpl<T>, &moveImpl<T>, nullptr, &typeid(T)};
    }
  }
  template <class T>
  static inline constexpr Ops opsFor = makeOps<T>();

  void moveFrom(Any& other) noexcept {
    if (other.ops_) {
      other.ops_->move(buf_, other.buf_);
      ops_ = other.ops_;
      other.ops_ = nullptr;
    }
  }
  void copyFrom(const Any& other);
  [[noreturn]] void badType(const std::type_info& wanted) const;

  alignas(std::max_align_t) unsigned char buf_[kInlineSize];
  const Ops* ops_ = nullptr;
};

}  // namespace quarlo::core

// Token readers: each turns the words given for one option into the option's
// value, or refuses them with a message, and tells the other stages what
// kind of option it serves (a flag, an option with one word per occurrence,
// or the leftover words), the label of its value and whether it may be left
// out or repeated. Readers are immutable and shared.
#pragma once

#include <any>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "argparse/either.h"
#include "argparse/values.h"
#include "base/error.h"
#include "base/lazy.h"

namespace clivo {

using Words = std::vector<std::string>;

/// The interface of all readers. Every reader is terminal: it reads exactly
/// one option.
class TokensReader {
 public:
  enum class Kind { Flag, Simple, Leftover };
  class ShortNamed;
  class Simple;
  template <typename T>
  class SimpleOf;
  class Leftover;
  class Flag;

  virtual ~TokensReader() = default;
  virtual Kind kind() const noexcept = 0;
  /// Whether the reader makes its value without words (none here does).
  virtual bool isConstant() const noexcept { return false; }
  /// Whether this is the reader of the leftover words.
  virtual bool isLeftover() const noexcept { return false; }

  /// Runs `conversion`; Right of its value, or Left of the text form of any
  /// error it raises (fatal errors pass through).
  template <typename F>
  static auto tryEither(F&& conversion) -> Either<std::string, decltype(conversion())> {
    using T = decltype(conversion());
    try {
      return Either<std::string, T>::right(conversion());
    } catch (...) {
      const std::exception_ptr e = std::current_exception();
      if (vantle::base::isFatal(e)) throw;
      return Either<std::string, T>::left(vantle::base::errorText(e));
    }
  }
};

/// A reader whose value type has a label (`shortName`) shown in signatures.
class TokensReader::ShortNamed : public TokensReader {
 public:
  virtual std::string shortName() const = 0;
};

/// A reader of an option that takes one value word per occurrence.
class TokensReader::Simple : public TokensReader::ShortNamed {
 public:
  Kind kind() const noexcept final { return Kind::Simple; }
  /// Whether the option may be left out without a default (it is then read
  /// from no words).
  virtual bool allowEmpty() const noexcept { return false; }
  /// Whether giving the option several times is never a duplicate.
  virtual bool alwaysRepeatable() const noexcept { return false; }
  /// `read` with the value type erased.
  virtual Either<std::string, std::any> readAny(const Words& words) const = 0;
};

/// A simple reader of values of type T.
template <typename T>
class TokensReader::SimpleOf : public TokensReader::Simple {
 public:
  using Value = T;
  /// Right of the value, or Left of a refusal message. Never given an empty
  /// list unless `allowEmpty()`.
  virtual Either<std::string, T> read(const Words& words) const = 0;
  /// `read` of the one word `word`; composite readers read their elements
  /// through it, so that no list is made per word.
  virtual Either<std::string, T> readWord(const std::string& word) const { return read({word}); }
  Either<std::string, std::any> readAny(const Words& words) const final {
    Either<std::string, T> r = read(words);
    if (r.isLeft()) return Either<std::string, std::any>::left(r.leftValue());
    return Either<std::string, std::any>::right(std::any(std::move(r).rightValue()));
  }
};

/// The reader of the words that no option took.
class TokensReader::Leftover : public TokensReader::ShortNamed {
 public:
  Kind kind() const noexcept final { return Kind::Leftover; }
  bool isLeftover() const noexcept final { return true; }
  virtual Either<std::string, std::any> readAny(const Words& words) const = 0;
};

/// The reader of an option that takes no value word.
class TokensReader::Flag : public TokensReader {
 public:
  Kind kind() const noexcept final { return Kind::Flag; }
};

/// Booleans: the last word, "true" or "false" in any case.
class BooleanRead final : public TokensReader::SimpleOf<bool> {
 public:
  static const std::shared_ptr<const BooleanRead>& instance();
  std::string shortName() const override { return "bool"; }
  /// Left "java.lang.IllegalArgumentException: For input string: \"w\"" for
  /// any other last word w.
  Either<std::string, bool> read(const Words& words) const override;
  Either<std::string, bool> readWord(const std::string& word) const override;
};

/// 32-bit integers: the last word in decimal, with an optional sign.
class IntRead final : public TokensReader::SimpleOf<std::int32_t> {
 public:
  static const std::shared_ptr<const IntRead>& instance();
  std::string shortName() const override { return "int"; }
  /// Left "java.lang.NumberFormatException: For input string: \"w\"" when
  /// the last word w is not a decimal number in range.
  Either<std::string, std::int32_t> read(const Words& words) const override;
  Either<std::string, std::int32_t> readWord(const std::string& word) const override;
  /// The platform's integer parse: the value, or throws
  /// `NumberFormatException` ("For input string: \"w\"").
  static std::int32_t parseInt(const std::string& word);
};

/// Texts: the last word, unchanged. Never refuses.
class StringRead final : public TokensReader::SimpleOf<std::string> {
 public:
  static const std::shared_ptr<const StringRead>& instance();
  std::string shortName() const override { return "str"; }
  Either<std::string, std::string> read(const Words& words) const override;
  Either<std::string, std::string> readWord(const std::string& word) const override;
};

/// Flags: the invoker makes their `clivo::Flag` value itself.
class FlagRead final : public TokensReader::Flag {
 public:
  using Value = clivo::Flag;
  static const std::shared_ptr<const FlagRead>& instance();
};

/// An optional value: none for no words, else the last word read by the
/// element reader (its refusal passes on unchanged).
template <typename E>
class OptionRead final : public TokensReader::SimpleOf<std::optional<E>> {
 public:
  explicit OptionRead(std::shared_ptr<const TokensReader::SimpleOf<E>> element)
      : elementReader(std::move(element)) {}
  std::string shortName() const override { return elementReader->shortName(); }
  bool allowEmpty() const noexcept override { return true; }
  Either<std::string, std::optional<E>> read(const Words& words) const override {
    using Out = Either<std::string, std::optional<E>>;
    if (words.empty()) return Out::right(std::nullopt);
    Either<std::string, E> r = elementReader->readWord(words.back());
    if (r.isLeft()) return Out::left(r.leftValue());
    return Out::right(std::optional<E>(std::move(r).rightValue()));
  }
  const std::shared_ptr<const TokensReader::SimpleOf<E>> elementReader;
};

/// A sequence: every word read by the element reader, in order; the first
/// refusal is the result.
template <typename E>
class SeqRead final : public TokensReader::SimpleOf<std::vector<E>> {
 public:
  explicit SeqRead(std::shared_ptr<const TokensReader::SimpleOf<E>> element)
      : elementReader(std::move(element)) {}
  std::string shortName() const override { return elementReader->shortName(); }
  bool allowEmpty() const noexcept override { return true; }
  bool alwaysRepeatable() const noexcept override { return true; }
  Either<std::string, std::vector<E>> read(const Words& words) const override {
    using Out = Either<std::string, std::vector<E>>;
    std::vector<E> out;
    out.reserve(words.size());
    for (const std::string& w : words) {
      Either<std::string, E> r = elementReader->readWord(w);
      if (r.isLeft()) return Out::left(r.leftValue());
      out.push_back(std::move(r).rightValue());
    }
    return Out::right(std::move(out));
  }
  const std::shared_ptr<const TokensReader::SimpleOf<E>> elementReader;
};

/// The refusal of a map word without "=".
inline constexpr const char* kMapFormatMessage = "parameter must be in k=v format";

/// A map of "k=v" words, split at the first "="; a later key wins.
template <typename K, typename V>
class MapRead final : public TokensReader::SimpleOf<std::map<K, V>> {
 public:
  MapRead(std::shared_ptr<const TokensReader::SimpleOf<K>> key,
          std::shared_ptr<const TokensReader::SimpleOf<V>> value)
      : keyReader(std::move(key)), valueReader(std::move(value)) {}
  std::string shortName() const override { return "k=v"; }
  bool allowEmpty() const noexcept override { return true; }
  bool alwaysRepeatable() const noexcept override { return true; }
  Either<std::string, std::map<K, V>> read(const Words& words) const override {
    using Out = Either<std::string, std::map<K, V>>;
    std::map<K, V> out;
    for (const std::string& w : words) {
      const std::size_t eq = w.find('=');
      if (eq == std::string::npos) return Out::left(kMapFormatMessage);
      Either<std::string, K> k = keyReader->readWord(w.substr(0, eq));
      if (k.isLeft()) return Out::left(k.leftValue());
      Either<std::string, V> v = valueReader->readWord(w.substr(eq + 1));
      if (v.isLeft()) return Out::left(v.leftValue());
      out.insert_or_assign(std::move(k).rightValue(), std::move(v).rightValue());
    }
    return Out::right(std::move(out));
  }
  const std::shared_ptr<const TokensReader::SimpleOf<K>> keyReader;
  const std::shared_ptr<const TokensReader::SimpleOf<V>> valueReader;
};

/// The leftover words, each read by the wrapped reader; every word is read,
/// and the first refusal in word order is the result.
template <typename E>
class LeftoverRead final : public TokensReader::Leftover {
 public:
  using Value = clivo::Leftover<E>;
  explicit LeftoverRead(std::shared_ptr<const TokensReader::SimpleOf<E>> w)
      : wrapped(std::move(w)) {}
  std::string shortName() const override { return wrapped->shortName(); }
  Either<std::string, clivo::Leftover<E>> read(const Words& words) const {
    using Out = Either<std::string, clivo::Leftover<E>>;
    clivo::Leftover<E> out;
    std::optional<std::string> firstRefusal;
    for (const std::string& w : words) {
      Either<std::string, E> r = wrapped->readWord(w);
      if (r.isLeft()) {
        if (!firstRefusal) firstRefusal = r.leftValue();
      } else if (!firstRefusal) {
        out.value.push_back(std::move(r).rightValue());
      }
    }
    if (firstRefusal) return Out::left(*firstRefusal);
    return Out::right(std::move(out));
  }
  Either<std::string, std::any> readAny(const Words& words) const override {
    Either<std::string, clivo::Leftover<E>> r = read(words);
    if (r.isLeft()) return Either<std::string, std::any>::left(r.leftValue());
    return Either<std::string, std::any>::right(std::any(std::move(r).rightValue()));
  }
  const std::shared_ptr<const TokensReader::SimpleOf<E>> wrapped;
};

/// A value held as a `Deferred`, so that the field's default may be left to
/// its first read: the words are read at once by the element reader (its
/// refusal passes on unchanged) and given as a known value.
template <typename E>
class DeferredRead final : public TokensReader::SimpleOf<vantle::base::Deferred<E>> {
 public:
  explicit DeferredRead(std::shared_ptr<const TokensReader::SimpleOf<E>> element)
      : elementReader(std::move(element)) {}
  std::string shortName() const override { return elementReader->shortName(); }
  bool allowEmpty() const noexcept override { return elementReader->allowEmpty(); }
  bool alwaysRepeatable() const noexcept override { return elementReader->alwaysRepeatable(); }
  Either<std::string, vantle::base::Deferred<E>> read(const Words& words) const override {
    using Out = Either<std::string, vantle::base::Deferred<E>>;
    Either<std::string, E> r = elementReader->read(words);
    if (r.isLeft()) return Out::left(r.leftValue());
    return Out::right(vantle::base::Deferred<E>(std::move(r).rightValue()));
  }
  const std::shared_ptr<const TokensReader::SimpleOf<E>> elementReader;
};

/// Shorthands that deduce the element types.
template <typename R>
std::shared_ptr<const OptionRead<typename R::Value>> optionRead(std::shared_ptr<const R> e) {
  return std::make_shared<const OptionRead<typename R::Value>>(std::move(e));
}
template <typename R>
std::shared_ptr<const SeqRead<typename R::Value>> seqRead(std::shared_ptr<const R> e) {
  return std::make_shared<const SeqRead<typename R::Value>>(std::move(e));
}
template <typename RK, typename RV>
std::shared_ptr<const MapRead<typename RK::Value, typename RV::Value>> mapRead(
    std::shared_ptr<const RK> k, std::shared_ptr<const RV> v) {
  return std::make_shared<const MapRead<typename RK::Value, typename RV::Value>>(std::move(k),
                                                                                 std::move(v));
}
template <typename R>
std::shared_ptr<const LeftoverRead<typename R::Value>> leftoverRead(std::shared_ptr<const R> e) {
  return std::make_shared<const LeftoverRead<typename R::Value>>(std::move(e));
}
template <typename R>
std::shared_ptr<const DeferredRead<typename R::Value>> deferredRead(std::shared_ptr<const R> e) {
  return std::make_shared<const DeferredRead<typename R::Value>>(std::move(e));
}

}  // namespace clivo

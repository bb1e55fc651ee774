// Descriptions of a target record for the command-line parser: one `ArgSig`
// per field (its names, help text, default and reader) and one `MainData`
// for the record (its name, fields in order and builder). Option names are
// derived here.
#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "argparse/tokens_reader.h"
#include "argparse/util.h"

namespace clivo {

/// The declaration of one field's option. Its texts are views of texts that
/// outlive the parser (literals, in practice): the name is copied into the
/// description, the help text never is, as it is only read when shown.
struct arg {
  /// A custom long option name.
  std::optional<std::string_view> name = std::nullopt;
  /// The short option character; 0 means none.
  char16_t shortName = 0;
  /// The help text.
  std::optional<std::string_view> doc = std::nullopt;
  /// The field name gives no long name (and a one-character one no short name).
  bool noDefaultName = false;
  /// A plain word may fill the option.
  bool positional = false;
  /// Parsed, but left out of rendered signatures.
  bool hidden = false;
};

/// The declaration of the record: its name and help text.
struct MainDecl {
  std::optional<std::string> name = std::nullopt;
  std::optional<std::string> doc = std::nullopt;
};

/// Computes a field's default from the base object.
using DefaultFn = std::function<std::any(const std::any& base)>;

/// The description of one option; an immutable value. Two descriptions are
/// equal when their unmapped name, short name, doc, default function (the
/// same object), reader (the same object), positional and hidden flags are.
struct ArgSig {
  std::optional<std::string> defaultLongName;
  std::optional<std::string> argName;
  std::optional<char16_t> shortName;
  /// A view of the declared help text (see `arg::doc`).
  std::optional<std::string_view> doc = std::nullopt;
  std::shared_ptr<const DefaultFn> defaultFn;
  std::shared_ptr<const TokensReader> reader;
  bool positional = false;
  bool hidden = false;

  /// The description of field `name` declared by `a`. Fails for no input.
  static ArgSig create(std::string name, const arg& a, std::shared_ptr<const DefaultFn> defaultFn,
                       std::shared_ptr<const TokensReader> reader);

  /// `argName`, else the mapped name, else `defaultLongName`.
  std::optional<std::string> longName(const NameMapper& nameMapper) const;
  /// None with an `argName`; else `defaultLongName` through the mapper.
  std::optional<std::string> mappedName(const NameMapper& nameMapper) const;
  /// `argName`, else `defaultLongName`.
  const std::optional<std::string>& unMappedName() const noexcept {
    return argName ? argName : defaultLongName;
  }
  /// The short name as UTF-8 text.
  std::string shortNameText() const;

  friend bool operator==(const ArgSig& a, const ArgSig& b) noexcept;
  std::size_t hash() const noexcept;
  /// "ArgSig(" + the fields + ")", for diagnostics.
  std::string toString() const;
};

/// The (description, reader) pairs of a record, in field order.
using FlatArgSigs = std::vector<std::pair<ArgSig, std::shared_ptr<const TokensReader>>>;

/// Builds the record from the base object and the field values in order.
using InvokeRaw = std::function<std::any(const std::any& base, std::vector<std::any>& values)>;

/// The description of a target record; an immutable value. Two are equal
/// when their name, default name, descriptions, doc and builder (the same
/// object, shared by copies) are.
class MainData {
 public:
  /// A description whose reader is missing raises `MatchError`.
  MainData(std::optional<std::string> mainName, std::string defaultName,
           std::vector<ArgSig> argSigs0, std::optional<std::string> doc, InvokeRaw invokeRaw);

  const std::optional<std::string>& mainName() const noexcept { return mainName_; }
  const std::string& defaultName() const noexcept { return defaultName_; }
  const std::vector<ArgSig>& argSigs0() const noexcept { return argSigs0_; }
  const std::optional<std::string>& doc() const noexcept { return doc_; }
  const InvokeRaw& invokeRaw() const noexcept { return *invokeRaw_; }
  /// The (description, reader) pairs of every description, in field order;
  /// made on each call (a parse groups the descriptions themselves).
  FlatArgSigs flattenedArgSigs() const;
  /// The descriptions shown in signatures, in field order: not hidden, reader
  /// not constant. Made on each call, as only failure texts need them.
  std::vector<ArgSig> renderedArgSigs() const;

  /// `mainName`, else the mapped name, else `defaultName`.
  std::string name(const NameMapper& nameMapper) const;
  /// None with a `mainName`; else the mapper applied to `defaultName`.
  std::optional<std::string> mappedName(const NameMapper& nameMapper) const;

  /// The (description, reader) pair of one description.
  static FlatArgSigs flatten(const ArgSig& sig);

  friend bool operator==(const MainData& a, const MainData& b) noexcept;
  /// Computed from the five declared fields only.
  std::size_t hash() const noexcept;

 private:
  std::optional<std::string> mainName_;
  std::string defaultName_;
  std::vector<ArgSig> argSigs0_;
  std::optional<std::string> doc_;
  std::shared_ptr<const InvokeRaw> invokeRaw_;
};

}  // namespace clivo

template <>
struct std::hash<clivo::ArgSig> {
  std::size_t operator()(const clivo::ArgSig& s) const noexcept { return s.hash(); }
};

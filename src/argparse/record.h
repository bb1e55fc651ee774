// A target record declared once: an explicit, ordered table of its fields,
// each with its name, member, option declaration, reader and default, from
// which the descriptions, the builder and the parser are derived.
//
//   struct Opts { clivo::Flag verbose; std::optional<std::int32_t> jobs; };
//   const clivo::Record<Opts> kOpts({
//       clivo::Record<Opts>::field("verbose", &Opts::verbose, {.shortName = 'v'},
//                                  clivo::FlagRead::instance()),
//       clivo::Record<Opts>::field("jobs", &Opts::jobs, {.doc = "Tasks at once"},
//                                  clivo::optionRead(clivo::IntRead::instance())),
//   });
//   kOpts.constructEither(words, settings);  // Right(Opts) or Left(error text)
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "argparse/arg_sig.h"
#include "argparse/either.h"
#include "argparse/parser_for_class.h"

namespace clivo {

/// The base object of a record that needs none.
struct NoBase {};

template <typename R, typename B = NoBase>
class Record {
 public:
  /// A field's default: a function of the base object giving a T, or none.
  /// It is type-erased once, when made; copies share it, so one default
  /// given to many fields costs one function object.
  template <typename T>
  class Default {
   public:
    /// No default.
    Default(std::nullptr_t = nullptr) noexcept {}  // NOLINT: implicit, as for a function
    /// The default that `f` computes from the base object.
    template <typename F>
    Default(F f)  // NOLINT: implicit, as for a function
        requires std::is_same_v<std::invoke_result_t<const F&, const B&>, T>
        : fn_(std::make_shared<const DefaultFn>([f = std::move(f)](const std::any& base) {
          return std::any(f(*std::any_cast<const B*>(base)));
        })) {}

    /// The type-erased form that a description holds; null for none.
    const std::shared_ptr<const DefaultFn>& erased() const noexcept { return fn_; }

   private:
    std::shared_ptr<const DefaultFn> fn_;
  };

  /// One field: its description and how its value is stored in the record.
  struct Field {
    ArgSig sig;
    std::function<void(R&, std::any&)> assign;
  };

  /// Builds the record from the base object and the field values in order
  /// (`std::any_cast<T&>(values[i])` gives field i's value).
  using Builder = std::function<R(const B&, std::vector<std::any>& values)>;

  /// The field `name` stored in `member`, read by `reader`, whose value type
  /// must be the member's type (`clivo::Flag` for a flag reader,
  /// `clivo::Leftover<E>` for a leftover reader); `def` is its default, if any.
  template <typename T, typename Reader>
  static Field field(std::string name,  // NOLINT(performance-unnecessary-value-param): moved
                     T R::*member, const arg& declaration, std::shared_ptr<const Reader> reader,
                     const std::type_identity_t<Default<T>>& def = nullptr) {
    static_assert(std::is_same_v<T, typename Reader::Value>,
                  "the reader's value type must be the member's type");
    return Field{ArgSig::create(std::move(name), declaration, def.erased(), std::move(reader)),
                 [member](R& record, std::any& value) {
                   record.*member = std::move(std::any_cast<T&>(value));
                 }};
  }

  /// The record built by assigning every field of a default-constructed R.
  explicit Record(std::vector<Field> fields, MainDecl decl = {},
                  B base = {}) requires std::is_default_constructible_v<R>
      : Record(Parts::assigning(std::move(fields)), std::move(decl), std::move(base)) {}

  /// The record built by `builder`.
  Record(const std::vector<Field>& fields, Builder builder, MainDecl decl = {}, B base = {})
      : Record(Parts(sigsOf(fields), std::move(builder)), std::move(decl), std::move(base)) {}

  const ParserForClass& parser() const noexcept { return parser_; }
  const MainData& main() const noexcept { return parser_.main(); }

  /// Right(record) or Left(the finished error text).
  Either<std::string, R> constructEither(const Words& args, const ParseSettings& settings) const {
    Either<std::string, std::any> r = parser_.constructEither(args, settings);
    if (r.isLeft()) return Either<std::string, R>::left(r.leftValue());
    return Either<std::string, R>::right(std::any_cast<R&&>(std::move(r).rightValue()));
  }

 private:
  // The descriptions of the fields and the builder, taken apart from the
  // fields before the parser is made.
  struct Parts {
    Parts(std::vector<ArgSig> s, Builder b) : sigs(std::move(s)), builder(std::move(b)) {}

    // The fields' descriptions and a builder that assigns every field of a
    // default-constructed R.
    static Parts assigning(std::vector<Field> fields) {
      std::vector<ArgSig> sigs;
      std::vector<std::function<void(R&, std::any&)>> assigns;
      sigs.reserve(fields.size());
      assigns.reserve(fields.size());
      for (Field& f : fields) {
        sigs.push_back(std::move(f.sig));
        assigns.push_back(std::move(f.assign));
      }
      return Parts(std::move(sigs),
                   [assigns = std::move(assigns)](const B&, std::vector<std::any>& values) {
                     R record{};
                     for (std::size_t i = 0; i < assigns.size(); ++i) assigns[i](record, values[i]);
                     return record;
                   });
    }

    std::vector<ArgSig> sigs;
    Builder builder;
  };

  Record(Parts parts, MainDecl decl, B base)
      : base_(std::make_shared<const B>(std::move(base))),
        parser_(makeMain(std::move(parts), std::move(decl)),
                [b = base_] { return std::any(static_cast<const B*>(b.get())); }) {}

  static std::vector<ArgSig> sigsOf(const std::vector<Field>& fields) {
    std::vector<ArgSig> sigs;
    sigs.reserve(fields.size());
    for (const Field& f : fields) sigs.push_back(f.sig);
    return sigs;
  }

  static MainData makeMain(Parts parts, MainDecl decl) {
    return MainData(
        std::move(decl.name), "apply", std::move(parts.sigs), std::move(decl.doc),
        [builder = std::move(parts.builder)](const std::any& base, std::vector<std::any>& values) {
          return std::any(builder(*std::any_cast<const B*>(base), values));
        });
  }

  std::shared_ptr<const B> base_;
  ParserForClass parser_;
};

}  // namespace clivo

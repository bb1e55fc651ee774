// Record codecs from one ordered field list. A record is a plain struct; its
// codec lists each field once (JSON key, member pointer, field codec,
// optional default), and both the reader and the writer are derived from
// that list:
//
//   struct Point { std::int32_t x = 0; std::int32_t y = 0; };
//   const ReadWriter<Point> kPoint = record<Point>(field("x", &Point::x, intCodec),
//                                                  field("y", &Point::y, intCodec, 0));
//
// Writing gives an object of the fields in list order, leaving out a field
// equal to its default. Reading takes entries in any order, skips unknown
// keys, fills in defaults, keeps the first of a repeated key, and fails with
// "missing keys in dictionary: a, c" for fields that have no default and were
// not given. A JSON null for a field whose type is not std::optional is
// refused ("expected ... got null"); optional fields read it as absent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "serial/typed/types.h"

namespace quarlo {

namespace detail {

template <class R>
class RecordReader;

}  // namespace detail

/// One field of a record: its JSON key, member, codec and optional default.
template <class R, class F>
struct Field {
  std::string name;
  F R::*member;
  ReadWriter<F> codec;
  std::optional<F> defaultValue;
  // Whether a value equals the default; set with the default, so that only
  // fields with a default need F's equality.
  std::function<bool(const F&)> equalsDefault;
};

/// A field without a default: it must be present when reading.
template <class R, class F>
Field<R, F> field(std::string name, F R::*member, ReadWriter<F> codec) {
  return Field<R, F>{std::move(name), member, std::move(codec), std::nullopt, nullptr};
}

/// A field with a default: absent on reading gives the default; equal to it
/// on writing leaves the field out.
template <class R, class F, class D>
Field<R, F> field(std::string name, F R::*member, ReadWriter<F> codec, D&& defaultValue) {
  F dflt(std::forward<D>(defaultValue));
  auto equalsDefault = [dflt](const F& v) { return v == dflt; };
  return Field<R, F>{std::move(name), member, std::move(codec), std::optional<F>(std::move(dflt)),
                     std::move(equalsDefault)};
}

namespace detail {

// What the record machinery needs of one field, with the field's type erased.
// The reader and the writer of a record share one list of these.
template <class R>
class FieldOps {
 public:
  FieldOps(std::string name, std::shared_ptr<AnyVisitor> reader, bool nullable, bool hasDefault)
      : name_(std::move(name)),
        reader_(std::move(reader)),
        nullable_(nullable),
        hasDefault_(hasDefault) {}
  FieldOps(const FieldOps&) = delete;
  FieldOps& operator=(const FieldOps&) = delete;
  virtual ~FieldOps() = default;

  const std::string& name() const noexcept { return name_; }
  /// The field's reader, refusing null unless the field may be absent.
  AnyVisitor& reader() const noexcept { return *reader_; }
  bool nullable() const noexcept { return nullable_; }
  bool hasDefault() const noexcept { return hasDefault_; }

  /// The default as a read value; only for a field that has one.
  virtual Any defaultValue() const = 0;
  /// Stores a read value (nothing for no value) into the record's member.
  virtual void assign(R& record, Any&& value) const = 0;
  /// Whether the record's member equals the field's default (false without one).
  virtual bool equalsDefault(const R& record) const = 0;
  /// Writes the field's entry.
  virtual void write(ObjCtx& ctx, const R& record) const = 0;

 private:
  std::string name_;
  std::shared_ptr<AnyVisitor> reader_;
  bool nullable_;
  bool hasDefault_;
};

template <class R, class F>
class TypedFieldOps final : public FieldOps<R> {
 public:
  explicit TypedFieldOps(Field<R, F> f)
      : FieldOps<R>(std::move(f.name), refuseNull(f.codec.reader).shared(), IsOptional<F>::value,
                    f.defaultValue.has_value()),
        member_(f.member),
        writer_(std::move(f.codec.writer)),
        default_(std::move(f.defaultValue)),
        equalsDefault_(std::move(f.equalsDefault)) {}

  Any defaultValue() const override { return Any(*default_); }
  void assign(R& record, Any&& value) const override {
    if (!value.empty()) record.*member_ = value.template take<F>();
  }
  bool equalsDefault(const R& record) const override {
    return default_ && equalsDefault_(record.*member_);
  }
  void write(ObjCtx& ctx, const R& record) const override {
    writeSnippet(ctx, this->name(), writer_, record.*member_);
  }

 private:
  F R::*member_;
  Writer<F> writer_;
  std::optional<F> default_;
  std::function<bool(const F&)> equalsDefault_;
};

template <class R>
using RecordFields = std::vector<std::unique_ptr<const FieldOps<R>>>;

// One JSON object being read into a record.
template <class R>
class RecordContext final : public ObjCtx {
 public:
  explicit RecordContext(const RecordReader<R>& reader);
  AnyVisitor& visitKey(std::int32_t) override;
  void visitKeyValue(Any&& key) override;
  AnyVisitor& subVisitor() override;
  void visitValue(Any&& v, std::int32_t index) override;
  Any visitEnd(std::int32_t index) override;

 private:
  bool seen(std::size_t i) const { return (found_[i / 64] >> (i % 64)) & 1U; }
  void markSeen(std::size_t i) { found_[i / 64] |= std::uint64_t{1} << (i % 64); }

  const RecordReader<R>& reader_;
  std::vector<Any> params_;
  std::vector<std::uint64_t> found_;
  std::int32_t currentIndex_ = -1;
};

template <class R>
class RecordReader final : public SimpleVisitor {
 public:
  explicit RecordReader(std::shared_ptr<const RecordFields<R>> fields)
      : fields_(std::move(fields)) {
    // A handful of keys is searched in place; more get a hash index.
    if (fields_->size() <= kSearchedFields) return;
    for (std::size_t i = 0; i < fields_->size(); ++i) {
      keyToIndex_.emplace((*fields_)[i]->name(), static_cast<std::int32_t>(i));
    }
  }
  std::string expectedMsg() const override { return "expected dictionary"; }
  ObjCtxPtr visitObject(std::int32_t, bool, std::int32_t) override {
    return std::make_unique<RecordContext<R>>(*this);
  }

  const RecordFields<R>& fields() const { return *fields_; }
  /// The position of the first field with this key, or -1.
  std::int32_t keyToIndex(const std::string& key) const {
    if (fields_->size() <= kSearchedFields) {
      for (std::size_t i = 0; i < fields_->size(); ++i) {
        if ((*fields_)[i]->name() == key) return static_cast<std::int32_t>(i);
      }
      return -1;
    }
    const auto it = keyToIndex_.find(key);
    return it == keyToIndex_.end() ? -1 : it->second;
  }

 private:
  static constexpr std::size_t kSearchedFields = 8;

  std::shared_ptr<const RecordFields<R>> fields_;
  std::unordered_map<std::string, std::int32_t> keyToIndex_;
};

template <class R>
RecordContext<R>::RecordContext(const RecordReader<R>& reader)
    : reader_(reader),
      params_(reader.fields().size()),
      found_(reader.fields().size() / 64 + 1, 0) {}

template <class R>
AnyVisitor& RecordContext<R>::visitKey(std::int32_t) {
  return core::StringVisitor::instance();
}

template <class R>
void RecordContext<R>::visitKeyValue(Any&& key) {
  const std::string* text = key.tryGet<std::string>();
  currentIndex_ = text ? reader_.keyToIndex(*text) : -1;
}

template <class R>
AnyVisitor& RecordContext<R>::subVisitor() {
  if (currentIndex_ < 0) return core::NoOpVisitor::instance();
  return reader_.fields()[static_cast<std::size_t>(currentIndex_)]->reader();
}

template <class R>
void RecordContext<R>::visitValue(Any&& v, std::int32_t) {
  if (currentIndex_ < 0) return;
  const auto i = static_cast<std::size_t>(currentIndex_);
  if (seen(i)) return;  // a repeated key keeps its first value
  const FieldOps<R>& f = *reader_.fields()[i];
  if (v.empty() && !f.nullable()) throw core::Abort(expectedMsgOf(f.reader()) + " got null");
  params_[i] = std::move(v);
  markSeen(i);
}

template <class R>
Any RecordContext<R>::visitEnd(std::int32_t) {
  const auto& fields = reader_.fields();
  std::string missing;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (seen(i)) continue;
    if (fields[i]->hasDefault()) {
      params_[i] = fields[i]->defaultValue();
      markSeen(i);
    } else {
      missing += (missing.empty() ? "" : ", ") + fields[i]->name();
    }
  }
  if (!missing.empty()) throw core::Abort("missing keys in dictionary: " + missing);
  R record{};
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->assign(record, std::move(params_[i]));
  return record;
}

template <class R>
class RecordWriter final : public ObjectWriterImpl<R> {
 public:
  explicit RecordWriter(std::shared_ptr<const RecordFields<R>> fields)
      : fields_(std::move(fields)) {}
  std::int32_t length(const R& r) const override {
    std::int32_t n = 0;
    for (const auto& f : *fields_) n += f->equalsDefault(r) ? 0 : 1;
    return n;
  }
  void writeToObject(ObjCtx& ctx, const R& r) const override {
    for (const auto& f : *fields_) {
      if (!f->equalsDefault(r)) f->write(ctx, r);
    }
  }

 private:
  std::shared_ptr<const RecordFields<R>> fields_;
};

}  // namespace detail

/// The codec of record R from its fields, in declaration order.
template <class R, class... Fs>
ReadWriter<R> record(Field<R, Fs>... fields) {
  auto ops = std::make_shared<detail::RecordFields<R>>();
  ops->reserve(sizeof...(Fs));
  (ops->push_back(std::make_unique<const detail::TypedFieldOps<R, Fs>>(std::move(fields))), ...);
  std::shared_ptr<const detail::RecordFields<R>> shared = std::move(ops);
  return ReadWriter<R>{Reader<R>(std::make_shared<detail::RecordReader<R>>(shared)),
                       Writer<R>(std::make_shared<const detail::RecordWriter<R>>(shared))};
}

namespace detail {

// A field-less member: any string or object reads as it, and it writes an
// empty object (a family writes its bare tag instead).
template <class S>
class SingletonReader final : public SimpleVisitor {
 public:
  std::string expectedMsg() const override { return "expected string or dictionary"; }
  Any visitString(std::string_view, std::int32_t) override { return S{}; }
  ObjCtxPtr visitObject(std::int32_t, bool, std::int32_t) override {
    class Skip final : public ObjCtx {
     public:
      AnyVisitor& visitKey(std::int32_t) override { return core::NoOpVisitor::instance(); }
      void visitKeyValue(Any&&) override {}
      AnyVisitor& subVisitor() override { return core::NoOpVisitor::instance(); }
      void visitValue(Any&&, std::int32_t) override {}
      Any visitEnd(std::int32_t) override { return S{}; }
    };
    return std::make_unique<Skip>();
  }
};

template <class S>
class SingletonWriter final : public ObjectWriterImpl<S> {
 public:
  std::int32_t length(const S&) const override { return 0; }
  void writeToObject(ObjCtx&, const S&) const override {}
};

}  // namespace detail

/// The codec of a field-less member S of a family.
template <class S>
ReadWriter<S> singleton() {
  return ReadWriter<S>{Reader<S>(std::make_shared<detail::SingletonReader<S>>()),
                       Writer<S>(std::make_shared<const detail::SingletonWriter<S>>())};
}

}  // namespace quarlo

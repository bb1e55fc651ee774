// Error tracing: a read wrapped by `withTrace` tracks the current position in
// the document as a JSON path ($['a'][1]); when the read fails, the failure
// is re-raised as TraceException, whose message is the path of the value
// that failed and whose cause is the failure itself. Without tracing nothing
// is wrapped.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "serial/core/delegate.h"

namespace quarlo::core {

/// One position in a document: the root, an open array or an open object.
class HasPath {
 public:
  virtual ~HasPath() = default;
  /// The enclosing position; nullptr for the root.
  virtual const HasPath* parent() const = 0;
  /// This level's part of the path, or nothing when it adds none (yet).
  virtual std::optional<std::string> pathComponent() const = 0;
  /// The chain of positions from the root down to this one.
  std::vector<const HasPath*> components() const;
  /// "$" followed by "[" component "]" for each level that has one.
  std::string path() const;
  std::string toString() const { return path(); }
};

/// The position of the top-level value.
class RootHasPath final : public HasPath {
 public:
  static const RootHasPath& instance();
  const HasPath* parent() const override { return nullptr; }
  std::optional<std::string> pathComponent() const override { return std::nullopt; }
};

/// A traced read failed: the message is the JSON path, the cause the failure.
class TraceException : public vantle::base::Exception {
 public:
  TraceException(std::string jsonPath, std::exception_ptr cause);
  const std::string& jsonPath() const noexcept { return messageOrEmpty(); }
};

/// Shared by the visitors and contexts of one traced read: the position to
/// report if the read fails now.
class TraceWrapper {
 public:
  const HasPath* lastHasPath = &RootHasPath::instance();
  /// The path to report: the one frozen while positions were torn down by
  /// the failure, else the path of lastHasPath.
  std::string reportPath() const { return frozen_ ? *frozen_ : lastHasPath->path(); }
  /// Keeps the current path; called when the first traced context is
  /// destroyed by a failure, before positions disappear.
  void freeze() {
    if (!frozen_) frozen_ = lastHasPath->path();
  }

 private:
  std::optional<std::string> frozen_;
};

namespace detail {

// Freezes the wrapper's path when the owning context is destroyed while a
// failure unwinds the read (the contexts that make up the path die then).
class FreezeOnUnwind {
 public:
  explicit FreezeOnUnwind(TraceWrapper& w) : wrapper_(w), uncaught_(std::uncaught_exceptions()) {}
  ~FreezeOnUnwind() {
    if (std::uncaught_exceptions() > uncaught_) wrapper_.freeze();
  }
  FreezeOnUnwind(const FreezeOnUnwind&) = delete;
  FreezeOnUnwind& operator=(const FreezeOnUnwind&) = delete;

 private:
  TraceWrapper& wrapper_;
  int uncaught_;
};

std::string quoteKey(const std::string& key);

}  // namespace detail

template <class T, class J>
class TraceArrContext;
template <class T, class J>
class TraceObjContext;

/// Forwards every event to the wrapped visitor; containers it opens are
/// traced. Creating one makes its parentPath the position to report.
template <class T, class J>
class TraceVisitor : public Delegate<T, J> {
 public:
  TraceVisitor(Visitor<T, J>& delegatedReader, const HasPath* parentPath, TraceWrapper& wrapper)
      : Delegate<T, J>(delegatedReader), parentPath_(parentPath), wrapper_(wrapper) {
    wrapper_.lastHasPath = parentPath_;
  }
  std::string toString() const { return parentPath_->path(); }

  ArrVisitorPtr<T, J> visitArray(std::int32_t length, std::int32_t index) override {
    auto ctx = std::make_unique<TraceArrContext<T, J>>(
        this->delegatedReader().visitArray(length, index), parentPath_, wrapper_);
    wrapper_.lastHasPath = ctx.get();
    return ctx;
  }
  ObjVisitorPtr<T, J> visitObject(std::int32_t length, bool jsonableKeys,
                                  std::int32_t index) override {
    return std::make_unique<TraceObjContext<T, J>>(
        this->delegatedReader().visitObject(length, jsonableKeys, index), parentPath_, wrapper_);
  }

 protected:
  const HasPath* parentPath_;
  TraceWrapper& wrapper_;
};

/// Receives the text of a string key as it is read.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void setKey(std::string key) = 0;
};

/// Reads one key of a traced object: a string key is stored as the object's
/// current key before the wrapped key visitor sees it.
class TraceKeyVisitor final : public TraceVisitor<Any, Any> {
 public:
  TraceKeyVisitor(AnyVisitor& inner, const HasPath* obj, KeySink* sink, TraceWrapper& wrapper)
      : TraceVisitor<Any, Any>(inner, obj, wrapper), sink_(sink) {}
  Any visitString(std::string_view s, std::int32_t index) override {
    std::string key(s);
    sink_->setKey(key);
    return delegatedReader().visitString(key, index);
  }

 private:
  KeySink* sink_;
};

/// A traced open array; its path component is the element counter.
template <class T, class J>
class TraceArrContext final : public ArrVisitor<T, J>, public HasPath {
 public:
  TraceArrContext(ArrVisitorPtr<T, J> inner, const HasPath* parentPath, TraceWrapper& wrapper)
      : inner_(std::move(inner)), parentPath_(parentPath), wrapper_(wrapper), freeze_(wrapper) {}
  const HasPath* parent() const override { return parentPath_; }
  std::optional<std::string> pathComponent() const override { return std::to_string(counter_); }

  AnyVisitor& subVisitor() override { return sub_.emplace(inner_->subVisitor(), this, wrapper_); }
  void visitValue(Any&& v, std::int32_t index) override {
    inner_->visitValue(std::move(v), index);
    ++counter_;
  }
  J visitEnd(std::int32_t index) override {
    wrapper_.lastHasPath = parentPath_;
    return inner_->visitEnd(index);
  }

 private:
  ArrVisitorPtr<T, J> inner_;
  const HasPath* parentPath_;
  TraceWrapper& wrapper_;
  std::int32_t counter_ = 0;
  std::optional<TraceVisitor<Any, Any>> sub_;
  // Last, so that it runs first on destruction, while the path is intact.
  detail::FreezeOnUnwind freeze_;
};

/// A traced open object; its path component is the quoted current key.
template <class T, class J>
class TraceObjContext final : public ObjVisitor<T, J>, public HasPath, public KeySink {
 public:
  TraceObjContext(ObjVisitorPtr<T, J> inner, const HasPath* parentPath, TraceWrapper& wrapper)
      : inner_(std::move(inner)), parentPath_(parentPath), wrapper_(wrapper), freeze_(wrapper) {}
  const HasPath* parent() const override { return parentPath_; }
  std::optional<std::string> pathComponent() const override {
    if (!key_) return std::nullopt;
    return detail::quoteKey(*key_);
  }
  void setKey(std::string key) override { key_ = std::move(key); }

  AnyVisitor& visitKey(std::int32_t index) override {
    return keyVisitor_.emplace(inner_->visitKey(index), this, this, wrapper_);
  }
  void visitKeyValue(Any&& key) override {
    if (!key_) key_ = "?";
    inner_->visitKeyValue(std::move(key));
  }
  AnyVisitor& subVisitor() override { return sub_.emplace(inner_->subVisitor(), this, wrapper_); }
  void visitValue(Any&& v, std::int32_t index) override {
    key_.reset();
    inner_->visitValue(std::move(v), index);
  }
  J visitEnd(std::int32_t index) override {
    wrapper_.lastHasPath = parentPath_;
    return inner_->visitEnd(index);
  }

 private:
  ObjVisitorPtr<T, J> inner_;
  const HasPath* parentPath_;
  TraceWrapper& wrapper_;
  std::optional<std::string> key_;
  std::optional<TraceVisitor<Any, Any>> sub_;
  std::optional<TraceKeyVisitor> keyVisitor_;
  detail::FreezeOnUnwind freeze_;
};

/// Runs `body`(visitor). With trace set, body gets a traced visitor instead,
/// and every non-fatal failure it raises becomes TraceException with the
/// path of the value that failed. Fatal errors pass unchanged.
template <class T, class J, class Body>
auto withTrace(bool trace, Visitor<T, J>& visitor, Body&& body) -> decltype(body(visitor)) {
  if (!trace) return body(visitor);
  TraceWrapper wrapper;
  TraceVisitor<T, J> traced(visitor, &RootHasPath::instance(), wrapper);
  try {
    return body(static_cast<Visitor<T, J>&>(traced));
  } catch (...) {
    std::exception_ptr e = std::current_exception();
    if (vantle::base::isFatal(e)) throw;
    throw TraceException(wrapper.reportPath(), e);
  }
}

}  // namespace quarlo::core

// Value storage, accessors, equality, iterative replay and teardown.
#include "serial/json/value.h"

#include <memory>

#include "serial/core/small_stack.h"
#include "serial/json/renderer.h"

namespace quarjson {

Value Value::fromStr(std::string s) {
  Value v(Kind::Str);
  new (&v.u_.str) std::string(std::move(s));
  return v;
}

Value Value::fromNum(double d) noexcept {
  Value v(Kind::Num);
  v.u_.num = d;
  return v;
}

Value Value::fromArr(ArrValue items) {
  Value v(Kind::Arr);
  new (&v.u_.arr) ArrValue(std::move(items));
  return v;
}

Value Value::fromObj(ObjValue map) {
  Value v(Kind::Obj);
  v.u_.obj = new ObjValue(std::move(map));
  return v;
}

Value Value::shallowCopy(const Value& v) {
  switch (v.kind_) {
    case Kind::Str:
      return fromStr(v.u_.str);
    case Kind::Arr: {
      ArrValue items;
      items.reserve(v.u_.arr.size());
      return fromArr(std::move(items));
    }
    case Kind::Obj: {
      ObjValue map;
      map.reserve(v.u_.obj->size());
      return fromObj(std::move(map));
    }
    default: {
      Value copy(v.kind_);
      if (v.kind_ == Kind::Num) copy.u_.num = v.u_.num;
      return copy;
    }
  }
}

Value::Value(const Value& other) : Value(shallowCopy(other)) {
  // Containers are filled from a work list of (source, copy) pairs; the
  // copies' storage is reserved up front, so the pointers stay valid.
  std::vector<std::pair<const Value*, Value*>> pending;
  if (isArr() || isObj()) pending.emplace_back(&other, this);
  while (!pending.empty()) {
    const auto [src, dst] = pending.back();
    pending.pop_back();
    if (src->isArr()) {
      for (const Value& c : src->u_.arr) {
        dst->u_.arr.push_back(shallowCopy(c));
        if (c.isArr() || c.isObj()) pending.emplace_back(&c, &dst->u_.arr.back());
      }
    } else {
      for (const auto& [k, c] : src->u_.obj->entries()) {
        dst->u_.obj->update(k, shallowCopy(c));
        if (c.isArr() || c.isObj()) pending.emplace_back(&c, &dst->u_.obj->entries().back().second);
      }
    }
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    destroy();
    kind_ = other.kind_;
    takeFrom(other);
  }
  return *this;
}

Value::~Value() { destroy(); }

namespace {

// How many levels of a tree are freed by plain recursion before deeper
// containers go onto the work list; deep trees never recurse further.
constexpr int kRecursiveLevels = 16;

}  // namespace

void Value::freeTree(Value& v, int levels, std::vector<Value>& pending) noexcept {
  auto child = [&](Value& c) {
    if (c.kind_ != Kind::Arr && c.kind_ != Kind::Obj) return;
    if (levels > 0) {
      freeTree(c, levels - 1, pending);
    } else {
      pending.push_back(std::move(c));
    }
  };
  if (v.kind_ == Kind::Arr) {
    for (Value& c : v.u_.arr) child(c);
    v.u_.arr.~ArrValue();
  } else {
    for (auto& e : v.u_.obj->entries()) child(e.second);
    delete v.u_.obj;
  }
  v.kind_ = Kind::Null;
}

void Value::destroy() noexcept {
  if (kind_ == Kind::Str) {
    u_.str.~basic_string();
  } else if (kind_ == Kind::Arr || kind_ == Kind::Obj) {
    std::vector<Value> pending;
    freeTree(*this, kRecursiveLevels, pending);
    while (!pending.empty()) {
      Value last = std::move(pending.back());
      pending.pop_back();
      freeTree(last, kRecursiveLevels, pending);
    }
  }
  kind_ = Kind::Null;
}

void Value::invalid(const char* expected) const { throw InvalidData(*this, expected); }

ArrValue& Value::arr() {
  if (kind_ != Kind::Arr) invalid("Expected quarjson.Arr");
  return u_.arr;
}
const ArrValue& Value::arr() const { return const_cast<Value*>(this)->arr(); }

double Value::num() const {
  if (kind_ != Kind::Num) invalid("Expected quarjson.Num");
  return u_.num;
}

const std::string& Value::str() const {
  if (kind_ != Kind::Str) invalid("Expected quarjson.Str");
  return u_.str;
}

ObjValue& Value::obj() {
  if (kind_ != Kind::Obj) invalid("Expected quarjson.Obj");
  return *u_.obj;
}
const ObjValue& Value::obj() const { return const_cast<Value*>(this)->obj(); }

Value& Value::operator[](std::string_view key) { return obj().apply(key); }
const Value& Value::operator[](std::string_view key) const { return obj().apply(key); }

bool operator==(const Value& a, const Value& b) {
  // Pairs still to compare, so deep trees compare without recursion.
  std::vector<std::pair<const Value*, const Value*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->kind_ != y->kind_) return false;
    switch (x->kind_) {
      case Value::Kind::Num:
        if (!(x->u_.num == y->u_.num)) return false;
        break;
      case Value::Kind::Str:
        if (x->u_.str != y->u_.str) return false;
        break;
      case Value::Kind::Arr: {
        const ArrValue& xs = x->u_.arr;
        const ArrValue& ys = y->u_.arr;
        if (xs.size() != ys.size()) return false;
        for (std::size_t i = 0; i < xs.size(); ++i) pending.emplace_back(&xs[i], &ys[i]);
        break;
      }
      case Value::Kind::Obj: {
        const ObjValue& xs = *x->u_.obj;
        const ObjValue& ys = *y->u_.obj;
        if (xs.size() != ys.size()) return false;
        for (const auto& [k, v] : xs.entries()) {
          const Value* other = ys.get(k);
          if (!other) return false;
          pending.emplace_back(&v, other);
        }
        break;
      }
      default:
        break;
    }
  }
  return true;
}

namespace {

using quarlo::core::ObjArrVisitor;
using quarlo::core::ObjVisitor;

// Delivers a plain value; containers are opened by the replay loop.
Any visitPlain(const Value& v, AnyVisitor& visitor) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return visitor.visitNull(-1);
    case Value::Kind::True:
      return visitor.visitTrue(-1);
    case Value::Kind::False:
      return visitor.visitFalse(-1);
    case Value::Kind::Num:
      return visitor.visitFloat64(v.num(), -1);
    case Value::Kind::Str:
      return visitor.visitString(v.str(), -1);
    default:
      return Any();
  }
}

struct Frame {
  const Value* value = nullptr;
  std::unique_ptr<ObjArrVisitor<Any, Any>> ctx;
  std::size_t pos = 0;
};

Frame open(const Value& v, AnyVisitor& visitor) {
  if (v.isArr())
    return Frame{&v, visitor.visitArray(static_cast<std::int32_t>(v.arr().size()), -1)};
  return Frame{&v, visitor.visitObject(static_cast<std::int32_t>(v.obj().size()), true, -1)};
}

}  // namespace

Any Value::transform(AnyVisitor& visitor) const {
  if (!isArr() && !isObj()) return visitPlain(*this, visitor);
  quarlo::core::SmallStack<Frame, 16> stack;
  stack.push(open(*this, visitor));
  while (true) {
    Frame& f = stack.back();
    const Value* child = nullptr;
    if (f.value->isArr()) {
      const ArrValue& items = f.value->u_.arr;
      if (f.pos < items.size()) child = &items[f.pos];
    } else {
      const auto& entries = f.value->u_.obj->entries();
      if (f.pos < entries.size()) {
        auto& ctx = static_cast<ObjVisitor<Any, Any>&>(*f.ctx);
        ctx.visitKeyValue(ctx.visitKey(-1).visitString(entries[f.pos].first, -1));
        child = &entries[f.pos].second;
      }
    }
    if (child) {
      ++f.pos;
      AnyVisitor& sub = f.ctx->subVisitor();
      if (child->isArr() || child->isObj()) {
        stack.push(open(*child, sub));
      } else {
        f.ctx->visitValue(visitPlain(*child, sub), -1);
      }
      continue;
    }
    Any r = f.ctx->visitEnd(-1);
    stack.pop();
    if (stack.empty()) return r;
    stack.back().ctx->visitValue(std::move(r), -1);
  }
}

namespace {

// Writes a tree with a renderer's own steps: the text that replaying the
// tree's events into the renderer writes, without opening contexts.
template <class R>
void renderTree(const Value& root, R& r) {
  auto plain = [&r](const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Null:
        r.R::visitNull(-1);
        break;
      case Value::Kind::True:
        r.R::visitTrue(-1);
        break;
      case Value::Kind::False:
        r.R::visitFalse(-1);
        break;
      case Value::Kind::Num:
        r.R::visitFloat64(v.num(), -1);
        break;
      default:
        r.R::visitString(v.str(), -1);
        break;
    }
  };
  struct Walk {
    const Value* value = nullptr;
    std::size_t pos = 0;
  };
  auto open = [&r](const Value& v) {
    r.openContainer(v.isArr() ? '[' : '{');
    return Walk{&v, 0};
  };
  if (!root.isArr() && !root.isObj()) return plain(root);
  quarlo::core::SmallStack<Walk, 16> stack;
  stack.push(open(root));
  while (!stack.empty()) {
    Walk& w = stack.back();
    const Value* child = nullptr;
    if (w.value->isArr()) {
      const ArrValue& items = w.value->arr();
      if (w.pos < items.size()) child = &items[w.pos];
    } else {
      const auto& entries = w.value->obj().entries();
      if (w.pos < entries.size()) {
        r.keyStart();
        r.R::visitString(entries[w.pos].first, -1);
        r.keyDone();
        child = &entries[w.pos].second;
      }
    }
    if (!child) {
      r.closeContainer(w.value->isArr() ? ']' : '}');
      stack.pop();
    } else {
      ++w.pos;
      if (child->isArr() || child->isObj()) {
        stack.push(open(*child));
        continue;  // the container's end marks the element as written
      }
      plain(*child);
    }
    // An element or entry value is complete in the container now on top.
    if (stack.empty()) break;
    if (stack.back().value->isArr()) {
      r.arrayValueDone();
    } else {
      r.objectValueDone();
    }
  }
}

}  // namespace

std::string Value::render(std::int32_t indent, bool escapeUnicode) const {
  std::string text;
  BaseCharRenderer r(text, indent, escapeUnicode);
  // Room for one drain of the buffer at once instead of doubling up to it.
  r.reserve(1024);
  renderTree(*this, r);
  return text;
}

void Value::writeBytesTo(strevo::OutputStream& out) const { writeBytesTo(out, -1, false); }

void Value::writeBytesTo(strevo::OutputStream& out, std::int32_t indent, bool escapeUnicode) const {
  BaseByteRenderer r(out, indent, escapeUnicode);
  renderTree(*this, r);
}

Value Arr(std::initializer_list<Value> items) {
  ArrValue seq;
  seq.reserve(std::max<std::size_t>(items.size(), 1));
  for (const Value& v : items) seq.push_back(v);
  return Value::fromArr(std::move(seq));
}

Value Obj(std::initializer_list<std::pair<std::string, Value>> pairs) {
  ObjValue map;
  for (const auto& [k, v] : pairs) map.update(k, v);
  return Value::fromObj(std::move(map));
}

InvalidData::InvalidData(const Value& data, std::string msg)
    : Exception("quarjson.Value.InvalidData", msg + " (data: " + data.render() + ")", nullptr),
      data_(data),
      msg_(std::move(msg)) {}

const ValueTransformer& ValueTransformer::instance() {
  static const ValueTransformer t;
  return t;
}

}  // namespace quarjson

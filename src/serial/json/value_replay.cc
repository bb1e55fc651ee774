// Replay of value trees into visitors and their rendering as JSON text, both
// over explicit stacks.
#include <memory>

#include "serial/core/small_stack.h"
#include "serial/json/renderer.h"
#include "serial/json/value.h"

namespace quarjson {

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
      const ArrValue& items = f.value->arr();
      if (f.pos < items.size()) child = &items[f.pos];
    } else {
      const auto& entries = f.value->obj().entries();
      if (f.pos < entries.size()) {
        auto& ctx = static_cast<ObjVisitor<Any, Any>&>(*f.ctx);
        ctx.visitKeyValue(ctx.visitKey(-1).visitString(entries[f.pos].first.view(), -1));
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
void renderPlain(const Value& v, R& r) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return r.writeNull();
    case Value::Kind::True:
      return r.writeTrue();
    case Value::Kind::False:
      return r.writeFalse();
    case Value::Kind::Num:
      return r.writeFloat64(v.num());
    default:
      return r.writeString(v.str());
  }
}

// The rest of one container: its elements, or its entries.
struct Walk {
  union {
    const Value* item;
    const Entry* entry;
  };
  const void* end;
  bool obj;
};

template <class R>
Walk openWalk(const Value& v, R& r) {
  Walk w;
  if (v.isArr()) {
    r.openContainer('[');
    const ArrValue& items = v.arr();
    w.item = items.begin();
    w.end = items.end();
    w.obj = false;
  } else {
    r.openContainer('{');
    const auto entries = v.obj().entries();
    w.entry = entries.data();
    w.end = entries.data() + entries.size();
    w.obj = true;
  }
  return w;
}

template <class R>
void renderTree(const Value& root, R& r) {
  if (!root.isArr() && !root.isObj()) return renderPlain(root, r);
  quarlo::core::SmallStack<Walk, 16> stack;
  stack.push(openWalk(root, r));
  while (true) {
    Walk& w = stack.back();
    const Value* child;
    if (w.obj) {
      if (w.entry == w.end) {
        r.closeContainer('}');
        child = nullptr;
      } else {
        const Entry& e = *w.entry++;
        r.writeKey(e.first.view());
        child = &e.second;
      }
    } else if (w.item == w.end) {
      r.closeContainer(']');
      child = nullptr;
    } else {
      child = w.item++;
    }
    if (!child) {
      stack.pop();
      if (stack.empty()) return;
    } else if (child->isArr() || child->isObj()) {
      stack.push(openWalk(*child, r));
      continue;  // the container's end marks the element as written
    } else {
      renderPlain(*child, r);
    }
    // An element or entry value is complete in the container now on top.
    if (stack.back().obj) {
      r.objectValueDone();
    } else {
      r.arrayValueDone();
    }
  }
}

}  // namespace

std::string Value::render(std::int32_t indent, bool escapeUnicode) const {
  std::string text;
  // A whole parsed document renders to about its source's length: room for
  // that up front spares the text its doublings and copies.
  if (const std::size_t source = sourceSizeHint()) text.reserve(source + source / 32 + 64);
  BaseCharRenderer r(text, indent, escapeUnicode);
  renderTree(*this, r);
  return text;
}

void Value::writeBytesTo(strevo::OutputStream& out) const { writeBytesTo(out, -1, false); }

void Value::writeBytesTo(strevo::OutputStream& out, std::int32_t indent, bool escapeUnicode) const {
  BaseByteRenderer r(out, indent, escapeUnicode);
  renderTree(*this, r);
}

}  // namespace quarjson

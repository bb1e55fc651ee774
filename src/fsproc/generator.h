// Push-style sequences: a generator hands its items one at a time to a
// handler that answers Continue or End. File lines and directory walks are
// delivered this way. Generators are lazy: each run produces its items anew.
//
// Protocol every generator keeps: items go to the handler in order, on the
// calling thread, the next only after the handler returned; when the handler
// answers End the run stops, releases what it holds and returns End; when the
// items run out it returns Continue; a failure of the generator or of the
// handler ends the run with that failure, after held resources are released.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace strevo {

/// A handler's answer, and the result of a run.
enum class Action { Continue, End };

template <typename T, typename U>
class Mapped;

/// A generator of items of type `T`, built from the function that runs it.
template <typename T>
class Generator {
 public:
  using Item = T;
  using Action = strevo::Action;
  static constexpr Action Continue = Action::Continue;
  static constexpr Action End = Action::End;
  using Handler = std::function<Action(const T&)>;
  /// Runs the generator once: hands each item to the handler, keeping the
  /// protocol above, and returns End or Continue.
  using Run = std::function<Action(const Handler&)>;

  /// A generator whose runs are `run`; `name` is its text form.
  explicit Generator(Run run, std::string name = "Generator")
      : run_(std::move(run)), name_(std::move(name)) {}

  /// Produces the items into `handleItem`; returns End when the handler
  /// stopped the run, Continue when the items ran out.
  Action generate(const Handler& handleItem) const { return run_(handleItem); }

  /// Calls `f` on every item.
  template <typename F>
  void foreach (F&& f) const {
    generate([&f](const T& item) {
      f(item);
      return Continue;
    });
  }

  /// A generator of `func` applied to each item; produces nothing by itself.
  /// `funcName` is the function's text form.
  template <typename F, typename U = std::decay_t<std::invoke_result_t<F&, const T&>>>
  Mapped<T, U> map(F func, std::string funcName = "<function>") const {
    return Mapped<T, U>(*this, std::function<U(const T&)>(std::move(func)), std::move(funcName));
  }

  /// Every item, in order.
  std::vector<T> toBuffer() const {
    std::vector<T> items;
    foreach ([&items](const T& item) { items.push_back(item); })
      ;
    return items;
  }
  /// Every item, in order (the same as `toBuffer`).
  std::vector<T> toArray() const { return toBuffer(); }

  const std::string& toString() const noexcept { return name_; }

 private:
  Run run_;
  std::string name_;
};

/// `inner` with `func` applied to each item. The handler's answer goes back
/// to `inner` unchanged, so End stops the inner generator.
template <typename T, typename U>
class Mapped final : public Generator<U> {
 public:
  Mapped(Generator<T> inner, std::function<U(const T&)> func, std::string funcName = "<function>")
      : Generator<U>(
            [inner, func](const typename Generator<U>::Handler& h) {
              return inner.generate([&](const T& item) { return h(func(item)); });
            },
            inner.toString() + ".map(" + funcName + ")"),
        inner_(std::move(inner)),
        func_(std::move(func)) {}

  const Generator<T>& inner() const noexcept { return inner_; }
  const std::function<U(const T&)>& func() const noexcept { return func_; }

 private:
  Generator<T> inner_;
  std::function<U(const T&)> func_;
};

}  // namespace strevo

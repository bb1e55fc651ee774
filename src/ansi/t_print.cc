/*
 * Recolours a stored type name by rewriting its states and leaving its characters alone, and
 * supplies the shared green default for both the colour setting and the name Nothing.
 */
#include "ansi/t_print.h"

#include "ansi/category.h"
#include "base/error.h"

namespace prismo {

namespace {

class Recolored final : public TPrint {
 public:
  explicit Recolored(tintra::Str name) : name_(std::move(name)) {}

  tintra::Str render(const TPrintColors& colors) const override {
    const std::int64_t green = tintra::Color().Green->applyMask();
    const std::int64_t typeColor = colors.typeColor()->applyMask();
    std::vector<std::int64_t> states = name_.getColors();
    // Compares the whole state, so green combined with bold or a background does not match and
    // becomes plain. The number of states is unchanged, which fromArrays requires.
    for (std::int64_t& s : states) s = s == green ? typeColor : 0;
    return tintra::Str::fromArrays(name_.getChars(), states);
  }

 private:
  tintra::Str name_;
};

}  // namespace

const tintra::AttrsPtr& TPrintColors::productElement(int index) const {
  // Negative indexes fail here too.
  if (index != 0) throw vantle::base::IndexOutOfBoundsException(std::to_string(index));
  return typeColor_;
}

TPrintColors::Colors::Colors() : TPrintColors(tintra::Color().Green) {}

const TPrintColors::Colors& TPrintColors::Colors::Colored() {
  static const Colors kColored;
  return kColored;
}

std::shared_ptr<const TPrint> TPrint::recolor(tintra::Str styledName) {
  return std::make_shared<const Recolored>(std::move(styledName));
}

const TPrint& TPrint::NothingTPrint() {
  // Built once, on the first call; later calls return the same object.
  static const Recolored kNothing(
      tintra::Color().Green->apply(tintra::Str::apply("Nothing", tintra::ErrorMode::Sanitize)));
  return kNothing;
}

}  // namespace prismo

// prismo::TPrint: a type name held as styled text, with the parts that are
// type names in green, rendered in the colours of a setting.
#pragma once

#include <memory>

#include "ansi/str.h"
#include "ansi/t_print_colors.h"

namespace prismo {

class TPrint {
 public:
  virtual ~TPrint() = default;
  /// The stored name recoloured for `colors`: characters that are green and
  /// otherwise plain take the setting's type colour, every other character
  /// becomes plain. The stored name is unchanged.
  virtual tintra::Str render(const TPrintColors& colors) const = 0;

  /// A `TPrint` storing `styledName`.
  static std::shared_ptr<const TPrint> recolor(tintra::Str styledName);
  /// The name of the bottom type: "Nothing" in green, made on first use.
  static const TPrint& NothingTPrint();
};

}  // namespace prismo

// quarlo's two-way choice, the base layer's Either: its JSON form is
// [0, left] or [1, right].
#pragma once

#include "base/either.h"

namespace quarlo {

template <class L, class R>
using Either = vantle::base::Either<L, R>;

}  // namespace quarlo

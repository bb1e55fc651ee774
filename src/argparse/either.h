// clivo's two-way choice: Left (in this library a message text) or Right (a
// value); the base layer's Either.
#pragma once

#include "base/either.h"

namespace clivo {

template <typename L, typename R>
using Either = vantle::base::Either<L, R>;

}  // namespace clivo

/*
 * Serves the record's single element by index, as a reference that lives as long as the Name.
 */
#include "ansi/name.h"

#include "base/error.h"

namespace locamark {

const std::string& Name::productElement(int index) const {
  if (index != 0) throw vantle::base::IndexOutOfBoundsException(std::to_string(index));
  return value_;
}

}  // namespace locamark

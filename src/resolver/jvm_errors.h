// The failures of JDK provisioning that callers and users tell apart by kind:
// an id that names nothing in the index, an id that does not parse, an
// archive that cannot be read or holds an entry that would land outside its
// extraction directory.
#pragma once

#include <string>

#include "base/error.h"

namespace vantle::resolver {

/// "JVM <id> not found in index: <reason>".
class JvmNotFoundInIndex : public base::Exception {
 public:
  JvmNotFoundInIndex(const std::string& id, const std::string& reason);
};

/// "Malformed JVM id '<id>'".
class MalformedJvmId : public base::Exception {
 public:
  explicit MalformedJvmId(const std::string& id);
};

/// An archive that ends early or fails its checks while being read.
class CorruptArchive : public base::IOException {
 public:
  CorruptArchive(const std::string& archive, const std::string& reason);
};

/// An archive entry that would be written outside the extraction directory
/// (a ".." step, an absolute path, a link whose target leaves it). Raised
/// before anything is written.
class UnsafeArchiveEntry : public base::IOException {
 public:
  UnsafeArchiveEntry(const std::string& archive, const std::string& what);
};

}  // namespace vantle::resolver

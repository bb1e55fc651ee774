/*
 * Builds the provisioning errors, giving each the Java class name it is reported under, its
 * message and no cause.
 */
#include "resolver/jvm_errors.h"

namespace vantle::resolver {

JvmNotFoundInIndex::JvmNotFoundInIndex(const std::string& id, const std::string& reason)
    : base::Exception("coursier.jvm.JvmCache$JvmNotFoundInIndex",
                      "JVM " + id + " not found in index: " + reason, nullptr) {}

MalformedJvmId::MalformedJvmId(const std::string& id)
    : base::Exception("coursier.jvm.JvmCache$MalformedJvmId", "Malformed JVM id '" + id + "'",
                      nullptr) {}

// Reported under the plain Java I/O class, as is the refused entry below, so in printed output
// only the message tells the two apart; C++ callers can catch by type.
CorruptArchive::CorruptArchive(const std::string& archive, const std::string& reason)
    : base::IOException("java.io.IOException", "Corrupt archive " + archive + ": " + reason,
                        nullptr) {}

UnsafeArchiveEntry::UnsafeArchiveEntry(const std::string& archive, const std::string& what)
    : base::IOException("java.io.IOException", "Refusing to extract " + archive + ": " + what,
                        nullptr) {}

}  // namespace vantle::resolver

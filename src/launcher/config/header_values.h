// The values of a workspace's build header that the launcher reads: the
// texts of a configuration key and boolean keys, from the first root build
// file that exists.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fsproc/path.h"
#include "launcher/config/one_or_more.h"
#include "serial/json/value.h"
#include "serial/typed/api.h"

namespace vantle::internal {

/// The reader of a configuration key's texts: `OneOrMore` over the text
/// reader ("expected string got dictionary" for an object, such as the one of
/// an `!append` sequence).
const quarlo::Reader<api::internal::OneOrMore<std::string>>& configValuesReader();

/// A header value read as boolean: "true" or "false" in any letter case; a
/// null gives nothing. Other texts throw `IllegalArgumentException` "For
/// input string: \"TEXT\""; arrays and objects are refused.
std::optional<bool> readBoolean(const quarjson::Value& value);

/// The boolean `key` of the first of `fileNames` that exists in `workspace`,
/// false when none exists or the key is absent or null. Errors of reading the
/// file, its header or the value pass to the caller.
bool readBooleanFromBuildHeader(const fylo::Path& workspace, const std::string& key,
                                const std::vector<std::string>& fileNames);

/// The text values of `key` in the header of the first existing root build
/// file ("build.vantle.yaml", then "build.vantle") of `workspace`, not
/// interpolated; empty when none exists or the key is absent.
std::vector<std::string> readHeaderStrings(const fylo::Path& workspace, const std::string& key);

}  // namespace vantle::internal

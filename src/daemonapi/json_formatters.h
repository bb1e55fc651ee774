// The JSON forms of values that the launcher exchanges with the daemon and
// stores in its caches: paths, byte strings, stack frames and exception
// records. Each codec is built on first use (safely under concurrent first
// use; a failed build is tried again on the next use) and then shared.
#pragma once

#include "base/error.h"
#include "daemonapi/exception_info.h"
#include "daemonapi/path_tokens_reader.h"
#include "fsproc/bytes.h"
#include "fsproc/path.h"
#include "serial/typed/types.h"

namespace vantle::api {

/// The codecs of the shared types, each built once on first use.
struct JsonFormatters {
  /// The command-line reader of path options.
  using PathTokensReader = api::PathTokensReader;

  /// A path as the JSON string of its text form. Reading takes the text
  /// reader's text (numbers and booleans as their text; null is no path)
  /// and makes an absolute path of it: a relative text fails with
  /// `IllegalArgumentException` "requirement failed: T is not an absolute
  /// path", one that climbs above the root with `AbsolutePathOutsideRoot`.
  static const quarlo::ReadWriter<fylo::Path>& pathReadWrite();

  /// Bytes as the JSON string of their standard Base64 text; reading fails
  /// as `base64Decode` does.
  static const quarlo::ReadWriter<strevo::Bytes>& bytesReadWrite();

  /// A stack frame as {"declaringClass":..,"methodName":..,"fileName":[..],
  /// "lineNumber":..}: "fileName" empty or the one file name, "lineNumber"
  /// a whole number. Reading looks the four keys up in that order (others
  /// ignored) and fails at the first problem: "key not found: K" or
  /// `InvalidData` ("Expected quarjson.Str (data: ...)", ".Arr", ".Num";
  /// "Expected quarjson.Obj" for a value that is no object). A longer
  /// "fileName" gives its first element; "lineNumber" is cut toward zero and
  /// held to the 32-bit range.
  static const quarlo::ReadWriter<base::StackFrame>& stackTraceRW();

  /// The codec of exception records.
  struct Default {
    /// An exception record as {"clsName":..,"msg":..,"stack":[..]}, all
    /// three always written ("msg" null when absent). Reading accepts the
    /// keys in any order, skips others and fails with "missing keys in
    /// dictionary: ..." for absent ones; "clsName" and "msg" go through the
    /// text reader ("clsName" refuses null), "stack" is an array of frames.
    static const quarlo::ReadWriter<daemon::ExceptionInfo>& resultFailureExceptionInfoRw();
  };
};

}  // namespace vantle::api

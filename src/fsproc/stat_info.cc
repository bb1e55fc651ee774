// File metadata records and the ISO 8601 text of file times.
#include "fsproc/stat_info.h"

#include <cstdio>

namespace fylo {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian), valid for
// every 64-bit second count a file system can report.
void civilFromDays(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
  // Counts from 0000-03-01, so that a leap day falls at the end of its year.
  z += 719468;
  // Rounds down for negative days too, which keeps `doe` within 0 to 146096, the days of one
  // 400-year era.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, hence the 1. Day 0 gives
  // era 4, `yoe` 369 and month 1, so 369 + 1600 + 1 = 1970.
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

std::string FileTime::toString() const {
  // Rounding down keeps `secs` within 0 to 86399 before 1970: second -1 is day -1 with 86399 left,
  // which prints as 1969-12-31T23:59:59Z.
  const std::int64_t days = floorDiv(seconds, 86400);
  const std::int64_t secs = seconds - days * 86400;
  std::int64_t year;
  unsigned month, day;
  civilFromDays(days, year, month, day);
  char buf[96];
  // The sign is written apart from the digits so that the padding applies to the year alone: -1
  // becomes "-0001", and 10000 becomes "+10000".
  std::snprintf(buf, sizeof buf, "%s%04lld-%02u-%02uT%02d:%02d:%02d",
                year < 0 ? "-" : (year > 9999 ? "+" : ""),
                static_cast<long long>(year < 0 ? -year : year), month, day,
                static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60));
  std::string out = buf;
  // Trailing zeros are dropped, so 500000000 gives ".5"; a non-zero value ensures the trimming
  // stops at a digit.
  if (nanos != 0) {
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%09d", static_cast<int>(nanos));
    std::string f = frac;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  return out + "Z";
}

std::string_view toString(FileType type) noexcept {
  switch (type) {
    case FileType::File:
      return "File";
    case FileType::Dir:
      return "Dir";
    case FileType::SymLink:
      return "SymLink";
    case FileType::Other:
      break;
  }
  return "Other";
}

StatInfo StatInfo::make(const BasicFileAttributes& attrs) {
  FileType type;
  // The first flag that is set wins, so the order matters if attributes carry several.
  if (attrs.isRegularFile) {
    type = FileType::File;
  } else if (attrs.isDirectory) {
    type = FileType::Dir;
  } else if (attrs.isSymbolicLink) {
    type = FileType::SymLink;
  } else if (attrs.isOther) {
    type = FileType::Other;
  } else {
    throw NotImplementedError("an implementation is missing");
  }
  return StatInfo{attrs.size, attrs.lastModifiedTime, attrs.creationTime, attrs.lastAccessTime,
                  type};
}

std::size_t StatInfo::hash() const noexcept {
  // Covers the same fields as `==`, so equal records hash alike; the order of mixing matters, so
  // swapped times normally differ.
  std::size_t h = std::hash<std::int64_t>{}(size);
  for (const FileTime& t : {mtime, ctime, atime}) {
    h = h * 31 + std::hash<std::int64_t>{}(t.seconds);
    h = h * 31 + std::hash<std::int32_t>{}(t.nanos);
  }
  // The qualifier is needed because the member `toString` hides the namespace function.
  return h * 31 + std::hash<std::string_view>{}(fylo::toString(fileType));
}

std::string StatInfo::toString() const {
  return "StatInfo(" + std::to_string(size) + "," + mtime.toString() + "," + ctime.toString() +
         "," + atime.toString() + "," + std::string(fylo::toString(fileType)) + ")";
}

}  // namespace fylo

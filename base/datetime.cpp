#include "base/datetime.h"

#include <cmath>

namespace morvane {

TCivilDateTime CivilDateTime(TDateTime dateTime) {
  // Civil date from the day count (days since 30 December 1899).
  double wholeDays = std::floor(dateTime);
  std::int64_t z = static_cast<std::int64_t>(wholeDays) + 693594 + 306 - 1;  // days since 1 March 0000
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t dayOfEra = z - era * 146097;
  std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  std::int64_t mp = (5 * dayOfYear + 2) / 153;
  TCivilDateTime civil;
  civil.Day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  civil.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  civil.Year = yearOfEra + era * 400 + (civil.Month <= 2 ? 1 : 0);

  // The seconds of the day, rounded half up (the fraction is never negative). Rounded by hand:
  // std::llround is the program's only call into libm, and without it no run loads libm.
  const double exactSeconds = (dateTime - wholeDays) * 86400.0;
  const double wholeSeconds = std::floor(exactSeconds);
  auto seconds = static_cast<std::int64_t>(wholeSeconds) + (exactSeconds - wholeSeconds >= 0.5 ? 1 : 0);
  if (seconds >= 86400) seconds = 86399;
  civil.Hour = static_cast<int>(seconds / 3600);
  civil.Minute = static_cast<int>(seconds / 60 % 60);
  civil.Second = static_cast<int>(seconds % 60);
  return civil;
}

}  // namespace morvane

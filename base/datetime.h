// Date-times as the controller's clock is kept: days since 30 December 1899, the time of day as
// the fraction.
#pragma once

#include <cstdint>

namespace morvane {

using TDateTime = double;

// A date-time taken apart into its calendar date and its time of day (seconds rounded).
struct TCivilDateTime {
  std::int64_t Year = 1899;
  int Month = 12;
  int Day = 30;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

TCivilDateTime CivilDateTime(TDateTime dateTime);

}  // namespace morvane

// The one kind of failure the sensor does not handle itself.
#pragma once

#include <stdexcept>

namespace morvane {

// A failure the run does not handle itself: it ends the run with exit code 1 and this message on
// standard error. Expected failures never travel this way.
class TRunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace morvane

// Where the layers write their trace lines: the run's trace file, or nothing at all.
#pragma once

#include <string_view>

namespace morvane {

class TTraceSink {
 public:
  virtual ~TTraceSink() = default;
  // Whether lines reach a file; a caller may skip building lines that would go nowhere.
  virtual bool On() const = 0;
  // Writes one line when on; always true.
  virtual bool Line(std::string_view text) = 0;
};

}  // namespace morvane

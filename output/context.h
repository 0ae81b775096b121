// One "ConText." line per channel (marker Morvane.ConText), for monitors that read script
// output line by line.
#pragma once

#include "output/flavours.h"

namespace morvane {

std::string FormatConText(const TRunResult& result);

}  // namespace morvane

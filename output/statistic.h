// "Message." and "Statistic." line pairs (marker Morvane.Statistic), for monitors that read
// script output line by line; ten channels at most.
#pragma once

#include "output/flavours.h"

namespace morvane {

std::string FormatStatistic(const TRunResult& result);

}  // namespace morvane

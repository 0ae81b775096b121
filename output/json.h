// One JSON object on one line (marker Morvane.Json), for Zabbix, Telegraf, Home Assistant and
// scripts: the plugin state and text, the controller's clock, the channels and the errors.
#pragma once

#include <string>
#include <string_view>

#include "output/flavours.h"

namespace morvane {

std::string FormatJson(const TRunResult& result);

// Appends a UTF-8 text as a JSON string: quotes, backslashes and control characters escaped.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace morvane

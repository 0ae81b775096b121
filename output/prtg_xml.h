// PRTG's EXE/XML result document (marker Morvane.PrtgXml), lines ending with CR LF.
#pragma once

#include <string>
#include <string_view>

#include "output/flavours.h"

namespace morvane {

std::string FormatPrtgXml(const TRunResult& result);

// Appends a UTF-8 text for an XML element: markup escaped, characters XML does not allow as "?".
void AppendXmlText(std::string& out, std::string_view text);

}  // namespace morvane

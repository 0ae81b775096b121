// The installation's home directory and the output flavour it is marked for.
#pragma once

#include <string>

#include "output/flavours.h"

namespace morvane {

// Where the home search ended: the home directory, or the start-up message that ends the run.
struct THomeSearch {
  std::string Directory;
  std::string Message;  // empty when the home directory was found
  const TFlavour* Flavour = &DefaultFlavour();  // the flavour the run writes, its message included
};

// Finds the home directory and its flavour: the start directory when it carries exactly one
// marker, else the PRTG sensor folder below the installation path that C:\Prtg_Path.Txt names.
THomeSearch FindHomeDirectory(const std::string& startDirectory);

}  // namespace morvane

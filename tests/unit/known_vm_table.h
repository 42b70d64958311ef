// Fills the launcher's table of known VMs from jvm.cfg lines, for tests of what reads the table.
#pragma once

#include <string>
#include <vector>

#include "jvm_cfg.h"

inline void LoadTable(const std::vector<std::string>& lines) {
  knownVMs = nullptr;
  knownVMsCount = knownVMsLimit = 0;
  int number = 0;
  for (std::string line : lines) {
    line += "\n";
    ReadKnownVMLine(line.data(), ++number, "jvm.cfg");
  }
}

// The real VMs of the machine that end-to-end tests run on, and test names made from them.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// The real paths of each VM library found at configure time, oldest release first.
inline std::vector<std::string> RealVms() {
  std::vector<std::string> vms;
  std::istringstream list(JAVA_VM_LIBS);
  for (std::string vm; std::getline(list, vm, '|');)
    if (!vm.empty()) vms.push_back(vm);
  return vms;
}

// The Java installation holding a VM library (the directory above lib/server/libjvm.so).
inline std::string VmHome(const std::string& libjvm) {
  return std::filesystem::path(libjvm).parent_path().parent_path().parent_path().string();
}

// The VM's "java.version", as its installation's release file records it (JAVA_VERSION); empty when unknown.
inline std::string VmJavaVersion(const std::string& libjvm) {
  std::ifstream release(VmHome(libjvm) + "/release");
  for (std::string line; std::getline(release, line);)
    if (line.rfind("JAVA_VERSION=\"", 0) == 0) return line.substr(14, line.size() - 15);
  return "";
}

// The version text's first line begins so: java version "<java.version>".
inline std::string VersionLineStart(const std::string& libjvm) {
  return "java version \"" + VmJavaVersion(libjvm) + "\"";
}

// A test name made from the VM's installation directory.
inline std::string VmTestName(const ::testing::TestParamInfo<std::string>& param) {
  std::string name = std::filesystem::path(VmHome(param.param)).filename().string();
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace test_support

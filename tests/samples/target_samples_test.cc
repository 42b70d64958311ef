// Checks the builds made with the cross compilers: doubler.exe by its PE
// headers (and, when asked for, by running it under Wine), the PowerPC aborter
// by its ELF header and by running it under qemu-ppc.
#include "run_process.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using test_support::ExitedWith;
using test_support::KilledBySignal;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::WroteNothingToStdout;

// Configured paths are empty when the tool or the build is not there, and the
// matching *_MISSING text says why.
const std::string kDoublerExe = SAMPLES_DOUBLER_EXE;
const std::string kAborterPowerpc = SAMPLES_ABORTER_POWERPC;
const std::string kObjdump = SAMPLES_OBJDUMP;
const std::string kQemuPpc = SAMPLES_QEMU_PPC;
const std::string kWine = SAMPLES_WINE;

// Why a test cannot run on this machine; empty when it can.
std::string why_no_doubler_exe() {
  return kDoublerExe.empty() ? SAMPLES_DOUBLER_EXE_MISSING : "";
}

std::string why_no_objdump_check() {
  if (kDoublerExe.empty()) return why_no_doubler_exe();
  if (kObjdump.empty()) {
    return "no objdump was found when the build was configured "
           "(install binutils-mingw-w64-i686 or binutils)";
  }
  return "";
}

std::string why_no_aborter_powerpc() {
  return kAborterPowerpc.empty() ? SAMPLES_ABORTER_POWERPC_MISSING : "";
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// objdump's file header and private headers for doubler.exe.
ProcessResult objdump_doubler_exe() {
  return run_process({{kObjdump, "-f", "-p", kDoublerExe}, std::nullopt, false});
}

TEST(SamplesDoublerWin32, IsPe32ConsoleProgramForI386) {
  if (const std::string why = why_no_objdump_check(); !why.empty()) GTEST_SKIP() << why;
  const ProcessResult dump = objdump_doubler_exe();
  ASSERT_TRUE(ExitedWith(dump, 0));
  const std::string& text = dump.out;

  // pei-i386 is objdump's name for a PE image whose COFF machine is 0x14c.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(file format pei-i386\b)"))) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(architecture: i386\b)"))) << text;
  // Optional header magic 0x10b: PE32, not PE32+.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\nMagic\s+010b\b)"))) << text;
  // Subsystem 3: Windows character (console) subsystem.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\nSubsystem\s+00000003\b)"))) << text;
}

TEST(SamplesDoublerWin32, ImportsOnlySystemDllsWithPlainCRuntime) {
  if (const std::string why = why_no_objdump_check(); !why.empty()) GTEST_SKIP() << why;
  const ProcessResult dump = objdump_doubler_exe();
  ASSERT_TRUE(ExitedWith(dump, 0));

  std::set<std::string> imported;
  const std::regex dll_name(R"(DLL Name:\s*(\S+))");
  for (auto it = std::sregex_iterator(dump.out.begin(), dump.out.end(), dll_name);
       it != std::sregex_iterator(); ++it) {
    imported.insert(lower((*it)[1].str()));
  }

  const std::set<std::string> system_dlls = {"kernel32.dll", "msvcrt.dll"};
  for (const std::string& dll : imported) {
    EXPECT_TRUE(system_dlls.count(dll)) << "imports " << dll << ", not a system DLL\n"
                                        << dump.out;
  }
  EXPECT_TRUE(imported.count("msvcrt.dll")) << "does not use msvcrt.dll\n" << dump.out;
}

TEST(SamplesDoublerWin32, RunsUnderWine) {
  const char* wanted = std::getenv("SAMPLES_RUN_WINE");
  if (wanted == nullptr || std::string(wanted) != "1") {
    GTEST_SKIP() << "running doubler.exe under Wine is off; set SAMPLES_RUN_WINE=1 to run it "
                    "(needs wine32 on the i386 architecture, and qemu-user registered for "
                    "i386 binaries on machines that cannot run 32-bit x86 code)";
  }
  if (const std::string why = why_no_doubler_exe(); !why.empty()) GTEST_SKIP() << why;
  if (kWine.empty()) {
    GTEST_SKIP() << "wine was not found when the build was configured (install wine and wine32)";
  }

  // A fresh prefix, so nothing from the user's own Wine setup is involved.
  char prefix_template[] = "/tmp/samples-wine-XXXXXX";
  const char* prefix = mkdtemp(prefix_template);
  ASSERT_NE(prefix, nullptr);
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string setting = *entry;
    if (setting.rfind("WINEPREFIX=", 0) != 0 && setting.rfind("WINEDEBUG=", 0) != 0) {
      env.push_back(setting);
    }
  }
  env.push_back(std::string("WINEPREFIX=") + prefix);
  env.push_back("WINEDEBUG=-all");

  // Wine writes its own messages while it sets up a prefix, so only the exit
  // status of the program is checked.
  const ProcessResult result = run_process({{kWine, kDoublerExe, "a", "b"}, env, false});
  EXPECT_TRUE(ExitedWith(result, 0));
  std::error_code ignored;
  std::filesystem::remove_all(prefix, ignored);
}

uint16_t big_endian16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t big_endian32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

TEST(SamplesAborterPowerpc, IsStatic32BitBigEndianPowerpcElf) {
  if (const std::string why = why_no_aborter_powerpc(); !why.empty()) GTEST_SKIP() << why;
  std::ifstream file(kAborterPowerpc, std::ios::binary);
  ASSERT_TRUE(file) << "cannot open " << kAborterPowerpc;
  const std::vector<unsigned char> image{std::istreambuf_iterator<char>(file),
                                         std::istreambuf_iterator<char>()};
  ASSERT_GE(image.size(), sizeof(Elf32_Ehdr));
  const unsigned char* header = image.data();

  ASSERT_TRUE(std::equal(header, header + SELFMAG, ELFMAG)) << "not an ELF file";
  EXPECT_EQ(header[EI_CLASS], ELFCLASS32);
  ASSERT_EQ(header[EI_DATA], ELFDATA2MSB);
  EXPECT_EQ(big_endian16(header + offsetof(Elf32_Ehdr, e_machine)), EM_PPC);
  EXPECT_EQ(big_endian16(header + offsetof(Elf32_Ehdr, e_type)), ET_EXEC);

  // Linked statically: no program interpreter to look for under qemu-ppc.
  const uint32_t phoff = big_endian32(header + offsetof(Elf32_Ehdr, e_phoff));
  const uint16_t phentsize = big_endian16(header + offsetof(Elf32_Ehdr, e_phentsize));
  const uint16_t phnum = big_endian16(header + offsetof(Elf32_Ehdr, e_phnum));
  ASSERT_GE(phentsize, sizeof(Elf32_Phdr));
  ASSERT_LE(uint64_t{phoff} + uint64_t{phentsize} * phnum, image.size());
  for (uint16_t i = 0; i < phnum; ++i) {
    const unsigned char* entry = header + phoff + size_t{i} * phentsize;
    EXPECT_NE(big_endian32(entry + offsetof(Elf32_Phdr, p_type)), uint32_t{PT_INTERP})
        << "program header " << i << " names a dynamic loader";
  }
}

struct QemuRun {
  const char* name;
  bool ignore_sigabrt;
};

void PrintTo(const QemuRun& run, std::ostream* out) { *out << run.name; }

class SamplesAborterPowerpcUnderQemu : public ::testing::TestWithParam<QemuRun> {};

// qemu-ppc reports an uncaught guest signal on its own standard error and then
// ends itself by the same signal, so the parent sees what it would see on a
// PowerPC machine. Standard error is not checked for that reason.
TEST_P(SamplesAborterPowerpcUnderQemu, EndsByAbortUnlessItIsIgnored) {
  if (const std::string why = why_no_aborter_powerpc(); !why.empty()) GTEST_SKIP() << why;
  if (kQemuPpc.empty()) {
    GTEST_SKIP() << "qemu-ppc was not found when the build was configured (install qemu-user)";
  }
  const QemuRun& run = GetParam();
  const ProcessResult result =
      run_process({{kQemuPpc, kAborterPowerpc}, std::nullopt, run.ignore_sigabrt});
  if (run.ignore_sigabrt) {
    EXPECT_TRUE(ExitedWith(result, 0));
  } else {
    EXPECT_TRUE(KilledBySignal(result, SIGABRT));
  }
  EXPECT_TRUE(WroteNothingToStdout(result));
}

INSTANTIATE_TEST_SUITE_P(Invocations, SamplesAborterPowerpcUnderQemu,
                         ::testing::Values(QemuRun{"Default", false},
                                           QemuRun{"AbortIgnored", true}),
                         [](const ::testing::TestParamInfo<QemuRun>& run) {
                           return run.param.name;
                         });

}  // namespace

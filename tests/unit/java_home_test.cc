/*
 * Checks JudgeJavaHome against a table of layouts for the runtime image /opt/img. Each case gives
 * the path under which the launcher found its VM library, the real paths of the image's
 * lib/modules and of that library, and the verdict expected. A failing case is reported under its
 * name.
 */
#include "java_home.h"

#include <gtest/gtest.h>

namespace {

// Which installation a runtime image's module image and VM library lead to, by their real paths.
TEST(JavaHome, IsTheImageOnlyWhenItsModuleImageIsItsVmLibrarysOwn) {
  struct Case {
    const char* name;
    const char* vmLibrary;      // as the launcher found it
    const char* realModules;    // null: the image has no lib/modules
    const char* realVmLibrary;
    JavaHomeVerdict verdict;
  };
  // Every case shares this image, so a library path under /opt/img/ is inside it, while /opt/img2
  // in "outside, beside the image" is another directory, not a longer name of this one.
  const char* image = "/opt/img";
  // By these cases kJavaHome needs the real modules path to be lib/modules of the installation
  // holding the real library under lib/<flavour>/. A missing module image gives kNoJavaHome, and
  // each library found outside the image gives kVmFromElsewhere.
  const Case cases[] = {
      {"old layout", "/opt/img/lib/amd64/server/libjvm.so", nullptr, "/jvm/a/lib/server/libjvm.so", kNoJavaHome},
      {"one installation", "/opt/img/lib/amd64/server/libjvm.so", "/jvm/a/lib/modules", "/jvm/a/lib/server/libjvm.so",
       kJavaHome},
      {"another flavour of it", "/opt/img/lib/amd64/client/libjvm.so", "/jvm/a/lib/modules",
       "/jvm/a/lib/client/libjvm.so", kJavaHome},
      {"two installations", "/opt/img/lib/amd64/server/libjvm.so", "/jvm/a/lib/modules",
       "/jvm/b/lib/server/libjvm.so", kMixedInstallations},
      {"a name that only begins like it", "/opt/img/lib/amd64/server/libjvm.so", "/jvm/a/lib/modules",
       "/jvm/ab/lib/server/libjvm.so", kMixedInstallations},
      {"modules elsewhere in it", "/opt/img/lib/amd64/server/libjvm.so", "/jvm/a/modules",
       "/jvm/a/lib/server/libjvm.so", kMixedInstallations},
      {"a copied VM library", "/opt/img/lib/amd64/server/libjvm.so", "/jvm/a/lib/modules",
       "/opt/img/lib/amd64/server/libjvm.so", kMixedInstallations},
      {"the VM's link directory in the image", "/opt/img/lib/server/libjvm.so", "/jvm/a/lib/modules",
       "/jvm/a/lib/server/libjvm.so", kJavaHome},
      {"a VM named from outside", "/jvm/b/lib/server/libjvm.so", "/jvm/a/lib/modules", "/jvm/b/lib/server/libjvm.so",
       kVmFromElsewhere},
      {"outside, beside the image", "/opt/img2/lib/server/libjvm.so", "/jvm/a/lib/modules",
       "/jvm/b/lib/server/libjvm.so", kVmFromElsewhere},
      {"too short a library path", "/opt/img/lib/amd64/server/libjvm.so", "/lib/modules", "/libjvm.so",
       kMixedInstallations},
  };
  // Every case is judged against the same image, and the message names the case so a failure shows
  // which layout broke.
  for (const Case& c : cases)
    EXPECT_EQ(JudgeJavaHome(image, c.vmLibrary, c.realModules, c.realVmLibrary), c.verdict) << c.name;
}

}  // namespace

// The main method of the class to run, as the VM's release defines it. Before release 21 (and for a tool
// wrapper, whose tool class is fixed, and on 21 to 24 without --enable-preview) it is a public static
// main(String[]). From 25 (22 to 24 with --enable-preview) it is a main(String[]), static or of an instance, and
// only when the class has none a main(), static or of an instance; each may be public, protected or
// package-private, declared or inherited. Release 21 with --enable-preview tried the static forms first.
#pragma once

#include "jni_decls.h"

struct MainMethod {
    jmethodID id = nullptr;
    bool isStatic = true;
    bool takesArguments = true;  // main(String[]), else main()
    jmethodID constructor = nullptr;  // an instance main's: the constructor without parameters
};

enum MainMethodStatus {
    kMainFound,
    kMainFailed,          // a Java exception is pending
    kMainMissing,         // no static main(String[]) (the release's one form)
    kMainNotPublicForm,   // the static main(String[]) is not public (the release's one form)
    kMainNoForm,          // none of the forms
    kMainNoConstructor,   // an instance main, but no constructor without parameters that is not private
    kMainAbstractClass,   // an instance main of an abstract class or an interface
};

// Which main methods a release calls, and in which order it looks for them.
enum MainMethodRule {
    kMainPublicStaticOnly,  // the public static main(String[]) alone
    kMainStaticFirst,       // static main(String[]), static main(), an instance's main(String[]), its main()
    kMainArgumentsFirst,    // main(String[]), static or an instance's; only without one, main(), likewise
};

// The rule of the VM's release: the arguments first from 25, and from 22 with --enable-preview; the static forms
// first on 21 with --enable-preview; else the public static main(String[]).
MainMethodRule MainMethodRuleOf(int release, bool enablePreview);

// Finds the main method of `mainClass` that `rule` calls.
MainMethodStatus FindMainMethod(JNIEnv *env, jclass mainClass, MainMethodRule rule, MainMethod *main);

// Calls the main method with `arguments` (which main() does not take), on an instance made for it when it is an
// instance's. A Java exception is left pending when it throws (or its class's constructor does).
void CallMainMethod(JNIEnv *env, jclass mainClass, const MainMethod &main, jobjectArray arguments);

// The main method of the class to run, as the VM's release defines it. Before release 21 (and for a tool
// wrapper, whose tool class is fixed, and on 21 to 24 without --enable-preview) it is a public static
// main(String[]); from 25 (21 with --enable-preview) it may also be static without parameters, or a method of an
// instance made with the class's constructor without parameters, public, protected or package-private, declared
// or inherited.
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

// Whether the VM's release lets the main method take every form: from 25, or from 21 with --enable-preview.
bool MainMethodFormsOf(int release, bool enablePreview);

// Finds the main method of `mainClass`: of every form when `allForms`, else the public static main(String[]).
MainMethodStatus FindMainMethod(JNIEnv *env, jclass mainClass, bool allForms, MainMethod *main);

// Calls the main method with `arguments` (which main() does not take), on an instance made for it when it is an
// instance's. A Java exception is left pending when it throws (or its class's constructor does).
void CallMainMethod(JNIEnv *env, jclass mainClass, const MainMethod &main, jobjectArray arguments);

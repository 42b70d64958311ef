#include "main_method.h"

namespace {

// The modifiers of java.lang.reflect.Modifier that decide.
constexpr jint kPublic = 0x1, kPrivate = 0x2, kStatic = 0x8, kInterface = 0x200, kAbstract = 0x400;

constexpr const char *kWithArguments = "([Ljava/lang/String;)V";
constexpr const char *kWithout = "()V";

bool Pending(JNIEnv *env) { return (*env)->ExceptionCheck(env) != JNI_FALSE; }

// The modifiers of the object's getModifiers(): of a reflected method, a constructor or a class; -1 with the
// exception pending when it cannot be asked.
jint ModifiersOf(JNIEnv *env, jobject reflected) {
    if (reflected == nullptr) return -1;
    jclass type = (*env)->GetObjectClass(env, reflected);
    jmethodID getModifiers = type != nullptr ? (*env)->GetMethodID(env, type, "getModifiers", "()I") : nullptr;
    if (getModifiers == nullptr) return -1;
    jint modifiers = (*env)->CallIntMethod(env, reflected, getModifiers);
    return Pending(env) ? -1 : modifiers;
}

// The method's modifiers; -1 with the exception pending when they cannot be had.
jint MethodModifiers(JNIEnv *env, jclass cls, jmethodID id, bool isStatic) {
    return ModifiersOf(env, (*env)->ToReflectedMethod(env, cls, id, isStatic ? JNI_TRUE : JNI_FALSE));
}

// The method `main` of `signature`, static or of an instance, declared or inherited, when it is one the class
// can run: not private, and an instance's not abstract. Null otherwise; a failed lookup's NoSuchMethodError is
// no fault, and is cleared. *failed is set when an exception other than that is pending.
jmethodID RunnableMain(JNIEnv *env, jclass cls, bool isStatic, const char *signature, bool *failed) {
    jmethodID id = isStatic ? (*env)->GetStaticMethodID(env, cls, "main", signature)
                            : (*env)->GetMethodID(env, cls, "main", signature);
    if (id == nullptr) {
        (*env)->ExceptionClear(env);
        return nullptr;
    }
    jint modifiers = MethodModifiers(env, cls, id, isStatic);
    if (modifiers < 0) {
        *failed = true;
        return nullptr;
    }
    bool runnable = (modifiers & kPrivate) == 0 && ((modifiers & kStatic) != 0) == isStatic &&
                    (isStatic || (modifiers & kAbstract) == 0);
    return runnable ? id : nullptr;
}

// The release's one form: a public static main(String[]).
MainMethodStatus FindPublicStaticMain(JNIEnv *env, jclass cls, MainMethod *main) {
    main->id = (*env)->GetStaticMethodID(env, cls, "main", kWithArguments);
    if (main->id == nullptr) return Pending(env) ? kMainFailed : kMainMissing;
    jint modifiers = MethodModifiers(env, cls, main->id, true);
    if (modifiers < 0) return kMainFailed;
    return (modifiers & kPublic) != 0 ? kMainFound : kMainNotPublicForm;
}

// An instance main needs an instance: the class's constructor without parameters, not private, of a class that
// can be made.
MainMethodStatus FindConstructor(JNIEnv *env, jclass cls, MainMethod *main) {
    jint classModifiers = ModifiersOf(env, cls);
    if (classModifiers < 0) return kMainFailed;
    if ((classModifiers & (kAbstract | kInterface)) != 0) return kMainAbstractClass;
    main->constructor = (*env)->GetMethodID(env, cls, "<init>", kWithout);
    if (main->constructor == nullptr) {
        (*env)->ExceptionClear(env);
        return kMainNoConstructor;
    }
    jint modifiers = MethodModifiers(env, cls, main->constructor, false);
    if (modifiers < 0) return kMainFailed;
    return (modifiers & kPrivate) == 0 ? kMainFound : kMainNoConstructor;
}

}  // namespace

MainMethodRule MainMethodRuleOf(int release, bool enablePreview) {
    if (release >= 25 || (release >= 22 && enablePreview)) return kMainArgumentsFirst;
    if (release >= 21 && enablePreview) return kMainStaticFirst;
    return kMainPublicStaticOnly;
}

MainMethodStatus FindMainMethod(JNIEnv *env, jclass mainClass, MainMethodRule rule, MainMethod *main) {
    if (rule == kMainPublicStaticOnly) return FindPublicStaticMain(env, mainClass, main);
    struct Form {
        bool isStatic;
        bool takesArguments;
    };
    static const Form kStaticFirst[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    static const Form kArgumentsFirst[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    const Form(&forms)[4] = rule == kMainStaticFirst ? kStaticFirst : kArgumentsFirst;
    for (const Form &form : forms) {
        bool failed = false;
        main->id = RunnableMain(env, mainClass, form.isStatic, form.takesArguments ? kWithArguments : kWithout,
                                &failed);
        if (failed) return kMainFailed;
        if (main->id == nullptr) continue;
        main->isStatic = form.isStatic;
        main->takesArguments = form.takesArguments;
        return form.isStatic ? kMainFound : FindConstructor(env, mainClass, main);
    }
    return kMainNoForm;
}

void CallMainMethod(JNIEnv *env, jclass mainClass, const MainMethod &main, jobjectArray arguments) {
    if (main.isStatic) {
        if (main.takesArguments) (*env)->CallStaticVoidMethod(env, mainClass, main.id, arguments);
        else (*env)->CallStaticVoidMethod(env, mainClass, main.id);
        return;
    }
    jobject instance = (*env)->NewObject(env, mainClass, main.constructor);
    if (instance == nullptr) return;
    if (main.takesArguments) (*env)->CallVoidMethod(env, instance, main.id, arguments);
    else (*env)->CallVoidMethod(env, instance, main.id);
}

// Our own declarations of the JNI invocation interface and of the JNI function tables, for Linux x86-64
// (LP64, C calling convention). Only the table entries that this project calls are named; the others are
// padding. Every named entry's index is checked below, since a wrong index shows up only against a real VM.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdarg.h>

extern "C" {

// These are fixed-width JNI primitive types: jboolean is one unsigned byte, jint 32 bits and jlong
// 64 bits, matching what the VM passes.
typedef uint8_t jboolean;
typedef int8_t jbyte;
typedef uint16_t jchar;
typedef int16_t jshort;
typedef int32_t jint;
typedef int32_t jsize;
typedef int64_t jlong;
typedef float jfloat;
typedef double jdouble;

// The references are opaque pointers that are never dereferenced here. jclass, jstring and the
// array types are mere aliases of jobject, so the compiler does not tell them apart.
struct _jobject;
typedef _jobject *jobject;
typedef jobject jclass;
typedef jobject jstring;
typedef jobject jthrowable;
typedef jobject jarray;
typedef jobject jobjectArray;
typedef jobject jbyteArray;

struct _jmethodID;
typedef _jmethodID *jmethodID;

// The underlying types give the constants the widths of jboolean and jint.
enum : jboolean { JNI_FALSE = 0, JNI_TRUE = 1 };
enum : jint {
    JNI_OK = 0,
    JNI_ERR = -1,
    JNI_EVERSION = -3,
    // A JNI version holds the major number in its high 16 bits and the minor in its low 16 bits,
    // so 0x00010002 is 1.2.
    JNI_VERSION_1_1 = 0x00010001,
    JNI_VERSION_1_2 = 0x00010002,
};

struct JNINativeInterface_;
struct JNIInvokeInterface_;
// JNIEnv is a pointer to the table, so a JNIEnv* is a pointer to that pointer, and calls read
// (*env)->FindClass(env, ...).
typedef const JNINativeInterface_ *JNIEnv;
typedef const JNIInvokeInterface_ *JavaVM;

// This is the record RegisterNatives takes one array of: a Java method name, its signature and the
// native function.
struct JNINativeMethod {
    const char *name;
    const char *signature;
    void *fnPtr;
};

// Every slot is one pointer wide. The padding arrays fill the slots this project does not call so
// that each named slot lands at its index; for example, pad35_48 fills slots 35 to 48 and puts
// CallIntMethod at 49.
struct JNINativeInterface_ {
    void *reserved0_4[5];                                                                    // 0-4
    jclass (*DefineClass)(JNIEnv *, const char *, jobject, const jbyte *, jsize);            // 5
    jclass (*FindClass)(JNIEnv *, const char *);                                             // 6
    void *pad7_8[2];
    jobject (*ToReflectedMethod)(JNIEnv *, jclass, jmethodID, jboolean);                     // 9
    void *pad10_13[4];
    jint (*ThrowNew)(JNIEnv *, jclass, const char *);                                        // 14
    jthrowable (*ExceptionOccurred)(JNIEnv *);                                               // 15
    void (*ExceptionDescribe)(JNIEnv *);                                                     // 16
    void (*ExceptionClear)(JNIEnv *);                                                        // 17
    void *pad18;
    jint (*PushLocalFrame)(JNIEnv *, jint);                                                  // 19
    jobject (*PopLocalFrame)(JNIEnv *, jobject);                                             // 20
    jobject (*NewGlobalRef)(JNIEnv *, jobject);                                              // 21
    void *pad22;
    void (*DeleteLocalRef)(JNIEnv *, jobject);                                               // 23
    jboolean (*IsSameObject)(JNIEnv *, jobject, jobject);                                    // 24
    void *pad25_27[3];
    // Arguments after the method ID follow C variadic promotion, so jboolean, jchar and jshort
    // arrive as int and jfloat as double.
    jobject (*NewObject)(JNIEnv *, jclass, jmethodID, ...);                                  // 28
    void *pad29_30[2];
    jclass (*GetObjectClass)(JNIEnv *, jobject);                                             // 31
    void *pad32;
    jmethodID (*GetMethodID)(JNIEnv *, jclass, const char *, const char *);                  // 33
    jobject (*CallObjectMethod)(JNIEnv *, jobject, jmethodID, ...);                          // 34
    void *pad35_48[14];
    jint (*CallIntMethod)(JNIEnv *, jobject, jmethodID, ...);                                // 49
    void *pad50_60[11];
    void (*CallVoidMethod)(JNIEnv *, jobject, jmethodID, ...);                               // 61
    void *pad62_112[51];
    jmethodID (*GetStaticMethodID)(JNIEnv *, jclass, const char *, const char *);            // 113
    jobject (*CallStaticObjectMethod)(JNIEnv *, jclass, jmethodID, ...);                     // 114
    void *pad115_116[2];
    jboolean (*CallStaticBooleanMethod)(JNIEnv *, jclass, jmethodID, ...);                   // 117
    void *pad118_128[11];
    jint (*CallStaticIntMethod)(JNIEnv *, jclass, jmethodID, ...);                           // 129
    void *pad130_140[11];
    void (*CallStaticVoidMethod)(JNIEnv *, jclass, jmethodID, ...);                          // 141
    void *pad142_166[25];
    jstring (*NewStringUTF)(JNIEnv *, const char *);                                         // 167
    void *pad168;
    const char *(*GetStringUTFChars)(JNIEnv *, jstring, jboolean *);                         // 169
    void (*ReleaseStringUTFChars)(JNIEnv *, jstring, const char *);                          // 170
    jsize (*GetArrayLength)(JNIEnv *, jarray);                                               // 171
    jobjectArray (*NewObjectArray)(JNIEnv *, jsize, jclass, jobject);                        // 172
    jobject (*GetObjectArrayElement)(JNIEnv *, jobjectArray, jsize);                         // 173
    void (*SetObjectArrayElement)(JNIEnv *, jobjectArray, jsize, jobject);                   // 174
    void *pad175;
    jbyteArray (*NewByteArray)(JNIEnv *, jsize);                                             // 176
    void *pad177_199[23];
    void (*GetByteArrayRegion)(JNIEnv *, jbyteArray, jsize, jsize, jbyte *);                 // 200
    void *pad201_207[7];
    void (*SetByteArrayRegion)(JNIEnv *, jbyteArray, jsize, jsize, const jbyte *);           // 208
    void *pad209_214[6];
    jint (*RegisterNatives)(JNIEnv *, jclass, const JNINativeMethod *, jint);               // 215
    void *pad216_227[12];
    jboolean (*ExceptionCheck)(JNIEnv *);                                                    // 228
    // The trailing four slots bring the table to 233 entries, the size asserted below.
    void *pad229_232[4];
};

// Three reserved slots come first, so DestroyJavaVM sits at slot 3.
struct JNIInvokeInterface_ {
    void *reserved0_2[3];
    jint (*DestroyJavaVM)(JavaVM *);                                                         // 3
    jint (*AttachCurrentThread)(JavaVM *, void **, void *);                                  // 4
    jint (*DetachCurrentThread)(JavaVM *);                                                   // 5
    jint (*GetEnv)(JavaVM *, void **, jint);                                                 // 6
    jint (*AttachCurrentThreadAsDaemon)(JavaVM *, void **, void *);                          // 7
};

// On LP64 each option is two pointers, 16 bytes.
struct JavaVMOption {
    char *optionString;
    void *extraInfo;
};

// The layout is version at 0, nOptions at 4, the options pointer at 8 with no gap, and
// ignoreUnrecognized at 16, followed by padding up to 24.
struct JavaVMInitArgs {
    jint version;
    jint nOptions;
    JavaVMOption *options;
    jboolean ignoreUnrecognized;
};

// The JNI 1.1 initialization-arguments record, used only to ask the VM for its default thread stack size.
struct JniInitArgs11 {
    jint version;
    char **properties;
    jint checkSource;
    jint nativeStackSize;
    jint javaStackSize;
    jint minHeapSize;
    jint maxHeapSize;
    jint verifyMode;
    char *classpath;
    jint (*vfprintf)(FILE *, const char *, va_list);
    void (*exit)(jint);
    void (*abort)(void);
    jint enableClassGC;
    jint enableVerboseGC;
    jint disableAsyncGC;
    jint verbose;
    jboolean debugging;
    jint debugPort;
};

// The pointer parameters are untyped, so callers cast their JNIEnv** to void** and pass whichever
// argument record the call expects.
typedef jint (*CreateJavaVM_t)(JavaVM **pvm, void **penv, void *args);
typedef jint (*GetDefaultJavaVMInitArgs_t)(void *args);

}  // extern "C"

// Dividing offsets into pointer-sized slots turns a field's position into its table index, and
// #field names the field in the failure message.
#define JNI_SLOT_AT(table, field, index) \
    static_assert(offsetof(table, field) == (index) * sizeof(void *), #field " is not at index " #index)
JNI_SLOT_AT(JNINativeInterface_, DefineClass, 5);
JNI_SLOT_AT(JNINativeInterface_, FindClass, 6);
JNI_SLOT_AT(JNINativeInterface_, ToReflectedMethod, 9);
JNI_SLOT_AT(JNINativeInterface_, ThrowNew, 14);
JNI_SLOT_AT(JNINativeInterface_, ExceptionOccurred, 15);
JNI_SLOT_AT(JNINativeInterface_, ExceptionDescribe, 16);
JNI_SLOT_AT(JNINativeInterface_, ExceptionClear, 17);
JNI_SLOT_AT(JNINativeInterface_, PushLocalFrame, 19);
JNI_SLOT_AT(JNINativeInterface_, PopLocalFrame, 20);
JNI_SLOT_AT(JNINativeInterface_, NewGlobalRef, 21);
JNI_SLOT_AT(JNINativeInterface_, DeleteLocalRef, 23);
JNI_SLOT_AT(JNINativeInterface_, IsSameObject, 24);
JNI_SLOT_AT(JNINativeInterface_, NewObject, 28);
JNI_SLOT_AT(JNINativeInterface_, GetObjectClass, 31);
JNI_SLOT_AT(JNINativeInterface_, GetMethodID, 33);
JNI_SLOT_AT(JNINativeInterface_, CallObjectMethod, 34);
JNI_SLOT_AT(JNINativeInterface_, CallIntMethod, 49);
JNI_SLOT_AT(JNINativeInterface_, CallVoidMethod, 61);
JNI_SLOT_AT(JNINativeInterface_, GetStaticMethodID, 113);
JNI_SLOT_AT(JNINativeInterface_, CallStaticObjectMethod, 114);
JNI_SLOT_AT(JNINativeInterface_, CallStaticBooleanMethod, 117);
JNI_SLOT_AT(JNINativeInterface_, CallStaticIntMethod, 129);
JNI_SLOT_AT(JNINativeInterface_, CallStaticVoidMethod, 141);
JNI_SLOT_AT(JNINativeInterface_, NewStringUTF, 167);
JNI_SLOT_AT(JNINativeInterface_, GetStringUTFChars, 169);
JNI_SLOT_AT(JNINativeInterface_, ReleaseStringUTFChars, 170);
JNI_SLOT_AT(JNINativeInterface_, GetArrayLength, 171);
JNI_SLOT_AT(JNINativeInterface_, NewObjectArray, 172);
JNI_SLOT_AT(JNINativeInterface_, GetObjectArrayElement, 173);
JNI_SLOT_AT(JNINativeInterface_, SetObjectArrayElement, 174);
JNI_SLOT_AT(JNINativeInterface_, NewByteArray, 176);
JNI_SLOT_AT(JNINativeInterface_, GetByteArrayRegion, 200);
JNI_SLOT_AT(JNINativeInterface_, SetByteArrayRegion, 208);
JNI_SLOT_AT(JNINativeInterface_, RegisterNatives, 215);
JNI_SLOT_AT(JNINativeInterface_, ExceptionCheck, 228);
// The size check catches a miscounted padding array after the last named slot, which no offset
// assertion would reveal.
static_assert(sizeof(JNINativeInterface_) == 233 * sizeof(void *), "the native table has 233 entries");
JNI_SLOT_AT(JNIInvokeInterface_, DestroyJavaVM, 3);
JNI_SLOT_AT(JNIInvokeInterface_, DetachCurrentThread, 5);
JNI_SLOT_AT(JNIInvokeInterface_, AttachCurrentThreadAsDaemon, 7);
static_assert(offsetof(JavaVMInitArgs, nOptions) == 4 && offsetof(JavaVMInitArgs, options) == 8 &&
              offsetof(JavaVMInitArgs, ignoreUnrecognized) == 16, "JavaVMInitArgs layout");
static_assert(sizeof(JavaVMOption) == 16, "JavaVMOption layout");
// 24 is the offset worked out above: 4 bytes of version, 4 of padding, an 8-byte pointer, then
// three jint fields.
static_assert(offsetof(JniInitArgs11, javaStackSize) == 24, "JniInitArgs11 layout");
#undef JNI_SLOT_AT

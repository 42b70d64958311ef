#include "platform_strings.h"

#include <string.h>

// The system property `name`, or null.
static jstring SystemProperty(JNIEnv *env, const char *name) {
    jstring property = (*env)->NewStringUTF(env, name);
    if (property == nullptr) return nullptr;
    jclass system = (*env)->FindClass(env, "java/lang/System");
    if (system == nullptr) return nullptr;
    jmethodID getProperty =
        (*env)->GetStaticMethodID(env, system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    if (getProperty == nullptr) return nullptr;
    return static_cast<jstring>((*env)->CallStaticObjectMethod(env, system, getProperty, property));
}

// The encoding of the platform's texts (arguments, file names): "zarn.jnu.encoding" when the run sets it, else
// the locale's character set as the VM reports it ("native.encoding", from release 17 on; before, the default
// charset is that character set). Null when neither is there; kept once the VM has given a value.
static jstring getPlatformEncoding(JNIEnv *env, PlatformEncoding *encoding) {
    if (encoding->name != nullptr) return encoding->name;
    encoding->name = SystemProperty(env, "zarn.jnu.encoding");
    if (encoding->name == nullptr && (*env)->ExceptionOccurred(env) == nullptr)
        encoding->name = SystemProperty(env, "native.encoding");
    return encoding->name;
}

static jboolean isEncodingSupported(JNIEnv *env, jstring encoding) {
    jclass charset = (*env)->FindClass(env, "java/nio/charset/Charset");
    if (charset == nullptr) return JNI_FALSE;
    jmethodID isSupported = (*env)->GetStaticMethodID(env, charset, "isSupported", "(Ljava/lang/String;)Z");
    if (isSupported == nullptr) return JNI_FALSE;
    jboolean supported = (*env)->CallStaticBooleanMethod(env, charset, isSupported, encoding);
    // An illegal name (empty, or with a blank) throws instead of answering; it is simply not supported, and
    // no JNI call may follow with its exception pending.
    if ((*env)->ExceptionOccurred(env) != nullptr) {
        (*env)->ExceptionClear(env);
        return JNI_FALSE;
    }
    return supported;
}

// Decodes the bytes with the named encoding, or with the VM's default charset when there is no usable name.
// Without a name the support check is not asked at all: current VMs throw for a null charset name.
static jstring DecodeBytes(JNIEnv *env, jbyteArray bytes, jstring encoding) {
    jclass stringClass = (*env)->FindClass(env, "java/lang/String");
    if (stringClass == nullptr) return nullptr;
    if (encoding != nullptr && isEncodingSupported(env, encoding) == JNI_TRUE) {
        jmethodID ctor = (*env)->GetMethodID(env, stringClass, "<init>", "([BLjava/lang/String;)V");
        if (ctor == nullptr) return nullptr;
        return (*env)->NewObject(env, stringClass, ctor, bytes, encoding);
    }
    jmethodID ctor = (*env)->GetMethodID(env, stringClass, "<init>", "([B)V");
    if (ctor == nullptr) return nullptr;
    return (*env)->NewObject(env, stringClass, ctor, bytes);
}

jstring NewPlatformString(JNIEnv *env, PlatformEncoding *platformEncoding, const char *text) {
    if (text == nullptr) return nullptr;
    jstring encoding = getPlatformEncoding(env, platformEncoding);
    auto length = static_cast<jsize>(strlen(text));
    jbyteArray bytes = (*env)->NewByteArray(env, length);
    if (bytes == nullptr) return nullptr;
    (*env)->SetByteArrayRegion(env, bytes, 0, length, reinterpret_cast<const jbyte *>(text));
    if ((*env)->ExceptionOccurred(env) != nullptr) return nullptr;
    jstring result = DecodeBytes(env, bytes, encoding);
    (*env)->DeleteLocalRef(env, bytes);
    return result;
}

jobjectArray NewStringArray(JNIEnv *env, int count) {
    jclass stringClass = (*env)->FindClass(env, "java/lang/String");
    if (stringClass == nullptr) return nullptr;
    return (*env)->NewObjectArray(env, count, stringClass, nullptr);
}

bool SetPlatformStringElement(JNIEnv *env, PlatformEncoding *encoding, jobjectArray array, int index,
                              const char *text) {
    jstring element = NewPlatformString(env, encoding, text);
    if (element == nullptr) return false;
    (*env)->SetObjectArrayElement(env, array, index, element);
    (*env)->DeleteLocalRef(env, element);
    return true;
}

jobjectArray NewPlatformStringArray(JNIEnv *env, PlatformEncoding *encoding, const char *const *texts, int count) {
    jobjectArray array = NewStringArray(env, count);
    for (int i = 0; array != nullptr && i < count; i++)
        if (!SetPlatformStringElement(env, encoding, array, i, texts[i])) return nullptr;
    return array;
}

#include "Android/DORVInterpreterNatives.h"

#include "Android/AndroidJNI.h"
#include "Android/DORVInterpreterAndroid.h"

#include <trelvo/GestureHandler.h>
#include <trelvo/android/ITrelvoSDKAndroid.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace trelvo {
namespace android {

std::string fromJavaText(JNIEnv* env, jstring text)
{
    if (!text)
        return std::string();
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (!chars)
        return std::string();
    const Path converted = Path::fromJNIModifiedUTF8(chars);
    env->ReleaseStringUTFChars(text, chars);
    return converted.asUTF8() ? converted.asUTF8() : "";
}

namespace {

jstring toJava(JNIEnv* env, const std::string& text)
{
    return env->NewStringUTF(Path::fromUTF8(text.c_str()).asJNIModifiedUTF8().c_str());
}

std::string text(const PathOrURL& value)
{
    if (value.isPath())
        return value.asPath().asUTF8() ? value.asPath().asUTF8() : "";
    return std::string(value.asURL().c_str());
}

}  // namespace

// The native object of a Java interpreter: the Java side's operations go up
// to the Java object (held weakly: the Java object owns this one).
class DORVInterpreterAndroidPeer : public DORVInterpreterAndroid {
public:
    DORVInterpreterAndroidPeer(JNIEnv* env, jobject self) : m_self(env->NewWeakGlobalRef(self)) {}
    ~DORVInterpreterAndroidPeer() override
    {
        if (JNIEnv* env = getJNIEnv())
            env->DeleteWeakGlobalRef(m_self);
    }

    void loadDORVWebPage(const PathOrURL& page) override
    {
        call("loadDORVWebPage", "(Ljava/lang/String;)V", {text(page)});
    }
    void executeJavaScript(const std::string& script) override
    {
        call("executeJavaScript", "(Ljava/lang/String;)V", {script});
    }
    void playVideo(const std::string& url, const PathOrURL& video) override
    {
        call("playVideo", "(Ljava/lang/String;Ljava/lang/String;)V", {url, text(video)});
    }
    void playSound(const std::string& key, const PathOrURL& sound, const Path& localFile) override
    {
        call("playSound", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
             {key, text(sound), text(PathOrURL(localFile))});
    }
    void stopSound(const std::string& key, const PathOrURL& sound, const Path& localFile, bool pause) override
    {
        call("stopSound", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V",
             {key, text(sound), text(PathOrURL(localFile))}, pause);
    }
    void openWebsite(const std::string& url, const std::string& target, bool external) override
    {
        call("openWebsite", "(Ljava/lang/String;Ljava/lang/String;Z)V", {url, target}, external);
    }
    void textToSpeech(const std::string& t) override { call("textToSpeech", "(Ljava/lang/String;)V", {t}); }

private:
    // Calls a void Java method taking the texts (and, when the signature
    // has one, a final boolean).
    void call(const char* method, const char* signature, std::initializer_list<std::string> texts,
              bool flag = false)
    {
        JNIEnv* env = getJNIEnv();
        if (!env)
            return;
        jobject self = env->NewLocalRef(m_self);
        if (!self)
            return;
        jclass cls = env->GetObjectClass(self);
        jmethodID id = env->GetMethodID(cls, method, signature);
        if (id) {
            jvalue args[4];
            int n = 0;
            for (const std::string& t : texts)
                args[n++].l = toJava(env, t);
            if (std::string(signature).find("Z)") != std::string::npos)
                args[n++].z = flag ? JNI_TRUE : JNI_FALSE;
            env->CallVoidMethodA(self, id, args);
            for (int i = 0; i < static_cast<int>(texts.size()); ++i)
                env->DeleteLocalRef(args[i].l);
        }
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            env->ExceptionClear();
        }
        env->DeleteLocalRef(cls);
        env->DeleteLocalRef(self);
    }

    jweak m_self;
};

}  // namespace android
}  // namespace trelvo

namespace {

trelvo::DORVInterpreterAndroid* peer(jlong handle)
{
    return reinterpret_cast<trelvo::DORVInterpreterAndroid*>(static_cast<intptr_t>(handle));
}

}  // namespace

JNIEXPORT jlong JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeNew(JNIEnv* env, jobject self)
{
    trelvo::DORVInterpreterAndroid* interpreter = new trelvo::android::DORVInterpreterAndroidPeer(env, self);
    return static_cast<jlong>(reinterpret_cast<intptr_t>(interpreter));
}

JNIEXPORT void JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeDelete(JNIEnv*, jclass, jlong handle)
{
    delete peer(handle);
}

JNIEXPORT void JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeInitialize(JNIEnv*, jclass, jlong handle,
                                                                                  jlong sdk, jlong gestureHandler)
{
    if (trelvo::DORVInterpreterAndroid* interpreter = peer(handle))
        interpreter->initialize(reinterpret_cast<trelvo::ITrelvoSDKAndroid*>(static_cast<intptr_t>(sdk)),
                                reinterpret_cast<trelvo::GestureHandler*>(static_cast<intptr_t>(gestureHandler)));
}

JNIEXPORT void JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeUpdate(JNIEnv*, jclass, jlong handle)
{
    if (trelvo::DORVInterpreterAndroid* interpreter = peer(handle))
        interpreter->update();
}

JNIEXPORT jboolean JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeLoadDORVFile(JNIEnv* env, jclass,
                                                                                        jlong handle, jstring file)
{
    trelvo::DORVInterpreterAndroid* interpreter = peer(handle);
    if (!interpreter || !file)
        return JNI_FALSE;
    const std::string name = trelvo::android::fromJavaText(env, file);
    return interpreter->loadDORVFile(trelvo::Path::fromUTF8(name.c_str())) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeLoadFinished(JNIEnv*, jclass, jlong handle)
{
    if (trelvo::DORVInterpreterAndroid* interpreter = peer(handle))
        interpreter->loadFinished();
}

JNIEXPORT void JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeOnDetailViewClosed(JNIEnv*, jclass,
                                                                                          jlong handle)
{
    if (trelvo::DORVInterpreterAndroid* interpreter = peer(handle))
        interpreter->onDetailViewClosed();
}

JNIEXPORT jboolean JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeProcessURL(JNIEnv* env, jclass,
                                                                                      jlong handle, jstring text)
{
    trelvo::DORVInterpreterAndroid* interpreter = peer(handle);
    if (!interpreter)
        return JNI_FALSE;
    return interpreter->processURL(trelvo::android::fromJavaText(env, text)) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeGetBasePath(JNIEnv* env, jclass,
                                                                                      jlong handle)
{
    trelvo::DORVInterpreterAndroid* interpreter = peer(handle);
    const trelvo::Path base = interpreter ? interpreter->getBasePath() : trelvo::Path();
    return env->NewStringUTF(base.asJNIModifiedUTF8().c_str());
}

JNIEXPORT void JNICALL Java_com_trelvo_sdk_DORVInterpreterAndroid_nativeCallMediaEvent(JNIEnv* env, jclass,
                                                                                      jlong handle, jstring id,
                                                                                      jint kind)
{
    if (trelvo::DORVInterpreterAndroid* interpreter = peer(handle))
        interpreter->callMediaEvent(trelvo::android::fromJavaText(env, id), kind);
}

package com.trelvo.sdk;

import java.io.File;

/**
 * The DORV interpreter of the Android SDK. The native side owns the content
 * client; an application subclasses this class to show the scene in its web
 * view: it loads pages (loadDORVWebPage), runs the engine's script texts in
 * the page (executeJavaScript), hands the page's queued calls to processURL
 * and plays media. The operations below with empty bodies are called by the
 * native side.
 */
public class DORVInterpreterAndroid {
    protected long swigCPtr;

    public DORVInterpreterAndroid() {
        swigCPtr = nativeNew();
    }

    public static long getCPtr(DORVInterpreterAndroid obj) {
        return obj == null ? 0 : obj.swigCPtr;
    }

    /** Frees the native interpreter (and its content client). */
    public synchronized void delete() {
        if (swigCPtr != 0) {
            nativeDelete(swigCPtr);
            swigCPtr = 0;
        }
    }

    /** sdk and gestureHandler: native addresses (getCPtr of their proxies); 0 for none. */
    public void initialize(long sdk, long gestureHandler) {
        nativeInitialize(swigCPtr, sdk, gestureHandler);
    }

    public void initialize(long sdk) {
        initialize(sdk, 0);
    }

    public void update() {
        nativeUpdate(swigCPtr);
    }

    public boolean loadDORVFile(File file) {
        return file != null && nativeLoadDORVFile(swigCPtr, file.getPath());
    }

    public void loadChannel(int channelID) {}

    public void loadFinished() {
        nativeLoadFinished(swigCPtr);
    }

    public void onDetailViewClosed() {
        nativeOnDetailViewClosed(swigCPtr);
    }

    /** The page's queued call texts ("dorv://..." joined by ";"). */
    public boolean processURL(String text) {
        return nativeProcessURL(swigCPtr, text);
    }

    /** The folder of the scene file loaded last. */
    public String getBasePath() {
        return nativeGetBasePath(swigCPtr);
    }

    /** kind: 0 website closed, 1 video closed, 2 sound complete, 3 calendar event done. */
    public void callMediaEvent(String identifier, int kind) {
        nativeCallMediaEvent(swigCPtr, identifier, kind);
    }

    /** A page path, or a URL (relative ones lie in getBasePath()). */
    public void loadDORVWebPage(String page) {}

    public void executeJavaScript(String script) {}

    public void playVideo(String url, String video) {}

    public void playSound(String soundKey, String sound, String localFile) {}

    public void stopSound(String soundKey, String sound, String localFile, boolean pauseOnly) {}

    public void openWebsite(String url, String target, boolean external) {}

    public void openWebsite(String url, String target) {
        openWebsite(url, target, false);
    }

    public void textToSpeech(String text) {}

    private native long nativeNew();

    private static native void nativeDelete(long peer);

    private static native void nativeInitialize(long peer, long sdk, long gestureHandler);

    private static native void nativeUpdate(long peer);

    private static native boolean nativeLoadDORVFile(long peer, String file);

    private static native void nativeLoadFinished(long peer);

    private static native void nativeOnDetailViewClosed(long peer);

    private static native boolean nativeProcessURL(long peer, String text);

    private static native String nativeGetBasePath(long peer);

    private static native void nativeCallMediaEvent(long peer, String identifier, int kind);
}

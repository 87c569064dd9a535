package com.trelvo.sdk;

import android.app.Activity;

/** The device sensors of the Android SDK (location, gravity, heading). */
public class SensorsComponentAndroid {
    private long swigCPtr;

    protected SensorsComponentAndroid(Activity activity) {
        swigCPtr = nativeCreate();
    }

    public static SensorsComponentAndroid createSensorsComponentAndroid(Activity activity) {
        if (activity == null)
            return null;
        return new SensorsComponentAndroid(activity);
    }

    public static long getCPtr(SensorsComponentAndroid obj) {
        return obj == null ? 0 : obj.swigCPtr;
    }

    private static native long nativeCreate();
}

package com.trelvo.unity;

/** Gives Unity's Java side the plug-in's SDK instance. */
public class UnityProxy {
    /** The address of the plug-in's SDK, 0 while none exists. */
    public static native long getTrelvoSDKUnity();
}

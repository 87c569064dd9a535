package com.trelvo.sdk;

/** Proxy of a native face detector. */
public class IFaceDetector {
    protected long swigCPtr;

    protected IFaceDetector(long cPtr) {
        swigCPtr = cPtr;
    }

    /** The address of the native detector, 0 for none. */
    public static long getCPtr(IFaceDetector obj) {
        return obj == null ? 0 : obj.swigCPtr;
    }
}

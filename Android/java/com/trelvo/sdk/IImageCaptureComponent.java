package com.trelvo.sdk;

/** Proxy of a native capture component. */
public class IImageCaptureComponent {
    protected long swigCPtr;

    protected IImageCaptureComponent(long cPtr) {
        swigCPtr = cPtr;
    }

    /** The address of the native component, 0 for none. */
    public static long getCPtr(IImageCaptureComponent obj) {
        return obj == null ? 0 : obj.swigCPtr;
    }
}

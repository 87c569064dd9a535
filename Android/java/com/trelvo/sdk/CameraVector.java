package com.trelvo.sdk;

import java.lang.ref.Cleaner;

/** A native list of cameras, freed by delete() or once the object is collected. */
public class CameraVector {
    private static final Cleaner cleaner = Cleaner.create();

    private static final class Release implements Runnable {
        private long pointer;

        Release(long pointer) {
            this.pointer = pointer;
        }

        @Override
        public synchronized void run() {
            if (pointer != 0) {
                nativeDelete(pointer);
                pointer = 0;
            }
        }
    }

    private final long swigCPtr;
    private final Cleaner.Cleanable cleanable;

    public CameraVector() {
        swigCPtr = nativeNew();
        cleanable = cleaner.register(this, new Release(swigCPtr));
    }

    public static long getCPtr(CameraVector obj) {
        return obj == null ? 0 : obj.swigCPtr;
    }

    public void add(int index, String name, int width, int height, int facing, double fpsMin, double fpsMax) {
        nativeAdd(swigCPtr, index, name, width, height, facing, fpsMin, fpsMax);
    }

    public int size() {
        return nativeSize(swigCPtr);
    }

    public void clear() {
        nativeClear(swigCPtr);
    }

    /** Frees the native list now; the object is unusable afterwards. */
    public void delete() {
        cleanable.clean();
    }

    private static native long nativeNew();
    private static native void nativeDelete(long vector);
    private static native void nativeAdd(long vector, int index, String name, int width, int height, int facing,
                                         double fpsMin, double fpsMax);
    private static native int nativeSize(long vector);
    private static native void nativeClear(long vector);
}

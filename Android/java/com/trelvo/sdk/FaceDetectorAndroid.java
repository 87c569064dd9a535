package com.trelvo.sdk;

/**
 * The face detector of the Android SDK. The native side hands it the grey
 * camera picture (top row first); it answers x, y, width and height of each
 * face, normalised to the picture. This host has no system face detector:
 * subclasses supply one.
 */
public class FaceDetectorAndroid extends IFaceDetector {
    protected FaceDetectorAndroid() {
        super(0);
        swigCPtr = nativeCreate();
    }

    public static FaceDetectorAndroid createFaceDetectorAndroid() {
        return new FaceDetectorAndroid();
    }

    protected float[] detectFaces(byte[] grey, int width, int height) {
        return new float[0];
    }

    private native long nativeCreate();
}

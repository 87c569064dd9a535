package com.trelvo.sdk;

import android.app.Activity;
import android.content.Context;
import android.hardware.Camera;

/**
 * The camera component of the Android SDK: opens the device camera the SDK
 * asks for and hands its preview frames (NV21) to the native component. The
 * native side owns the peer and keeps this object alive while it uses it.
 */
public class ImageCaptureComponentAndroid extends IImageCaptureComponent implements Camera.PreviewCallback {
    /** Colour format numbers of the native side. */
    public static final int FORMAT_GRAY8 = 11;
    public static final int FORMAT_NV21 = 12;

    private final Activity activity;
    private Camera camera;
    private int width;
    private int height;
    private int index = -1;
    private volatile boolean running;

    protected ImageCaptureComponentAndroid(Activity activity) {
        super(0);
        this.activity = activity;
        swigCPtr = nativeCreate();
    }

    public static ImageCaptureComponentAndroid createImageCaptureComponentAndroid(Activity activity) {
        if (activity == null)
            return null;
        return new ImageCaptureComponentAndroid(activity);
    }

    /** The device cameras with the preview sizes they offer. */
    public static CameraVector listCameras(Context context) {
        int count;
        try {
            count = Camera.getNumberOfCameras();
        } catch (RuntimeException e) {
            return null;
        }
        CameraVector cameras = new CameraVector();
        for (int i = 0; i < count; ++i) {
            Camera.CameraInfo info = new Camera.CameraInfo();
            Camera.getCameraInfo(i, info);
            int facing = info.facing == Camera.CameraInfo.CAMERA_FACING_FRONT ? 2 : 1;
            String name = facing == 2 ? "Front camera" : "Back camera";
            Camera device = Camera.open(i);
            if (device == null)
                continue;
            for (Camera.Size size : device.getParameters().getSupportedPreviewSizes())
                cameras.add(i, name, size.width, size.height, facing, 0.0, 30.0);
            device.release();
        }
        return cameras;
    }

    // Called by the native component.
    protected boolean onInitialize(int cameraIndex, int cameraWidth, int cameraHeight, int facing) {
        index = cameraIndex;
        width = cameraWidth;
        height = cameraHeight;
        return index >= 0 && width > 0 && height > 0;
    }

    protected synchronized boolean onStart() {
        if (camera != null)
            return true;
        camera = Camera.open(index);
        if (camera == null)
            return false;
        Camera.Parameters parameters = camera.getParameters();
        parameters.setPreviewSize(width, height);
        camera.setParameters(parameters);
        camera.setPreviewCallback(this);
        camera.startPreview();
        running = true;
        return true;
    }

    protected synchronized boolean onStop() {
        running = false;
        if (camera == null)
            return true;
        camera.setPreviewCallback(null);
        camera.stopPreview();
        camera.release();
        camera = null;
        return true;
    }

    protected boolean onNativeDeleted() {
        onStop();
        swigCPtr = 0;
        return true;
    }

    @Override
    public void onPreviewFrame(byte[] data, Camera source) {
        if (!running || swigCPtr == 0 || data == null)
            return;
        deliverFrame(data, width, height, FORMAT_NV21, System.nanoTime() / 1e9);
    }

    /** One frame of pixels to the native component; false when it takes none. */
    public boolean deliverFrame(byte[] pixels, int frameWidth, int frameHeight, int format, double timestamp) {
        return swigCPtr != 0 && nativeDeliverFrame(swigCPtr, pixels, frameWidth, frameHeight, format, timestamp);
    }

    public Activity getActivity() {
        return activity;
    }

    private native long nativeCreate();
    private static native boolean nativeDeliverFrame(long peer, byte[] pixels, int width, int height, int format,
                                                     double timestamp);
}

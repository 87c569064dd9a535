package android.hardware;

import java.util.ArrayList;
import java.util.List;

/**
 * Host stand-in of the platform's camera: devices are declared with their
 * facing and preview sizes, and frames are pushed to the running preview.
 */
public class Camera {
    public static class CameraInfo {
        public static final int CAMERA_FACING_BACK = 0;
        public static final int CAMERA_FACING_FRONT = 1;
        public int facing;
    }

    public static class Size {
        public final int width;
        public final int height;

        public Size(int width, int height) {
            this.width = width;
            this.height = height;
        }
    }

    public interface PreviewCallback {
        void onPreviewFrame(byte[] data, Camera camera);
    }

    public class Parameters {
        public List<Size> getSupportedPreviewSizes() {
            return new ArrayList<>(device.sizes);
        }

        public void setPreviewSize(int width, int height) {
            previewWidth = width;
            previewHeight = height;
        }
    }

    private static class Device {
        int facing;
        List<Size> sizes = new ArrayList<>();
        Camera open;
    }

    private static final List<Device> devices = new ArrayList<>();
    /** Host only: the camera service fails (as when another process holds it). */
    public static volatile boolean serviceFailing = false;

    private final Device device;
    private PreviewCallback callback;
    private boolean previewing;
    private int previewWidth;
    private int previewHeight;

    private Camera(Device device) {
        this.device = device;
    }

    /** Declares a device (host only). */
    public static synchronized void addDevice(int facing, int[][] sizes) {
        Device d = new Device();
        d.facing = facing;
        for (int[] s : sizes)
            d.sizes.add(new Size(s[0], s[1]));
        devices.add(d);
    }

    public static synchronized void removeDevices() {
        devices.clear();
    }

    /** The running preview of a device, or null (host only). */
    public static synchronized Camera openedDevice(int index) {
        return index >= 0 && index < devices.size() ? devices.get(index).open : null;
    }

    public static synchronized int getNumberOfCameras() {
        if (serviceFailing)
            throw new RuntimeException("camera service unavailable");
        return devices.size();
    }

    public static synchronized void getCameraInfo(int index, CameraInfo info) {
        info.facing = devices.get(index).facing;
    }

    public static synchronized Camera open(int index) {
        if (index < 0 || index >= devices.size() || devices.get(index).open != null)
            return null;
        Camera camera = new Camera(devices.get(index));
        devices.get(index).open = camera;
        return camera;
    }

    public Parameters getParameters() {
        return new Parameters();
    }

    public void setParameters(Parameters parameters) {
    }

    public synchronized void setPreviewCallback(PreviewCallback cb) {
        callback = cb;
    }

    public synchronized void startPreview() {
        previewing = true;
    }

    public synchronized void stopPreview() {
        previewing = false;
    }

    public void release() {
        synchronized (Camera.class) {
            if (device.open == this)
                device.open = null;
        }
    }

    public int getPreviewWidth() {
        return previewWidth;
    }

    public int getPreviewHeight() {
        return previewHeight;
    }

    /** Pushes one frame to the preview callback (host only); false when not previewing. */
    public boolean deliver(byte[] data) {
        PreviewCallback cb;
        synchronized (this) {
            if (!previewing || callback == null)
                return false;
            cb = callback;
        }
        cb.onPreviewFrame(data, this);
        return true;
    }
}

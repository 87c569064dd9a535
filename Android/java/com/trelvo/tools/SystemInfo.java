package com.trelvo.tools;

/**
 * Device answers the native SDK asks for. The application sets what its
 * platform knows; the defaults describe a plain handheld device.
 */
public class SystemInfo {
    private static volatile String handEyeCalibrationFilePath = null;
    private static volatile boolean wearable = false;
    private static volatile float displayDensity = 0.0f;

    public static void setHandEyeCalibrationFilePath(String path) {
        handEyeCalibrationFilePath = path;
    }

    public static void setWearableDevice(boolean value) {
        wearable = value;
    }

    public static void setDisplayDensity(float density) {
        displayDensity = density;
    }

    /** The device's hand-eye calibration file, or null. */
    public static String getHandEyeCalibrationFilePath() {
        return handEyeCalibrationFilePath;
    }

    public static boolean isWearableDevice() {
        return wearable;
    }

    /** Dots per inch; 0 when unknown. */
    public static float getDisplayDensity() {
        return displayDensity;
    }

    /** The ABI of the native library. */
    public static native String getDeviceABI();
}

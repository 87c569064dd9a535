import android.hardware.Camera;
import com.trelvo.sdk.CameraVector;
import com.trelvo.sdk.ImageCaptureComponentAndroid;
import com.trelvo.tools.SystemInfo;

/**
 * Loads libtrelvosdk as an application does: JNI_OnLoad runs and the natives
 * of the Java-side classes resolve by their exported names.
 */
public class LoadCheck {
    public static void main(String[] args) {
        System.loadLibrary("trelvosdk");
        Camera.addDevice(Camera.CameraInfo.CAMERA_FACING_BACK, new int[][] {{640, 480}, {1280, 720}});
        CameraVector cameras = ImageCaptureComponentAndroid.listCameras(null);
        System.out.println("abi=" + SystemInfo.getDeviceABI() + " cameras=" + cameras.size() + " loaded=1");
        cameras.delete();
    }
}

package android.os;

/** Host stand-in of the platform's build information (settable here). */
public class Build {
    public static String MODEL = "Host";

    public static class VERSION {
        public static int SDK_INT = 19;
    }
}

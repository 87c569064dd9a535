package android.app;

import java.io.File;

/** Host stand-in of the platform's activity. */
public class Activity extends android.content.Context {
    public Activity(File cacheDir) {
        super(cacheDir);
    }
}

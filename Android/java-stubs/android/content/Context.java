package android.content;

import java.io.File;

/** Host stand-in of the platform's context: just its cache folder. */
public class Context {
    private final File cacheDir;

    public Context(File cacheDir) {
        this.cacheDir = cacheDir;
    }

    public File getCacheDir() {
        return cacheDir;
    }
}

package org.quarnel.lib;

/** The activity's native side: it loads the library and reports the height of its advertising banner. */
public class MainActivity {
    /**
     * Loads the native library from a path (a device's activity loads it by name at start-up). The
     * library's natives are then resolved through this class's loader.
     */
    public static void loadNativeLibrary(String path) {
        System.load(path);
    }

    public static native void setADHeight(int height);

    private MainActivity() {}
}

package org.quarnel.lib;

/**
 * The renderer's side of the game thread: a device's GL surface view calls these entry points of
 * the native library on the thread that owns the GL context. The desktop player calls the same
 * native functions directly.
 */
public class QuarnelRenderer {
    /** First call: launch the game on a surface of this size; later calls: the GL context was re-created. */
    /**
     * Before the first nativeInit: the game is the assets/ folder of the application package at
     * apkPath (ApplicationInfo.sourceDir), read in place; filesPath (Context.getFilesDir()) is the
     * writable path. False when the package holds no game under assets/.
     */
    public static native boolean nativeSetGamePaths(String apkPath, String filesPath);
    public static native void nativeInit(int width, int height);
    /** The surface changed size with the same GL context (onSurfaceChanged after the first call). */
    public static native void nativeOnSurfaceChanged(int width, int height);
    public static native void nativeRender();
    public static native void nativeOnPause();
    public static native void nativeOnResume();
    public static native void nativeOnStop();
    public static native void nativeOnDestroy();
    public static native void nativeTouchesBegin(int id, float x, float y);
    public static native void nativeTouchesMove(int[] ids, float[] xs, float[] ys);
    public static native void nativeTouchesEnd(int id, float x, float y);
    public static native void nativeTouchesCancel(int[] ids, float[] xs, float[] ys);

    private QuarnelRenderer() {}
}

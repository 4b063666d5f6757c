package org.quarnel.lib;

/**
 * The host's engine-support class: the static methods the native library calls through JNI for what
 * only the host can do (music and sound effects, the device model, the text-entry dialog). Sound and
 * the dialog go to the backends the host installs; on the desktop the player installs its own.
 * Needs java.base alone.
 */
public final class QuarnelEngineSupport {

    // ---- Audio and device ----

    // The native library calls these through JNI on the game thread. Without a backend (a host that
    // plays no sound) every call is a silent success.
    private static volatile AudioBackend audio;

    public static void setAudioBackend(AudioBackend backend) { audio = backend; }

    public static void playBackgroundMusic(String path, boolean loop) {
        AudioBackend a = audio;
        if (a != null) a.playBackgroundMusic(path, loop);
    }

    public static void playPathBackgroundMusic(String path, String extra, boolean loop) {
        AudioBackend a = audio;
        if (a != null) a.playPathBackgroundMusic(path, extra, loop);
    }

    public static void stopBackgroundMusic(boolean release) {
        AudioBackend a = audio;
        if (a != null) a.stopBackgroundMusic(release);
    }

    public static void pauseBackgroundMusic() {
        AudioBackend a = audio;
        if (a != null) a.pauseBackgroundMusic();
    }

    public static void resumeBackgroundMusic() {
        AudioBackend a = audio;
        if (a != null) a.resumeBackgroundMusic();
    }

    public static void rewindBackgroundMusic() {
        AudioBackend a = audio;
        if (a != null) a.rewindBackgroundMusic();
    }

    public static boolean isBackgroundMusicPlaying() {
        AudioBackend a = audio;
        return a != null && a.isBackgroundMusicPlaying();
    }

    public static float getBackgroundMusicVolume() {
        AudioBackend a = audio;
        return a != null ? a.getBackgroundMusicVolume() : 1.0f;
    }

    public static void setBackgroundMusicVolume(float volume) {
        AudioBackend a = audio;
        if (a != null) a.setBackgroundMusicVolume(volume);
    }

    public static int playEffect(String path, boolean loop, float pitch, float pan, float gain) {
        AudioBackend a = audio;
        return a != null ? a.playEffect(path, loop, pitch, pan, gain) : 0;
    }

    public static void pauseEffect(int id) {
        AudioBackend a = audio;
        if (a != null) a.pauseEffect(id);
    }

    public static void pauseAllEffects() {
        AudioBackend a = audio;
        if (a != null) a.pauseAllEffects();
    }

    public static void resumeEffect(int id) {
        AudioBackend a = audio;
        if (a != null) a.resumeEffect(id);
    }

    public static void resumeAllEffects() {
        AudioBackend a = audio;
        if (a != null) a.resumeAllEffects();
    }

    public static void stopEffect(int id) {
        AudioBackend a = audio;
        if (a != null) a.stopEffect(id);
    }

    public static void stopAllEffects() {
        AudioBackend a = audio;
        if (a != null) a.stopAllEffects();
    }

    public static void preloadEffect(String path) {
        AudioBackend a = audio;
        if (a != null) a.preloadEffect(path);
    }

    public static void unloadEffect(String path) {
        AudioBackend a = audio;
        if (a != null) a.unloadEffect(path);
    }

    public static float getEffectsVolume() {
        AudioBackend a = audio;
        return a != null ? a.getEffectsVolume() : 1.0f;
    }

    public static void setEffectsVolume(float volume) {
        AudioBackend a = audio;
        if (a != null) a.setEffectsVolume(volume);
    }

    // android.os.Build.MODEL, read by reflection so that the class builds without the device's
    // classes (the desktop player supplies a stand-in); "" when there is none.
    public static String getDeviceModel() {
        try {
            Object model = Class.forName("android.os.Build").getField("MODEL").get(null);
            return model != null ? model.toString() : "";
        } catch (ReflectiveOperationException | LinkageError e) {
            return "";
        }
    }

    // ---- Text-entry dialog ----

    // The dialog's answers, bound by the library when it loads: the confirmed text as UTF-8 bytes,
    // and the height of the keyboard in pixels.
    public static native void nativeDialogResult(byte[] text);
    public static native void nativeKeyboardHeight(int height);

    private static final Object dialogLock = new Object();
    private static String[] lastDialog; // the arguments of the last request, as text

    // What shows the dialog to the user: the host installs it (the device's activity, the desktop
    // player's Swing dialog). Without one the request is only recorded, and the answers come from
    // answerDialog and reportKeyboardHeight.
    private static volatile TextDialogBackend dialog;

    public static void setTextDialogBackend(TextDialogBackend backend) { dialog = backend; }

    /** Opens the text-entry dialog through the installed backend, after recording the request. */
    public static void showEditTextDialog(String title, String content, int inputMode, int inputFlag,
                                          int returnType, int maxLength, int inputPosType) {
        synchronized (dialogLock) {
            lastDialog = new String[] {title, content, Integer.toString(inputMode), Integer.toString(inputFlag),
                Integer.toString(returnType), Integer.toString(maxLength), Integer.toString(inputPosType)};
        }
        TextDialogBackend d = dialog;
        if (d != null) {
            d.showEditTextDialog(title, content, inputMode, inputFlag, returnType, maxLength, inputPosType);
        }
    }

    /** The arguments of the last showEditTextDialog call, as text; null before the first. */
    public static String[] lastDialogArguments() {
        synchronized (dialogLock) {
            return lastDialog == null ? null : lastDialog.clone();
        }
    }

    /** Answers the open dialog as the user would by confirming `text`. */
    public static void answerDialog(String text) {
        nativeDialogResult((text == null ? "" : text).getBytes(java.nio.charset.StandardCharsets.UTF_8));
    }

    /** Reports the soft keyboard's height. */
    public static void reportKeyboardHeight(int height) {
        nativeKeyboardHeight(height);
    }

    private QuarnelEngineSupport() {}
}

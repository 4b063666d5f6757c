package org.quarnel.lib;

/**
 * The host's engine-support class: the static methods the native library calls through JNI for what
 * only the host can do (music and sound effects, the device model, the text-entry dialog). On the
 * desktop the player backs them with its own implementations.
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

    /**
     * Opens the text-entry dialog. With a display, a modal Swing dialog on the event thread answers
     * when it closes (cancelling answers the content unchanged); headless, the request is only
     * recorded and the answers come from answerDialog and reportKeyboardHeight.
     */
    public static void showEditTextDialog(String title, String content, int inputMode, int inputFlag,
                                          int returnType, int maxLength, int inputPosType) {
        synchronized (dialogLock) {
            lastDialog = new String[] {title, content, Integer.toString(inputMode), Integer.toString(inputFlag),
                Integer.toString(returnType), Integer.toString(maxLength), Integer.toString(inputPosType)};
        }
        if (java.awt.GraphicsEnvironment.isHeadless()) {
            return;
        }
        final boolean password = inputFlag == 0;
        final String text = content == null ? "" : content;
        final String prompt = title == null || title.isEmpty() ? " " : title;
        final int limit = maxLength;
        javax.swing.SwingUtilities.invokeLater(() -> {
            javax.swing.text.JTextComponent field =
                password ? new javax.swing.JPasswordField(text, 24) : new javax.swing.JTextField(text, 24);
            if (limit > 0) {
                ((javax.swing.text.AbstractDocument) field.getDocument()).setDocumentFilter(new LengthLimit(limit));
            }
            javax.swing.JOptionPane pane = new javax.swing.JOptionPane(new Object[] {prompt, field},
                javax.swing.JOptionPane.PLAIN_MESSAGE, javax.swing.JOptionPane.OK_CANCEL_OPTION);
            javax.swing.JDialog dialog = pane.createDialog("quarnel");
            // The text field takes the keys at once; Enter confirms (OK is the default button).
            dialog.addWindowFocusListener(new java.awt.event.WindowAdapter() {
                @Override
                public void windowGainedFocus(java.awt.event.WindowEvent e) {
                    field.requestFocusInWindow();
                }
            });
            field.selectAll();
            dialog.setVisible(true);
            dialog.dispose();
            Object choice = pane.getValue();
            boolean confirmed = choice instanceof Integer && (Integer) choice == javax.swing.JOptionPane.OK_OPTION;
            String typed = password ? new String(((javax.swing.JPasswordField) field).getPassword()) : field.getText();
            String answer = confirmed ? typed : text;
            nativeDialogResult(answer.getBytes(java.nio.charset.StandardCharsets.UTF_8));
        });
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

    // Keeps a text at most `limit` characters long.
    private static final class LengthLimit extends javax.swing.text.DocumentFilter {
        private final int limit;

        LengthLimit(int limit) {
            this.limit = limit;
        }

        @Override
        public void insertString(FilterBypass fb, int offset, String text, javax.swing.text.AttributeSet attr)
                throws javax.swing.text.BadLocationException {
            replace(fb, offset, 0, text, attr);
        }

        @Override
        public void replace(FilterBypass fb, int offset, int length, String text, javax.swing.text.AttributeSet attrs)
                throws javax.swing.text.BadLocationException {
            int room = limit - (fb.getDocument().getLength() - length);
            if (text != null && text.length() > room) {
                text = text.substring(0, Math.max(0, room));
            }
            super.replace(fb, offset, length, text, attrs);
        }
    }

    private QuarnelEngineSupport() {}
}

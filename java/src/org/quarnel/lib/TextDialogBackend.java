// What shows the text-entry dialog for QuarnelEngineSupport: the device's activity on Android, a
// Swing dialog in the desktop player's window. The host installs one with
// QuarnelEngineSupport.setTextDialogBackend.
package org.quarnel.lib;

public interface TextDialogBackend {
    // Shows the dialog and returns at once. When the user confirms, the backend answers through
    // QuarnelEngineSupport.answerDialog (from any thread); a cancel answers the content unchanged.
    // It reports the soft keyboard's height through QuarnelEngineSupport.reportKeyboardHeight.
    void showEditTextDialog(String title, String content, int inputMode, int inputFlag, int returnType,
                            int maxLength, int inputPosType);
}

// The desktop player's text-entry dialog: a modal Swing dialog on the event thread, installed as the
// host's dialog backend when the player has a window. It answers when it closes; cancelling answers
// the content unchanged.
package org.quarnel.player;

import org.quarnel.lib.QuarnelEngineSupport;
import org.quarnel.lib.TextDialogBackend;

public final class DesktopDialog implements TextDialogBackend {

    /** Installs the dialog as the host's backend; called by the player through JNI. */
    public static void install() {
        QuarnelEngineSupport.setTextDialogBackend(new DesktopDialog());
    }

    @Override
    public void showEditTextDialog(String title, String content, int inputMode, int inputFlag, int returnType,
                                   int maxLength, int inputPosType) {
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
            QuarnelEngineSupport.answerDialog(confirmed ? typed : text);
        });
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
}

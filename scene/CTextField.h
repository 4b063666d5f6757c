// CTextField: a one-line text entry for the soft keyboard. It is the engine's IME text field with a
// length limit, a password display (one asterisk per byte), four event flags that record what the
// input method offered, and explicit calls that open and close the keyboard. It is its own text-field
// delegate once entered. Game thread only.
#pragma once

#include "engine/input/TouchDelegate.h"
#include "engine/text/TextFieldTTF.h"

class CTextField : public engine::TextFieldTTF, public engine::TextFieldDelegate, public engine::TouchDelegate {
public:
    // An autoreleased field; null when the label cannot be initialised. With a placeholder the field
    // is left-aligned and anchored at (0, 0.5); without one it keeps the label's defaults.
    static CTextField* create(const char* placeholder, const char* fontName, float fontSize);
    CTextField();
    ~CTextField() override;

    // Makes the field its own delegate. The node's own enter processing runs too, once: a script
    // that calls onEnter on a field already in the running scene only sets the delegate.
    void onEnter() override;

    void insertText(const char* text, int length) override;
    void deleteBackward() override;

    bool onTextFieldAttachWithIME(engine::TextFieldTTF* sender) override;
    bool onTextFieldDetachWithIME(engine::TextFieldTTF* sender) override;
    bool onTextFieldInsertText(engine::TextFieldTTF* sender, const char* text, int length) override;
    bool onTextFieldDeleteBackward(engine::TextFieldTTF* sender, const char* text, int length) override;

    virtual int getCharacterLength() const { return characterLength_; }
    virtual void setCharacterLength(int length) { characterLength_ = length; }
    virtual bool getIsPassword() const { return isPassword_; }
    virtual void setIsPassword(bool password) { isPassword_ = password; }
    virtual bool getAttachWithIME() const { return attachWithIME_; }
    virtual void setAttachWithIME(bool value) { attachWithIME_ = value; }
    virtual bool getDetachWithIME() const { return detachWithIME_; }
    virtual void setDetachWithIME(bool value) { detachWithIME_ = value; }
    virtual bool getInsertText() const { return insertText_; }
    virtual void setInsertText(bool value) { insertText_ = value; }
    virtual bool getDeleteBackward() const { return deleteBackward_; }
    virtual void setDeleteBackward(bool value) { deleteBackward_ = value; }

    void openIME();
    void closeIME();
    // Shows one asterisk per byte of `text`; the input text stays as it is.
    void setPswText(const char* text);

    // The byte budget cut of insertText: the number of the `length` bytes of `text` that fit when
    // the field holds `current` bytes. Never splits a UTF-8 character. Exposed for tests.
    static int cutLength(const char* text, int length, int current, int characterLength);

private:
    int characterLength_ = 256;
    bool isPassword_ = false;
    bool attachWithIME_ = false;
    bool detachWithIME_ = false;
    bool insertText_ = false;
    bool deleteBackward_ = false;
};

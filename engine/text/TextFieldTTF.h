// The IME text field: a TrueType label that takes typed text from the input method. While its input
// text is empty it shows a placeholder in the placeholder colour. A delegate may refuse each of four
// things (attach, detach, insert, delete backward) by returning true. Insertion stops at the first
// "\n", which detaches the field from the input method instead of being inserted. The character
// count counts UTF-8 characters, not bytes. Game thread only.
#pragma once

#include "engine/input/IMEDispatcher.h"
#include "engine/text/LabelTTF.h"

#include <string>

namespace engine {

class TextFieldTTF;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // Each returns true to refuse.
    virtual bool onTextFieldAttachWithIME(TextFieldTTF* sender) { return false; }
    virtual bool onTextFieldDetachWithIME(TextFieldTTF* sender) { return false; }
    virtual bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, int length) { return false; }
    virtual bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* deleted, int length) { return false; }
};

class TextFieldTTF : public LabelTTF, public IMEDelegate {
public:
    // Autoreleased; null when the label cannot be initialised.
    static TextFieldTTF* textFieldWithPlaceHolder(const char* placeholder, const char* fontName, float fontSize);
    static TextFieldTTF* textFieldWithPlaceHolder(const char* placeholder, const Size& dimensions,
                                                  TextAlignment alignment, const char* fontName, float fontSize);
    TextFieldTTF();
    ~TextFieldTTF() override;

    bool initWithPlaceHolder(const char* placeholder, const char* fontName, float fontSize);
    bool initWithPlaceHolder(const char* placeholder, const Size& dimensions, TextAlignment alignment,
                             const char* fontName, float fontSize);

    // Not retained: the delegate outlives its use or clears itself.
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
    TextFieldDelegate* getDelegate() const { return delegate_; }

    int getCharCount() const { return charCount_; }
    // The input text (setting it recounts the characters; the placeholder shows when it is empty).
    void setString(const char* text) override;
    const char* getString() const override { return inputText_.c_str(); }
    void setPlaceHolder(const char* placeholder);
    const char* getPlaceHolder() const { return placeholder_.c_str(); }
    void setColorSpaceHolder(const Color3B& color);
    const Color3B& getColorSpaceHolder() const { return placeholderColor_; }
    void setColor(const Color3B& color) override;

    // The input method: attach and detach ask the delegate (attachWithIME/detachWithIME of the
    // IME delegate open and close the keyboard).
    bool canAttachWithIME() override;
    bool canDetachWithIME() override;
    void insertText(const char* text, int length) override;
    void deleteBackward() override;
    const char* getContentText() override { return inputText_.c_str(); }

    // Counts UTF-8 characters (bytes that are no continuation bytes).
    static int countCharacters(const char* text, size_t length);

protected:
    void showInput();

    TextFieldDelegate* delegate_ = nullptr;
    std::string inputText_;
    std::string placeholder_;
    Color3B placeholderColor_ = Color3B(127, 127, 127);
    int charCount_ = 0;
};

} // namespace engine

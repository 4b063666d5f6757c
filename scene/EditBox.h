// The edit box: the text-entry widget of forms. It draws a nine-slice background (transparent by
// default) and its text (or its placeholder); a tap opens the host's text dialog, and the confirmed
// text comes back into the box. A Lua handler gets the events "began" (the dialog opens only when it
// returns non-zero), "changed", "ended", "return" and "imeheight", each with the box. The platform
// part keeps the text and the dialog's settings and receives the host's answers; when the box is
// destroyed while its dialog is open, the late answer is dropped. Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/input/IMEDispatcher.h"
#include "engine/nodes/Layer.h"
#include "engine/render/RenderTypes.h"

#include <memory>
#include <string>

namespace engine {
class LabelTTF;
class NineSliceSprite;
}

enum KeyboardReturnType {
    kKeyboardReturnTypeDefault = 0,
    kKeyboardReturnTypeDone = 1,
    kKeyboardReturnTypeSend = 2,
    kKeyboardReturnTypeSearch = 3,
    kKeyboardReturnTypeGo = 4,
};

enum EditBoxInputMode {
    kEditBoxInputModeAny = 0,
    kEditBoxInputModeEmailAddr = 1,
    kEditBoxInputModeNumeric = 2,
    kEditBoxInputModePhoneNumber = 3,
    kEditBoxInputModeUrl = 4,
    kEditBoxInputModeDecimal = 5,
    kEditBoxInputModeSingleLine = 6,
};

enum EditBoxInputPosType {
    kIputPosTopNoChange = 0,
    kIputPosBottomChange = 1,
};

enum EditBoxInputFlag {
    kEditBoxInputFlagPassword = 0,
    kEditBoxInputFlagSensitive = 1,
    kEditBoxInputFlagInitialCapsWord = 2,
    kEditBoxInputFlagInitialCapsSentence = 3,
    kEditBoxInputFlagInitialCapsAllCharacters = 4,
};

class EditBox;

// The native receiver of the box's text events.
class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* box) {}
    virtual void editBoxEditingDidEnd(EditBox* box) {}
    virtual void editBoxTextChanged(EditBox* box, const std::string& text) {}
    virtual void editBoxReturn(EditBox* box) {}
};

class EditBoxPlatform;

class EditBox : public engine::Layer, public engine::IMEDelegate {
public:
    // An autoreleased box of `size` on `background` (the transparent default when null); the pressed
    // and disabled sprites are accepted and not used. Null when initialisation fails.
    static EditBox* create(const engine::Size& size, engine::NineSliceSprite* background,
                           engine::NineSliceSprite* pressed = nullptr, engine::NineSliceSprite* disabled = nullptr);
    EditBox();
    ~EditBox() override;
    bool initWithSizeAndBackgroundSprite(const engine::Size& size, engine::NineSliceSprite* background);

    void setDelegate(EditBoxDelegate* delegate) { delegate_ = delegate; }
    EditBoxDelegate* getDelegate() const { return delegate_; }
    // The box owns the handle; a new one releases the old.
    void registerScriptEditBoxHandler(int handler);
    void unregisterScriptEditBoxHandler();
    int getScriptEditBoxHandler() const { return scriptHandler_.handle(); }

    void setText(const char* text);
    const char* getText() const;
    void setPlaceHolder(const char* placeholder);
    const char* getPlaceHolder() const;
    void setFontColor(const engine::Color3B& color);
    void setPlaceholderFontColor(const engine::Color3B& color);
    void setInputMode(int mode);
    int getInputMode() const { return inputMode_; }
    void setInputFlag(int flag);
    int getInputFlag() const { return inputFlag_; }
    void setReturnType(int type);
    int getReturnType() const { return returnType_; }
    // The box's own maximum length (0: none); a positive one also limits the host's dialog.
    void setMaxLength(int length) { maxLength_ = length; }
    int getMaxLength() const { return maxLength_; }
    void setInputPosType(int type);
    int getInputPosType() const;
    int getImeHeight() const;
    float getAdjustHeight() const { return adjustHeight_; }

    void setBackground(engine::NineSliceSprite* background);
    engine::NineSliceSprite* getBackground() const { return background_.get(); }
    void setBackgroundColor(int r, int g, int b);
    void setBackgroundOpacity(int opacity);
    void showBackground(bool show);

    // Opens the keyboard as a tap does: "began", then the host's dialog.
    void openKeyboard();

    void setContentSize(const engine::Size& size) override;
    bool touchBegan(engine::Touch* touch) override;
    void touchEnded(engine::Touch* touch) override;
    void keyboardWillShow(engine::IMEKeyboardNotificationInfo& info) override;
    void keyboardWillHide(engine::IMEKeyboardNotificationInfo& info) override;

    // The handler's event call: (event, box); returns its result as an integer.
    int callScript(const char* event);

private:
    friend class EditBoxPlatform;
    engine::Rect worldRect() const;
    void refreshLabel();

    engine::RefPtr<engine::NineSliceSprite> background_;
    std::unique_ptr<EditBoxPlatform> platform_;
    engine::RefPtr<engine::LabelTTF> label_;
    EditBoxDelegate* delegate_ = nullptr;
    engine::ScriptCallback scriptHandler_;
    int inputMode_ = kEditBoxInputModeSingleLine;
    int inputFlag_ = kEditBoxInputFlagInitialCapsAllCharacters;
    int returnType_ = kKeyboardReturnTypeDefault;
    int maxLength_ = 0;
    float adjustHeight_ = 0;
};

// The input method: the one place typed text and the soft keyboard's notices come in. A delegate
// attaches itself (it becomes the one that receives text) and detaches again; the host hands text,
// backward deletes and the keyboard-shown and -hidden notices to the dispatcher, which passes the
// text to the attached delegate and the keyboard notices to every registered one. Game thread only.
#pragma once

#include "engine/base/Geometry.h"

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

// Where the keyboard was and where it ends up, in points of the GL view.
struct IMEKeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0;
};

class IMEDelegate {
public:
    IMEDelegate();
    virtual ~IMEDelegate();

    // Asks the dispatcher to make this the delegate that receives text. False when refused.
    virtual bool attachWithIME();
    virtual bool detachWithIME();

    // The dispatcher's questions and hand-overs.
    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}
    virtual void insertText(const char* text, int length) {}
    virtual void deleteBackward() {}
    virtual const char* getContentText() { return ""; }

    virtual void keyboardWillShow(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidShow(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardWillHide(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidHide(IMEKeyboardNotificationInfo& info) {}
};

class IMEDispatcher {
public:
    static IMEDispatcher* getInstance();

    // Host side.
    void dispatchInsertText(const char* text, size_t length);
    void dispatchDeleteBackward();
    const char* getContentText();
    void dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info);

    // The desktop has no soft keyboard: a window's keys reach the attached delegate through
    // dispatchInsertText.
    bool attachDelegateWithIME(IMEDelegate* delegate);
    bool detachDelegateWithIME(IMEDelegate* delegate);
    IMEDelegate* attachedDelegate() const { return attached_; }
    bool hasDelegate(IMEDelegate* delegate) const;

private:
    friend class IMEDelegate;
    IMEDispatcher() = default;
    void addDelegate(IMEDelegate* delegate);
    void removeDelegate(IMEDelegate* delegate);
    template <typename F>
    void eachDelegate(F f);

    std::vector<IMEDelegate*> delegates_;
    IMEDelegate* attached_ = nullptr;
};

} // namespace engine

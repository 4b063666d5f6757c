// The input method dispatcher.
#include "engine/input/IMEDispatcher.h"

#include "util/Trace.h"

#include <algorithm>

namespace engine {

// Runs before the derived part exists, which is fine because addDelegate only compares and stores
// the pointer and calls no virtual method.
IMEDelegate::IMEDelegate()
{
    IMEDispatcher::getInstance()->addDelegate(this);
}

IMEDelegate::~IMEDelegate()
{
    IMEDispatcher::getInstance()->removeDelegate(this);
}

bool IMEDelegate::attachWithIME()
{
    return IMEDispatcher::getInstance()->attachDelegateWithIME(this);
}

bool IMEDelegate::detachWithIME()
{
    return IMEDispatcher::getInstance()->detachDelegateWithIME(this);
}

IMEDispatcher* IMEDispatcher::getInstance()
{
    // Made on first use, at the latest by the first delegate's constructor, so it outlives
    // delegates with static lifetime.
    static IMEDispatcher instance;
    return &instance;
}

void IMEDispatcher::addDelegate(IMEDelegate* delegate)
{
    if (!hasDelegate(delegate))
        delegates_.push_back(delegate);
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate)
{
    delegates_.erase(std::remove(delegates_.begin(), delegates_.end(), delegate), delegates_.end());
    // Clears the pointer without calling didDetachWithIME: on the path from the destructor the
    // derived part is already gone.
    if (attached_ == delegate) {
        attached_ = nullptr;
    }
}

bool IMEDispatcher::hasDelegate(IMEDelegate* delegate) const
{
    return std::find(delegates_.begin(), delegates_.end(), delegate) != delegates_.end();
}

bool IMEDispatcher::attachDelegateWithIME(IMEDelegate* delegate)
{
    if (!delegate || !hasDelegate(delegate))
        return false;
    // Attaching again succeeds without asking or notifying anyone.
    if (attached_ == delegate)
        return true;
    // The one attached now must agree to let go, and the new one to take over.
    if (attached_ && !attached_->canDetachWithIME())
        return false;
    // Both questions come before any change, so a refusal leaves the current delegate attached.
    // The base class answers false to both, so a delegate must override them to take part.
    if (!delegate->canAttachWithIME())
        return false;
    IMEDelegate* previous = attached_;
    // Switched before the notices, so attachedDelegate() already names the new one inside either
    // callback. The old delegate is told first.
    attached_ = delegate;
    if (previous)
        previous->didDetachWithIME();
    delegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegateWithIME(IMEDelegate* delegate)
{
    if (!delegate || attached_ != delegate || !delegate->canDetachWithIME())
        return false;
    // Cleared first, so the callback sees nothing attached and may attach again.
    attached_ = nullptr;
    delegate->didDetachWithIME();
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t length)
{
    QUARNEL_TRACE_SCOPE("key");
    if (attached_ && text && length > 0)
        attached_->insertText(text, static_cast<int>(length));
}

void IMEDispatcher::dispatchDeleteBackward()
{
    QUARNEL_TRACE_SCOPE("key");
    if (attached_)
        attached_->deleteBackward();
}

const char* IMEDispatcher::getContentText()
{
    // With nothing attached the host gets an empty string, not null.
    return attached_ ? attached_->getContentText() : "";
}

// If one delegate's callback destroys another, the stale pointer in the copy is only compared,
// never followed. Delegates registered during the walk are not in the copy and first hear the next
// notice.
template <typename F>
void IMEDispatcher::eachDelegate(F f)
{
    // A delegate may come or go while it is told: walk a copy and skip the ones gone.
    std::vector<IMEDelegate*> copy = delegates_;
    for (IMEDelegate* d : copy)
        if (hasDelegate(d))
            f(d);
}

// Delegates are told in order of registration and share one info object, so a change made by one
// is seen by those after it.
void IMEDispatcher::dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info)
{
    eachDelegate([&](IMEDelegate* d) { d->keyboardWillShow(info); });
}

void IMEDispatcher::dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info)
{
    eachDelegate([&](IMEDelegate* d) { d->keyboardDidShow(info); });
}

void IMEDispatcher::dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info)
{
    eachDelegate([&](IMEDelegate* d) { d->keyboardWillHide(info); });
}

void IMEDispatcher::dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info)
{
    eachDelegate([&](IMEDelegate* d) { d->keyboardDidHide(info); });
}

} // namespace engine

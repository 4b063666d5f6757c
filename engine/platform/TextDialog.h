// The host's text-entry dialog. The library asks the host's engine-support class to open it
// ("showEditTextDialog"); the host answers through two native entry points, the confirmed text and
// the keyboard height. One dialog is open at a time: the answers go to the receiver of the last
// request. A receiver that goes away first calls forget(), and a late answer is then dropped with a
// log line. Answers that the host gives on another thread are delivered on the game thread in the
// next frame. Game thread, except the entry points.
#pragma once

#include <jni.h>

#include <cstddef>
#include <string>

namespace engine::textdialog {

struct Request {
    std::string title;   // the placeholder, "" when there is none
    std::string content; // the current text
    int inputMode = 6;
    int inputFlag = 4;
    int returnType = 0;
    int maxLength = -1;
    int inputPosType = 0;
};

class Receiver {
public:
    virtual ~Receiver() = default;
    virtual void dialogResult(const std::string& text) = 0;
    virtual void keyboardHeight(int height) = 0;
};

// Opens the dialog; `receiver` gets the answers until the next show() or forget(receiver).
// False (logged) when the host cannot be reached; the receiver is registered all the same, so a host
// that answers later still reaches it.
bool show(const Request& request, Receiver* receiver);
// The receiver is going away: answers meant for it are dropped.
void forget(Receiver* receiver);
Receiver* currentReceiver();

// The entry points' work: deliver at once on the game thread, else queue for the next frame.
void deliverResult(const char* bytes, size_t length);
void deliverKeyboardHeight(int height);

// Binds the Java class's native methods to the entry points (JNI_OnLoad calls it; a VM without the
// class is fine).
void registerNatives(JNIEnv* env);

constexpr const char* kHostClass = "org/quarnel/lib/QuarnelEngineSupport";

} // namespace engine::textdialog

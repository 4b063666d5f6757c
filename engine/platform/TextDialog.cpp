// The host's text-entry dialog through JNI.
#include "engine/platform/TextDialog.h"

#include "engine/actions/Scheduler.h"
#include "engine/base/Log.h"
#include "engine/base/Object.h"
#include "engine/platform/HostCall.h"
#include "engine/platform/JniHelper.h"

#include <deque>
#include <mutex>
#include <vector>

namespace engine::textdialog {

namespace {

// Opens the host's text dialog and routes its answers back to one registered receiver. show()
// stores the receiver, schedules a per-frame function and calls the host; the answers come in
// through the two native entry points. An answer arriving on the game thread goes straight to the
// receiver, while one from another thread waits in a queue that the next frame empties. The
// receiver pointer has no lock because it is used on the game thread only; the queue is shared
// between threads and is guarded by pendingMutex.
Receiver* receiver = nullptr;

// Answers from other threads, and the per-frame function that hands them over.
struct Pending {
    // Selects the field that counts: text when true, height when false.
    bool isText;
    std::string text;
    int height;
};
std::mutex pendingMutex;
std::deque<Pending> pending;

class Pump : public Object {
public:
    void tick(float)
    {
        std::deque<Pending> ready;
        {
            std::lock_guard<std::mutex> lock(pendingMutex);
            // Swapping empties the queue in one step, so the lock is not held while receivers run
            // and other threads can go on queueing. Answers keep their order of arrival.
            ready.swap(pending);
        }
        // The receiver is looked up now, not at queueing time, so one forgotten in between is not
        // called.
        for (const Pending& p : ready) {
            if (p.isText)
                deliverResult(p.text.data(), p.text.size());
            else
                deliverKeyboardHeight(p.height);
        }
    }
};

Pump* pump()
{
    static Pump* instance = new Pump(); // kept for the process
    return instance;
}

void startPump()
{
    Scheduler* scheduler = Scheduler::getInstance();
    // Each show() comes through here; the check keeps the function from being scheduled twice.
    if (!scheduler->isScheduled(schedule_selector(Pump::tick), pump()))
        scheduler->scheduleSelector(schedule_selector(Pump::tick), pump(), 0, false);
}

void queue(Pending p)
{
    std::lock_guard<std::mutex> lock(pendingMutex);
    pending.push_back(std::move(p));
}

} // namespace

bool show(const Request& request, Receiver* r)
{
    // The receiver and the per-frame function are set up before the host is called, so an answer
    // given while the call is still running finds both.
    receiver = r;
    startPump();
    // Two strings and five ints, in the order of the arguments below. callHost converts by C++
    // type, so changing a Request field's type or order means changing this signature too.
    static const HostMethod kShowEditTextDialog{kHostClass, "showEditTextDialog",
                                                "(Ljava/lang/String;Ljava/lang/String;IIIII)V"};
    bool shown = callHost<void>(kShowEditTextDialog, request.title, request.content, request.inputMode,
                                request.inputFlag, request.returnType, request.maxLength, request.inputPosType);
    if (!shown)
        log(1, "editbox: the host's text dialog could not be shown");
    return shown;
}

void forget(Receiver* r)
{
    // Only the current receiver is cleared: after show(A) and show(B), forget(A) leaves B
    // registered.
    if (receiver == r)
        receiver = nullptr;
}

Receiver* currentReceiver()
{
    return receiver;
}

void deliverResult(const char* bytes, size_t length)
{
    if (!onGameThread()) {
        // The bytes are copied because the entry point's buffer is gone once it returns. Null
        // bytes become an empty text, whatever the length says.
        queue({true, std::string(bytes ? bytes : "", bytes ? length : 0), 0});
        return;
    }
    // Copied into a zero-terminated text; an empty answer is the empty text.
    std::string text(bytes ? bytes : "", bytes ? length : 0);
    if (!receiver) {
        log(1, "editbox: a dialog answer came after its edit box was gone; dropped");
        return;
    }
    receiver->dialogResult(text);
}

void deliverKeyboardHeight(int height)
{
    if (!onGameThread()) {
        queue({false, std::string(), height});
        return;
    }
    if (!receiver) {
        log(1, "editbox: a keyboard height came after its edit box was gone; dropped");
        return;
    }
    receiver->keyboardHeight(height);
}

} // namespace engine::textdialog

extern "C" {

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelEngineSupport_nativeDialogResult(JNIEnv* env, jclass,
                                                                                    jbyteArray text)
{
    engine::guardNativeEntry("nativeDialogResult", [&] {
        std::vector<char> bytes;
        if (text) {
            jsize n = env->GetArrayLength(text);
            bytes.resize(static_cast<size_t>(n));
            // A null or empty array leaves the vector empty, whose data() may be null;
            // deliverResult turns that into an empty text, so the receiver still gets an answer.
            if (n > 0)
                env->GetByteArrayRegion(text, 0, n, reinterpret_cast<jbyte*>(bytes.data()));
        }
        engine::textdialog::deliverResult(bytes.data(), bytes.size());
    });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelEngineSupport_nativeKeyboardHeight(JNIEnv*, jclass, jint height)
{
    engine::guardNativeEntry("nativeKeyboardHeight", [&] { engine::textdialog::deliverKeyboardHeight(height); });
}

} // extern "C"

namespace engine::textdialog {

void registerNatives(JNIEnv* env)
{
    if (!env)
        return;
    jclass cls = env->FindClass(kHostClass);
    if (!cls) {
        // A failed FindClass leaves an exception pending, which would otherwise surface in the
        // Java code that loaded the library.
        env->ExceptionClear();
        return;
    }
    // Names and signatures must match the native declarations in the Java class, and the count
    // given to RegisterNatives must match the number of entries.
    JNINativeMethod methods[] = {
        {const_cast<char*>("nativeDialogResult"), const_cast<char*>("([B)V"),
         reinterpret_cast<void*>(Java_org_quarnel_lib_QuarnelEngineSupport_nativeDialogResult)},
        {const_cast<char*>("nativeKeyboardHeight"), const_cast<char*>("(I)V"),
         reinterpret_cast<void*>(Java_org_quarnel_lib_QuarnelEngineSupport_nativeKeyboardHeight)},
    };
    if (env->RegisterNatives(cls, methods, 2) != 0) {
        env->ExceptionClear();
        log(1, "jni: the text dialog's native methods could not be bound");
    }
    env->DeleteLocalRef(cls);
}

} // namespace engine::textdialog

// The page's stand-in for the Java VM: the library reaches its host through JNI (static methods of
// the host's classes, looked up by name and signature, and a few static fields), and on the web
// those calls go to the JavaScript host (web/host/*.js, bundled into quarnel.js) instead. This file
// gives the library a JavaVM and a JNIEnv whose functions do exactly what the library asks of them:
// classes and methods are looked up in the JavaScript host's registry, static calls are made there
// with their arguments converted by signature, strings and byte arrays live on this side, and a
// JavaScript error becomes a pending Java exception, which the library's exception check logs and
// clears as it would a Java one. Main thread only (the page has one).
#include "web/WebJni.h"

#include "engine/base/Log.h"
#include "util/utf_codec.h"

#include <emscripten/emscripten.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Declared here because loadLibrary calls it directly, in the place of a Java VM loading the
// library.
extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* reserved);

namespace {

// One reference handed to the library. Every local or global reference is an object of its own, so
// deleting a reference frees exactly it; a host object (a JavaScript value) is counted per handle and
// let go of on the JavaScript side when its last reference goes.
struct Ref {
    // Tells which of the members below hold the value; the others stay empty. Code that gets a
    // reference checks it before using them.
    enum Kind { Class, String, Bytes, Host, Throwable } kind = Class;
    std::string name;      // Class: the class name; Throwable: the description
    std::u16string text;   // String
    std::vector<jbyte> bytes; // Bytes
    int host = 0;          // Host: the JavaScript handle
};

Ref ofKind(Ref::Kind kind)
{
    Ref ref;
    ref.kind = kind;
    return ref;
}

// What a jmethodID points to. lookUp makes one per distinct method and keeps it for good, so the
// library may store the ID.
struct Method {
    std::string className, name, signature;
    // Set for Throwable's toString, the one instance method lookUp accepts; CallObjectMethodV
    // answers it without the JavaScript host.
    bool throwableToString = false;
};

struct Field {
    std::string className, name, signature;
};

// The argument and result cells shared with the JavaScript host (web/host/host.js reads and writes
// them with these offsets).
struct Slot {
    int32_t kind;    // SlotKind
    int32_t length;  // bytes of a text or a byte block
    int32_t pointer; // a text (UTF-8) or a byte block in the module's memory
    // Makes the gap explicit: four 4-byte cells put number at offset 16, a multiple of 8, and the
    // slot ends at 24.
    int32_t pad;
    double number;   // a number, a flag, or a host handle
};
static_assert(sizeof(Slot) == 24, "the JavaScript host reads 24-byte slots");

enum SlotKind { kNull = 0, kInt = 1, kFloat = 2, kBool = 3, kText = 4, kBlock = 5, kHandle = 6, kVoid = 7 };

// How many Refs are alive for each JavaScript handle: make adds one, drop takes one away. The map
// is never destroyed, so references can still be dropped while static objects are being torn down.
std::map<int, int>& hostCounts()
{
    static auto* counts = new std::map<int, int>();
    return *counts;
}

// There is room for one: a later throwJava replaces the earlier description. A call that succeeds
// does not reset it; ExceptionClear does.
std::optional<std::string> pending; // the pending exception's description

void throwJava(const std::string& description)
{
    pending = description;
}

} // namespace

// ---- the JavaScript side (web/host/host.js) ----

EM_JS(int, qh_has_class, (const char* name), { return Module.quarnelHost.hasClass(UTF8ToString(name)) ? 1 : 0; });
// Asks by class and name alone; the signature is not part of the question.
EM_JS(int, qh_has_method, (const char* cls, const char* name),
      { return Module.quarnelHost.hasMethod(UTF8ToString(cls), UTF8ToString(name)) ? 1 : 0; });
// Returns 0 with the result slot filled, or another value when the host threw; then the slot's
// length is that of the error text, which qh_take fetches.
EM_JS(int, qh_call, (const char* cls, const char* name, const char* sig, const void* args, int count, void* result),
      { return Module.quarnelHost.invoke(UTF8ToString(cls), UTF8ToString(name), UTF8ToString(sig), args, count, result); });
EM_JS(int, qh_field, (const char* cls, const char* name, void* result),
      { return Module.quarnelHost.field(UTF8ToString(cls), UTF8ToString(name), result); });
// Fetches the text or bytes that the host left waiting after qh_call or qh_field. No size is
// passed, so the destination must already have the length given in the slot.
EM_JS(void, qh_take, (void* destination), { Module.quarnelHost.take(destination); });
EM_JS(void, qh_release, (int handle), { Module.quarnelHost.release(handle); });

namespace {

// Moves the value to the heap and hands out its address as the JNI reference. Whoever receives it
// owns it and must give it back through drop, otherwise the Ref and, for a host object, its count
// stay.
jobject make(Ref ref)
{
    if (ref.kind == Ref::Host)
        ++hostCounts()[ref.host];
    return reinterpret_cast<jobject>(new Ref(std::move(ref)));
}

Ref* deref(jobject object)
{
    return reinterpret_cast<Ref*>(object);
}

// Frees one reference; null is ignored. If a handle has a local and a global reference, its count
// is 2: dropping the local leaves 1 and the JavaScript object stays, dropping the global reaches 0
// and releases it.
void drop(jobject object)
{
    Ref* ref = deref(object);
    if (!ref)
        return;
    if (ref->kind == Ref::Host) {
        auto found = hostCounts().find(ref->host);
        if (found != hostCounts().end() && --found->second <= 0) {
            // Removed along with the release, so that if the same handle number comes up again its
            // count starts from 0.
            hostCounts().erase(found);
            qh_release(ref->host);
        }
    }
    delete ref;
}

// The argument types of a JNI method signature, one code each: 'I', 'F', 'Z', 'S' (a string),
// 'B' (a byte array), 'L' (any other object), and the return type's code.
bool parseSignature(const std::string& signature, std::string& arguments, char& result)
{
    arguments.clear();
    // Starts behind the opening parenthesis. "(Ljava/lang/String;[BI)V" gives the arguments "SBI"
    // and the result 'V'.
    size_t i = 1;
    if (signature.empty() || signature[0] != '(')
        return false;
    // Reads one type at `at` and moves past it; 0 means an object type without its closing
    // semicolon.
    auto one = [&](size_t& at) -> char {
        char c = signature[at];
        if (c == 'L') {
            size_t end = signature.find(';', at);
            if (end == std::string::npos)
                return 0;
            // Compares the whole descriptor, semicolon included, so that a class whose name merely
            // begins like String's stays 'L'.
            bool text = signature.compare(at, end - at + 1, "Ljava/lang/String;") == 0;
            at = end + 1;
            return text ? 'S' : 'L';
        }
        if (c == '[') {
            // Arrays need both of their parts consumed, or the element type would be read as a
            // further argument. Only byte arrays get a code of their own; "[Ljava/lang/String;"
            // and "[I" both give 'L'.
            ++at;
            char element = signature[at];
            if (element == 'L') {
                size_t end = signature.find(';', at);
                if (end == std::string::npos)
                    return 0;
                at = end + 1;
                return 'L';
            }
            ++at;
            return element == 'B' ? 'B' : 'L';
        }
        ++at;
        return c;
    };
    while (i < signature.size() && signature[i] != ')') {
        char code = one(i);
        if (!code)
            return false;
        arguments += code;
    }
    // The signature ended before a closing parenthesis was found.
    if (i >= signature.size())
        return false;
    ++i;
    // The return type is required too: "(I)" is refused, "(I)V" is not.
    if (i >= signature.size())
        return false;
    result = one(i);
    return result != 0;
}

// Makes the call in the JavaScript host; the result slot as it came back, or nothing when the host
// threw (the exception is then pending).
std::optional<Slot> invoke(const Method& method, const jvalue* values)
{
    std::string arguments;
    char result = 0;
    if (!parseSignature(method.signature, arguments, result)) {
        throwJava("java.lang.IllegalArgumentException: bad signature " + method.signature);
        return std::nullopt;
    }
    std::vector<Slot> slots(arguments.size());
    // Keeps the UTF-8 copies alive until qh_call returns, as the slots hold bare pointers into
    // them. It has its full size from the start because growing it would move the strings, and a
    // short string's characters move with it.
    std::vector<std::string> texts(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
        Slot& slot = slots[i];
        // The slot starts as null and stays so for a null reference, and for a class or throwable,
        // which have no slot form.
        slot = Slot{kNull, 0, 0, 0, 0.0};
        const jvalue& v = values[i];
        switch (arguments[i]) {
        case 'I': slot.kind = kInt; slot.number = v.i; break;
        case 'F': slot.kind = kFloat; slot.number = v.f; break;
        case 'Z': slot.kind = kBool; slot.number = v.z ? 1 : 0; break;
        // The number travels as a double, which holds whole numbers exactly up to 2^53; larger
        // ones may be rounded.
        case 'J': slot.kind = kInt; slot.number = static_cast<double>(v.j); break;
        case 'D': slot.kind = kFloat; slot.number = v.d; break;
        // Strings, byte arrays and other objects come here. The kind of the Ref decides how it is
        // passed, not the code from the signature, so a String given for an Object parameter still
        // arrives as text.
        default: {
            Ref* ref = deref(v.l);
            if (!ref)
                break;
            if (ref->kind == Ref::String) {
                texts[i] = utf::utf16ToUtf8(ref->text.data(), ref->text.size());
                slot.kind = kText;
                slot.pointer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(texts[i].data()));
                slot.length = static_cast<int32_t>(texts[i].size());
            } else if (ref->kind == Ref::Bytes) {
                slot.kind = kBlock;
                // Points at the array's own storage, not at a copy, so the address holds only
                // while the Ref lives and its bytes are not resized.
                slot.pointer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(ref->bytes.data()));
                slot.length = static_cast<int32_t>(ref->bytes.size());
            } else if (ref->kind == Ref::Host) {
                slot.kind = kHandle;
                slot.number = ref->host;
            }
            break;
        }
        }
    }
    // Preset to void with the number 0, which is what the caller sees if the host writes no
    // result.
    Slot out{kVoid, 0, 0, 0, 0.0};
    int status = qh_call(method.className.c_str(), method.name.c_str(), method.signature.c_str(), slots.data(),
                         static_cast<int>(slots.size()), &out);
    if (status != 0) {
        // The description waits on the JavaScript side, as a text of out.length bytes.
        std::string description(static_cast<size_t>(out.length), '\0');
        // Fetched right away, before another host call is made. With length 0 nothing is fetched
        // and the general description below is used.
        if (out.length > 0)
            qh_take(description.data());
        throwJava(description.empty() ? "java.lang.RuntimeException: the host failed" : description);
        return std::nullopt;
    }
    return out;
}

// A text or byte block result is taken from the JavaScript side.
jobject objectResult(const Slot& out)
{
    // The host's slot decides what kind of reference is made; the method's declared return type is
    // not consulted here.
    switch (out.kind) {
    case kText: {
        // The buffer gets its size first, because qh_take writes straight into it.
        std::string utf8(static_cast<size_t>(out.length), '\0');
        if (out.length > 0)
            qh_take(utf8.data());
        Ref ref = ofKind(Ref::String);
        ref.text = utf::utf8ToUtf16(utf8.data(), utf8.size());
        return make(std::move(ref));
    }
    case kBlock: {
        Ref ref = ofKind(Ref::Bytes);
        ref.bytes.resize(static_cast<size_t>(out.length));
        if (out.length > 0)
            qh_take(ref.bytes.data());
        return make(std::move(ref));
    }
    case kHandle: {
        Ref ref = ofKind(Ref::Host);
        // The handle came back in the slot's number. make counts the new reference, so the
        // JavaScript object is held until drop.
        ref.host = static_cast<int>(out.number);
        return make(std::move(ref));
    }
    // Null, void and plain numbers have no object form.
    default: return nullptr;
    }
}

const Method* method(jmethodID id)
{
    return reinterpret_cast<const Method*>(id);
}

// ---- JNIEnv ----

jint JNICALL GetVersion(JNIEnv*) { return JNI_VERSION_1_6; }

// Each call gives a new reference, even for the same name, and the caller has to delete it.
// Throwable is accepted without asking the host, since its toString is answered on this side.
jclass JNICALL FindClass(JNIEnv*, const char* name)
{
    std::string className = name ? name : "";
    if (className == "java/lang/Throwable" || qh_has_class(className.c_str())) {
        Ref ref = ofKind(Ref::Class);
        ref.name = className;
        return static_cast<jclass>(make(std::move(ref)));
    }
    throwJava("java.lang.NoClassDefFoundError: " + className);
    return nullptr;
}

// Finds or makes the Method behind an ID. Successful lookups are kept; a failed one is not, so the
// host is asked again the next time.
jmethodID lookUp(jclass cls, const char* name, const char* signature, bool isStatic)
{
    Ref* ref = deref(cls);
    if (!ref || ref->kind != Ref::Class || !name || !signature) {
        throwJava("java.lang.NullPointerException");
        return nullptr;
    }
    static auto* methods = new std::map<std::string, std::unique_ptr<Method>>();
    // The signature keeps overloads apart and the final "s" keeps static methods apart from
    // instance ones, as in "org/quarnel/lib/QuarnelHttp.send(Ljava/net/HttpURLConnection;I)Vs".
    std::string key = ref->name + '.' + name + signature + (isStatic ? "s" : "");
    auto found = methods->find(key);
    if (found != methods->end())
        return reinterpret_cast<jmethodID>(found->second.get());
    bool known = false;
    bool toString = false;
    // Throwable has just the instance method toString here; on every other class only static
    // methods can be found.
    if (ref->name == "java/lang/Throwable")
        known = toString = !isStatic && strcmp(name, "toString") == 0;
    else
        known = isStatic && qh_has_method(ref->name.c_str(), name);
    if (!known) {
        throwJava(std::string("java.lang.NoSuchMethodError: ") + name);
        return nullptr;
    }
    auto entry = std::make_unique<Method>(Method{ref->name, name, signature, toString});
    // Taken before the move below empties entry. The Method itself does not move when its owner
    // does, so the address stays right.
    jmethodID id = reinterpret_cast<jmethodID>(entry.get());
    methods->emplace(key, std::move(entry));
    return id;
}

jmethodID JNICALL GetStaticMethodID(JNIEnv*, jclass cls, const char* name, const char* signature)
{
    return lookUp(cls, name, signature, true);
}

jmethodID JNICALL GetMethodID(JNIEnv*, jclass cls, const char* name, const char* signature)
{
    return lookUp(cls, name, signature, false);
}

// jni.h's C++ CallObjectMethod, with its variable arguments, ends up in this table entry.
// Throwable's toString is the one call served: it returns the stored description as a new string.
jobject JNICALL CallObjectMethodV(JNIEnv*, jobject object, jmethodID id, va_list)
{
    Ref* ref = deref(object);
    const Method* m = method(id);
    if (m && m->throwableToString && ref && ref->kind == Ref::Throwable) {
        Ref text = ofKind(Ref::String);
        text.text = utf::utf8ToUtf16(ref->name.data(), ref->name.size());
        return make(std::move(text));
    }
    throwJava("java.lang.UnsupportedOperationException: instance calls");
    return nullptr;
}

// A null ID makes no call and raises nothing. If the host throws, invoke leaves the exception
// pending for the caller to check.
void JNICALL CallStaticVoidMethodA(JNIEnv*, jclass, jmethodID id, const jvalue* args)
{
    if (const Method* m = method(id))
        invoke(*m, args);
}

jint JNICALL CallStaticIntMethodA(JNIEnv*, jclass, jmethodID id, const jvalue* args)
{
    const Method* m = method(id);
    std::optional<Slot> out = m ? invoke(*m, args) : std::nullopt;
    // 0 is also the answer after a failed call; only ExceptionCheck tells it from a real 0. The
    // float, boolean and object calls below follow the same rule with 0.0, false and null.
    return out ? static_cast<jint>(out->number) : 0;
}

jfloat JNICALL CallStaticFloatMethodA(JNIEnv*, jclass, jmethodID id, const jvalue* args)
{
    const Method* m = method(id);
    std::optional<Slot> out = m ? invoke(*m, args) : std::nullopt;
    return out ? static_cast<jfloat>(out->number) : 0.0f;
}

jboolean JNICALL CallStaticBooleanMethodA(JNIEnv*, jclass, jmethodID id, const jvalue* args)
{
    const Method* m = method(id);
    std::optional<Slot> out = m ? invoke(*m, args) : std::nullopt;
    return out && out->number != 0 ? JNI_TRUE : JNI_FALSE;
}

jobject JNICALL CallStaticObjectMethodA(JNIEnv*, jclass, jmethodID id, const jvalue* args)
{
    const Method* m = method(id);
    std::optional<Slot> out = m ? invoke(*m, args) : std::nullopt;
    return out ? objectResult(*out) : nullptr;
}

// Does not ask the host whether the field exists: a wrong name gets an ID here and raises
// NoSuchFieldError when it is first read.
jfieldID JNICALL GetStaticFieldID(JNIEnv*, jclass cls, const char* name, const char* signature)
{
    Ref* ref = deref(cls);
    if (!ref || ref->kind != Ref::Class || !name || !signature) {
        throwJava("java.lang.NullPointerException");
        return nullptr;
    }
    static auto* fields = new std::map<std::string, std::unique_ptr<Field>>();
    // The signature is not in the key, so a class and a field name together give one ID.
    std::string key = ref->name + '.' + name;
    auto found = fields->find(key);
    if (found != fields->end())
        return reinterpret_cast<jfieldID>(found->second.get());
    auto entry = std::make_unique<Field>(Field{ref->name, name, signature});
    auto id = reinterpret_cast<jfieldID>(entry.get());
    fields->emplace(key, std::move(entry));
    return id;
}

// Asks the host anew on each read, so a value that changed there is seen. A null ID gives nothing
// and raises no exception.
std::optional<Slot> readField(jfieldID id)
{
    auto* field = reinterpret_cast<const Field*>(id);
    if (!field)
        return std::nullopt;
    Slot out{kVoid, 0, 0, 0, 0.0};
    if (qh_field(field->className.c_str(), field->name.c_str(), &out) != 0) {
        throwJava("java.lang.NoSuchFieldError: " + field->name);
        return std::nullopt;
    }
    return out;
}

jint JNICALL GetStaticIntField(JNIEnv*, jclass, jfieldID id)
{
    std::optional<Slot> out = readField(id);
    return out ? static_cast<jint>(out->number) : 0;
}

jobject JNICALL GetStaticObjectField(JNIEnv*, jclass, jfieldID id)
{
    std::optional<Slot> out = readField(id);
    return out ? objectResult(*out) : nullptr;
}

// Also serves as NewLocalRef. The Ref is copied whole, so a text or byte array gets storage of its
// own, while a host object is shared and counted once more.
jobject JNICALL NewGlobalRef(JNIEnv*, jobject object)
{
    Ref* ref = deref(object);
    return ref ? make(*ref) : nullptr;
}

void JNICALL DeleteRef(JNIEnv*, jobject object)
{
    drop(object);
}

// 0 means success. References are separate heap objects here, so there is no table of local
// references to enlarge.
jint JNICALL EnsureLocalCapacity(JNIEnv*, jint) { return 0; }

jboolean JNICALL ExceptionCheck(JNIEnv*) { return pending ? JNI_TRUE : JNI_FALSE; }

// Leaves the exception pending. The reference has its own copy of the description, so it can still
// be read after ExceptionClear, and it must be deleted like any other.
jthrowable JNICALL ExceptionOccurred(JNIEnv*)
{
    if (!pending)
        return nullptr;
    Ref ref = ofKind(Ref::Throwable);
    ref.name = *pending;
    return static_cast<jthrowable>(make(std::move(ref)));
}

void JNICALL ExceptionClear(JNIEnv*) { pending.reset(); }

void JNICALL ExceptionDescribe(JNIEnv*)
{
    if (pending)
        engine::log(1, "jni: %s", pending->c_str());
}

// Null units or a length of 0 or less give an empty string, not a null reference. The units are
// kept as they are, lone surrogates included.
jstring JNICALL NewString(JNIEnv*, const jchar* units, jsize length)
{
    Ref ref = ofKind(Ref::String);
    if (units && length > 0)
        ref.text.assign(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(length));
    return static_cast<jstring>(make(std::move(ref)));
}

jstring JNICALL NewStringUTF(JNIEnv*, const char* utf8)
{
    Ref ref = ofKind(Ref::String);
    // Read as standard UTF-8: a four-byte sequence becomes a surrogate pair and a malformed byte
    // U+FFFD.
    if (utf8)
        ref.text = utf::utf8ToUtf16(utf8, strlen(utf8));
    return static_cast<jstring>(make(std::move(ref)));
}

jsize JNICALL GetStringLength(JNIEnv*, jstring text)
{
    Ref* ref = deref(text);
    // Counts UTF-16 units, not characters: U+1F600 counts as 2. A null or a reference of another
    // kind gives 0.
    return ref && ref->kind == Ref::String ? static_cast<jsize>(ref->text.size()) : 0;
}

const jchar* JNICALL GetStringChars(JNIEnv*, jstring text, jboolean* isCopy)
{
    if (isCopy)
        *isCopy = JNI_FALSE;
    Ref* ref = deref(text);
    if (!ref || ref->kind != Ref::String) {
        throwJava("java.lang.NullPointerException");
        return nullptr;
    }
    // The reference's own text, zero-terminated. The pointer is good until that reference is
    // deleted, which is why ReleaseStringChars has nothing to free.
    return reinterpret_cast<const jchar*>(ref->text.c_str());
}

void JNICALL ReleaseStringChars(JNIEnv*, jstring, const jchar*) {}

jbyteArray JNICALL NewByteArray(JNIEnv*, jsize length)
{
    Ref ref = ofKind(Ref::Bytes);
    // The new bytes are zero, as in a Java array; a negative length gives an empty array.
    ref.bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return static_cast<jbyteArray>(make(std::move(ref)));
}

jsize JNICALL GetArrayLength(JNIEnv*, jarray array)
{
    Ref* ref = deref(array);
    return ref && ref->kind == Ref::Bytes ? static_cast<jsize>(ref->bytes.size()) : 0;
}

// Shared check of the two region calls; raises the exception itself. In an array of 10, start 8
// with length 2 passes and with length 3 fails. The negative values are refused before the casts,
// which would turn them into huge sizes.
bool inRange(Ref* ref, jsize start, jsize length)
{
    if (!ref || ref->kind != Ref::Bytes || start < 0 || length < 0 ||
        static_cast<size_t>(start) + static_cast<size_t>(length) > ref->bytes.size()) {
        throwJava("java.lang.ArrayIndexOutOfBoundsException");
        return false;
    }
    return true;
}

void JNICALL GetByteArrayRegion(JNIEnv*, jbyteArray array, jsize start, jsize length, jbyte* out)
{
    Ref* ref = deref(array);
    // A length of 0 passes the check but skips memcpy, as an empty array may have no storage to
    // point to.
    if (inRange(ref, start, length) && length > 0)
        memcpy(out, ref->bytes.data() + start, static_cast<size_t>(length));
}

void JNICALL SetByteArrayRegion(JNIEnv*, jbyteArray array, jsize start, jsize length, const jbyte* in)
{
    Ref* ref = deref(array);
    if (inRange(ref, start, length) && length > 0)
        memcpy(ref->bytes.data() + start, in, static_cast<size_t>(length));
}

// The page binds the library's native methods by their exported names; registering them is a no-op.
jint JNICALL RegisterNatives(JNIEnv*, jclass, const JNINativeMethod*, jint) { return 0; }

JNINativeInterface_ makeFunctions()
{
    JNINativeInterface_ f;
    // Entries not set below stay null, and calling one would go through a null pointer. When the
    // library starts to use another JNI function, it needs an entry here.
    memset(&f, 0, sizeof f);
    f.GetVersion = GetVersion;
    f.FindClass = FindClass;
    f.GetStaticMethodID = GetStaticMethodID;
    f.GetMethodID = GetMethodID;
    f.CallObjectMethodV = CallObjectMethodV;
    f.CallStaticVoidMethodA = CallStaticVoidMethodA;
    f.CallStaticIntMethodA = CallStaticIntMethodA;
    f.CallStaticFloatMethodA = CallStaticFloatMethodA;
    f.CallStaticBooleanMethodA = CallStaticBooleanMethodA;
    f.CallStaticObjectMethodA = CallStaticObjectMethodA;
    f.GetStaticFieldID = GetStaticFieldID;
    f.GetStaticIntField = GetStaticIntField;
    f.GetStaticObjectField = GetStaticObjectField;
    f.NewGlobalRef = NewGlobalRef;
    f.NewLocalRef = NewGlobalRef;
    f.DeleteGlobalRef = DeleteRef;
    f.DeleteLocalRef = DeleteRef;
    f.EnsureLocalCapacity = EnsureLocalCapacity;
    f.ExceptionCheck = ExceptionCheck;
    f.ExceptionOccurred = ExceptionOccurred;
    f.ExceptionClear = ExceptionClear;
    f.ExceptionDescribe = ExceptionDescribe;
    f.NewString = NewString;
    f.NewStringUTF = NewStringUTF;
    f.GetStringLength = GetStringLength;
    f.GetStringChars = GetStringChars;
    f.ReleaseStringChars = ReleaseStringChars;
    f.NewByteArray = NewByteArray;
    f.GetArrayLength = GetArrayLength;
    f.GetByteArrayRegion = GetByteArrayRegion;
    f.SetByteArrayRegion = SetByteArrayRegion;
    f.RegisterNatives = RegisterNatives;
    return f;
}

// Filled during static initialisation; environment holds just its address, so both must live as
// long as the program does.
const JNINativeInterface_ functions = makeFunctions();
JNIEnv environment{&functions};

// ---- JavaVM ----

jint JNICALL GetEnv(JavaVM*, void** env, jint)
{
    *env = &environment;
    // Every caller gets the same environment and is told it is attached, whatever version it asks
    // for.
    return JNI_OK;
}

jint JNICALL AttachCurrentThread(JavaVM*, void** env, void*)
{
    *env = &environment;
    return JNI_OK;
}

jint JNICALL DetachCurrentThread(JavaVM*) { return JNI_OK; }

JNIInvokeInterface_ makeInvoke()
{
    JNIInvokeInterface_ i;
    // As with the JNIEnv table, what is not set stays null.
    memset(&i, 0, sizeof i);
    i.GetEnv = GetEnv;
    i.AttachCurrentThread = AttachCurrentThread;
    i.AttachCurrentThreadAsDaemon = AttachCurrentThread;
    i.DetachCurrentThread = DetachCurrentThread;
    return i;
}

const JNIInvokeInterface_ invokeFunctions = makeInvoke();
JavaVM vm{&invokeFunctions};

} // namespace

namespace web {

JNIEnv* env()
{
    return &environment;
}

jbyteArray newBytes(const void* data, size_t length)
{
    Ref ref = ofKind(Ref::Bytes);
    const auto* bytes = static_cast<const jbyte*>(data);
    // Null data gives an empty array, whatever length says. Otherwise the bytes are copied, so the
    // caller's buffer may go afterwards.
    if (bytes)
        ref.bytes.assign(bytes, bytes + length);
    return static_cast<jbyteArray>(make(std::move(ref)));
}

void deleteRef(jobject object)
{
    drop(object);
}

void loadLibrary()
{
    static bool loaded = false;
    if (loaded)
        return;
    // Set before the call, so that a nested call to loadLibrary from within JNI_OnLoad returns at
    // once instead of starting it again.
    loaded = true;
    JNI_OnLoad(&vm, nullptr);
}

} // namespace web

// The host-state registry.
#include "host/HostState.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Containers.h"
#include "engine/base/Log.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/NodeActions.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/JniHelper.h"
#include "engine/render/TextureKey.h"

#include <cstring>

// Holds what the host reports about the device, screen, modifier keys and mouse in plain globals,
// which setters with C linkage write and getters read back. Until a setter runs, a getter returns
// the initial value given here. Numbers and flags are stored as passed, while the two device texts
// are copied into fixed arrays. The remaining functions keep no state here: they free a read
// buffer, pass on a texture key or look up an object size.
int gADBannerHeight = 75;
char gDeviceManufacturer[32] = "";
char gDeviceModel[32] = "";
int gSDK = 0;
// Both sizes stay -1 until setDeviceScreenSize is called, so a reader can tell an unreported
// screen from a real one.
int gScreenWidth = -1;
int gScreenHeight = -1;
bool controlDown = false;
bool altDown = false;
bool shiftDown = false;
int mousePositionX = 0;
int mousePositionY = 0;
bool gIsEditor = false;

namespace {

// Taking the array by reference keeps sizeof at 32; with a pointer parameter it would be the
// pointer's size. The fallback stands in for a null text only, so an empty text is stored as
// empty.
void storeText(char (&field)[32], const char* text, const char* fallback)
{
    const char* source = text ? text : fallback;
    size_t length = std::strlen(source);
    // Leaves room for the terminator: a 40-byte text keeps its first 31 bytes, with the zero at
    // index 31. The cut counts bytes, so it can split a multi-byte character.
    if (length > sizeof field - 1)
        length = sizeof field - 1;
    std::memcpy(field, source, length);
    field[length] = '\0';
}

} // namespace

extern "C" {

void setADBannerHeight(int height)
{
    gADBannerHeight = height;
}

void setDeviceManufacturer(const char* text)
{
    engine::guardNativeEntry("setDeviceManufacturer", [&] {
        storeText(gDeviceManufacturer, text, "TestDeviceManufacturer");
        // Logs the stored copy, which is never null and shows any truncation.
        engine::log(1, "manufacturer: %s", gDeviceManufacturer);
    });
}

void setDeviceModel(const char* text)
{
    engine::guardNativeEntry("setDeviceModel", [&] {
        storeText(gDeviceModel, text, "TestModel");
        engine::log(1, "model: %s", gDeviceModel);
    });
}

void setSdk(int sdk)
{
    // Stored outside the guarded call, so the value is set whatever happens to the log line.
    gSDK = sdk;
    engine::guardNativeEntry("setSdk", [&] { engine::log(1, "sdk: %d", sdk); });
}

void setDeviceScreenSize(int width, int height)
{
    gScreenWidth = width;
    gScreenHeight = height;
}

void setControlDown(bool down)
{
    controlDown = down;
}

void setAltDown(bool down)
{
    altDown = down;
}

void setShiftDown(bool down)
{
    shiftDown = down;
}

void setMousePositionX(int x)
{
    mousePositionX = x;
}

void setMousePositionY(int y)
{
    mousePositionY = y;
}

void engineSetEditor(bool editor)
{
    gIsEditor = editor;
}

} // extern "C"

int getADBannerHeight()
{
    return gADBannerHeight;
}

// Returns the array itself, not a copy: the caller must not free it, and a later
// setDeviceManufacturer changes the text behind the pointer. getDeviceModel works the same way.
const char* getDeviceManufacturer()
{
    return gDeviceManufacturer;
}

const char* getDeviceModel()
{
    return gDeviceModel;
}

int getSdk()
{
    return gSDK;
}

int getDeviceWidth()
{
    return gScreenWidth;
}

int getDeviceHeight()
{
    return gScreenHeight;
}

bool getControlDown()
{
    return controlDown;
}

bool getAltDown()
{
    return altDown;
}

bool getShiftDown()
{
    return shiftDown;
}

int getMousePositionX()
{
    return mousePositionX;
}

int getMousePositionY()
{
    return mousePositionY;
}

bool engineIsEditor()
{
    return gIsEditor;
}

void setLinuxRootPath(const char* path) {}

int getThreadId()
{
    return -1;
}

// The buffer must come from new[], to match this delete[]; null is accepted and does nothing.
void freeReadBuffer(unsigned char* buffer)
{
    delete[] buffer;
}

void freeReadBufferLua(const char* buffer) {}

void setPvrEncryptionKey(uint32_t part1, uint32_t part2, uint32_t part3, uint32_t part4)
{
    engine::setEncryptedTextureKey(part1, part2, part3, part4);
}

// Gives the size in bytes of the class as built here, or -1 for a null or unlisted name. The match
// is exact and case-sensitive: "Node" gives sizeof(engine::Node), "node" gives -1.
int getCTypeMemorySize(const char* name)
{
    // The engine's Lua names of the kinds, in the order they are compared.
    static const struct {
        const char* name;
        int size;
    } kinds[] = {
        {"Array", static_cast<int>(sizeof(engine::Array))},
        {"Sprite", static_cast<int>(sizeof(engine::Sprite))},
        {"Object", static_cast<int>(sizeof(engine::Object))},
        {"Node", static_cast<int>(sizeof(engine::Node))},
        {"MoveTo", static_cast<int>(sizeof(engine::MoveTo))},
        {"ScaleTo", static_cast<int>(sizeof(engine::ScaleTo))},
        {"Sequence", static_cast<int>(sizeof(engine::Sequence))},
        {"CallFunc", static_cast<int>(sizeof(engine::CallFunc))},
        {"Repeat", static_cast<int>(sizeof(engine::Repeat))},
    };
    // Must come before the loop, since strcmp cannot take null.
    if (!name)
        return -1;
    for (const auto& kind : kinds)
        if (std::strcmp(kind.name, name) == 0)
            return kind.size;
    return -1;
}

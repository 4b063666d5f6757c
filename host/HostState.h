// Facts that the host reports about the device and the input state, kept in process-wide
// variables; the host sets them through the exported setters and scripts read them back.
// Plain, unlocked globals: the library touches them on the game thread only.
#pragma once

#include <cstdint>

extern int gADBannerHeight;
extern char gDeviceManufacturer[32];
extern char gDeviceModel[32];
extern int gSDK;
extern int gScreenWidth;
extern int gScreenHeight;
extern bool controlDown;
extern bool altDown;
extern bool shiftDown;
extern int mousePositionX;
extern int mousePositionY;
extern bool gIsEditor;

// The setters that hosts call (C linkage, exported).
extern "C" {
void setADBannerHeight(int height);
// A null text stores the default ("TestDeviceManufacturer", "TestModel"); longer texts keep their
// first 31 characters.
void setDeviceManufacturer(const char* text);
void setDeviceModel(const char* text);
void setSdk(int sdk);
void setDeviceScreenSize(int width, int height);
void setControlDown(bool down);
void setAltDown(bool down);
void setShiftDown(bool down);
void setMousePositionX(int x);
void setMousePositionY(int y);
void engineSetEditor(bool editor);
}

int getADBannerHeight();
const char* getDeviceManufacturer();
const char* getDeviceModel();
int getSdk();
int getDeviceWidth();
int getDeviceHeight();
bool getControlDown();
bool getAltDown();
bool getShiftDown();
int getMousePositionX();
int getMousePositionY();
bool engineIsEditor();

// Accepts a path and does nothing with it.
void setLinuxRootPath(const char* path);
// Always -1.
int getThreadId();
// Releases (array delete) a byte array returned by the file readers; null is ignored.
void freeReadBuffer(unsigned char* buffer);
// The scripts' form: Lua strings belong to the Lua state, so it releases nothing.
void freeReadBufferLua(const char* buffer);
// Hands the key of encrypted compressed textures to the engine, in order.
void setPvrEncryptionKey(uint32_t part1, uint32_t part2, uint32_t part3, uint32_t part4);
// Size in bytes of one instance of the engine type that scripts know by `name`; -1 for others.
int getCTypeMemorySize(const char* name);

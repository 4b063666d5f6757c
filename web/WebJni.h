// The page's stand-in for the Java VM (WebJni.cpp): the library's JNI calls to its host go to the
// JavaScript host (web/host/*.js).
#pragma once

#include <jni.h>

#include <cstddef>

namespace web {

// The one environment (the page has one thread).
JNIEnv* env();
// A new byte[] reference holding a copy of the bytes; deleted with deleteRef.
jbyteArray newBytes(const void* data, size_t length);
void deleteRef(jobject object);
// Runs the library's JNI_OnLoad with the stand-in VM, once: from then on the library's host calls
// reach the JavaScript host.
void loadLibrary();

} // namespace web

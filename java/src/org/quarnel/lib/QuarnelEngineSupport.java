package org.quarnel.lib;

/**
 * The host's engine-support class: the static methods the native library calls through JNI for what
 * only the host can do (music and sound effects, the device model, the text-entry dialog). On the
 * desktop the player backs them with its own implementations.
 */
public final class QuarnelEngineSupport {

    // ---- Audio and device ----

    // ---- Text-entry dialog ----

    private QuarnelEngineSupport() {}
}

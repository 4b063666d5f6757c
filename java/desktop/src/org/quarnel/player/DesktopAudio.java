// The desktop player's audio backend: every call goes to the player's mixer through native methods
// that the player registers (RegisterNatives) before it installs this backend.
package org.quarnel.player;

import org.quarnel.lib.AudioBackend;

public final class DesktopAudio implements AudioBackend {
    @Override public native void playBackgroundMusic(String path, boolean loop);
    @Override public native void playPathBackgroundMusic(String path, String extra, boolean loop);
    @Override public native void stopBackgroundMusic(boolean release);
    @Override public native void pauseBackgroundMusic();
    @Override public native void resumeBackgroundMusic();
    @Override public native void rewindBackgroundMusic();
    @Override public native boolean isBackgroundMusicPlaying();
    @Override public native float getBackgroundMusicVolume();
    @Override public native void setBackgroundMusicVolume(float volume);
    @Override public native int playEffect(String path, boolean loop, float pitch, float pan, float gain);
    @Override public native void pauseEffect(int id);
    @Override public native void pauseAllEffects();
    @Override public native void resumeEffect(int id);
    @Override public native void resumeAllEffects();
    @Override public native void stopEffect(int id);
    @Override public native void stopAllEffects();
    @Override public native void preloadEffect(String path);
    @Override public native void unloadEffect(String path);
    @Override public native float getEffectsVolume();
    @Override public native void setEffectsVolume(float volume);
}

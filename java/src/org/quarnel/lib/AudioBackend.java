// What plays music and sound effects for QuarnelEngineSupport: the device's players on Android, the
// desktop player's mixer on a desktop. The host installs one with QuarnelEngineSupport.setAudioBackend.
package org.quarnel.lib;

public interface AudioBackend {
    void playBackgroundMusic(String path, boolean loop);
    // `extra` is the host's own argument of the path-based call; a backend may ignore it.
    void playPathBackgroundMusic(String path, String extra, boolean loop);
    void stopBackgroundMusic(boolean release);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    boolean isBackgroundMusicPlaying();
    float getBackgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);

    // The id of the playing effect, 0 when it cannot be played.
    int playEffect(String path, boolean loop, float pitch, float pan, float gain);
    void pauseEffect(int id);
    void pauseAllEffects();
    void resumeEffect(int id);
    void resumeAllEffects();
    void stopEffect(int id);
    void stopAllEffects();
    void preloadEffect(String path);
    void unloadEffect(String path);
    float getEffectsVolume();
    void setEffectsVolume(float volume);
}

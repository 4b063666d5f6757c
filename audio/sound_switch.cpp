// The sound switch over the user-default store, and the helpers over the engine's audio engine.
#include "audio/sound_switch.h"

#include "engine/base/UserDefault.h"
#include "engine/platform/AudioEngine.h"

using engine::AudioEngine;
using engine::UserDefault;

namespace {

// Keeps one sound on/off setting in the user-default store and passes music and effect calls on to
// the audio engine. No copy of the setting is held here: writeSwitch stores it and flushes, and
// the two play calls read it back each time. Turning it off does not silence music that is already
// playing.
void writeSwitch(bool on)
{
    UserDefault* store = UserDefault::getInstance();
    store->setBoolForKey(kSoundSwitchKey, on);
    store->flush();
}

} // namespace

void enableSound()
{
    writeSwitch(true);
}

void disableSound()
{
    writeSwitch(false);
}

bool isSoundEnabled()
{
    return UserDefault::getInstance()->getBoolForKey(kSoundSwitchKey, true);
}

void playBackgroundSound(const char* path)
{
    // A null path is turned away before the store is read.
    if (path && isSoundEnabled())
        AudioEngine::getInstance()->playBackgroundMusic(path, true);
}

void playSound(const char* path)
{
    if (path && isSoundEnabled())
        AudioEngine::getInstance()->playEffect(path);
}

void pauseBackgroundMusic()
{
    AudioEngine::getInstance()->pauseBackgroundMusic();
}

void resumeBackgroundMusic()
{
    AudioEngine::getInstance()->resumeBackgroundMusic();
}

void stopBackGroundMusic()
{
    AudioEngine::getInstance()->stopBackgroundMusic(false);
}

bool isBackgroundPlaying()
{
    return AudioEngine::getInstance()->isBackgroundMusicPlaying();
}

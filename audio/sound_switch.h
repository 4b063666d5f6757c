// The sound switch and the music helpers of the module: one persistent on/off switch, the
// user-default key "common_sound" (true when never written), gates playBackgroundSound and
// playSound; the other helpers act whatever the switch says. Game thread only.
#pragma once

// The user-default key of the switch.
#define kSoundSwitchKey "common_sound"

// Write the switch (true, false) and flush the store at once.
void enableSound();
void disableSound();
// Whether the switch is on, read from the store at each call.
bool isSoundEnabled();

// Plays the file as looping background music when the switch is on.
void playBackgroundSound(const char* path);
// Plays the file once as a sound effect when the switch is on.
void playSound(const char* path);

void pauseBackgroundMusic();
void resumeBackgroundMusic();
// Stops the music without releasing its data.
void stopBackGroundMusic();
bool isBackgroundPlaying();

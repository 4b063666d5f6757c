-- Reports the audio engine's effect-player choice for the device the player was told to be.
local engine = AudioEngine:getInstance()
print(string.format("effect player: native=%s isUseOpenSL=%s", tostring(engine:usesNativeEffectPlayer()),
                    tostring(engine:isUseOpenSL())))

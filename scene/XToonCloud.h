// XToonCloud: a quad particle system read from a particle description whose particles follow one
// size curve over the first 0.65 s of the system's elapsed time and slow down over its first
// second, all particles of a system alike. XParticleEffectGenerator builds its cartoon explosion.
// Game thread only.
#pragma once

#include "engine/effects/ParticleSystemQuad.h"

class XToonCloud : public engine::ParticleSystemQuad {
public:
    // An autoreleased system read from `plistFile`, or null (with a log line) when the file cannot
    // be loaded; the half-built object is destroyed.
    static XToonCloud* create(const char* plistFile);
    XToonCloud() = default;
    ~XToonCloud() override;

    // With e the elapsed time: start size x (e^2 + 19.35 e) up to 0.05 s, start size x
    // (e + 0.048375) up to 0.65 s, unchanged after that. Returns true.
    bool updateParticleSize(engine::Particle* particle, float dt) override;
    // start speed x (0.9 - 0.9 e). Returns true.
    bool updateParticleSpeed(engine::Particle* particle, float dt) override;
};

class XParticleEffectGenerator {
public:
    // A new autoreleased plain node holding one toon cloud from "toonCloud.plist" at (0, 0), z-order
    // 2, with warm start and end colours, removing itself when finished. When the description
    // cannot be loaded the node is returned empty (and a line is logged).
    static engine::Node* getCartoonExplodeEffectEmitter();
};

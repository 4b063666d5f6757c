// The particle system: an emitter node that gives birth to particles at a rate, moves them in one
// of two modes and lets them die after their life. Gravity mode moves a particle by its speed and
// direction under gravity and radial and tangential acceleration; radius mode turns it around the
// emitter while its radius goes from a start to an end value. Every value a particle starts with
// is the system's value plus its variance times a random number in [-1, 1]. The system's state can
// be read from a particle description (a property list with the usual keys; the texture by file
// name or embedded as base64 of a gzip-compressed picture). Two hooks let a subclass take over a
// particle's size and speed every frame. Drawing belongs to ParticleSystemQuad. Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/render/RenderTypes.h"

#include <random>
#include <string>
#include <vector>

namespace engine {

class Dictionary;
class Texture2D;

// Durations, end sizes and end radii of -1 mean "forever", "the start size" and "the start radius".
constexpr float kParticleDurationInfinity = -1;
constexpr float kParticleStartSizeEqualToEndSize = -1;
constexpr float kParticleStartRadiusEqualToEndRadius = -1;

enum ParticleMode {
    kParticleModeGravity = 0,
    kParticleModeRadius = 1,
};

// Where living particles are kept while the emitter moves: free particles stay where they were born
// in the world, relative ones move with the emitter's parent, grouped ones move with the emitter.
enum PositionType {
    kPositionTypeFree = 0,
    kPositionTypeRelative = 1,
    kPositionTypeGrouped = 2,
};

// One particle. Rates (the deltas) are per second.
struct Particle {
    Point pos;      // relative to startPos
    Point startPos; // where the emitter was at birth: world (free), parent space (relative), or (0, 0)
    Color4F color;
    Color4F deltaColor;
    float size = 0;
    float startSize = 0; // the size at birth
    float deltaSize = 0;
    float rotation = 0; // degrees, clockwise
    float deltaRotation = 0;
    float timeToLive = 0;
    // Gravity mode: the velocity, the speed along the direction angle (radians) and the speed at birth.
    Point dir;
    float speed = 0;
    float startSpeed = 0;
    float angle = 0; // gravity: the direction; radius: the angle around the emitter (radians)
    float radialAccel = 0;
    float tangentialAccel = 0;
    // Radius mode.
    float radius = 0;
    float deltaRadius = 0;
    float degreesPerSecond = 0; // radians per second, despite the name
};

class ParticleSystem : public Node {
public:
    // The most particles one system holds (one draw call with 16-bit indices).
    static constexpr int kMaxParticles = 16384;

    ParticleSystem();
    ~ParticleSystem() override;

    // Reads the description file (the texture is looked up beside it). False, with a log line,
    // when the file is missing or unreadable, holds no usable particle count, or names a texture
    // that cannot be had.
    bool initWithFile(const char* plistFile);
    // The same from a dictionary; `dirname` (may be empty, else ending in '/') is where texture
    // files are looked for first; `name` names the description in log lines and texture keys.
    bool initWithDictionary(Dictionary* dictionary, const std::string& dirname, const std::string& name);
    // An empty system of `count` particles (1 to kMaxParticles; larger counts are clamped).
    virtual bool initWithTotalParticles(int count);

    void onEnter() override;
    void onExit() override;

    // Births one particle; false when the system is full.
    bool addParticle();
    // Starts again: active, elapsed time 0, every particle gone.
    void resetSystem();
    // Stops emitting; living particles live on.
    void stopSystem();
    bool isActive() const { return active_; }
    bool isFull() const { return particleCount_ >= static_cast<unsigned>(totalParticles_); }
    unsigned getParticleCount() const { return particleCount_; }
    // Seconds since the system started (resetSystem), counted every frame while it is updated.
    float getElapsed() const { return elapsed_; }
    // The living particles (index below getParticleCount()).
    const Particle& particleAt(unsigned index) const { return particles_[index]; }
    // Removes the system from its parent once it is stopped and its last particle has died.
    void setAutoRemoveOnFinish(bool remove) { autoRemoveOnFinish_ = remove; }
    bool isAutoRemoveOnFinish() const { return autoRemoveOnFinish_; }

    // One step of emission and movement (scheduled while the system is running).
    void update(float dt) override;

    // Per-particle hooks, called every frame for each living particle: in gravity mode the speed
    // hook first, then in both modes the size hook. A true result from the size hook replaces the
    // system's own size change for that particle; a true result from the speed hook makes the
    // system set the direction to (cos angle, sin angle) x speed before moving it. Both return false
    // here.
    virtual bool updateParticleSize(Particle* particle, float dt);
    virtual bool updateParticleSpeed(Particle* particle, float dt);

    // Seeds the random numbers of the variances (each system starts with its own seed).
    void setRandomSeed(unsigned seed) { random_.seed(seed); }

    // The parameters. Angles in degrees; rates per second; sizes in points.
    float getDuration() const { return duration_; }
    void setDuration(float duration) { duration_ = duration; }
    const Point& getSourcePosition() const { return sourcePosition_; }
    void setSourcePosition(const Point& position) { sourcePosition_ = position; }
    const Point& getPosVar() const { return posVar_; }
    void setPosVar(const Point& var) { posVar_ = var; }
    float getLife() const { return life_; }
    void setLife(float life);
    float getLifeVar() const { return lifeVar_; }
    void setLifeVar(float var) { lifeVar_ = var; }
    float getAngle() const { return angle_; }
    void setAngle(float angle) { angle_ = angle; }
    float getAngleVar() const { return angleVar_; }
    void setAngleVar(float var) { angleVar_ = var; }
    int getEmitterMode() const { return emitterMode_; }
    void setEmitterMode(int mode);

    // Gravity mode.
    const Point& getGravity() const { return gravity_; }
    void setGravity(const Point& gravity) { gravity_ = gravity; }
    float getSpeed() const { return speed_; }
    void setSpeed(float speed) { speed_ = speed; }
    float getSpeedVar() const { return speedVar_; }
    void setSpeedVar(float var) { speedVar_ = var; }
    float getTangentialAccel() const { return tangentialAccel_; }
    void setTangentialAccel(float accel) { tangentialAccel_ = accel; }
    float getTangentialAccelVar() const { return tangentialAccelVar_; }
    void setTangentialAccelVar(float var) { tangentialAccelVar_ = var; }
    float getRadialAccel() const { return radialAccel_; }
    void setRadialAccel(float accel) { radialAccel_ = accel; }
    float getRadialAccelVar() const { return radialAccelVar_; }
    void setRadialAccelVar(float var) { radialAccelVar_ = var; }

    // Radius mode.
    float getStartRadius() const { return startRadius_; }
    void setStartRadius(float radius) { startRadius_ = radius; }
    float getStartRadiusVar() const { return startRadiusVar_; }
    void setStartRadiusVar(float var) { startRadiusVar_ = var; }
    float getEndRadius() const { return endRadius_; }
    void setEndRadius(float radius) { endRadius_ = radius; }
    float getEndRadiusVar() const { return endRadiusVar_; }
    void setEndRadiusVar(float var) { endRadiusVar_ = var; }
    float getRotatePerSecond() const { return rotatePerSecond_; }
    void setRotatePerSecond(float degrees) { rotatePerSecond_ = degrees; }
    float getRotatePerSecondVar() const { return rotatePerSecondVar_; }
    void setRotatePerSecondVar(float var) { rotatePerSecondVar_ = var; }

    float getStartSize() const { return startSize_; }
    void setStartSize(float size) { startSize_ = size; }
    float getStartSizeVar() const { return startSizeVar_; }
    void setStartSizeVar(float var) { startSizeVar_ = var; }
    float getEndSize() const { return endSize_; }
    void setEndSize(float size) { endSize_ = size; }
    float getEndSizeVar() const { return endSizeVar_; }
    void setEndSizeVar(float var) { endSizeVar_ = var; }
    float getStartSpin() const { return startSpin_; }
    void setStartSpin(float spin) { startSpin_ = spin; }
    float getStartSpinVar() const { return startSpinVar_; }
    void setStartSpinVar(float var) { startSpinVar_ = var; }
    float getEndSpin() const { return endSpin_; }
    void setEndSpin(float spin) { endSpin_ = spin; }
    float getEndSpinVar() const { return endSpinVar_; }
    void setEndSpinVar(float var) { endSpinVar_ = var; }
    const Color4F& getStartColor() const { return startColor_; }
    void setStartColor(const Color4F& color) { startColor_ = color; }
    const Color4F& getStartColorVar() const { return startColorVar_; }
    void setStartColorVar(const Color4F& var) { startColorVar_ = var; }
    const Color4F& getEndColor() const { return endColor_; }
    void setEndColor(const Color4F& color) { endColor_ = color; }
    const Color4F& getEndColorVar() const { return endColorVar_; }
    void setEndColorVar(const Color4F& var) { endColorVar_ = var; }

    // Particles per second; negative or NaN rates become 0 (with a log line).
    float getEmissionRate() const { return emissionRate_; }
    void setEmissionRate(float rate);
    int getTotalParticles() const { return totalParticles_; }
    // 1 to kMaxParticles (clamped, with a log line); fewer living particles are kept.
    virtual void setTotalParticles(int count);

    // The texture (retained).
    virtual void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return texture_.get(); }
    const BlendFunc& getBlendFunc() const { return blendFunc_; }
    void setBlendFunc(const BlendFunc& blend) { blendFunc_ = blend; }
    // Additive: (SRC_ALPHA, ONE).
    bool isBlendAdditive() const;
    void setBlendAdditive(bool additive);
    int getPositionType() const { return positionType_; }
    void setPositionType(int type);

protected:
    void initParticle(Particle& particle);
    float randomMinus1To1();

    std::vector<Particle> particles_;
    unsigned particleCount_ = 0;
    int totalParticles_ = 0;
    bool active_ = true;
    double elapsed_ = 0;
    double emitCounter_ = 0;
    bool autoRemoveOnFinish_ = false;

    float duration_ = kParticleDurationInfinity;
    Point sourcePosition_;
    Point posVar_;
    float life_ = 0, lifeVar_ = 0;
    float angle_ = 0, angleVar_ = 0;
    int emitterMode_ = kParticleModeGravity;
    Point gravity_;
    float speed_ = 0, speedVar_ = 0;
    float tangentialAccel_ = 0, tangentialAccelVar_ = 0;
    float radialAccel_ = 0, radialAccelVar_ = 0;
    float startRadius_ = 0, startRadiusVar_ = 0;
    float endRadius_ = 0, endRadiusVar_ = 0;
    float rotatePerSecond_ = 0, rotatePerSecondVar_ = 0;
    float startSize_ = 0, startSizeVar_ = 0;
    float endSize_ = 0, endSizeVar_ = 0;
    float startSpin_ = 0, startSpinVar_ = 0;
    float endSpin_ = 0, endSpinVar_ = 0;
    Color4F startColor_, startColorVar_ = Color4F(0, 0, 0, 0);
    Color4F endColor_, endColorVar_ = Color4F(0, 0, 0, 0);
    float emissionRate_ = 0;
    RefPtr<Texture2D> texture_;
    BlendFunc blendFunc_ = blendFuncPremultiplied();
    int positionType_ = kPositionTypeFree;
    std::minstd_rand random_;
};

} // namespace engine

// The particle simulation and the reading of particle descriptions.
#include "engine/effects/ParticleSystem.h"

#include "engine/base/Base64.h"
#include "engine/base/Containers.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Multiplying degrees by this gives radians. The parameters hold angles in degrees, and
// `initParticle` converts them because `std::cos` and `std::sin` take radians.
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
// An embedded picture is a compressed PNG or JPEG: far below this once inflated. More is refused,
// so a small hostile description cannot make us allocate without bound.
constexpr size_t kMaxEmbeddedPicture = 16u << 20;

// Each new system takes the next number as its seed, so two systems with equal parameters still
// scatter their particles differently, while the same order of construction repeats the same seeds
// in every run.
unsigned nextSeed = 1;

// Inflates gzip (or zlib) data into `out`; false when it is neither, is truncated, or would inflate
// past `limit` bytes.
bool inflateBounded(const std::vector<unsigned char>& in, size_t limit, std::vector<unsigned char>& out)
{
    // The zeroed struct leaves zlib's allocator pointers null, which selects its default
    // allocator; `inflateInit2` reads them, so they must be set before the call.
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) // 32: detect gzip or zlib headers
        return false;
    // zlib's `next_in` is a pointer to non-const unless it is built otherwise; `inflate` reads the
    // input and does not write to it.
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    out.clear();
    int status = Z_OK;
    unsigned char chunk[16384];
    // Each pass inflates at most 16384 bytes into the stack buffer and appends them, so `out`
    // grows with what the data really yields and not with a size the data claims.
    while (status != Z_STREAM_END) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        status = inflate(&zs, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        size_t produced = sizeof chunk - zs.avail_out;
        // Tested before the append, so `out` never holds more than `limit` bytes; exactly `limit`
        // is accepted. The status must be overwritten because this chunk may have ended with
        // Z_STREAM_END, which would make the result true with bytes missing.
        if (out.size() + produced > limit) {
            status = Z_BUF_ERROR;
            break;
        }
        out.insert(out.end(), chunk, chunk + produced);
        if (status == Z_OK && produced == 0 && zs.avail_in == 0) {
            status = Z_DATA_ERROR; // input ended before the stream did
            break;
        }
    }
    // Every break from the loop comes through here, so the zlib state is released once on success
    // and on failure. After a false result `out` may hold part of the data and must not be used.
    inflateEnd(&zs);
    return status == Z_STREAM_END;
}

// A description's number under `key`, or `fallback` when it is absent. Values that are not finite
// numbers are logged and replaced by the fallback.
float number(Dictionary* dict, const char* key, float fallback, const std::string& name)
{
    const String* value = dict->valueForKey(key);
    if (!value)
        return fallback;
    double v = value->doubleValue();
    // The bound lies just under the largest float (about 3.4e38), so the cast below cannot
    // overflow: 1e39 is finite as a double but would not fit.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38) {
        log(1, "particle: %s: %s is not a finite number, %g used", name.c_str(), key, fallback);
        return fallback;
    }
    return static_cast<float>(v);
}

// A whole number from the description; values beyond int's range (or with a fraction) are replaced
// by the fallback with a log line.
int integer(Dictionary* dict, const char* key, int fallback, const std::string& name)
{
    // Reading through a float loses nothing in the accepted range of a million either way, since
    // floats hold whole numbers exactly up to 16777216. 2.5 fails the floor test. The fallback
    // passes the same test, so it must itself be a whole number in that range.
    float v = number(dict, key, static_cast<float>(fallback), name);
    if (!(v >= -1.0e6f && v <= 1.0e6f) || v != std::floor(v)) {
        log(1, "particle: %s: %s is not a whole number, %d used", name.c_str(), key, fallback);
        return fallback;
    }
    return static_cast<int>(v);
}

// A GL blend factor from the description; anything else is replaced by the fallback with a log line.
GLenum blendFactor(Dictionary* dict, const char* key, GLenum fallback, const std::string& name)
{
    // An absent key yields the fallback, which then goes through the switch like a value that was
    // read.
    int v = integer(dict, key, static_cast<int>(fallback), name);
    switch (v) {
    case GL_ZERO:
    case GL_ONE:
    case GL_SRC_COLOR:
    case GL_ONE_MINUS_SRC_COLOR:
    case GL_SRC_ALPHA:
    case GL_ONE_MINUS_SRC_ALPHA:
    case GL_DST_ALPHA:
    case GL_ONE_MINUS_DST_ALPHA:
    case GL_DST_COLOR:
    case GL_ONE_MINUS_DST_COLOR:
    case GL_SRC_ALPHA_SATURATE:
        return static_cast<GLenum>(v);
    default:
        log(1, "particle: %s: %s %d is not a blend factor, %u used", name.c_str(), key, v, fallback);
        return fallback;
    }
}

// Joins the prefix with each channel name, so "startColor" reads startColorRed, startColorGreen
// and so on. Missing channels are 0, alpha included. Nothing is clamped here; `initParticle` does
// that after adding the variance.
Color4F colorOf(Dictionary* dict, const char* prefix, const std::string& name)
{
    std::string p = prefix;
    return Color4F(number(dict, (p + "Red").c_str(), 0, name), number(dict, (p + "Green").c_str(), 0, name),
                   number(dict, (p + "Blue").c_str(), 0, name), number(dict, (p + "Alpha").c_str(), 0, name));
}

// The argument order matters for NaN: `std::max(0.0f, v)` returns its first argument when the
// comparison is false, so NaN becomes 0.
float clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// Keeps the trailing slash so that a file name can be appended directly: "fx/fire.plist" gives
// "fx/", and a path without a slash gives an empty string.
std::string dirnameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The texture of a description: the file it names (beside the description first), else the
// embedded picture. Null, with a log line, when neither can be had.
Texture2D* textureOf(Dictionary* dict, const std::string& dirname, const std::string& name)
{
    const String* fileValue = dict->valueForKey("textureFileName");
    std::string file = fileValue ? fileValue->str() : std::string();
    FileUtils& files = FileUtils::getInstance();
    TextureCache* cache = TextureCache::getInstance();
    if (!file.empty()) {
        // A candidate that exists but cannot be loaded does not end the search: the next one is
        // tried, then the embedded picture.
        for (const std::string& candidate : {dirname + file, file}) {
            if (files.isFileExist(files.fullPathForFilename(candidate))) {
                if (Texture2D* texture = cache->addImage(candidate.c_str()))
                    return texture;
            }
        }
    }
    const String* data = dict->valueForKey("textureImageData");
    if (!data || data->length() == 0) {
        log(1, "particle: %s: texture '%s' not found and no embedded texture", name.c_str(), file.c_str());
        return nullptr;
    }
    // For example "fx/fire.plist#fire.png". The lookup comes before any decoding, so further
    // systems from the same description skip base64, inflation and picture decoding while the
    // texture is cached. Different descriptions need different names, or they would share one
    // picture.
    std::string key = name + "#" + (file.empty() ? "textureImageData" : file);
    if (Texture2D* cached = cache->textureForKey(key.c_str()))
        return cached;
    std::vector<unsigned char> compressed;
    if (!base64Decode(reinterpret_cast<const unsigned char*>(data->getCString()), data->length(), compressed) ||
        compressed.empty()) {
        log(1, "particle: %s: the embedded texture is not base64", name.c_str());
        return nullptr;
    }
    std::vector<unsigned char> picture;
    if (!inflateBounded(compressed, kMaxEmbeddedPicture, picture)) {
        log(1, "particle: %s: the embedded texture is not gzip data of at most %zu bytes", name.c_str(),
            kMaxEmbeddedPicture);
        return nullptr;
    }
    RefPtr<Image> image = RefPtr<Image>::adopt(new Image());
    // The cast to int is exact, because `inflateBounded` has kept the picture within 16 MiB.
    if (!image->initWithImageData(picture.data(), static_cast<int>(picture.size()))) {
        log(1, "particle: %s: the embedded texture is not a picture", name.c_str());
        return nullptr;
    }
    return cache->addUIImage(image.get(), key.c_str());
}

} // namespace

ParticleSystem::ParticleSystem() : random_(nextSeed++) {}

// Defined here, where Texture2D is a complete type, because destroying the `texture_` holder
// releases the texture; the header only declares the class.
ParticleSystem::~ParticleSystem() = default;

bool ParticleSystem::initWithFile(const char* plistFile)
{
    if (!plistFile || !*plistFile) {
        log(1, "particle: no description file given");
        return false;
    }
    Dictionary* dict = PropertyList::dictionaryWithContentsOfFile(plistFile);
    if (!dict) {
        log(1, "particle: cannot read the description %s", plistFile);
        return false;
    }
    // The path serves both as the folder to search and as the name, so it appears in log lines and
    // in the cache key of an embedded picture.
    return initWithDictionary(dict, dirnameOf(plistFile), plistFile);
}

// The count is settled first, the parameters follow and the texture comes last. A false result can
// therefore leave the system with its new parameters already set.
bool ParticleSystem::initWithDictionary(Dictionary* dict, const std::string& dirname, const std::string& name)
{
    if (!dict)
        return false;
    float maxParticles = number(dict, "maxParticles", 0, name);
    if (!(maxParticles >= 1)) {
        log(1, "particle: %s: maxParticles must be at least 1, not %g", name.c_str(), maxParticles);
        return false;
    }
    // Clamped while still a float, since converting a value beyond int's range to int is
    // undefined. Fractions are cut by the cast: 1.9 gives one particle, while 0.5 was refused
    // above.
    if (maxParticles > kMaxParticles) {
        log(1, "particle: %s: maxParticles %g clamped to %d", name.c_str(), maxParticles, kMaxParticles);
        maxParticles = kMaxParticles;
    }
    if (!initWithTotalParticles(static_cast<int>(maxParticles)))
        return false;

    angle_ = number(dict, "angle", 0, name);
    angleVar_ = number(dict, "angleVariance", 0, name);
    duration_ = number(dict, "duration", kParticleDurationInfinity, name);
    blendFunc_.src = blendFactor(dict, "blendFuncSource", GL_ONE, name);
    blendFunc_.dst = blendFactor(dict, "blendFuncDestination", GL_ONE_MINUS_SRC_ALPHA, name);
    startColor_ = colorOf(dict, "startColor", name);
    startColorVar_ = colorOf(dict, "startColorVariance", name);
    endColor_ = colorOf(dict, "finishColor", name);
    endColorVar_ = colorOf(dict, "finishColorVariance", name);
    startSize_ = number(dict, "startParticleSize", 0, name);
    startSizeVar_ = number(dict, "startParticleSizeVariance", 0, name);
    endSize_ = number(dict, "finishParticleSize", kParticleStartSizeEqualToEndSize, name);
    endSizeVar_ = number(dict, "finishParticleSizeVariance", 0, name);
    // Moves the node itself. `sourcePosition_`, the offset of the births within the system, is not
    // read from the description.
    setPosition(number(dict, "sourcePositionx", 0, name), number(dict, "sourcePositiony", 0, name));
    posVar_ = Point(number(dict, "sourcePositionVariancex", 0, name), number(dict, "sourcePositionVariancey", 0, name));
    startSpin_ = number(dict, "rotationStart", 0, name);
    startSpinVar_ = number(dict, "rotationStartVariance", 0, name);
    endSpin_ = number(dict, "rotationEnd", 0, name);
    endSpinVar_ = number(dict, "rotationEndVariance", 0, name);
    // `integer` replaces values that are not whole numbers and the setter replaces unknown modes.
    // The parameters of both modes are read whatever the mode is, so it can be switched later.
    setEmitterMode(integer(dict, "emitterType", kParticleModeGravity, name));
    // Gravity mode.
    gravity_ = Point(number(dict, "gravityx", 0, name), number(dict, "gravityy", 0, name));
    speed_ = number(dict, "speed", 0, name);
    speedVar_ = number(dict, "speedVariance", 0, name);
    radialAccel_ = number(dict, "radialAcceleration", 0, name);
    radialAccelVar_ = number(dict, "radialAccelVariance", 0, name);
    tangentialAccel_ = number(dict, "tangentialAcceleration", 0, name);
    tangentialAccelVar_ = number(dict, "tangentialAccelVariance", 0, name);
    // Radius mode.
    startRadius_ = number(dict, "maxRadius", 0, name);
    startRadiusVar_ = number(dict, "maxRadiusVariance", 0, name);
    // The start radius comes from maxRadius and the end radius from minRadius, so particles spiral
    // inwards when the minimum is the smaller: from 100 to 0 over 2 seconds is -50 per second.
    endRadius_ = number(dict, "minRadius", 0, name);
    endRadiusVar_ = number(dict, "minRadiusVariance", 0, name);
    rotatePerSecond_ = number(dict, "rotatePerSecond", 0, name);
    rotatePerSecondVar_ = number(dict, "rotatePerSecondVariance", 0, name);

    // Must be set before the rate below is worked out, which divides by the `life_` the setter has
    // accepted.
    setLife(number(dict, "particleLifespan", 0, name));
    lifeVar_ = number(dict, "particleLifespanVariance", 0, name);
    // Without an explicit rate the system emits its whole count over one life.
    float rate = life_ > 0 ? totalParticles_ / life_ : 0;
    // With 100 particles and a life of 2 seconds the default is 50 per second. A life of 0 gives a
    // default rate of 0 instead of a division by zero.
    setEmissionRate(number(dict, "emissionRate", rate, name));
    setPositionType(integer(dict, "positionType", kPositionTypeFree, name));

    Texture2D* texture = textureOf(dict, dirname, name);
    if (!texture)
        return false;
    setTexture(texture);
    return true;
}

bool ParticleSystem::initWithTotalParticles(int count)
{
    setTotalParticles(count);
    if (totalParticles_ < 1)
        return false;
    // Only the slots below `particleCount_` are alive, so setting it to 0 empties the system
    // without touching the array.
    particleCount_ = 0;
    active_ = true;
    elapsed_ = 0;
    emitCounter_ = 0;
    return true;
}

void ParticleSystem::setTotalParticles(int count)
{
    if (count < 1) {
        log(1, "particle: a total of %d particles is raised to 1", count);
        count = 1;
    } else if (count > kMaxParticles) {
        log(1, "particle: a total of %d particles is clamped to %d", count, kMaxParticles);
        count = kMaxParticles;
    }
    totalParticles_ = count;
    // Resizing may move the array, so references obtained from `particleAt` must not be kept
    // across this call. When it shrinks, the particles with the lowest indices stay: with 10 alive
    // and a count of 4, slots 0 to 3 survive.
    particles_.resize(static_cast<size_t>(count));
    particleCount_ = std::min(particleCount_, static_cast<unsigned>(count));
}

void ParticleSystem::setLife(float life)
{
    // Written as a negated comparison so that NaN is caught as well as negative values.
    if (!(life >= 0)) {
        log(1, "particle: a life of %g seconds is raised to 0", life);
        life = 0;
    }
    life_ = life;
}

void ParticleSystem::setEmissionRate(float rate)
{
    // An infinite rate would make the emission period in `update` 0, and a single frame would fill
    // the whole system.
    if (!(rate >= 0) || std::isinf(rate)) {
        log(1, "particle: an emission rate of %g is replaced by 0", rate);
        rate = 0;
    }
    emissionRate_ = rate;
}

void ParticleSystem::setEmitterMode(int mode)
{
    if (mode != kParticleModeGravity && mode != kParticleModeRadius) {
        log(1, "particle: unknown emitter mode %d, gravity used", mode);
        mode = kParticleModeGravity;
    }
    emitterMode_ = mode;
}

void ParticleSystem::setPositionType(int type)
{
    if (type < kPositionTypeFree || type > kPositionTypeGrouped) {
        log(1, "particle: unknown position type %d, free used", type);
        type = kPositionTypeFree;
    }
    positionType_ = type;
}

void ParticleSystem::setTexture(Texture2D* texture)
{
    texture_ = texture;
}

bool ParticleSystem::isBlendAdditive() const
{
    return blendFunc_.src == GL_SRC_ALPHA && blendFunc_.dst == GL_ONE;
}

// Switching additive off does not bring back an earlier blend function; it picks one from the
// current texture, and premultiplied when there is none. The result therefore depends on whether
// `setTexture` was called before.
void ParticleSystem::setBlendAdditive(bool additive)
{
    if (additive)
        blendFunc_ = BlendFunc(GL_SRC_ALPHA, GL_ONE);
    else if (texture_ && !texture_->hasPremultipliedAlpha())
        blendFunc_ = blendFuncStraight();
    else
        blendFunc_ = blendFuncPremultiplied();
}

void ParticleSystem::onEnter()
{
    Node::onEnter();
    scheduleUpdateWithPriority(1);
}

void ParticleSystem::onExit()
{
    unscheduleUpdate();
    Node::onExit();
}

// Each call advances the generator, so adding or removing a draw in `initParticle` changes every
// later particle for a given seed.
float ParticleSystem::randomMinus1To1()
{
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(random_);
}

bool ParticleSystem::addParticle()
{
    if (isFull())
        return false;
    // The living particles fill the slots from 0 without gaps, so the first free slot is the one
    // at `particleCount_`.
    initParticle(particles_[particleCount_]);
    ++particleCount_;
    return true;
}

void ParticleSystem::initParticle(Particle& p)
{
    // The slot may still hold a dead particle. Clearing it also leaves `startPos` at (0, 0) for
    // grouped systems and the other mode's fields at 0.
    p = Particle();
    p.timeToLive = std::max(0.0f, life_ + lifeVar_ * randomMinus1To1());
    float ttl = p.timeToLive;
    // Turns a total change into a rate: a size going from 10 to 30 over 2 seconds grows by 10 per
    // second. A particle born with no life gets rates of 0 instead of a division by zero.
    auto perSecond = [ttl](float change) { return ttl > 0 ? change / ttl : 0.0f; };

    p.pos = Point(sourcePosition_.x + posVar_.x * randomMinus1To1(), sourcePosition_.y + posVar_.y * randomMinus1To1());

    Color4F start(clamp01(startColor_.r + startColorVar_.r * randomMinus1To1()),
                  clamp01(startColor_.g + startColorVar_.g * randomMinus1To1()),
                  clamp01(startColor_.b + startColorVar_.b * randomMinus1To1()),
                  clamp01(startColor_.a + startColorVar_.a * randomMinus1To1()));
    Color4F end(clamp01(endColor_.r + endColorVar_.r * randomMinus1To1()),
                clamp01(endColor_.g + endColorVar_.g * randomMinus1To1()),
                clamp01(endColor_.b + endColorVar_.b * randomMinus1To1()),
                clamp01(endColor_.a + endColorVar_.a * randomMinus1To1()));
    p.color = start;
    // Both ends were clamped before the subtraction, so the rate leads from one displayable colour
    // to another.
    p.deltaColor = Color4F(perSecond(end.r - start.r), perSecond(end.g - start.g), perSecond(end.b - start.b),
                           perSecond(end.a - start.a));

    float startSize = std::max(0.0f, startSize_ + startSizeVar_ * randomMinus1To1());
    p.size = startSize;
    // The exact comparison works because -1 is assigned as a marker and not computed. The end size
    // variance has no effect in this case.
    if (endSize_ == kParticleStartSizeEqualToEndSize) {
        p.deltaSize = 0;
    } else {
        float endSize = std::max(0.0f, endSize_ + endSizeVar_ * randomMinus1To1());
        p.deltaSize = perSecond(endSize - startSize);
    }

    float startSpin = startSpin_ + startSpinVar_ * randomMinus1To1();
    float endSpin = endSpin_ + endSpinVar_ * randomMinus1To1();
    p.rotation = startSpin;
    p.deltaRotation = perSecond(endSpin - startSpin);

    if (positionType_ == kPositionTypeFree)
        p.startPos = convertToWorldSpace(Point(0, 0));
    else if (positionType_ == kPositionTypeRelative)
        p.startPos = position_;

    float a = (angle_ + angleVar_ * randomMinus1To1()) * kDegreesToRadians;
    p.angle = a;
    if (emitterMode_ == kParticleModeGravity) {
        float s = speed_ + speedVar_ * randomMinus1To1();
        p.speed = s;
        // `dir` is a velocity, not a unit vector: an angle of 90 degrees and a speed of 50 give
        // about (0, 50).
        p.dir = Point(std::cos(a), std::sin(a)) * s;
        p.radialAccel = radialAccel_ + radialAccelVar_ * randomMinus1To1();
        p.tangentialAccel = tangentialAccel_ + tangentialAccelVar_ * randomMinus1To1();
    } else {
        float startRadius = startRadius_ + startRadiusVar_ * randomMinus1To1();
        float endRadius = endRadius_ == kParticleStartRadiusEqualToEndRadius
                              ? startRadius
                              : endRadius_ + endRadiusVar_ * randomMinus1To1();
        p.radius = startRadius;
        p.deltaRadius = perSecond(endRadius - startRadius);
        p.degreesPerSecond = (rotatePerSecond_ + rotatePerSecondVar_ * randomMinus1To1()) * kDegreesToRadians;
        // Replaces the position drawn above, so the position variance has no effect in radius mode
        // and the particle starts on its circle.
        p.pos = sourcePosition_ + Point(std::cos(a), std::sin(a)) * startRadius;
    }
    // What the per-particle hooks scale from.
    p.startSize = p.size;
    p.startSpeed = p.speed;
}

void ParticleSystem::resetSystem()
{
    active_ = true;
    elapsed_ = 0;
    emitCounter_ = 0;
    particleCount_ = 0;
}

// Leaves `elapsed_` alone. Emission resumes only after `resetSystem` or a new initialisation sets
// `active_` again.
void ParticleSystem::stopSystem()
{
    active_ = false;
    emitCounter_ = 0;
}

bool ParticleSystem::updateParticleSize(Particle*, float)
{
    return false;
}

bool ParticleSystem::updateParticleSpeed(Particle*, float)
{
    return false;
}

// Runs in three steps: emission, movement and ageing of the living, then the optional removal.
// Particles born in this call are also moved and aged by the full `dt`, so one whose life is not
// longer than the frame dies in it.
void ParticleSystem::update(float dt)
{
    // A negative or NaN step counts as 0, so time cannot run backwards and NaN cannot reach the
    // particles.
    if (!(dt >= 0))
        dt = 0;
    elapsed_ += dt;
    // Checked before emission, so the frame that passes the duration gives birth to nothing. A
    // negative duration never stops the system.
    if (active_ && duration_ >= 0 && elapsed_ > duration_ + 1e-6) // frame times add up with rounding
        stopSystem();
    if (active_ && emissionRate_ > 0) {
        double rate = 1.0 / emissionRate_;
        // No time is saved up while the system is full; otherwise the births held back would all
        // come out once slots became free.
        if (!isFull())
            emitCounter_ += dt;
        // The tolerance keeps frames that add up to whole emission periods from losing a particle
        // to rounding.
        while (!isFull() && emitCounter_ + 1e-9 >= rate) {
            addParticle();
            emitCounter_ -= rate;
        }
        // When the loop ends because the last slot was taken, the rest is cut to one period. With
        // 10 free slots at 50 per second, a frame of 1 second leaves 0.8, cut to 0.02: one birth
        // is due at once later, not forty.
        if (isFull())
            emitCounter_ = std::min(emitCounter_, rate);
    }

    RefPtr<ParticleSystem> self(this); // a hook or the removal below may drop the last other holder
    unsigned i = 0;
    while (i < particleCount_) {
        Particle& p = particles_[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // The last particle takes the dead one's place.
            --particleCount_;
            if (i != particleCount_)
                particles_[i] = particles_[particleCount_];
            // The index stays put because this slot now holds a particle not yet updated. If slot
            // 1 of 5 dies, particle 4 moves there and is handled next. The order of the array is
            // therefore not the order of birth.
            continue;
        }
        if (emitterMode_ == kParticleModeGravity) {
            // Rebuilding the velocity from angle and speed discards what the accelerations had
            // added in earlier frames.
            if (updateParticleSpeed(&p, dt))
                p.dir = Point(std::cos(p.angle), std::sin(p.angle)) * p.speed;
            Point radial;
            // A particle exactly at its origin has no outward direction; `radial` then stays (0,
            // 0), which avoids a division by zero and leaves only gravity acting on it.
            float length = p.pos.length();
            if (length > 0)
                radial = p.pos * (1.0f / length);
            // The outward direction turned by a quarter: (1, 0) becomes (0, 1).
            Point tangential(-radial.y, radial.x);
            Point accel = radial * p.radialAccel + tangential * p.tangentialAccel + gravity_;
            // The velocity changes first and the new one moves the particle: from rest, a gravity
            // of -100 over 0.1 seconds gives a velocity of -10 and a step of -1.
            p.dir = p.dir + accel * dt;
            p.pos = p.pos + p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // Computed afresh from `sourcePosition_` every frame, so moving the source carries the
            // living particles of radius mode along, unlike in gravity mode.
            p.pos = sourcePosition_ + Point(std::cos(p.angle), std::sin(p.angle)) * p.radius;
        }
        // No clamp is needed beyond rounding: a particle gets here only with life left, so its
        // steps add up to less than the whole change from start to end.
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        if (!updateParticleSize(&p, dt))
            p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }

    // Needs a stopped system: one of infinite duration stays until `stopSystem` is called, even
    // while it has no particles. `self` keeps the object valid until this function returns.
    if (!active_ && particleCount_ == 0 && autoRemoveOnFinish_ && parent_) {
        unscheduleUpdate();
        removeFromParentAndCleanup(true);
    }
}

} // namespace engine

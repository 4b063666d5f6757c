// The plain description of a skeleton file: what the loaders produce and the data manager turns
// into its data objects. No engine objects live here, so a worker thread may build it.
#pragma once

#include <string>
#include <vector>

namespace armature {

// Limits of what a file may ask for; larger values are refused or skipped with a log line.
constexpr int kMaxBonesPerArmature = 1024;
constexpr int kMaxDisplaysPerBone = 64;
constexpr int kMaxFrameCount = 1 << 20; // movement lengths, keyframe starts and durations
constexpr int kMaxKeyframesPerBone = 4096;

// A bone's pose: position, the two skew angles (degrees, clockwise as node rotations are; equal
// skews are a plain rotation) and the scale.
struct Transform {
    float x = 0, y = 0;
    float skewX = 0, skewY = 0;
    float scaleX = 1, scaleY = 1;
};

enum DisplayType { kDisplaySprite = 0, kDisplayArmature = 1 };

struct DisplayDef {
    int type = kDisplaySprite;
    std::string name; // sprite frame name, or the nested armature's name
    bool hasPivot = false;
    float pivotX = 0, pivotY = 0; // pixels from the picture's left and bottom edges
};

struct BoneDef {
    std::string name;
    std::string parent; // empty for a root bone
    int zOrder = 0;
    Transform transform; // the setup pose, in the parent bone's space
    std::vector<DisplayDef> displays;
};

struct ArmatureDef {
    std::string name;
    std::vector<BoneDef> bones; // every parent before its children
};

// Keyframe easing: -1 holds the keyframe until the next one, 0 is linear, the rest ease the
// interpolation towards the next keyframe.
enum TweenEasing {
    kEasingNone = -1,
    kEasingLinear = 0,
    kEasingQuadIn = 1,
    kEasingQuadOut = 2,
    kEasingQuadInOut = 3,
    kEasingSineIn = 4,
    kEasingSineOut = 5,
    kEasingSineInOut = 6,
    kEasingCount,
};
// A movement's easing that leaves each keyframe its own.
constexpr int kEasingPerFrame = -2;

struct FrameDef {
    int start = 0;    // in frames from the movement's start
    int duration = 1; // in frames
    int displayIndex = 0; // -1 hides the bone
    int zOrder = 0;   // added to the bone's own
    Transform transform; // relative to the setup pose (applied inside it)
    unsigned char r = 255, g = 255, b = 255, a = 255;
    int easing = kEasingLinear;
    std::string event; // a frame event sent when playback reaches this keyframe
};

struct MovementBoneDef {
    std::string name;
    std::vector<FrameDef> frames; // sorted by start, not overlapping
};

struct MovementDef {
    std::string name;
    int duration = 0;      // length in frames
    int durationTo = 0;    // frames of blending in from the current pose
    int durationTween = 0; // frames the movement's length is played over (0: its length)
    bool loop = false;
    int easing = kEasingPerFrame;
    std::vector<MovementBoneDef> bones;
};

struct AnimationDef {
    std::string name;
    float frameRate = 60; // movement frames per second at speed scale 1
    std::vector<MovementDef> movements;
};

struct ContourDef {
    std::vector<float> vertices; // x, y pairs in the picture's pixels
};

struct TextureDef {
    std::string name;
    float width = 0, height = 0;
    float pivotX = 0, pivotY = 0;
    std::vector<ContourDef> contours;
};

struct SheetDef {
    std::string plist; // relative to the skeleton file's folder
    std::string image; // empty: the one the property list names
};

struct SkeletonDef {
    std::string name;
    float contentScale = 1;
    std::vector<ArmatureDef> armatures;
    std::vector<AnimationDef> animations;
    std::vector<TextureDef> textures;
    std::vector<SheetDef> sheets;
    // What was refused or skipped, one line each, for the game thread to log.
    std::vector<std::string> warnings;
};

} // namespace armature

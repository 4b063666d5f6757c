// The data objects of skeletal animation, as the data manager keeps them by name: displays,
// bones and armatures (the setup), movements and animations (the keyframes), textures (size,
// pivot and contours of each picture). Each wraps its plain description (ArmatureDefs.h).
// Game thread only.
#pragma once

#include "armature/ArmatureDefs.h"
#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"

#include <map>
#include <string>
#include <vector>

namespace armature {

class DisplayData : public engine::Object {
public:
    // Autoreleased.
    static DisplayData* create(const DisplayDef& def);
    DisplayDef def;
};

class BoneData : public engine::Object {
public:
    // Autoreleased.
    static BoneData* create(const BoneDef& def);
    BoneDef def;
};

class ArmatureData : public engine::Object {
public:
    ArmatureData() = default;
    bool init() { return true; }
    // Autoreleased, built from a description whose bones are in parent-first order.
    static ArmatureData* create(const ArmatureDef& def, float contentScale);

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    // A bone of a name already held replaces it (keeping its place in the order).
    void addBoneData(BoneData* bone);
    BoneData* getBoneData(const char* name) const;
    // In the order added (parents before children when loaded from a file).
    const std::vector<engine::RefPtr<BoneData>>& bones() const { return order_; }
    float getContentScale() const { return contentScale_; }

private:
    std::string name_;
    std::vector<engine::RefPtr<BoneData>> order_;
    std::map<std::string, size_t> byName_;
    float contentScale_ = 1;
};

class MovementData : public engine::Object {
public:
    // Autoreleased.
    static MovementData* create(const MovementDef& def);
    static MovementData* create(MovementDef&& def);
    const MovementDef& def() const { return def_; }
    const std::string& getName() const { return def_.name; }
    // The keyframes of one bone, null when the movement leaves the bone alone.
    const MovementBoneDef* boneFrames(const std::string& bone) const;

private:
    MovementDef def_;
    std::map<std::string, size_t> bones_;
};

class AnimationData : public engine::Object {
public:
    AnimationData() = default;
    // Autoreleased.
    static AnimationData* create(const AnimationDef& def);
    // The same, taking the movements over.
    static AnimationData* create(AnimationDef&& def);

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    float getFrameRate() const { return frameRate_; }
    void setFrameRate(float fps) { frameRate_ = fps > 0 ? fps : 60; }
    // A movement of a name already held replaces it.
    void addMovement(MovementData* movement);
    MovementData* getMovement(const char* name) const;
    MovementData* getMovementAt(int index) const;
    int getMovementCount() const { return static_cast<int>(order_.size()); }
    // In the order added.
    std::vector<std::string> getMovementNames() const;

private:
    std::string name_;
    float frameRate_ = 60;
    std::vector<engine::RefPtr<MovementData>> order_;
};

class ContourData : public engine::Object {
public:
    static ContourData* create(const ContourDef& def);
    std::vector<engine::Point> vertices;
};

class TextureData : public engine::Object {
public:
    TextureData() = default;
    bool init() { return true; }
    // Autoreleased.
    static TextureData* create(const TextureDef& def);
    void addContourData(ContourData* contour);
    // Null outside 0 to count - 1.
    ContourData* getContourData(int index) const;
    int getContourCount() const { return static_cast<int>(contours_.size()); }

    float height = 0;
    float width = 0;
    float pivotX = 0;
    float pivotY = 0;
    std::string name;

private:
    std::vector<engine::RefPtr<ContourData>> contours_;
};

} // namespace armature

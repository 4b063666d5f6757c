// The bone: one node of an armature's bone tree. Its world transform (in the armature's space) is
// parent × setup × tween: the setup pose of its bone data, then the pose its tween takes from the
// playing movement. It shows one of its displays (a sprite frame or a nested armature) or none,
// tinted by its colour, the tween's colour and the armature's. Bones are not nodes of the scene
// tree: the armature updates and draws them. Game thread only.
#pragma once

#include "armature/ArmatureData.h"
#include "engine/base/Containers.h"
#include "engine/nodes/Node.h"

#include <vector>

namespace armature {

class Armature;
class ArmatureAnimation;
class Bone;

// A pose sampled from keyframes: transform relative to the setup, colour, display and z.
struct Pose {
    Transform transform;
    float r = 255, g = 255, b = 255, a = 255;
    int displayIndex = 0;
    int zOrder = 0;
};

// The affine matrix of a pose transform (skews in degrees, clockwise).
engine::AffineTransform matrixOf(const Transform& t);
// The pose of a bone's keyframes at `position` (frames from the movement's start).
Pose samplePose(const MovementBoneDef& frames, float position);

// A bone's share of the playing movement: the keyframes it follows and its current pose.
class Tween {
public:
    // Starts following `frames` (null: return to the setup pose), blending in from the current
    // pose over the animation's blend-in frames.
    void start(const MovementBoneDef* frames);
    // Sets the pose at `position` of the movement; blend is 0 to 1 while blending in, 1 after.
    // Frame events of keyframes that start in (previous, position] go to `events`.
    void apply(float position, float blend, float previous, Bone& bone, ArmatureAnimation* events);
    const Pose& pose() const { return pose_; }
    void setPose(const Pose& pose) { pose_ = pose; }
    const MovementBoneDef* frames() const { return frames_; }

private:
    const MovementBoneDef* frames_ = nullptr;
    Pose from_;
    Pose pose_;
};

struct DecorativeDisplay {
    engine::RefPtr<DisplayData> data; // null for a node added directly
    engine::RefPtr<engine::Node> node; // the sprite or armature drawn; null when it could not be made
};

class Bone : public engine::Node {
public:
    // Autoreleased.
    static Bone* create();
    static Bone* create(const char* name);
    Bone();
    ~Bone() override;
    bool init() override;
    bool init(const char* name);

    const std::string& getName() const { return name_; }

    // Displays. index -1 (or past the end) appends; an index in range replaces.
    void addDisplay(DisplayData* data, int index);
    void addDisplay(engine::Node* display, int index);
    void removeDisplay(int index);
    // Shows display `index`; -1 hides the bone. force: switch even if it is shown already.
    void changeDisplayByIndex(int index, bool force);
    void changeDisplayByName(const char* name, bool force);
    void changeDisplayWithIndex(int index, bool force) { changeDisplayByIndex(index, force); }
    void changeDisplayWithName(const char* name, bool force) { changeDisplayByName(name, force); }
    int getDisplayIndex() const { return displayIndex_; }
    int getDisplayCount() const { return static_cast<int>(displays_.size()); }
    engine::Node* getDisplayNodeAt(int index) const
    {
        return index >= 0 && index < getDisplayCount() ? displays_[static_cast<size_t>(index)].node.get() : nullptr;
    }
    // The node drawn now, null when hidden.
    engine::Node* getDisplayRenderNode() const;
    // kDisplaySprite, kDisplayArmature, or -1 when nothing is shown.
    int getDisplayRenderNodeType() const;

    // The bone tree. A bone holds its children.
    void addChildBone(Bone* child);
    void setParentBone(Bone* parent);
    Bone* getParentBone() const { return parentBone_; }
    // Leaves the parent bone (and the armature, with recursion its children too).
    void removeFromParent(bool recursion);
    void removeChildBone(Bone* bone, bool recursion);
    const std::vector<engine::RefPtr<Bone>>& getChildBones() const { return children_; }

    // Recomputes the world transform from the parent's (which must be current).
    void update(float dt) override;

    // Colour: the bone's own, the tween's, and what the armature passes down.
    void updateDisplayedColor(const engine::Color3B& parentColor) override;
    void updateDisplayedOpacity(GLubyte parentOpacity) override;
    void setColor(const engine::Color3B& color) override;
    void setOpacity(GLubyte opacity) override;
    // Pushes the combined colour to the display.
    void updateColor();
    // Bone data z + tween z + the z set on the bone.
    void updateZOrder();
    void setZOrder(int zOrder);
    int getDrawZOrder() const { return drawZOrder_; }

    Tween* getTween() { return &tween_; }
    void setTransformDirty(bool dirty) { transformDirty_ = dirty; }
    bool isTransformDirty() const { return transformDirty_; }
    // A blend function of the bone's own, used instead of the armature's once set.
    void setBlendFunc(const engine::BlendFunc& blend);
    const engine::BlendFunc& getBlendFunc() const { return blendFunc_; }
    void setBlendDirty(bool dirty) { blendDirty_ = dirty; }
    bool isBlendDirty() const { return blendDirty_; }

    // The bone's transform in the armature's space, and in the world.
    const engine::AffineTransform& nodeToArmatureTransform() const { return worldTransform_; }
    engine::AffineTransform nodeToWorldTransform() const;
    // The world pose of the bone in the armature's space (position, skews, scales).
    Transform getWorldInfo() const;
    // The display's rectangle in the armature's space; empty when nothing is shown.
    engine::Rect displayBoundingBox() const;

    // The contours of the shown display's texture data (an autoreleased array of ContourData).
    engine::Array* getColliderBodyList() const;

    void setBoneData(BoneData* data);
    BoneData* getBoneData() const { return boneData_; }
    // Makes the bone a root bone of `armature` (leaving the armature it was in); null takes it
    // out of its armature.
    void setArmature(Armature* armature);
    Armature* getArmature() const { return armature_; }
    // Applies the bone's or the armature's blend function to the display again.
    void refreshBlend() { applyBlend(); }
    void setIgnoreMovementBoneData(bool ignore) { ignoreMovementBoneData_ = ignore; }
    bool getIgnoreMovementBoneData() const { return ignoreMovementBoneData_; }

private:
    friend class Armature; // sets armature_ as bones join and leave it
    engine::Node* makeDisplayNode(const DisplayDef& def);
    void applyBlend();

    std::string name_;
    engine::RefPtr<BoneData> boneData_;
    Armature* armature_ = nullptr; // not held: the armature holds its bones
    Bone* parentBone_ = nullptr;   // not held: the parent holds this bone
    std::vector<engine::RefPtr<Bone>> children_;
    std::vector<DecorativeDisplay> displays_;
    int displayIndex_ = -1;
    Tween tween_;
    engine::AffineTransform worldTransform_;
    bool transformDirty_ = true;
    engine::BlendFunc blendFunc_;
    bool blendDirty_ = false;
    bool ignoreMovementBoneData_ = false;
    int ownZOrder_ = 0;
    int drawZOrder_ = 0;
};

} // namespace armature

// The armature: a node that shows a skeleton made from an armature data of the data manager —
// its bones (the tree, displays, z-order) and an animation that plays the animation data of the
// same name. Sprite displays draw through the quad batcher, so an armature whose displays share
// a texture is one draw call, and many armatures of one sheet inside an armature batch node are
// one call too. Game thread only.
#pragma once

#include "armature/ArmatureAnimation.h"
#include "armature/ArmatureData.h"
#include "armature/BlendProtocol.h"
#include "armature/Bone.h"
#include "engine/base/Containers.h"
#include "engine/nodes/Node.h"
#include "engine/render/Texture2D.h"

#include <map>
#include <string>
#include <vector>

namespace armature {

class ArmatureBatchNode;

class Armature : public engine::Node, public BlendProtocol {
public:
    // Autoreleased. Without a name: an empty armature. A name without armature data in the data
    // manager gives an empty armature too (and a log line). parentBone: the bone whose display
    // the armature is.
    static Armature* create();
    static Armature* create(const char* name);
    static Armature* create(const char* name, Bone* parentBone);
    Armature();
    ~Armature() override;
    bool init() override;
    bool init(const char* name);
    bool init(const char* name, Bone* parentBone);

    const std::string& getName() const { return name_; }

    // Adds a bone under the bone named parentName (empty or null: a root bone); refused when a
    // bone of its name is there or the parent is missing.
    void addBone(Bone* bone, const char* parentName);
    Bone* getBone(const char* name) const;
    void changeBoneParent(Bone* bone, const char* parentName);
    // Removes the bone; recursion: its descendants too, otherwise they move to its parent.
    void removeBone(Bone* bone, bool recursion);
    // An autoreleased dictionary of the bones by name.
    engine::Dictionary* getBoneDic() const;
    // Every bone, parents before children.
    const std::vector<Bone*>& boneList() const { return boneList_; }

    // The displays' rectangle in the parent's space.
    engine::Rect boundingBox() const;
    // The same, with the armature's node children.
    engine::Rect getCascadeBoundingBox() const;
    // The topmost bone whose display contains the point (the parent's space); null when none.
    Bone* getBoneAtPoint(float x, float y) const;

    void visit() override;
    void update(float dt) override;
    void draw() override;
    // The node's transform with the offset of updateOffsetPoint and the flips.
    engine::AffineTransform nodeToParentTransform() const;
    engine::AffineTransform nodeToWorldTransform() const;
    void onEnter() override;
    void onExit() override;
    // Makes the content size the displays' rectangle and the anchor point relative to it.
    void updateOffsetPoint();

    void setBlendFunc(const engine::BlendFunc& blend) override;
    const engine::BlendFunc& getBlendFunc() const override { return blendFunc_; }
    bool hasOwnBlendFunc() const { return blendSet_; }

    void setAnimation(ArmatureAnimation* animation);
    ArmatureAnimation* getAnimation() const { return animation_; }
    // The texture when a display of the armature draws with it, otherwise null (the armature has
    // no atlas of its own: the quad batcher batches its quads).
    engine::Texture2D* getTexureAtlasWithTexture(engine::Texture2D* texture) const;

    void connectMovementEventSignal(int handler);
    void disconnectMovementEventSignal();

    void setFlipX(bool flip);
    void setFlipY(bool flip);
    bool isFlipX() const { return flipX_; }
    bool isFlipY() const { return flipY_; }

    void setArmatureData(ArmatureData* data) { armatureData_ = data; }
    ArmatureData* getArmatureData() const { return armatureData_; }
    // The bone that shows this armature (set and cleared by the bone: not held).
    void setParentBone(Bone* bone) { parentBone_ = bone; }
    Bone* getParentBone() const { return parentBone_; }

    void updateDisplayedColor(const engine::Color3B& parentColor) override;
    void updateDisplayedOpacity(GLubyte parentOpacity) override;
    // A bone's z-order changed: sort the drawing order before the next draw.
    void setBonesOrderDirty() { orderDirty_ = true; }
    // Draw calls are made by the quad batcher; this is how many quads the last draw queued.
    unsigned lastQuadCount() const { return lastQuads_; }
    // Animations made for this armature (they drive its bones) register here; when the armature
    // dies they are told to let go of it.
    void addAnimationUser(ArmatureAnimation* animation);
    void removeAnimationUser(ArmatureAnimation* animation);

private:
    void updateBones(float dt);
    void sortBones();
    void drawBones();

    std::string name_;
    engine::RefPtr<ArmatureData> armatureData_;
    engine::RefPtr<ArmatureAnimation> animation_;
    engine::RetainedMap<Bone> bones_;
    std::vector<Bone*> boneList_;  // parents first; held by bones_
    std::vector<Bone*> drawOrder_; // by z-order, then order of addition
    bool orderDirty_ = true;
    bool listDirty_ = false;
    Bone* parentBone_ = nullptr;
    engine::BlendFunc blendFunc_;
    bool blendSet_ = false;
    bool flipX_ = false;
    bool flipY_ = false;
    engine::Point offset_;
    unsigned lastQuads_ = 0;
    std::vector<ArmatureAnimation*> animations_;
};

} // namespace armature

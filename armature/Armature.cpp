// Armatures: bones made from armature data, their update and drawing.
#include "armature/Armature.h"

#include "armature/ArmatureDataManager.h"
#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Matrix.h"

#include <algorithm>

namespace armature {

using engine::AffineTransform;
using engine::MatrixStack;
using engine::Mat4;
using engine::Node;
using engine::Rect;
using engine::RefPtr;

Armature* Armature::create()
{
    return create(nullptr, nullptr);
}

Armature* Armature::create(const char* name)
{
    return create(name, nullptr);
}

Armature* Armature::create(const char* name, Bone* parentBone)
{
    return engine::createWith<Armature>([&](Armature* armature) { return armature->init(name, parentBone); });
}

// The animation registers itself through addAnimationUser while it is created, so this happens in
// the constructor body, when animations_ exists already.
Armature::Armature()
{
    animation_ = ArmatureAnimation::create(this);
}

// Bones and animations can outlive the armature through other references, so their plain back
// pointers are cleared here. This runs before the members die: when animation_ releases its object
// afterwards, that destructor finds no armature and leaves the list alone.
Armature::~Armature()
{
    for (const auto& entry : bones_)
        entry.second->armature_ = nullptr;
    for (ArmatureAnimation* animation : animations_)
        animation->armatureDestroyed();
}

void Armature::addAnimationUser(ArmatureAnimation* animation)
{
    animations_.push_back(animation);
}

void Armature::removeAnimationUser(ArmatureAnimation* animation)
{
    animations_.erase(std::remove(animations_.begin(), animations_.end(), animation), animations_.end());
}

bool Armature::init()
{
    return init(nullptr, nullptr);
}

bool Armature::init(const char* name)
{
    return init(name, nullptr);
}

// A missing armature data is only logged: the animation data is still looked up and the result is
// true.
bool Armature::init(const char* name, Bone* parentBone)
{
    if (!boneList_.empty() || armatureData_) {
        engine::log(1, "armature: %s is made already", name_.c_str());
        return false;
    }
    // The bone that shows this armature sets itself as its parent once it holds it.
    name_ = name ? name : "";
    if (!name_.empty()) {
        ArmatureDataManager* manager = ArmatureDataManager::sharedArmatureDataManager();
        ArmatureData* data = manager->getArmatureData(name_.c_str());
        if (!data) {
            engine::log(1, "armature: no armature data named %s", name_.c_str());
        } else {
            armatureData_ = data;
            // Parents must come before children in the data, because addBone looks the parent up
            // among the bones added so far and refuses the bone when it is not there.
            for (const RefPtr<BoneData>& boneData : data->bones()) {
                Bone* bone = Bone::create(boneData->def.name.c_str());
                bone->setBoneData(boneData);
                addBone(bone, boneData->def.parent.c_str());
            }
        }
        if (AnimationData* animation = manager->getAnimationData(name_.c_str()))
            animation_->setAnimationData(animation);
    }
    updateBones(0);
    if (!parentBone)
        scheduleUpdate(); // a nested armature is updated by its bone
    return true;
}

void Armature::addBone(Bone* bone, const char* parentName)
{
    if (!bone)
        return;
    // Checked before anything is touched, so a refused bone stays in the armature it was in. A
    // bone that is already here is caught by its own name.
    if (bones_.contains(bone->getName())) {
        engine::log(1, "armature: %s already has a bone named %s", name_.c_str(), bone->getName().c_str());
        return;
    }
    Bone* parent = nullptr;
    if (parentName && *parentName) {
        parent = getBone(parentName);
        if (!parent) {
            engine::log(1, "armature: %s has no bone named %s to add %s to", name_.c_str(), parentName,
                        bone->getName().c_str());
            return;
        }
    }
    // Leaving the old armature may drop the last other reference to the bone.
    RefPtr<Bone> hold(bone);
    if (bone->getArmature())
        bone->getArmature()->removeBone(bone, false);
    if (parent) {
        // Walks from the new parent up to the root. If the bone were among them, the tree would
        // close into a ring, and a recursive removeBone would collect bones without end.
        for (Bone* p = parent; p; p = p->getParentBone())
            if (p == bone) {
                engine::log(1, "armature: bone %s cannot be added under itself", bone->getName().c_str());
                return;
            }
    }
    if (bone->getParentBone())
        bone->setParentBone(nullptr); // a bone without an armature may hang under another one
    bones_.insert(bone->getName(), bone);
    bone->armature_ = this;
    if (parent)
        parent->addChildBone(bone);
    bone->getTween()->start(nullptr); // its keyframes were another animation's
    bone->refreshBlend();
    bone->updateDisplayedColor(displayedColor_);
    bone->updateDisplayedOpacity(displayedOpacity_);
    // The parent is in the list already, so appending keeps it before this bone without a rebuild.
    boneList_.push_back(bone);
    orderDirty_ = true;
}

Bone* Armature::getBone(const char* name) const
{
    return name ? bones_.find(name) : nullptr;
}

void Armature::changeBoneParent(Bone* bone, const char* parentName)
{
    if (!bone || bone->getArmature() != this)
        return;
    Bone* parent = parentName && *parentName ? getBone(parentName) : nullptr;
    if (parentName && *parentName && !parent) {
        engine::log(1, "armature: %s has no bone named %s", name_.c_str(), parentName);
        return;
    }
    bone->setParentBone(parent);
    // The bone may now stand before its new parent: with A, B, C in the list and A moved under C,
    // the next updateBones has to put C ahead of A.
    listDirty_ = true;
}

// Takes the bones out of the tree, the map and the list in turn. After a recursive removal the
// descendants keep their links to one another and only the top bone is cut from its parent, so the
// branch stays in one piece.
void Armature::removeBone(Bone* bone, bool recursion)
{
    if (!bone || bone->getArmature() != this)
        return;
    RefPtr<Bone> hold(bone);
    std::vector<RefPtr<Bone>> removed{RefPtr<Bone>(bone)};
    Bone* parent = bone->getParentBone();
    if (recursion) {
        // Goes by index because the vector grows while it is walked: children found are appended
        // and have their own children collected later.
        for (size_t i = 0; i < removed.size(); ++i)
            for (const RefPtr<Bone>& child : removed[i]->getChildBones())
                removed.push_back(child);
    } else {
        std::vector<RefPtr<Bone>> children = bone->getChildBones();
        for (RefPtr<Bone>& child : children)
            child->setParentBone(parent);
    }
    bone->setParentBone(nullptr);
    for (RefPtr<Bone>& b : removed) {
        if (b->armature_ != this)
            continue; // a child bone of another armature stays there
        b->armature_ = nullptr;
        b->getTween()->start(nullptr);
        if (bones_.find(b->getName()) == b.get())
            bones_.erase(b->getName());
    }
    // The list holds plain pointers and the test reads their names, so this must run while the
    // removed vector still keeps the bones alive.
    boneList_.erase(std::remove_if(boneList_.begin(), boneList_.end(),
                                   [this](Bone* b) { return !bones_.contains(b->getName()) || bones_.find(b->getName()) != b; }),
                    boneList_.end());
    listDirty_ = true;
    // drawOrder_ still has pointers to the removed bones. The flag makes draw rebuild it before
    // use and makes getBoneAtPoint sort a fresh list instead.
    orderDirty_ = true;
}

engine::Dictionary* Armature::getBoneDic() const
{
    engine::Dictionary* dic = engine::Dictionary::create();
    for (const auto& entry : bones_)
        dic->setObject(entry.second.get(), entry.first);
    return dic;
}

void Armature::updateBones(float dt)
{
    if (listDirty_) {
        // Parents before children again, after bones moved.
        listDirty_ = false;
        std::vector<Bone*> roots;
        for (Bone* bone : boneList_)
            if (!bone->getParentBone() || bone->getParentBone()->getArmature() != this)
                roots.push_back(bone);
        std::vector<Bone*> list;
        // Depth first with an explicit stack, filled in reverse so that siblings come out in their
        // own order: roots A and B, with C and D under A, give A, C, D, B.
        std::vector<Bone*> stack(roots.rbegin(), roots.rend());
        while (!stack.empty()) {
            Bone* bone = stack.back();
            stack.pop_back();
            if (bone->getArmature() != this || bones_.find(bone->getName()) != bone)
                continue; // only the bones this armature holds
            list.push_back(bone);
            const auto& children = bone->getChildBones();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                stack.push_back(it->get());
        }
        boneList_.swap(list);
        orderDirty_ = true;
    }
    for (Bone* bone : boneList_)
        bone->update(dt);
}

void Armature::update(float dt)
{
    RefPtr<Armature> hold(this); // an event handler may remove the armature
    animation_->update(dt);
    updateBones(dt);
}

// The stable sort leaves bones of equal z-order in the order of boneList_, which is tree order
// after a rebuild.
void Armature::sortBones()
{
    orderDirty_ = false;
    drawOrder_ = boneList_;
    std::stable_sort(drawOrder_.begin(), drawOrder_.end(),
                     [](const Bone* a, const Bone* b) { return a->getDrawZOrder() < b->getDrawZOrder(); });
}

void Armature::draw()
{
    if (orderDirty_)
        sortBones();
    drawBones();
}

void Armature::drawBones()
{
    MatrixStack& modelView = MatrixStack::modelView();
    lastQuads_ = 0;
    for (Bone* bone : drawOrder_) {
        Node* node = bone->getDisplayRenderNode();
        if (!node || !node->isVisible())
            continue;
        modelView.push();
        // A nested armature applies its own transform in visit, so only the bone's is multiplied
        // in here. Other displays are drawn directly, without visit, which is why their transform
        // is added below and their node children are not visited from here.
        modelView.multiply(Mat4::fromAffine(bone->nodeToArmatureTransform()));
        if (auto* nested = dynamic_cast<Armature*>(node)) {
            static int depth = 0; // a cycle of nested armatures is drawn this deep only
            if (depth < 8) {
                ++depth;
                nested->visit();
                --depth;
                lastQuads_ += nested->lastQuads_;
            }
        } else {
            modelView.multiply(Mat4::fromAffine(node->nodeToParentTransform()));
            node->draw();
            ++lastQuads_;
        }
        modelView.pop();
    }
}

// The flip is applied first, then the offset, then the node's transform. With flipX_ set and an
// offset of 10, a local x of 3 becomes -3 + 10 = 7 before the node's position, scale and rotation.
AffineTransform Armature::nodeToParentTransform() const
{
    float sx = flipX_ ? -1.0f : 1.0f, sy = flipY_ ? -1.0f : 1.0f;
    AffineTransform inner = AffineTransform::make(sx, 0, 0, sy, offset_.x, offset_.y);
    return inner.concat(Node::nodeToParentTransform());
}

AffineTransform Armature::nodeToWorldTransform() const
{
    AffineTransform t = nodeToParentTransform();
    for (const Node* p = parent_; p; p = p->getParent()) {
        auto* armature = dynamic_cast<const Armature*>(p);
        t = t.concat(armature ? armature->nodeToParentTransform() : p->nodeToParentTransform());
    }
    return t;
}

void Armature::visit()
{
    if (!visible_)
        return;
    MatrixStack& modelView = MatrixStack::modelView();
    modelView.push();
    modelView.multiply(Mat4::fromAffine(nodeToParentTransform()));
    // The split below stops at the first child with z-order 0 or more, so the children have to be
    // sorted by then. Negative ones end up behind the bones, the rest in front.
    sortAllChildren();
    size_t i = 0;
    for (; i < children_.size() && children_[i]->getZOrder() < 0; ++i)
        children_[i]->visit();
    draw();
    for (; i < children_.size(); ++i)
        children_[i]->visit();
    modelView.pop();
}

namespace {
// The flag any tells whether a rectangle was taken yet. Without it the empty starting rectangle
// would be merged in and a first box at (50, 50) would stretch to the origin.
Rect unite(const Rect& a, const Rect& b, bool& any)
{
    if (!any) {
        any = true;
        return b;
    }
    return a.unionWithRect(b);
}
} // namespace

Rect Armature::boundingBox() const
{
    Rect box;
    bool any = false;
    for (Bone* bone : boneList_)
        if (bone->getDisplayRenderNode())
            box = unite(box, bone->displayBoundingBox(), any);
    return any ? nodeToParentTransform().apply(box) : Rect(getPositionX(), getPositionY(), 0, 0);
}

Rect Armature::getCascadeBoundingBox() const
{
    Rect box = boundingBox();
    bool any = true;
    AffineTransform toParent = nodeToParentTransform();
    for (Node* child : children_) {
        auto* armature = dynamic_cast<Armature*>(child);
        Rect childBox = armature ? armature->getCascadeBoundingBox() : child->boundingBox();
        box = unite(box, toParent.apply(childBox), any);
    }
    return box;
}

Bone* Armature::getBoneAtPoint(float x, float y) const
{
    engine::Point p = nodeToParentTransform().invert().apply(engine::Point(x, y));
    std::vector<Bone*> order = drawOrder_;
    if (orderDirty_) {
        order = boneList_;
        std::stable_sort(order.begin(), order.end(),
                         [](const Bone* a, const Bone* b) { return a->getDrawZOrder() < b->getDrawZOrder(); });
    }
    // Backwards, because the bone drawn last is on top. The test is by rectangle, and a hidden
    // display can be hit.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->getDisplayRenderNode() && (*it)->displayBoundingBox().containsPoint(p))
            return *it;
    return nullptr;
}

void Armature::onEnter()
{
    Node::onEnter();
}

void Armature::onExit()
{
    Node::onExit();
}

void Armature::updateOffsetPoint()
{
    Rect box;
    bool any = false;
    for (Bone* bone : boneList_)
        if (bone->getDisplayRenderNode())
            box = unite(box, bone->displayBoundingBox(), any);
    // Moves the lower left corner of the displays to the local origin: a box from (-20, -5) gives
    // the offset (20, 5). It is taken from the current pose and does not follow later ones by
    // itself.
    offset_ = engine::Point(-box.origin.x, -box.origin.y);
    setContentSize(box.size);
}

void Armature::setBlendFunc(const engine::BlendFunc& blend)
{
    blendFunc_ = blend;
    blendSet_ = true;
    for (Bone* bone : boneList_)
        bone->refreshBlend();
}

void Armature::setAnimation(ArmatureAnimation* animation)
{
    if (!animation || animation == animation_)
        return;
    animation_ = animation;
    for (Bone* bone : boneList_)
        bone->getTween()->start(nullptr); // the old animation's keyframes go with it
}

engine::Texture2D* Armature::getTexureAtlasWithTexture(engine::Texture2D* texture) const
{
    if (!texture)
        return nullptr;
    for (Bone* bone : boneList_)
        if (auto* sprite = dynamic_cast<engine::Sprite*>(bone->getDisplayRenderNode()))
            if (sprite->getTexture() == texture)
                return texture;
    return nullptr;
}

// The handler belongs to the current animation, so it does not move over when setAnimation puts in
// another.
void Armature::connectMovementEventSignal(int handler)
{
    animation_->connectMovementEventSignal(handler);
}

void Armature::disconnectMovementEventSignal()
{
    animation_->disconnectMovementEventSignal();
}

void Armature::setFlipX(bool flip)
{
    flipX_ = flip;
}

void Armature::setFlipY(bool flip)
{
    flipY_ = flip;
}

// The bones are kept apart from the node's children, so the displayed color is handed on to them
// here, after the base call has run.
void Armature::updateDisplayedColor(const engine::Color3B& parentColor)
{
    Node::updateDisplayedColor(parentColor);
    for (Bone* bone : boneList_)
        bone->updateDisplayedColor(displayedColor_);
}

void Armature::updateDisplayedOpacity(GLubyte parentOpacity)
{
    Node::updateDisplayedOpacity(parentOpacity);
    for (Bone* bone : boneList_)
        bone->updateDisplayedOpacity(displayedOpacity_);
}

} // namespace armature

// Bones: the tree, the pose of the playing movement, displays and colour.
#include "armature/Bone.h"

#include "armature/Armature.h"
#include "armature/ArmatureAnimation.h"
#include "armature/ArmatureDataManager.h"
#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/nodes/SpriteFrameCache.h"

#include <algorithm>
#include <cmath>

namespace armature {

using engine::AffineTransform;
using engine::Node;
using engine::RefPtr;

namespace {

constexpr float kPi = 3.14159265358979f;
// Multiplying by this turns degrees into radians, as in matrixOf; getWorldInfo divides by it to
// get degrees back.
constexpr float kDegrees = kPi / 180;
// Nested armatures deeper than this are not made (a file may nest an armature in itself).
constexpr int kMaxNesting = 8;
// The number of Armature::create calls from makeDisplayNode still running. At 8 a further nested
// armature is refused, which ends an armature that nests itself.
int gNesting = 0;

// Maps linear progress t in [0, 1] to eased progress. Linear and unknown values fall through to
// the default and return t unchanged; the hold value returns 0, which keeps a mix at its starting
// pose.
float ease(int easing, float t)
{
    switch (easing) {
    case kEasingNone: return 0;
    case kEasingQuadIn: return t * t;
    case kEasingQuadOut: return t * (2 - t);
    // The two halves meet at t = 0.5, where both give 0.5. At t = 0.75 the second half gives -1 +
    // 2.5 * 0.75 = 0.875.
    case kEasingQuadInOut: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case kEasingSineIn: return 1 - std::cos(t * kPi / 2);
    case kEasingSineOut: return std::sin(t * kPi / 2);
    case kEasingSineInOut: return -0.5f * (std::cos(kPi * t) - 1);
    default: return t;
    }
}

// The change from angle a to angle b the short way round, in (-180, 180].
float angleDelta(float a, float b)
{
    // fmod keeps the sign of b - a and stays within (-360, 360), so a single correction by 360 is
    // enough. From 170 to -170: d = -340, then 20.
    float d = std::fmod(b - a, 360.0f);
    if (d > 180)
        d -= 360;
    else if (d <= -180)
        d += 360;
    return d;
}

Pose mix(const Pose& from, const Pose& to, float t)
{
    Pose p = to;
    auto lerp = [t](float a, float b) { return a + (b - a) * t; };
    p.transform.x = lerp(from.transform.x, to.transform.x);
    p.transform.y = lerp(from.transform.y, to.transform.y);
    // Skews go through angleDelta, not lerp, so a bone turns the short way. Halfway from 170 to
    // -170 is 180, where a plain lerp would swing through 0. The result may leave the usual range
    // (beyond 180), which the sines and cosines in matrixOf don't mind.
    p.transform.skewX = from.transform.skewX + angleDelta(from.transform.skewX, to.transform.skewX) * t;
    p.transform.skewY = from.transform.skewY + angleDelta(from.transform.skewY, to.transform.skewY) * t;
    p.transform.scaleX = lerp(from.transform.scaleX, to.transform.scaleX);
    p.transform.scaleY = lerp(from.transform.scaleY, to.transform.scaleY);
    p.r = lerp(from.r, to.r);
    p.g = lerp(from.g, to.g);
    p.b = lerp(from.b, to.b);
    p.a = lerp(from.a, to.a);
    return p;
}

Pose poseOf(const FrameDef& f)
{
    Pose p;
    p.transform = f.transform;
    p.r = f.r;
    p.g = f.g;
    p.b = f.b;
    p.a = f.a;
    p.displayIndex = f.displayIndex;
    p.zOrder = f.zOrder;
    return p;
}

// Clamps before converting, because a float outside the byte's range can't be cast to it
// meaningfully. Halves round up: 127.5 becomes 128.
GLubyte byteOf(float v)
{
    return static_cast<GLubyte>(std::lround(std::min(255.0f, std::max(0.0f, v))));
}

} // namespace

// skewY turns and scaleX stretches the x axis (a, b); skewX and scaleY do the same for the y axis
// (c, d). With both skews at 90 and scales of 1, the x axis becomes (0, -1) and the y axis (1, 0):
// a clockwise quarter turn with y pointing up. getWorldInfo undoes this layout, so the two must
// change together.
AffineTransform matrixOf(const Transform& t)
{
    float kx = t.skewX * kDegrees, ky = t.skewY * kDegrees;
    return AffineTransform::make(std::cos(ky) * t.scaleX, -std::sin(ky) * t.scaleX, std::sin(kx) * t.scaleY,
                                 std::cos(kx) * t.scaleY, t.x, t.y);
}

// Finds the keyframe interval by binary search, which relies on the frames being sorted by start.
// Before the first keyframe the first pose is held, and after the last one the last. With
// keyframes at 0 and 10 and position 4, t is 0.4; quadratic ease-in turns that into 0.16 of the
// way.
Pose samplePose(const MovementBoneDef& bone, float position)
{
    const std::vector<FrameDef>& frames = bone.frames;
    if (frames.empty())
        return Pose();
    // The last keyframe that has started.
    auto next = std::upper_bound(frames.begin(), frames.end(), position,
                                 [](float p, const FrameDef& f) { return p < static_cast<float>(f.start); });
    if (next == frames.begin())
        return poseOf(frames.front());
    const FrameDef& current = *(next - 1);
    // The comparison of starts also keeps the divisor below above zero.
    if (next == frames.end() || current.easing == kEasingNone || next->start <= current.start)
        return poseOf(current);
    float t = (position - static_cast<float>(current.start)) / static_cast<float>(next->start - current.start);
    return mix(poseOf(current), poseOf(*next), ease(current.easing, std::min(1.0f, std::max(0.0f, t))));
}

// Copies the current pose as the blend's starting point, so a movement that interrupts another
// continues from what is on screen. pose_ itself changes at the next apply. The keyframes are kept
// as a plain pointer and must stay alive until another start replaces them.
void Tween::start(const MovementBoneDef* frames)
{
    from_ = pose_;
    frames_ = frames;
}

// Samples the target, blends it, queues events, then pushes what changed to the bone. pose_ has to
// be stored before the pushes, because updateColor and updateZOrder read it back through the
// bone's tween.
void Tween::apply(float position, float blend, float previous, Bone& bone, ArmatureAnimation* events)
{
    Pose target;
    if (frames_ && !frames_->frames.empty()) {
        target = samplePose(*frames_, position);
    } else {
        // Without keyframes the target is the default pose, whose display index is 0. Taking the
        // bone's current index keeps the shown display, or a hidden bone hidden, while the rest
        // returns to the setup pose.
        target.displayIndex = bone.getDisplayIndex();
    }
    Pose old = pose_;
    // From blend 1 on the target is taken as it is, and a negative blend counts as 0. With blend
    // 0.25, an x going from 0 to 8 gives 2.
    pose_ = blend < 1 ? mix(from_, target, std::max(0.0f, blend)) : target;

    // Nothing is queued when the position stands still or moves back, so a caller that wraps a
    // loop has to pass a previous that lies before the new position.
    if (events && frames_ && position > previous) {
        const std::vector<FrameDef>& frames = frames_->frames;
        // upper_bound skips a keyframe that starts exactly at previous, since the call that
        // reached it has already reported it. With previous 4 and position 10, starts at 8 and 10
        // are queued, and those at 4 and 12 are not. To get the event of a keyframe at 0, previous
        // must be below 0. The position is capped before its cast to int, as an oversized float
        // has no defined int value.
        auto it = std::upper_bound(frames.begin(), frames.end(), previous,
                                   [](float p, const FrameDef& f) { return p < static_cast<float>(f.start); });
        for (; it != frames.end() && static_cast<float>(it->start) <= position; ++it)
            if (!it->event.empty())
                events->queueFrameEvent(bone.getName(), it->event, it->start,
                                        static_cast<int>(std::min(position, static_cast<float>(kMaxFrameCount))));
    }

    // Compared with the bone's own index, not the old pose's, so a display chosen by hand is
    // replaced at the next apply if the keyframes ask for another one.
    if (pose_.displayIndex != bone.getDisplayIndex())
        bone.changeDisplayByIndex(pose_.displayIndex, false);
    if (pose_.zOrder != old.zOrder)
        bone.updateZOrder();
    if (pose_.r != old.r || pose_.g != old.g || pose_.b != old.b || pose_.a != old.a)
        bone.updateColor();
    bone.setTransformDirty(true);
}

Bone* Bone::create()
{
    return create("");
}

Bone* Bone::create(const char* name)
{
    return engine::createWith<Bone>([&](Bone* bone) { return bone->init(name); });
}

Bone::Bone()
{
    cascadeColor_ = cascadeOpacity_ = false;
}

Bone::~Bone()
{
    // Others may still hold a child or a nested armature after this bone is gone. Their links back
    // are plain pointers, so they are cleared here; a nested armature that has since been given to
    // another bone keeps its new link.
    for (RefPtr<Bone>& child : children_)
        child->parentBone_ = nullptr;
    for (DecorativeDisplay& display : displays_)
        if (auto* nested = dynamic_cast<Armature*>(display.node.get()))
            if (nested->getParentBone() == this)
                nested->setParentBone(nullptr);
}

bool Bone::init()
{
    return init("");
}

bool Bone::init(const char* name)
{
    // An armature keeps its bones by name: a bone in one keeps its name.
    if (!armature_)
        name_ = name ? name : "";
    return true;
}

// Rebuilds the displays from the definition and resets the z set on the bone. Null just drops the
// data: name, displays and z stay as they are. A bone already in an armature keeps its name,
// because the armature finds it by that name.
void Bone::setBoneData(BoneData* data)
{
    boneData_ = data;
    if (!data)
        return;
    if (!armature_)
        name_ = data->def.name;
    ownZOrder_ = 0;
    displays_.clear();
    displayIndex_ = -1;
    for (const DisplayDef& display : data->def.displays)
        addDisplay(DisplayData::create(display), -1);
    // Shows the first display; with none defined, index 0 is out of range and the bone ends up
    // hidden.
    changeDisplayByIndex(0, true);
    updateZOrder();
}

void Bone::setArmature(Armature* armature)
{
    if (armature == armature_)
        return;
    // Leaving the old armature may release the last reference, so the bone is held until the new
    // one has taken it.
    RefPtr<Bone> hold(this);
    if (armature_)
        armature_->removeBone(this, false);
    if (armature)
        armature->addBone(this, nullptr);
}

// Returns null when the node can't be made; the caller still stores the display.
Node* Bone::makeDisplayNode(const DisplayDef& def)
{
    if (def.type == kDisplayArmature) {
        if (gNesting >= kMaxNesting) {
            engine::log(1, "armature: bone %s: armatures nested deeper than %d, %s not made", name_.c_str(),
                        kMaxNesting, def.name.c_str());
            return nullptr;
        }
        // The count has to cover the whole create call, because bones made during it may come back
        // here for their own displays.
        ++gNesting;
        Armature* nested = Armature::create(def.name.c_str(), this);
        --gNesting;
        if (nested)
            nested->setParentBone(this);
        return nested;
    }
    engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->spriteFrameByName(def.name.c_str());
    if (!frame) {
        engine::log(1, "armature: bone %s: no sprite frame named %s", name_.c_str(), def.name.c_str());
        return nullptr;
    }
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrame(frame);
    if (!sprite)
        return nullptr;
    // The pivot (pixels from the left and bottom edges) becomes the anchor point.
    const engine::Size& size = frame->getOriginalSize();
    // The display's own pivot wins over the one in the texture data; with neither, the sprite
    // keeps its default anchor. A pivot of (30, 20) in a 120 by 80 picture gives the anchor (0.25,
    // 0.25). An empty size is skipped, as it would divide by zero.
    float px = 0, py = 0;
    bool hasPivot = def.hasPivot;
    if (hasPivot) {
        px = def.pivotX;
        py = def.pivotY;
    } else if (TextureData* texture = ArmatureDataManager::sharedArmatureDataManager()->getTextureData(def.name.c_str())) {
        hasPivot = true;
        px = texture->pivotX;
        py = texture->pivotY;
    }
    if (hasPivot && size.width > 0 && size.height > 0)
        sprite->setAnchorPoint(engine::Point(px / size.width, py / size.height));
    return sprite;
}

namespace {
// Whether `target` is `root` or held below it: node children, an armature's bones, a bone's
// displays and child bones. Gives up (false) after `budget` nodes.
bool holds(Node* root, const Node* target, int budget)
{
    std::vector<Node*> pending{root};
    // Visited nodes aren't remembered, so a node reachable by two paths is counted twice, and the
    // budget is what ends the search in a cycle.
    while (!pending.empty() && budget-- > 0) {
        Node* node = pending.back();
        pending.pop_back();
        if (node == target)
            return true;
        for (Node* child : node->getChildren())
            pending.push_back(child);
        if (auto* armature = dynamic_cast<Armature*>(node))
            for (Bone* bone : armature->boneList())
                pending.push_back(bone);
        if (auto* bone = dynamic_cast<Bone*>(node)) {
            for (int i = 0; i < bone->getDisplayCount(); ++i)
                if (Node* shown = bone->getDisplayNodeAt(i))
                    pending.push_back(shown);
            for (const RefPtr<Bone>& child : bone->getChildBones())
                pending.push_back(child.get());
        }
    }
    return false;
}

// A nested armature that leaves a bone forgets it as its parent.
void letGo(Bone* bone, Node* display)
{
    auto* nested = dynamic_cast<Armature*>(display);
    if (nested && nested->getParentBone() == bone)
        nested->setParentBone(nullptr);
}
} // namespace

void Bone::addDisplay(DisplayData* data, int index)
{
    if (!data)
        return;
    // The entry is stored even if its node is null, so that the indexes used by keyframes still
    // match the order of the definition.
    DecorativeDisplay display;
    display.data = data;
    display.node = makeDisplayNode(data->def);
    if (index >= 0 && index < getDisplayCount()) {
        letGo(this, displays_[static_cast<size_t>(index)].node);
        displays_[static_cast<size_t>(index)] = std::move(display);
        // Replacing the shown display needs the forced switch: the index stays the same, and
        // without force the new node would get neither colour nor blend function.
        if (index == displayIndex_)
            changeDisplayByIndex(index, true);
    } else {
        displays_.push_back(std::move(display));
    }
}

void Bone::addDisplay(Node* node, int index)
{
    if (!node)
        return;
    if (dynamic_cast<Bone*>(node)) {
        engine::log(1, "armature: bone %s: a bone is no display", name_.c_str());
        return;
    }
    // A display that holds this bone, or its armature, would hold itself.
    if (holds(node, this, 100000) || (armature_ && holds(node, armature_, 100000))) {
        engine::log(1, "armature: bone %s cannot show a node that holds it", name_.c_str());
        return;
    }
    auto* nested = dynamic_cast<Armature*>(node);
    // An armature that holds this bone, at any depth, would hold itself.
    int steps = 0;
    // Climbs from armature to parent bone to the armature above, the opposite direction to holds.
    // The step limit ends the climb if the links form a loop.
    for (Armature* a = armature_; nested && a && steps < 64; ++steps) {
        if (a == nested) {
            engine::log(1, "armature: bone %s cannot show an armature it belongs to", name_.c_str());
            return;
        }
        Bone* parent = a->getParentBone();
        a = parent ? parent->getArmature() : nullptr;
    }
    DecorativeDisplay display;
    display.node = node;
    if (nested)
        nested->setParentBone(this);
    if (index >= 0 && index < getDisplayCount()) {
        letGo(this, displays_[static_cast<size_t>(index)].node);
        displays_[static_cast<size_t>(index)] = std::move(display);
        if (index == displayIndex_)
            changeDisplayByIndex(index, true);
    } else {
        displays_.push_back(std::move(display));
    }
}

// Keeps displayIndex_ on the same node. With display 3 shown, removing display 1 moves the index
// to 2; removing display 3 itself hides the bone until another is chosen.
void Bone::removeDisplay(int index)
{
    if (index < 0 || index >= getDisplayCount())
        return;
    letGo(this, displays_[static_cast<size_t>(index)].node);
    displays_.erase(displays_.begin() + index);
    if (index == displayIndex_)
        displayIndex_ = -1;
    else if (index < displayIndex_)
        --displayIndex_;
}

void Bone::changeDisplayByIndex(int index, bool force)
{
    if (index < -1 || index >= getDisplayCount())
        index = -1;
    if (index == displayIndex_ && !force)
        return;
    displayIndex_ = index;
    // updateColor and applyBlend reach just the shown display, so one that was hidden may carry
    // outdated values and is refreshed as it appears.
    if (index >= 0) {
        updateColor();
        applyBlend();
    }
}

// The first display with a matching name wins. Nodes added directly have no data and can't be
// found this way. If nothing matches, the shown display stays.
void Bone::changeDisplayByName(const char* name, bool force)
{
    if (!name)
        return;
    for (int i = 0; i < getDisplayCount(); ++i) {
        const DecorativeDisplay& d = displays_[static_cast<size_t>(i)];
        if (d.data && d.data->def.name == name) {
            changeDisplayByIndex(i, force);
            return;
        }
    }
    engine::log(1, "armature: bone %s has no display named %s", name_.c_str(), name);
}

// Indexes without a range check: displayIndex_ must be -1 or a valid index, so code that shrinks
// displays_ has to adjust it too. The result is also null for a shown display whose node couldn't
// be made.
Node* Bone::getDisplayRenderNode() const
{
    return displayIndex_ >= 0 ? displays_[static_cast<size_t>(displayIndex_)].node.get() : nullptr;
}

// Anything shown that isn't an armature counts as a sprite, including a plain node added directly.
int Bone::getDisplayRenderNodeType() const
{
    Node* node = getDisplayRenderNode();
    if (!node)
        return -1;
    return dynamic_cast<Armature*>(node) ? kDisplayArmature : kDisplaySprite;
}

void Bone::addChildBone(Bone* child)
{
    if (!child || child == this || child->parentBone_ == this)
        return;
    // The tree of bones is the tree of one armature: its armature holds every bone of it.
    if (child->armature_ != armature_) {
        engine::log(1, "armature: bone %s is not in the armature of %s", child->name_.c_str(), name_.c_str());
        return;
    }
    // Walks up from this bone; meeting the child there means the link would close a loop, and
    // walks along parentBone_ such as this one would not end.
    for (Bone* p = this; p; p = p->parentBone_)
        if (p == child) {
            engine::log(1, "armature: bone %s cannot become a child of its own descendant %s", child->name_.c_str(),
                        name_.c_str());
            return;
        }
    // Removing the child from its old parent may release the last reference before children_ takes
    // a new one.
    RefPtr<Bone> hold(child);
    if (child->parentBone_)
        child->parentBone_->removeChildBone(child, false);
    child->parentBone_ = this;
    children_.emplace_back(child);
    child->transformDirty_ = true;
}

// Null makes the bone a root bone; it stays in its armature.
void Bone::setParentBone(Bone* parent)
{
    if (parent)
        parent->addChildBone(this);
    else if (parentBone_)
        parentBone_->removeChildBone(this, false);
}

void Bone::removeFromParent(bool recursion)
{
    if (armature_) {
        armature_->removeBone(this, recursion);
        return;
    }
    if (parentBone_)
        parentBone_->removeChildBone(this, recursion);
}

void Bone::removeChildBone(Bone* bone, bool recursion)
{
    auto it = std::find_if(children_.begin(), children_.end(), [bone](const RefPtr<Bone>& b) { return b.get() == bone; });
    if (it == children_.end())
        return;
    // erase may drop the last reference while the bone is still needed for the recursion below.
    RefPtr<Bone> hold(bone);
    bone->parentBone_ = nullptr;
    children_.erase(it);
    // Takes the whole subtree apart; the loop ends because each call erases the child it was
    // given. Without recursion the removed bone keeps its children. Membership in the armature
    // isn't touched here.
    if (recursion)
        while (!bone->children_.empty())
            bone->removeChildBone(bone->children_.back(), true);
}

// Concatenates tween, setup and parent in that order, so keyframe values act inside the setup
// pose. The parent's matrix is read as it stands, so parents must be updated before their
// children. The shown nested armature is updated last, with depth counting such calls in progress
// across all bones.
void Bone::update(float dt)
{
    // A nested armature that shows, at some depth, its own ancestor is not updated past the limit.
    static int depth = 0;
    AffineTransform local = matrixOf(tween_.pose().transform);
    if (boneData_)
        local = local.concat(matrixOf(boneData_->def.transform));
    worldTransform_ = parentBone_ ? local.concat(parentBone_->worldTransform_) : local;
    transformDirty_ = false;
    if (auto* nested = dynamic_cast<Armature*>(getDisplayRenderNode())) {
        if (depth < kMaxNesting) {
            ++depth;
            nested->update(dt);
            --depth;
        }
    }
}

AffineTransform Bone::nodeToWorldTransform() const
{
    return armature_ ? worldTransform_.concat(armature_->nodeToWorldTransform()) : worldTransform_;
}

// Takes the matrix apart as matrixOf built it. For scaleX 2 and skewY 90, a is 0 and b is -2,
// giving the length 2 and the angle 90 again. Scales come back positive, so a mirrored axis
// appears as a skew turned by 180 degrees.
Transform Bone::getWorldInfo() const
{
    const AffineTransform& m = worldTransform_;
    Transform t;
    t.x = m.tx;
    t.y = m.ty;
    t.scaleX = std::sqrt(m.a * m.a + m.b * m.b);
    t.scaleY = std::sqrt(m.c * m.c + m.d * m.d);
    t.skewY = std::atan2(-m.b, m.a) / kDegrees;
    t.skewX = std::atan2(m.c, m.d) / kDegrees;
    return t;
}

engine::Rect Bone::displayBoundingBox() const
{
    Node* node = getDisplayRenderNode();
    if (!node)
        return engine::Rect();
    if (auto* nested = dynamic_cast<Armature*>(node)) {
        static int depth = 0; // a cycle of nested armatures ends here
        if (depth >= kMaxNesting)
            return engine::Rect();
        ++depth;
        engine::Rect box = worldTransform_.apply(nested->boundingBox());
        --depth;
        return box;
    }
    const engine::Size& size = node->getContentSize();
    // The content rectangle goes first into the bone's space by the node's own transform, then
    // into the armature's by the bone's.
    return node->nodeToParentTransform().concat(worldTransform_).apply(engine::Rect(0, 0, size.width, size.height));
}

// Returns an empty list, not null, if the bone is hidden, its display has no data, or no texture
// data exists under that name. The contours are handed out as stored, without the bone's
// transform.
engine::Array* Bone::getColliderBodyList() const
{
    engine::Array* list = engine::Array::create();
    int index = displayIndex_;
    if (index < 0 || !displays_[static_cast<size_t>(index)].data)
        return list;
    TextureData* texture = ArmatureDataManager::sharedArmatureDataManager()->getTextureData(
        displays_[static_cast<size_t>(index)].data->def.name.c_str());
    for (int i = 0; texture && i < texture->getContourCount(); ++i)
        list->addObject(texture->getContourData(i));
    return list;
}

void Bone::updateDisplayedColor(const engine::Color3B& parentColor)
{
    // The base class has to work out the displayed colour first, since updateColor multiplies it
    // by the tween's.
    Node::updateDisplayedColor(parentColor);
    updateColor();
}

void Bone::updateDisplayedOpacity(GLubyte parentOpacity)
{
    Node::updateDisplayedOpacity(parentOpacity);
    updateColor();
}

void Bone::setColor(const engine::Color3B& color)
{
    realColor_ = color;
    // Bones are outside the scene tree, so the parent colour is fetched from the armature. White
    // leaves the bone's own colour unchanged when it has none.
    updateDisplayedColor(armature_ ? armature_->getDisplayedColor() : engine::Color3B(255, 255, 255));
}

void Bone::setOpacity(GLubyte opacity)
{
    realOpacity_ = opacity;
    updateDisplayedOpacity(armature_ ? armature_->getDisplayedOpacity() : 255);
}

// Multiplies the displayed colour by the tween's, with 255 as one: 200 and 128 give 100.39, stored
// as 100. A hidden bone has nothing to tint; changeDisplayByIndex calls this again once a display
// is shown.
void Bone::updateColor()
{
    Node* node = getDisplayRenderNode();
    if (!node)
        return;
    const Pose& p = tween_.pose();
    node->setColor(engine::Color3B(byteOf(displayedColor_.r * p.r / 255), byteOf(displayedColor_.g * p.g / 255),
                                   byteOf(displayedColor_.b * p.b / 255)));
    node->setOpacity(byteOf(displayedOpacity_ * p.a / 255));
}

// With 2 set on the bone, 1 from the tween and 10 from the data, the sum is 13. The armature is
// asked to sort again just when the sum changes.
void Bone::updateZOrder()
{
    int z = ownZOrder_ + tween_.pose().zOrder + (boneData_ ? boneData_->def.zOrder : 0);
    if (z == drawZOrder_)
        return;
    drawZOrder_ = z;
    if (armature_)
        armature_->setBonesOrderDirty();
}

void Bone::setZOrder(int zOrder)
{
    ownZOrder_ = zOrder;
    updateZOrder();
}

// blendDirty_ marks the bone's own function as the one to use and stays set after it is applied,
// so displays shown later get it too.
void Bone::setBlendFunc(const engine::BlendFunc& blend)
{
    blendFunc_ = blend;
    blendDirty_ = true;
    applyBlend();
}

// Affects sprites alone. If neither the bone nor the armature has set a blend function, the sprite
// keeps the one it has.
void Bone::applyBlend()
{
    auto* sprite = dynamic_cast<engine::Sprite*>(getDisplayRenderNode());
    if (!sprite)
        return;
    if (blendDirty_)
        sprite->setBlendFunc(blendFunc_);
    else if (armature_ && armature_->hasOwnBlendFunc())
        sprite->setBlendFunc(armature_->getBlendFunc());
}

} // namespace armature

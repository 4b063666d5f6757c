// The data objects of skeletal animation.
#include "armature/ArmatureData.h"

#include <utility>

namespace armature {

using engine::RefPtr;

// Turns parsed descriptions into shared objects that are looked up by name or position. Each
// create fills a new object inside engine::createWith, and nested descriptions go through the same
// factories: an armature builds its bones, an animation its movements, a texture its contours. A
// bone or movement whose name is already held is replaced in place, so positions stay stable.
// Nothing here removes an entry, which keeps the name-to-index maps valid.
DisplayData* DisplayData::create(const DisplayDef& def)
{
    return engine::createWith<DisplayData>([&](DisplayData* data) {
        data->def = def;
        return true;
    });
}

BoneData* BoneData::create(const BoneDef& def)
{
    return engine::createWith<BoneData>([&](BoneData* data) {
        data->def = def;
        return true;
    });
}

ArmatureData* ArmatureData::create(const ArmatureDef& def, float contentScale)
{
    return engine::createWith<ArmatureData>([&](ArmatureData* data) {
        data->name_ = def.name;
        data->contentScale_ = contentScale;
        for (const BoneDef& bone : def.bones)
            data->addBoneData(BoneData::create(bone));
        return true;
    });
}

void ArmatureData::addBoneData(BoneData* bone)
{
    if (!bone)
        return;
    auto it = byName_.find(bone->def.name);
    if (it != byName_.end()) {
        // The new bone takes the old slot, so the index in byName_ stays right: adding root, arm,
        // root leaves the second root at 0 and arm at 1.
        order_[it->second] = bone;
        return;
    }
    // The size before the append is the index the bone is about to get; appending first would
    // store one too many.
    byName_.emplace(bone->def.name, order_.size());
    order_.emplace_back(bone);
}

BoneData* ArmatureData::getBoneData(const char* name) const
{
    auto it = name ? byName_.find(name) : byName_.end();
    return it == byName_.end() ? nullptr : order_[it->second].get();
}

MovementData* MovementData::create(const MovementDef& def)
{
    return create(MovementDef(def));
}

MovementData* MovementData::create(MovementDef&& def)
{
    return engine::createWith<MovementData>([&](MovementData* data) {
        // The index below must be built from def_, since def has been moved from by then. If two
        // bones share a name, emplace keeps the first.
        data->def_ = std::move(def);
        for (size_t i = 0; i < data->def_.bones.size(); ++i)
            data->bones_.emplace(data->def_.bones[i].name, i);
        return true;
    });
}

// The pointer leads into def_, so it is good only while this movement lives.
const MovementBoneDef* MovementData::boneFrames(const std::string& bone) const
{
    auto it = bones_.find(bone);
    return it == bones_.end() ? nullptr : &def_.bones[it->second];
}

AnimationData* AnimationData::create(AnimationDef&& def)
{
    return engine::createWith<AnimationData>([&](AnimationData* data) {
        data->name_ = def.name;
        data->setFrameRate(def.frameRate);
        // Moving each movement hands its keyframes over without a copy and leaves the caller's
        // list with emptied entries.
        for (MovementDef& movement : def.movements)
            data->addMovement(MovementData::create(std::move(movement)));
        return true;
    });
}

AnimationData* AnimationData::create(const AnimationDef& def)
{
    return engine::createWith<AnimationData>([&](AnimationData* data) {
        data->name_ = def.name;
        data->setFrameRate(def.frameRate);
        for (const MovementDef& movement : def.movements)
            data->addMovement(MovementData::create(movement));
        return true;
    });
}

void AnimationData::addMovement(MovementData* movement)
{
    if (!movement)
        return;
    for (RefPtr<MovementData>& held : order_) {
        if (held->getName() == movement->getName()) {
            held = movement;
            return;
        }
    }
    order_.emplace_back(movement);
}

MovementData* AnimationData::getMovement(const char* name) const
{
    // Comparing a std::string with a null pointer is undefined, so null is turned away first.
    if (!name)
        return nullptr;
    for (const RefPtr<MovementData>& held : order_)
        if (held->getName() == name)
            return held.get();
    return nullptr;
}

MovementData* AnimationData::getMovementAt(int index) const
{
    // The sign is checked before the cast, because -1 as size_t would become a huge index.
    return index >= 0 && index < getMovementCount() ? order_[static_cast<size_t>(index)].get() : nullptr;
}

std::vector<std::string> AnimationData::getMovementNames() const
{
    std::vector<std::string> names;
    names.reserve(order_.size());
    for (const RefPtr<MovementData>& held : order_)
        names.push_back(held->getName());
    return names;
}

ContourData* ContourData::create(const ContourDef& def)
{
    return engine::createWith<ContourData>([&](ContourData* data) {
        // Vertices come as a flat x, y list, and an odd last value is dropped: 5 values give 2
        // points. Writing i + 1 < size also avoids the wrap that size - 1 would have on an empty
        // list.
        for (size_t i = 0; i + 1 < def.vertices.size(); i += 2)
            data->vertices.emplace_back(def.vertices[i], def.vertices[i + 1]);
        return true;
    });
}

TextureData* TextureData::create(const TextureDef& def)
{
    return engine::createWith<TextureData>([&](TextureData* data) {
        data->name = def.name;
        data->width = def.width;
        data->height = def.height;
        data->pivotX = def.pivotX;
        data->pivotY = def.pivotY;
        for (const ContourDef& contour : def.contours)
            data->addContourData(ContourData::create(contour));
        return true;
    });
}

void TextureData::addContourData(ContourData* contour)
{
    if (contour)
        contours_.emplace_back(contour);
}

ContourData* TextureData::getContourData(int index) const
{
    return index >= 0 && index < getContourCount() ? contours_[static_cast<size_t>(index)].get() : nullptr;
}

} // namespace armature

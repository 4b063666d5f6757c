// Fuzzes the skeleton loaders (the encoding is picked at build time): any bytes must be refused or
// give a description that keeps its promises (bones parent first and within the limits, keyframes
// in order), and the data objects and poses made from it must come without a crash, a leak, an
// over-read or undefined behaviour.
#include "armature/ArmatureData.h"
#include "armature/Bone.h"
#include "armature/SkeletonParser.h"
#include "engine/base/AutoreleasePool.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

using namespace armature;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkPromises(const SkeletonDef& def)
{
    for (const ArmatureDef& armature : def.armatures) {
        check(armature.bones.size() <= static_cast<size_t>(kMaxBonesPerArmature));
        std::set<std::string> seen;
        for (const BoneDef& bone : armature.bones) {
            check(bone.parent.empty() || seen.count(bone.parent) == 1);
            check(seen.insert(bone.name).second);
            check(bone.displays.size() <= static_cast<size_t>(kMaxDisplaysPerBone));
        }
    }
    for (const AnimationDef& animation : def.animations)
        for (const MovementDef& movement : animation.movements) {
            check(movement.duration >= 0 && movement.duration <= kMaxFrameCount);
            for (const MovementBoneDef& bone : movement.bones) {
                check(bone.frames.size() <= static_cast<size_t>(kMaxKeyframesPerBone));
                long long end = 0;
                for (const FrameDef& frame : bone.frames) {
                    check(frame.start >= end && frame.duration >= 0);
                    end = static_cast<long long>(frame.start) + frame.duration;
                }
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SkeletonDef def;
    std::string error;
    const char* text = reinterpret_cast<const char*>(data);
#ifdef SKELETON_JSON
    bool ok = parseSkeletonJson(text, size, def, error);
#else
    bool ok = parseSkeletonXml(text, size, def, error);
#endif
    if (!ok) {
        check(!error.empty());
        return 0;
    }
    checkPromises(def);
    // The data objects, and poses of every keyframe list at a few places.
    for (const ArmatureDef& armature : def.armatures)
        ArmatureData::create(armature, def.contentScale);
    for (const AnimationDef& animation : def.animations) {
        AnimationData* data = AnimationData::create(animation);
        for (int i = 0; i < data->getMovementCount(); ++i) {
            const MovementDef& movement = data->getMovementAt(i)->def();
            for (const MovementBoneDef& bone : movement.bones)
                for (float at : {-1.0f, 0.0f, 0.5f, static_cast<float>(movement.duration) / 2,
                                 static_cast<float>(movement.duration)}) {
                    Pose pose = samplePose(bone, at);
                    matrixOf(pose.transform);
                }
        }
    }
    engine::AutoreleasePool::framePool().drain();
    return 0;
}

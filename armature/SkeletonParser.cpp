// Skeleton files: one walk over a small element interface, with an XML (pugixml) and a JSON
// (animation/json.h) implementation, then the checks that keep hostile files harmless.
#include "armature/SkeletonParser.h"

#include "animation/json.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace armature {

namespace {

// Limit on the list of problems, not on the reading: warn stores lines until the list holds 64 and
// counts the rest, and finish then adds one summary line. With an empty list to start from, 100
// problems leave 64 lines and "and 36 more problems".
constexpr size_t kMaxWarnings = 64;

// One element of either encoding: named values and groups of child elements.
class Element {
public:
    virtual ~Element() = default;
    virtual bool has(const char* key) const = 0;
    // A missing key reads as an empty string, and so does a JSON value that is not a string.
    // Callers therefore test for empty() and need no separate has() check for required names.
    virtual std::string text(const char* key) const = 0;
    // Non-numbers and non-finite numbers give `fallback`.
    virtual double number(const char* key, double fallback) const = 0;
    // Calls f for each child of the group: JSON array `jsonKey`; XML elements `xmlItem` under the
    // child element `xmlGroup` (or directly under this one when xmlGroup is null).
    virtual void each(const char* jsonKey, const char* xmlGroup, const char* xmlItem,
                      const std::function<void(const Element&)>& f) const = 0;
};

// Attributes are read once into a flat list; look-ups start where the last one matched, so that
// keys asked for in the order the file writes them cost one comparison each.
class XmlElement : public Element {
public:
    // Names and values are kept as pointers into the pugixml document, not copied, so an element
    // must not outlive its document. The inline array fills up before overflow_ gets its first
    // entry; at() relies on that to turn one running index into a place in either.
    explicit XmlElement(pugi::xml_node node) : node_(node)
    {
        for (pugi::xml_attribute a : node.attributes()) {
            if (count_ < kInline)
                inline_[count_++] = {a.name(), a.value()};
            else
                overflow_.push_back({a.name(), a.value()});
        }
    }
    bool has(const char* key) const override { return find(key) != nullptr; }
    std::string text(const char* key) const override
    {
        const char* v = find(key);
        return v ? std::string(v) : std::string();
    }
    // Tries three readings in turn: a plain integer, the words true and false, then strtod.
    double number(const char* key, double fallback) const override
    {
        const char* s = find(key);
        if (!s)
            return fallback;
        // Most values are small integers: read those without strtod.
        const char* p = s;
        bool negative = *p == '-';
        if (negative)
            ++p;
        if (*p >= '0' && *p <= '9') {
            // At most 15 digits are taken, so v cannot overflow and converts to double exactly.
            // The result counts only if the text ends right there: "-12" returns -12 here, while
            // "1.5" stops at the point and a 16-digit number stops at its last digit, and both go
            // on to strtod from the start of the text.
            long long v = 0;
            int digits = 0;
            while (*p >= '0' && *p <= '9' && digits < 15) {
                v = v * 10 + (*p++ - '0');
                ++digits;
            }
            if (*p == 0)
                return static_cast<double>(negative ? -v : v);
        }
        if (!std::strcmp(s, "true"))
            return 1;
        if (!std::strcmp(s, "false"))
            return 0;
        char* end = nullptr;
        double v = std::strtod(s, &end);
        // end == s means no number was found at the start, as in an empty or purely textual value.
        // Text after a number is ignored, so "12px" gives 12. A value too large for a double comes
        // back infinite and gives the fallback.
        return end != s && std::isfinite(v) ? v : fallback;
    }
    // A missing group yields a null pugixml node, which has no children, so f is not called and an
    // absent group reads like an empty one. The element handed to f is a temporary: f must copy
    // what it wants to keep.
    void each(const char*, const char* xmlGroup, const char* xmlItem,
              const std::function<void(const Element&)>& f) const override
    {
        pugi::xml_node parent = xmlGroup ? node_.child(xmlGroup) : node_;
        for (pugi::xml_node child : parent.children(xmlItem))
            f(XmlElement(child));
    }

private:
    using Attribute = std::pair<const char*, const char*>;
    static constexpr size_t kInline = 24;

    const Attribute& at(size_t i) const { return i < kInline ? inline_[i] : overflow_[i - kInline]; }
    // Searches the whole list once, starting at cursor_ and wrapping round. With st, dr, dI in the
    // file, finding st leaves the cursor on dr, so asking for dr next matches at once. A key that
    // is absent costs a pass over all attributes and leaves the cursor where it was.
    const char* find(const char* key) const
    {
        size_t n = count_ + overflow_.size();
        for (size_t i = 0; i < n; ++i) {
            // One subtraction is enough to wrap, because cursor_ and i are both below n. Line by
            // line with n = 5 and cursor_ = 3, the indexes are 3, 4, 0, 1, 2.
            size_t index = cursor_ + i < n ? cursor_ + i : cursor_ + i - n;
            const Attribute& a = at(index);
            if (a.first[0] == key[0] && !std::strcmp(a.first, key)) {
                cursor_ = index + 1 < n ? index + 1 : 0;
                return a.second;
            }
        }
        return nullptr;
    }

    pugi::xml_node node_;
    Attribute inline_[kInline];
    size_t count_ = 0;
    std::vector<Attribute> overflow_; // past kInline
    // Mutable because look-ups are const to callers yet move the cursor. It is a hint for speed
    // and stays below the attribute count.
    mutable size_t cursor_ = 0;
};

class JsonElement : public Element {
public:
    // Keeps a reference to the object, so the parsed JSON document has to stay alive for as long
    // as its elements are in use.
    explicit JsonElement(const json::Object& object) : object_(object) {}
    bool has(const char* key) const override { return object_.getValue(key) != nullptr; }
    std::string text(const char* key) const override
    {
        const json::Value* v = object_.getValue(key);
        return v && v->type() == json::kString ? static_cast<const json::String*>(v)->ref() : std::string();
    }
    // Accepts numbers, booleans (1 or 0) and strings that begin with a number, so "12" and 12 read
    // the same. The string "true" holds no number and gives the fallback, unlike the XML reading
    // of the same text. Other types, such as arrays, give the fallback too.
    double number(const char* key, double fallback) const override
    {
        const json::Value* v = object_.getValue(key);
        if (!v)
            return fallback;
        double d = fallback;
        switch (v->type()) {
        case json::kDouble: d = static_cast<const json::Double*>(v)->value(); break;
        case json::kInteger: d = static_cast<const json::Integer*>(v)->value; break;
        case json::kBigInteger: d = static_cast<double>(static_cast<const json::BigInteger*>(v)->value); break;
        case json::kBool: d = static_cast<const json::Bool*>(v)->value ? 1 : 0; break;
        case json::kString: {
            const std::string& s = static_cast<const json::String*>(v)->ref();
            char* end = nullptr;
            double parsed = std::strtod(s.c_str(), &end);
            if (end != s.c_str())
                d = parsed;
            break;
        }
        default: break;
        }
        return std::isfinite(d) ? d : fallback;
    }
    void each(const char* jsonKey, const char*, const char*,
              const std::function<void(const Element&)>& f) const override
    {
        // A missing key or a value that is not an array counts as an empty group. Entries of the
        // array that are not objects are passed over without a warning.
        const json::Value* v = object_.getValue(jsonKey);
        if (!v || v->type() != json::kArray)
            return;
        auto* array = static_cast<json::Array*>(const_cast<json::Value*>(v));
        for (size_t i = 0; i < array->size(); ++i) {
            const json::Value* item = array->at(i);
            if (item->type() == json::kObject)
                f(JsonElement(*static_cast<const json::Object*>(item)));
        }
    }

private:
    const json::Object& object_;
};

// Turns one document into a SkeletonDef. A bad item is skipped or given a default, usually with a
// warning, and reading goes on, so nothing here reports failure; that is left to the parse
// functions. Lists in the output are appended to, not cleared first. Use: construct, call skeleton
// once, then finish.
class Reader {
public:
    explicit Reader(SkeletonDef& out) : out_(out) {}

    void warn(const std::string& line)
    {
        if (out_.warnings.size() < kMaxWarnings)
            out_.warnings.push_back(line);
        else
            ++dropped_;
    }
    // Pushes its line directly instead of through warn, which would just count it as one more
    // dropped line once the list is full. It has to run after the reading, when the count is
    // final.
    void finish()
    {
        if (dropped_)
            out_.warnings.push_back("and " + std::to_string(dropped_) + " more problems");
    }

    void skeleton(const Element& root)
    {
        out_.name = root.text("name");
        out_.contentScale = clampFloat(root.number("contentScale", 1), 1e-3f, 1e3f, 1);
        // Read before the animations because it is their default: with 30 here, an animation that
        // gives no rate of its own gets 30. The lower bound keeps the rate above zero, so a 0 in
        // the file becomes 0.001.
        float frameRate = clampFloat(root.number("frameRate", 60), 1e-3f, 1e4f, 60);
        std::set<std::string> armatureNames, animationNames, textureNames;
        root.each("armatures", "armatures", "armature", [&](const Element& e) {
            ArmatureDef def;
            def.name = e.text("name");
            // The empty test comes first so that an empty name is not put into the set. insert
            // reports false for a name already present, so the first item of a name stays and
            // later ones are skipped. Animations, textures and movements use the same test, each
            // kind with a set of its own.
            if (def.name.empty() || !armatureNames.insert(def.name).second) {
                warn("armature without a name or named twice: '" + def.name + "' skipped");
                return;
            }
            bones(e, def);
            out_.armatures.push_back(std::move(def));
        });
        root.each("animations", "animations", "animation", [&](const Element& e) {
            AnimationDef def;
            def.name = e.text("name");
            if (def.name.empty() || !animationNames.insert(def.name).second) {
                warn("animation without a name or named twice: '" + def.name + "' skipped");
                return;
            }
            def.frameRate = clampFloat(e.number("frameRate", frameRate), 1e-3f, 1e4f, frameRate);
            movements(e, def);
            out_.animations.push_back(std::move(def));
        });
        root.each("textures", "textures", "texture", [&](const Element& e) {
            TextureDef def;
            def.name = e.text("name");
            if (def.name.empty() || !textureNames.insert(def.name).second) {
                warn("texture without a name or named twice: '" + def.name + "' skipped");
                return;
            }
            def.width = clampFloat(e.number("width", 0), 0, 1e6f, 0);
            def.height = clampFloat(e.number("height", 0), 0, 1e6f, 0);
            def.pivotX = clampFloat(e.number("pX", 0), -1e6f, 1e6f, 0);
            def.pivotY = clampFloat(e.number("pY", 0), -1e6f, 1e6f, 0);
            e.each("contours", nullptr, "con", [&](const Element& c) {
                ContourDef contour;
                c.each("vertices", nullptr, "con_vt", [&](const Element& v) {
                    // Vertices are stored flat as x, y, x, y, so vertex i is at 2i and 2i + 1. A
                    // missing or unreadable coordinate is stored as 0 rather than left out, which
                    // keeps the pairs aligned.
                    contour.vertices.push_back(clampFloat(v.number("x", 0), -1e6f, 1e6f, 0));
                    contour.vertices.push_back(clampFloat(v.number("y", 0), -1e6f, 1e6f, 0));
                });
                def.contours.push_back(std::move(contour));
            });
            out_.textures.push_back(std::move(def));
        });
        root.each("sheets", "sheets", "sheet", [&](const Element& e) {
            // Only the property list is required; the image name may be empty. Sheets have no name
            // to compare, so repeated ones are kept.
            SheetDef def{e.text("plist"), e.text("image")};
            if (def.plist.empty()) {
                warn("sheet without a property list skipped");
                return;
            }
            out_.sheets.push_back(std::move(def));
        });
    }

private:
    // Limits the value while it is still a double, so the conversion to float stays within the
    // float's range. A number outside the limits moves to the nearer one (an x of 5e7 becomes
    // 1e7), while a non-finite one takes the fallback.
    static float clampFloat(double v, float lo, float hi, float fallback)
    {
        if (!std::isfinite(v))
            return fallback;
        return static_cast<float>(v < lo ? lo : v > hi ? hi : v);
    }
    // An integer in [lo, hi]; anything else (or a fraction far from it) sets ok to false.
    static int integer(const Element& e, const char* key, int fallback, int lo, int hi, bool& ok)
    {
        double v = e.number(key, fallback);
        if (v < lo || v > hi) {
            ok = false;
            return fallback;
        }
        return static_cast<int>(std::lround(v));
    }
    // Missing values give the identity: no offset, no skew, scale 1. Bones and keyframes share
    // this, so a keyframe without these attributes leaves the setup pose as it is.
    static Transform transform(const Element& e)
    {
        Transform t;
        t.x = clampFloat(e.number("x", 0), -1e7f, 1e7f, 0);
        t.y = clampFloat(e.number("y", 0), -1e7f, 1e7f, 0);
        t.skewX = clampFloat(e.number("kX", 0), -1e5f, 1e5f, 0);
        t.skewY = clampFloat(e.number("kY", 0), -1e5f, 1e5f, 0);
        t.scaleX = clampFloat(e.number("cX", 1), -1e4f, 1e4f, 1);
        t.scaleY = clampFloat(e.number("cY", 1), -1e4f, 1e4f, 1);
        return t;
    }
    // A missing channel is 255, which leaves colour and opacity unchanged. Clamping before the
    // cast makes 300 read as 255 instead of wrapping round to 44.
    static unsigned char byte(const Element& e, const char* key)
    {
        return static_cast<unsigned char>(std::lround(clampFloat(e.number(key, 255), 0, 255, 255)));
    }

    // Works in two passes, because a file may list a child before its parent: first all usable
    // bones are read into a list, with byName giving their positions, then they are added to
    // def.bones in an order that puts parents first.
    void bones(const Element& armature, ArmatureDef& def)
    {
        std::vector<BoneDef> read;
        std::map<std::string, size_t> byName;
        bool overLimit = false;
        armature.each("bones", nullptr, "b", [&](const Element& e) {
            // Counts the bones kept so far, so skipped ones do not use up the limit. A kept bone
            // whose parent falls beyond the limit is dropped in the second pass, as its parent is
            // missing.
            if (read.size() >= static_cast<size_t>(kMaxBonesPerArmature)) {
                overLimit = true;
                return;
            }
            BoneDef bone;
            bone.name = e.text("name");
            bone.parent = e.text("parent");
            if (bone.name.empty() || byName.count(bone.name)) {
                warn("armature " + def.name + ": bone without a name or named twice: '" + bone.name + "' skipped");
                return;
            }
            bool ok = true;
            bone.zOrder = integer(e, "z", 0, -100000, 100000, ok);
            bone.transform = transform(e);
            e.each("displays", nullptr, "d", [&](const Element& d) {
                if (bone.displays.size() >= static_cast<size_t>(kMaxDisplaysPerBone))
                    return;
                DisplayDef display;
                display.name = d.text("name");
                bool typeOk = true;
                // displayType wins when both keys are present; isArmature is read otherwise, and
                // with neither the type is 0. A value outside 0 to 1 drops the display.
                display.type = integer(d, d.has("displayType") ? "displayType" : "isArmature", 0, 0, 1, typeOk);
                // One coordinate is enough to count as a pivot; the other is then 0. The flag
                // tells a pivot given as 0, 0 from none at all.
                display.hasPivot = d.has("pX") || d.has("pY");
                display.pivotX = clampFloat(d.number("pX", 0), -1e6f, 1e6f, 0);
                display.pivotY = clampFloat(d.number("pY", 0), -1e6f, 1e6f, 0);
                if (!typeOk) {
                    warn("bone " + bone.name + ": display of an unknown type skipped");
                    return;
                }
                bone.displays.push_back(std::move(display));
            });
            // Must come before the move below, which takes the name out of bone. read.size() is
            // the position the bone is about to get.
            byName.emplace(bone.name, read.size());
            read.push_back(std::move(bone));
        });
        if (overLimit)
            warn("armature " + def.name + ": more than " + std::to_string(kMaxBonesPerArmature) +
                 " bones, the rest skipped");

        // Parents before children; a bone whose parent chain does not reach a root is skipped.
        enum State : unsigned char { kUnknown, kVisiting, kGood, kBad };
        // kVisiting marks bones on the chain being walked now. Every chain is settled as good or
        // bad before the next start, so meeting kVisiting means the walk has come back to its own
        // chain. Settled bones end later walks early, so each bone joins a chain once, and the
        // work grows with the bone count, not with the depth of the tree.
        std::vector<State> state(read.size(), kUnknown);
        std::vector<size_t> chain;
        for (size_t start = 0; start < read.size(); ++start) {
            size_t i = start;
            chain.clear();
            State verdict = kBad;
            std::string why;
            // Climbs from bone to parent until a verdict is known. For hand, arm, root, listed in
            // that order, the first walk collects all three and ends at root, which has no parent:
            // good. The later walks from arm and root find a settled state at once, with an empty
            // chain, and so add nothing twice.
            for (;;) {
                if (state[i] == kGood || state[i] == kBad) {
                    verdict = state[i];
                    break;
                }
                if (state[i] == kVisiting) {
                    why = "is in a cycle of parents";
                    break;
                }
                state[i] = kVisiting;
                chain.push_back(i);
                const BoneDef& bone = read[i];
                if (bone.parent.empty()) {
                    verdict = kGood;
                    break;
                }
                // The cycle test would catch this one step later; testing here gives a more exact
                // message.
                if (bone.parent == bone.name) {
                    why = "names itself as its parent";
                    break;
                }
                auto it = byName.find(bone.parent);
                if (it == byName.end()) {
                    why = "has a missing parent " + bone.parent;
                    break;
                }
                i = it->second;
            }
            // The chain is walked root-most last: emit it reversed so parents come first.
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                // The whole chain shares one verdict, since each bone in it depends on the last.
                // If A and B are each other's parent, both are reported as a cycle; a bone C under
                // A, walked later, stops at A's bad state with why still empty and gets the
                // "stands on a skipped bone" text.
                state[*it] = verdict;
                if (verdict == kGood)
                    def.bones.push_back(read[*it]);
                else
                    warn("armature " + def.name + ": bone " + read[*it].name + " skipped, it " +
                         (why.empty() ? "stands on a skipped bone" : why));
            }
        }
    }

    void movements(const Element& animation, AnimationDef& def)
    {
        std::set<std::string> names;
        animation.each("movements", nullptr, "mov", [&](const Element& e) {
            MovementDef mov;
            mov.name = e.text("name");
            if (mov.name.empty() || !names.insert(mov.name).second) {
                warn("animation " + def.name + ": movement without a name or named twice: '" + mov.name + "' skipped");
                return;
            }
            bool ok = true;
            // The length is essential, so a bad one skips the movement. The two blend lengths
            // below share a second flag: a bad one becomes 0 and the movement stays, with one
            // warning for both.
            mov.duration = integer(e, "dr", 0, 0, kMaxFrameCount, ok);
            if (!ok) {
                warn("animation " + def.name + ": movement " + mov.name + " has a length out of range, skipped");
                return;
            }
            bool optional = true;
            mov.durationTo = integer(e, "to", 0, 0, kMaxFrameCount, optional);
            mov.durationTween = integer(e, "drTW", 0, 0, kMaxFrameCount, optional);
            if (!optional)
                warn("animation " + def.name + ": movement " + mov.name + " blend or tween length out of range, 0 used");
            mov.loop = e.number("lp", 0) != 0;
            bool easingOk = true;
            mov.easing = integer(e, "twE", kEasingPerFrame, kEasingPerFrame, kEasingCount - 1, easingOk);
            // A bone named twice in a movement: the movement data keeps its first keyframe list.
            e.each("bones", nullptr, "b", [&](const Element& b) {
                MovementBoneDef bone;
                bone.name = b.text("name");
                if (bone.name.empty()) {
                    warn("movement " + mov.name + ": bone without a name skipped");
                    return;
                }
                // Needs mov.easing and mov.name, so the movement's own values are read before its
                // bones.
                frames(b, mov, bone);
                mov.bones.push_back(std::move(bone));
            });
            def.movements.push_back(std::move(mov));
        });
    }

    // Reads one bone's keyframes into a list sorted by start without overlaps. Gaps are allowed:
    // after a keyframe covering 0 to 10, a start of 10 or 12 is kept and a start of 8 is skipped.
    // Skipped keyframes do not move end.
    void frames(const Element& boneElement, const MovementDef& mov, MovementBoneDef& bone)
    {
        long long end = 0; // where the previous keyframe ends
        bool overLimit = false;
        boneElement.each("frames", nullptr, "f", [&](const Element& f) {
            if (bone.frames.size() >= static_cast<size_t>(kMaxKeyframesPerBone)) {
                overLimit = true;
                return;
            }
            FrameDef frame;
            bool ok = true;
            // Read in the order the format lists the attributes (cheapest for XML).
            frame.start = f.has("st") ? integer(f, "st", 0, 0, kMaxFrameCount, ok)
                                      : static_cast<int>(std::min<long long>(end, kMaxFrameCount + 1LL));
            frame.duration = integer(f, "dr", 1, 0, kMaxFrameCount, ok);
            if (!ok || frame.start > kMaxFrameCount) {
                warn("movement " + mov.name + ", bone " + bone.name + ": keyframe with a start or length out of range skipped");
                return;
            }
            if (frame.start < end) {
                warn("movement " + mov.name + ", bone " + bone.name + ": keyframe at " + std::to_string(frame.start) +
                     " out of order, skipped");
                return;
            }
            bool optional = true;
            // -1 is within range because it is the index that hides the bone.
            frame.displayIndex = integer(f, "dI", 0, -1, kMaxDisplaysPerBone, optional);
            frame.zOrder = integer(f, "z", 0, -100000, 100000, optional);
            bool ownEasing = f.has("twE");
            frame.easing = integer(f, "twE", kEasingLinear, kEasingNone, kEasingCount - 1, optional);
            // The keyframe's own easing comes first, then the movement's unless that is
            // kEasingPerFrame, then linear. A keyframe easing out of range still counts as its
            // own, so it becomes linear and does not take the movement's.
            if (!ownEasing && mov.easing != kEasingPerFrame)
                frame.easing = mov.easing;
            if (!optional)
                warn("movement " + mov.name + ", bone " + bone.name + ": keyframe value out of range, default used");
            frame.transform = transform(f);
            frame.r = byte(f, "r");
            frame.g = byte(f, "g");
            frame.b = byte(f, "b");
            frame.a = byte(f, "a");
            frame.event = f.text("evt");
            // Reached by accepted keyframes alone. A length of 0 leaves end at the start, so the
            // next keyframe may begin at the same frame.
            end = static_cast<long long>(frame.start) + frame.duration;
            bone.frames.push_back(std::move(frame));
        });
        if (overLimit)
            warn("movement " + mov.name + ", bone " + bone.name + ": too many keyframes, the rest skipped");
    }

    SkeletonDef& out_;
    size_t dropped_ = 0;
};

} // namespace

// On failure error is set and out is untouched, since both checks come before the Reader is made.
// On success problems are found in out.warnings and error is not written. doc must live until the
// reading is done, as the elements point into it.
bool parseSkeletonXml(const char* data, size_t size, SkeletonDef& out, std::string& error)
{
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(data, size);
    if (!result) {
        error = std::string("malformed XML: ") + result.description();
        return false;
    }
    pugi::xml_node root = doc.child("skeleton");
    if (!root) {
        error = "no <skeleton> element";
        return false;
    }
    Reader reader(out);
    reader.skeleton(XmlElement(root));
    reader.finish();
    return true;
}

bool parseSkeletonJson(const char* data, size_t size, SkeletonDef& out, std::string& error)
{
    std::unique_ptr<json::Value> doc(json::parse(data, size));
    if (!doc) {
        error = "malformed JSON";
        return false;
    }
    // Has to precede the cast to json::Object below, which checks nothing itself. As with XML, out
    // is not changed when this fails.
    if (doc->type() != json::kObject) {
        error = "the JSON document is no object";
        return false;
    }
    Reader reader(out);
    reader.skeleton(JsonElement(*static_cast<json::Object*>(doc.get())));
    reader.finish();
    return true;
}

// Picks the format from the first character after leading blanks and a byte-order mark. i serves
// for this look alone: the chosen parser gets the full data from its start. Empty or blank input
// ends in the error at the bottom.
bool parseSkeleton(const char* data, size_t size, SkeletonDef& out, std::string& error)
{
    size_t i = 0;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    // The cast matters where char is signed, since the byte would then be negative and not equal
    // 0xEF. The size test keeps i from passing the end.
    if (i + 3 <= size && static_cast<unsigned char>(data[i]) == 0xEF) // a byte-order mark
        i += 3;
    if (i < size && data[i] == '<')
        return parseSkeletonXml(data, size, out, error);
    if (i < size && data[i] == '{')
        return parseSkeletonJson(data, size, out, error);
    error = "neither XML nor JSON";
    return false;
}

} // namespace armature

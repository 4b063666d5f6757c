// Skeleton files made at test time: a SkeletonDef written out in either encoding, and the small
// two-bone skeleton (with its sprite sheet) that the armature tests play.
#pragma once

#include "armature/ArmatureDefs.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace quarnel_test {

// Escapes what would break a double-quoted attribute; the apostrophe and > may stand as they are.
// Each input character is handled once, so an ampersand just written is not escaped again: a&b<c
// becomes a&amp;b&lt;c.
inline std::string xmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Writes the six transform values for either encoding by switching only the punctuation. For x = 1
// the JSON form is "x":1, and the XML form is x="1" with a space after it. Nothing follows the
// last value except the closing quote in XML, so the caller adds its own separator. Streams print
// six significant digits by default, so 0.1234567 is written as 0.123457.
inline std::string transformAttributes(const armature::Transform& t, bool json)
{
    std::ostringstream o;
    const char* q = json ? "\"" : "";
    const char* eq = json ? "\":" : "=\"";
    const char* end = json ? "," : "\" ";
    o << q << "x" << eq << t.x << end << q << "y" << eq << t.y << end << q << "kX" << eq << t.skewX << end << q << "kY"
      << eq << t.skewY << end << q << "cX" << eq << t.scaleX << end << q << "cY" << eq << t.scaleY << (json ? "" : "\"");
    return o.str();
}

// Walks the definition from the outside in, closing each element after its children. The frame
// rate is written once for the whole skeleton, taken from the first animation or 60 when there is
// none, so different rates in later animations do not reach the file.
inline std::string toXml(const armature::SkeletonDef& s)
{
    std::ostringstream o;
    o << "<?xml version=\"1.0\"?>\n<skeleton name=\"" << xmlEscape(s.name) << "\" frameRate=\""
      << (s.animations.empty() ? 60.0f : s.animations[0].frameRate) << "\">\n<armatures>\n";
    for (const auto& a : s.armatures) {
        o << "<armature name=\"" << xmlEscape(a.name) << "\">\n";
        for (const auto& b : a.bones) {
            o << " <b name=\"" << xmlEscape(b.name) << "\" parent=\"" << xmlEscape(b.parent) << "\" z=\"" << b.zOrder
              << "\" " << transformAttributes(b.transform, false) << ">";
            for (const auto& d : b.displays) {
                // The numeric display type goes out as isArmature here and as displayType in the
                // JSON form.
                o << "<d name=\"" << xmlEscape(d.name) << "\" isArmature=\"" << d.type << "\"";
                // Without a pivot of its own the display gets no pX and pY at all, which keeps
                // "none given" distinct from a pivot at 0,0.
                if (d.hasPivot)
                    o << " pX=\"" << d.pivotX << "\" pY=\"" << d.pivotY << "\"";
                o << "/>";
            }
            o << "</b>\n";
        }
        o << "</armature>\n";
    }
    o << "</armatures>\n<animations>\n";
    for (const auto& an : s.animations) {
        o << "<animation name=\"" << xmlEscape(an.name) << "\">\n";
        for (const auto& m : an.movements) {
            // The loop flag is written as 1 or 0 here, while toJson writes true or false.
            o << " <mov name=\"" << xmlEscape(m.name) << "\" dr=\"" << m.duration << "\" to=\"" << m.durationTo
              << "\" drTW=\"" << m.durationTween << "\" lp=\"" << (m.loop ? 1 : 0) << "\">\n";
            for (const auto& mb : m.bones) {
                o << "  <b name=\"" << xmlEscape(mb.name) << "\">";
                for (const auto& f : mb.frames) {
                    // The int casts make the colour channels print as decimal numbers; a
                    // character-sized type would be streamed as a raw character.
                    o << "<f st=\"" << f.start << "\" dr=\"" << f.duration << "\" dI=\"" << f.displayIndex << "\" z=\""
                      << f.zOrder << "\" twE=\"" << f.easing << "\" " << transformAttributes(f.transform, false)
                      << " r=\"" << int(f.r) << "\" g=\"" << int(f.g) << "\" b=\"" << int(f.b) << "\" a=\"" << int(f.a)
                      << "\"";
                    // A frame without an event has no evt attribute, rather than an empty one.
                    if (!f.event.empty())
                        o << " evt=\"" << xmlEscape(f.event) << "\"";
                    o << "/>";
                }
                o << "</b>\n";
            }
            o << " </mov>\n";
        }
        o << "</animation>\n";
    }
    o << "</animations>\n<textures>\n";
    // Only the name, size and pivot of a texture are written.
    for (const auto& t : s.textures)
        o << "<texture name=\"" << xmlEscape(t.name) << "\" width=\"" << t.width << "\" height=\"" << t.height
          << "\" pX=\"" << t.pivotX << "\" pY=\"" << t.pivotY << "\"/>\n";
    o << "</textures>\n<sheets>\n";
    for (const auto& sh : s.sheets)
        o << "<sheet plist=\"" << xmlEscape(sh.plist) << "\" image=\"" << xmlEscape(sh.image) << "\"/>\n";
    o << "</sheets>\n</skeleton>\n";
    return o.str();
}

// Names in the fixtures need no JSON escapes.
inline std::string toJson(const armature::SkeletonDef& s)
{
    // The loops run by index because JSON allows no trailing comma: every element but the first
    // puts a comma before itself, so three items give a,b,c and an empty list gives []. Names go
    // in unescaped, so a quote or backslash in one would break the text.
    std::ostringstream o;
    o << "{\"name\":\"" << s.name << "\",\"frameRate\":" << (s.animations.empty() ? 60.0f : s.animations[0].frameRate)
      << ",\n\"armatures\":[";
    for (size_t i = 0; i < s.armatures.size(); ++i) {
        const auto& a = s.armatures[i];
        o << (i ? "," : "") << "{\"name\":\"" << a.name << "\",\"bones\":[";
        for (size_t j = 0; j < a.bones.size(); ++j) {
            const auto& b = a.bones[j];
            // The comma after z and the one before displays are written here because
            // transformAttributes ends without a separator.
            o << (j ? "," : "") << "\n{\"name\":\"" << b.name << "\",\"parent\":\"" << b.parent << "\",\"z\":" << b.zOrder
              << "," << transformAttributes(b.transform, true) << ",\"displays\":[";
            for (size_t k = 0; k < b.displays.size(); ++k) {
                const auto& d = b.displays[k];
                o << (k ? "," : "") << "{\"name\":\"" << d.name << "\",\"displayType\":" << d.type;
                // As in the XML form, the pivot members are left out when the display has none.
                // They start with a comma because displayType comes before them.
                if (d.hasPivot)
                    o << ",\"pX\":" << d.pivotX << ",\"pY\":" << d.pivotY;
                o << "}";
            }
            o << "]}";
        }
        o << "]}";
    }
    o << "],\n\"animations\":[";
    for (size_t i = 0; i < s.animations.size(); ++i) {
        const auto& an = s.animations[i];
        o << (i ? "," : "") << "{\"name\":\"" << an.name << "\",\"movements\":[";
        for (size_t j = 0; j < an.movements.size(); ++j) {
            const auto& m = an.movements[j];
            o << (j ? "," : "") << "\n{\"name\":\"" << m.name << "\",\"dr\":" << m.duration << ",\"to\":" << m.durationTo
              << ",\"drTW\":" << m.durationTween << ",\"lp\":" << (m.loop ? "true" : "false") << ",\"bones\":[";
            for (size_t k = 0; k < m.bones.size(); ++k) {
                const auto& mb = m.bones[k];
                o << (k ? "," : "") << "{\"name\":\"" << mb.name << "\",\"frames\":[";
                for (size_t l = 0; l < mb.frames.size(); ++l) {
                    const auto& f = mb.frames[l];
                    // The same keys as the XML attributes, so one SkeletonDef can be used to
                    // compare the two encodings.
                    o << (l ? "," : "") << "{\"st\":" << f.start << ",\"dr\":" << f.duration << ",\"dI\":" << f.displayIndex
                      << ",\"z\":" << f.zOrder << ",\"twE\":" << f.easing << "," << transformAttributes(f.transform, true)
                      << ",\"r\":" << int(f.r) << ",\"g\":" << int(f.g) << ",\"b\":" << int(f.b) << ",\"a\":" << int(f.a);
                    // The event comes last with its own leading comma, so leaving it out needs no
                    // other change to the object.
                    if (!f.event.empty())
                        o << ",\"evt\":\"" << f.event << "\"";
                    o << "}";
                }
                o << "]}";
            }
            o << "]}";
        }
        o << "]}";
    }
    o << "],\n\"textures\":[";
    for (size_t i = 0; i < s.textures.size(); ++i) {
        const auto& t = s.textures[i];
        o << (i ? "," : "") << "{\"name\":\"" << t.name << "\",\"width\":" << t.width << ",\"height\":" << t.height
          << ",\"pX\":" << t.pivotX << ",\"pY\":" << t.pivotY << "}";
    }
    o << "],\n\"sheets\":[";
    for (size_t i = 0; i < s.sheets.size(); ++i)
        o << (i ? "," : "") << "{\"plist\":\"" << s.sheets[i].plist << "\",\"image\":\"" << s.sheets[i].image << "\"}";
    o << "]}\n";
    return o.str();
}

// Builds one key of a bone's timeline. The z-order, easing, colour, position and scale keep the
// defaults of FrameDef; a caller that needs others sets them afterwards, as the swap movement does
// with its easing.
inline armature::FrameDef keyframe(int start, int duration, float angle, int displayIndex = 0,
                                   const std::string& event = "")
{
    armature::FrameDef f;
    f.start = start;
    f.duration = duration;
    // Equal skews on both axes amount to a plain rotation by that angle.
    f.transform.skewX = f.transform.skewY = angle;
    f.displayIndex = displayIndex;
    f.event = event;
    return f;
}

// The two-bone skeleton `name`: "root" (a 16x16 red square centred on the origin) and its child
// "arm" (a 32x8 green bar whose pivot is its left middle, so it points along the bone, and a
// blue 16x16 square as its second display). Movements of the arm:
//   turn:  0° to 90° (clockwise) over 10 frames, looping;
//   swap:  shows display 0, from frame 4 display 1, from frame 8 nothing (event "gone");
//   rest:  holds 0°, blending in over 10 frames, once.
// The sheet is `sheet`.plist / .png next to the skeleton file.
inline armature::SkeletonDef twoBoneSkeleton(const std::string& name, const std::string& sheet)
{
    using namespace armature;
    // The armature and the animation both take `name`, and the picture names are built from it, so
    // skeletons with different names do not collide. The parts are stored by value: each must be
    // complete before it is put into its container, as later changes to the local variable would
    // not reach the result.
    SkeletonDef s;
    s.name = name;
    ArmatureDef a;
    a.name = name;
    BoneDef root;
    root.name = "root";
    // The body has no pivot of its own here; its centre, 8,8 in a 16x16 picture, is given by the
    // texture entry near the end.
    root.displays.push_back({kDisplaySprite, name + "_body.png", false, 0, 0});
    BoneDef arm;
    arm.name = "arm";
    arm.parent = "root";
    arm.zOrder = 1;
    // Display 0 carries its own pivot at 0,4, the middle of the left edge of a bar 8 high. The
    // push order matters, since keyframes choose a display by its index.
    arm.displays.push_back({kDisplaySprite, name + "_arm.png", true, 0, 4});
    arm.displays.push_back({kDisplaySprite, name + "_alt.png", false, 0, 0});
    a.bones = {root, arm};
    s.armatures.push_back(a);

    AnimationDef an;
    an.name = name;
    MovementDef turn;
    turn.name = "turn";
    turn.duration = 10;
    turn.loop = true;
    // The second key sits at frame 10 with duration 0: it only marks the end pose, and the first
    // key's 10 frames already fill the movement.
    turn.bones.push_back({"arm", {keyframe(0, 10, 0), keyframe(10, 0, 90)}});
    MovementDef swap;
    swap.name = "swap";
    swap.duration = 10;
    // The three keys last 4, 4 and 2 frames, together the movement's 10. Index -1 selects no
    // display, and the event is attached to that last key.
    swap.bones.push_back({"arm", {keyframe(0, 4, 0, 0), keyframe(4, 4, 0, 1), keyframe(8, 2, 0, -1, "gone")}});
    // Changes the frames already stored in swap, so it has to run before swap is copied into the
    // animation below.
    for (auto& f : swap.bones[0].frames)
        f.easing = kEasingNone;
    MovementDef rest;
    rest.name = "rest";
    rest.duration = 10;
    // The blend-in length; tests that check a pose right after switching to this movement have to
    // allow for these 10 frames.
    rest.durationTo = 10;
    rest.bones.push_back({"arm", {keyframe(0, 10, 0)}});
    an.movements = {turn, swap, rest};
    s.animations.push_back(an);
    // Only the body gets a texture entry; the arm and the alternative picture have none.
    s.textures.push_back({name + "_body.png", 16, 16, 8, 8, {}});
    s.sheets.push_back({sheet + ".plist", sheet + ".png"});
    return s;
}

// The property list of the two-bone skeleton's sheet (a 64x32 picture: body at 0,0; arm at
// 16,0; alt at 0,16, in the sheet's top-down coordinates).
inline std::string twoBoneSheetPlist(const std::string& name, const std::string& picture)
{
    // Makes one entry of the frames dictionary. The zero offset and a source size equal to the
    // rectangle's size describe an untrimmed, unrotated picture, so it is drawn at its full size.
    auto frame = [](const std::string& n, const char* rect, const char* size) {
        return "<key>" + n + "</key><dict><key>frame</key><string>" + rect +
               "</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
               "<key>sourceSize</key><string>" + size + "</string></dict>";
    };
    // The keys must match the display names that twoBoneSkeleton builds, so both functions need
    // the same `name`. The name and the picture are inserted without escaping and so must not
    // contain & or <.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" +
           frame(name + "_body.png", "{{0,0},{16,16}}", "{16,16}") + frame(name + "_arm.png", "{{16,0},{32,8}}", "{32,8}") +
           frame(name + "_alt.png", "{{0,16},{16,16}}", "{16,16}") +
           "</dict><key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>" +
           picture + "</string></dict></dict></plist>";
}

} // namespace quarnel_test

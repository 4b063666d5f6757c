// The motion streak's ribbon.
#include "engine/effects/MotionStreak.h"

#include "engine/render/GLStateCache.h"
#include "engine/render/Matrix.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/RenderStats.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine {

namespace {
// Bounds the ribbon whatever the fade and the speed: the oldest points go first.
constexpr size_t kMaxPoints = 4096;
} // namespace

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color, const char* textureFile)
{
    // A null or empty file name gives a streak without a texture, drawn in plain colour.
    Texture2D* texture = textureFile && *textureFile ? TextureCache::getInstance()->addImage(textureFile) : nullptr;
    return create(fade, minSeg, stroke, color, texture);
}

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture)
{
    return createWith<MotionStreak>([&](MotionStreak* streak) {
        return streak->initWithFade(fade, minSeg, stroke, color, texture);
    });
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture)
{
    // The fade time divides each point's age in draw, so zero, negative, NaN and infinite values
    // make the initialisation fail.
    if (!(fade > 0) || !std::isfinite(fade))
        return false;
    fade_ = fade;
    // A negative or non-finite minimum becomes 0, which lets any movement add a point.
    minSeg_ = std::isfinite(minSeg) ? std::max(0.0f, minSeg) : 0;
    stroke_ = stroke;
    color_ = color;
    texture_ = texture;
    // This choice also decides how draw writes the vertex colours, since it looks at the source
    // factor.
    if (texture && texture->hasPremultipliedAlpha())
        blendFunc_ = blendFuncPremultiplied();
    return Node::init();
}

void MotionStreak::onEnter()
{
    Node::onEnter();
    scheduleUpdate();
}

void MotionStreak::onExit()
{
    unscheduleUpdate();
    Node::onExit();
}

void MotionStreak::reset()
{
    // The next update starts a new ribbon at the current position, so clearing after a jump avoids
    // a band stretched across it.
    points_.clear();
}

void MotionStreak::update(float dt)
{
    // A negative or NaN step counts as no time, so points never grow younger and no age turns into
    // NaN.
    if (!(dt >= 0))
        dt = 0;
    for (StreakPoint& p : points_)
        p.age += dt;
    // Points are appended at the back and age together, so the faded ones are all at the front;
    // when none is young enough, the whole list goes.
    auto faded = std::find_if(points_.begin(), points_.end(), [this](const StreakPoint& p) { return p.age < fade_; });
    points_.erase(points_.begin(), faded);
    // The distance is measured from the last recorded point, so slow movement adds up over several
    // updates. The inner test matters when the minimum is 0: a node standing still would otherwise
    // add a duplicate each time.
    if (points_.empty() || points_.back().position.distance(position_) >= minSeg_) {
        if (points_.empty() || points_.back().position != position_)
            points_.push_back({position_, 0});
    }
    if (points_.size() > kMaxPoints)
        points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(points_.size() - kMaxPoints));
}

// The points are copies of position_, already a parent-space value, so applying the node's
// transform would shift them twice. Children are not visited from here.
void MotionStreak::visit()
{
    // In the parent's space: no transform of its own.
    if (visible_)
        draw();
}

void MotionStreak::draw()
{
    // One point has no direction to span, and n - 1 below would be a division by zero.
    if (points_.size() < 2)
        return;
    ShaderProgram* program =
        ShaderCache::getInstance()->programForKey(texture_ ? kShader_PositionTextureColor : kShader_PositionColor);
    if (!program)
        return;
    QuadBatcher::getInstance().flush();

    // A source factor of GL_ONE does not apply alpha while blending, so the colour has to carry it
    // already.
    bool premultiply = blendFunc_.src == GL_ONE;
    size_t n = points_.size();
    vertices_.resize(n * 2);
    float half = stroke_ / 2;
    for (size_t i = 0; i < n; ++i) {
        // Across the ribbon: perpendicular to the way from the previous point to the next one.
        Point before = points_[i > 0 ? i - 1 : i].position, after = points_[i + 1 < n ? i + 1 : i].position;
        // The end points lack one neighbour and use themselves instead. A streak that goes from A
        // to B and back to A has d = 0 at B, where the fallback offset applies.
        Point d = after - before;
        float length = d.length();
        Point across = length > 0 ? Point(-d.y / length, d.x / length) * half : Point(0, half);
        // Alpha falls linearly with age: with a fade of 2 and full opacity, a point aged 0.5 gets
        // 0.75, stored as 191.
        float alpha = std::max(0.0f, 1 - points_[i].age / fade_) * (opacity_ / 255.0f);
        float k = premultiply ? alpha : 1.0f;
        Color4B c(static_cast<GLubyte>(color_.r * k), static_cast<GLubyte>(color_.g * k),
                  static_cast<GLubyte>(color_.b * k), static_cast<GLubyte>(alpha * 255));
        // The texture is stretched once over the ribbon, from 0 at the oldest point to 1 at the
        // newest; five points get steps of 0.25.
        float u = static_cast<float>(i) / static_cast<float>(n - 1);
        Point p = points_[i].position;
        // Each point gives two vertices, always in the same side order, so the strip joins
        // neighbouring pairs into quads: n points make 2n - 2 triangles.
        vertices_[2 * i] = {p.x + across.x, p.y + across.y, 0, c, u, 0};
        vertices_[2 * i + 1] = {p.x - across.x, p.y - across.y, 0, c, u, 1};
    }

    program->use();
    program->setUniformsForBuiltins();
    gl::blendFunc(blendFunc_.src, blendFunc_.dst);
    if (texture_) {
        gl::bindTexture2D(texture_->getName());
        gl::enableVertexAttribs(kVertexAttribFlag_PosColorTex);
    } else {
        gl::enableVertexAttribs(kVertexAttribFlag_Position | kVertexAttribFlag_Color);
    }
    // The pointers below are client memory addresses, which GL accepts only with no array buffer
    // bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const char* base = reinterpret_cast<const char*>(vertices_.data());
    glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), base + offsetof(Vertex, x));
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          base + offsetof(Vertex, color));
    if (texture_)
        glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), base + offsetof(Vertex, u));
    engine::render::countDrawCall();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertices_.size()));
}

} // namespace engine

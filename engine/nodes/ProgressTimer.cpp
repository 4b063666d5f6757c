// The progress timer: bar and radial geometry over the sprite's quad.
#include "engine/nodes/ProgressTimer.h"

#include "engine/nodes/Sprite.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Cuts the visible part out of a sprite's quad and hands it to the quad batcher. updateQuads()
// works in the sprite's unit square, choosing either one rectangle or a fan of triangles from the
// percentage, and vertexAt() turns each chosen point into a vertex by interpolating the sprite's
// current quad. The setters only store clamped state; the geometry is built again on every draw()
// and getQuads(), so changes to the sprite's quad are picked up too. Colour goes the other way,
// from the timer into the sprite.
constexpr float kTwoPi = 6.28318530717959f;

float clamp01(float v)
{
    return v > 0 ? (v < 1 ? v : 1) : 0; // NaN gives 0
}

float lerpf(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Rounds instead of truncating: halfway from 0 to 255 is 127.5 and gives 128.
GLubyte lerpb(GLubyte a, GLubyte b, float t)
{
    return static_cast<GLubyte>(std::lround(lerpf(a, b, t)));
}

// Position, texture coordinates and colour move by the same t, so a cut edge shows the texel and
// tint that the whole sprite has at that place.
V3F_C4B_T2F lerpVertex(const V3F_C4B_T2F& a, const V3F_C4B_T2F& b, float t)
{
    V3F_C4B_T2F v;
    v.vertices.x = lerpf(a.vertices.x, b.vertices.x, t);
    v.vertices.y = lerpf(a.vertices.y, b.vertices.y, t);
    v.vertices.z = lerpf(a.vertices.z, b.vertices.z, t);
    v.texCoords.u = lerpf(a.texCoords.u, b.texCoords.u, t);
    v.texCoords.v = lerpf(a.texCoords.v, b.texCoords.v, t);
    v.colors = Color4B(lerpb(a.colors.r, b.colors.r, t), lerpb(a.colors.g, b.colors.g, t),
                       lerpb(a.colors.b, b.colors.b, t), lerpb(a.colors.a, b.colors.a, t));
    return v;
}

} // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite)
{
    if (!sprite)
        return nullptr;
    return createWith<ProgressTimer>([&](ProgressTimer* timer) {
        timer->initWithSprite(sprite);
        return true;
    });
}

ProgressTimer::ProgressTimer()
{
    // The displayed colour and opacity reach the sprite through displayedColorChanged() instead of
    // through the cascade.
    cascadeColor_ = cascadeOpacity_ = false;
}

// Defined here because the header only forward-declares Sprite, and destroying the RefPtr needs
// the complete type.
ProgressTimer::~ProgressTimer() = default;

bool ProgressTimer::initWithSprite(Sprite* sprite)
{
    if (!sprite || refusesToHold(sprite, "progress timer: its sprite cannot be one of the timer's ancestors"))
        return false;
    setAnchorPoint(Point(0.5f, 0.5f));
    percentage_ = 0;
    type_ = kProgressTimerTypeRadial;
    midpoint_ = Point(0.5f, 0.5f);
    barChangeRate_ = Point(1, 1);
    reverse_ = false;
    setSprite(sprite);
    return true;
}

void ProgressTimer::setType(ProgressTimerType type)
{
    // Any number other than the bar's value, 7 for example, selects radial.
    type_ = type == kProgressTimerTypeBar ? kProgressTimerTypeBar : kProgressTimerTypeRadial;
}

void ProgressTimer::setPercentage(float percentage)
{
    percentage_ = percentage > 0 ? (percentage < 100 ? percentage : 100) : 0;
}

// A null, identical or refused sprite leaves the present one in place. The content size is copied
// at this moment, so a later change of the sprite's size does not reach the timer by itself.
void ProgressTimer::setSprite(Sprite* sprite)
{
    if (!sprite || sprite == sprite_ ||
        refusesToHold(sprite, "progress timer: its sprite cannot be one of the timer's ancestors"))
        return;
    sprite_ = sprite;
    setContentSize(sprite->getContentSize());
    displayedColorChanged();
}

void ProgressTimer::setMidpoint(const Point& midpoint)
{
    midpoint_ = Point(clamp01(midpoint.x), clamp01(midpoint.y));
}

void ProgressTimer::setBarChangeRate(const Point& rate)
{
    barChangeRate_ = Point(clamp01(rate.x), clamp01(rate.y));
}

void ProgressTimer::setReverseDirection(bool reverse)
{
    reverse_ = reverse;
}

// Overwrites whatever colour and opacity the sprite had. It does nothing while no sprite is set.
void ProgressTimer::displayedColorChanged()
{
    // The sprite carries the timer's displayed colour; its quad colours are what is drawn.
    if (sprite_) {
        sprite_->setColor(displayedColor_);
        sprite_->setOpacity(displayedOpacity_);
    }
}

V3F_C4B_T2F ProgressTimer::vertexAt(float u, float v) const
{
    const V3F_C4B_T2F_Quad& q = sprite_->getQuad();
    return lerpVertex(lerpVertex(q.bl, q.br, u), lerpVertex(q.tl, q.tr, u), v);
}

// The doubled corner leaves one full triangle and one of zero area, whichever diagonal the quad is
// split along.
void ProgressTimer::addTriangle(const Point& a, const Point& b, const Point& c)
{
    V3F_C4B_T2F_Quad quad;
    quad.tl = vertexAt(a.x, a.y);
    quad.bl = vertexAt(b.x, b.y);
    quad.tr = vertexAt(c.x, c.y);
    quad.br = quad.tr;
    quads_.push_back(quad);
}

const std::vector<V3F_C4B_T2F_Quad>& ProgressTimer::getQuads()
{
    updateQuads();
    return quads_;
}

void ProgressTimer::updateQuads()
{
    quads_.clear();
    if (!sprite_ || percentage_ <= 0)
        return;
    float alpha = percentage_ / 100;

    if (type_ == kProgressTimerTypeBar) {
        // Each axis shows the part around the midpoint that the percentage reaches, scaled by its
        // change rate; the reverse direction grows from the mirrored midpoint.
        Point mid = reverse_ ? Point(1 - midpoint_.x, 1 - midpoint_.y) : midpoint_;
        // offset is the shown fraction of each axis. With rate (1, 0), midpoint (0, 0.5) and 25 %,
        // it is (0.25, 1), so lo is (0, 0) and hi is (0.25, 1): the left quarter at full height.
        // Reversed, mid.x is 1 and x runs from 0.75 to 1.
        Point offset(1 - barChangeRate_.x + barChangeRate_.x * alpha, 1 - barChangeRate_.y + barChangeRate_.y * alpha);
        Point lo(mid.x * (1 - offset.x), mid.y * (1 - offset.y));
        Point hi(mid.x + (1 - mid.x) * offset.x, mid.y + (1 - mid.y) * offset.y);
        V3F_C4B_T2F_Quad quad;
        quad.bl = vertexAt(lo.x, lo.y);
        quad.br = vertexAt(hi.x, lo.y);
        quad.tl = vertexAt(lo.x, hi.y);
        quad.tr = vertexAt(hi.x, hi.y);
        quads_.push_back(quad);
        return;
    }

    if (alpha >= 1) {
        quads_.push_back(sprite_->getQuad());
        return;
    }
    // Radial: a fan around the midpoint from twelve o'clock through the corners swept so far to the
    // point where the sweep's ray leaves the unit square.
    const Point m = midpoint_;
    const float sign = reverse_ ? -1.0f : 1.0f;
    auto angleOf = [&](const Point& p) {
        // The arguments are swapped from the usual y, x, so the angle is 0 straight up and grows
        // towards the right; a negative sign mirrors it.
        float a = std::atan2(sign * (p.x - m.x), p.y - m.y);
        return a < 0 ? a + kTwoPi : a;
    };
    const float sweep = alpha * kTwoPi;
    Point corners[4] = {Point(1, 1), Point(1, 0), Point(0, 0), Point(0, 1)};
    std::vector<std::pair<float, Point>> passed;
    for (const Point& c : corners) {
        // A corner that coincides with the midpoint has no direction and would add only an empty
        // triangle.
        if (c.x == m.x && c.y == m.y)
            continue;
        float a = angleOf(c);
        if (a < sweep)
            passed.emplace_back(a, c);
    }
    // An off-centre midpoint or the reverse direction changes which corner the ray meets first;
    // unsorted, the fan's triangles would overlap.
    std::sort(passed.begin(), passed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // Where the ray at the sweep angle leaves the square.
    float dx = sign * std::sin(sweep), dy = std::cos(sweep);
    float t = 1e30f;
    // t is the distance to the nearest edge ahead of the ray. Components near 0 are skipped to
    // avoid dividing by them; the other one is then close to 1 or -1 and sets t.
    if (dx > 1e-7f)
        t = std::min(t, (1 - m.x) / dx);
    else if (dx < -1e-7f)
        t = std::min(t, -m.x / dx);
    if (dy > 1e-7f)
        t = std::min(t, (1 - m.y) / dy);
    else if (dy < -1e-7f)
        t = std::min(t, -m.y / dy);
    Point end(clamp01(m.x + dx * t), clamp01(m.y + dy * t));

    // The fan starts on the top edge directly above the midpoint. At 25 % around (0.5, 0.5), the
    // corner (1, 1) at 45 degrees is passed and end is (1, 0.5), which gives two triangles.
    Point previous(m.x, 1);
    for (const auto& corner : passed) {
        addTriangle(m, previous, corner.second);
        previous = corner.second;
    }
    addTriangle(m, previous, end);
}

void ProgressTimer::draw()
{
    if (!sprite_ || !sprite_->getTexture() || !sprite_->getTexture()->getName())
        return;
    updateQuads();
    for (const V3F_C4B_T2F_Quad& quad : quads_)
        QuadBatcher::getInstance().addQuad(quad, sprite_->getTexture()->getName(), sprite_->getShaderProgram(),
                                           sprite_->getBlendFunc());
}

} // namespace engine

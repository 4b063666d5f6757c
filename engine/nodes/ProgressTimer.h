// The progress timer: a node that shows part of a sprite, as a bar that grows from a midpoint or a
// radial sweep clockwise from twelve o'clock around it, by a percentage from 0 to 100. It draws the
// sprite's texture rectangle in its own space (the sprite's own position and transform are not
// used) with the sprite's program and blend function. Game thread only.
#pragma once

#include "engine/nodes/Node.h"
#include "engine/render/RenderTypes.h"

#include <vector>

namespace engine {

class Sprite;

// Fixed to int so that any number a script passes is a value of the type (setType keeps only the two).
enum ProgressTimerType : int {
    kProgressTimerTypeRadial = 0,
    kProgressTimerTypeBar = 1,
};

class ProgressTimer : public Node {
public:
    // Returns an autoreleased timer (radial, 0 %, midpoint in the middle, bar rate (1, 1)); null for
    // a null sprite.
    static ProgressTimer* create(Sprite* sprite);
    ProgressTimer();
    ~ProgressTimer() override;
    bool initWithSprite(Sprite* sprite);

    ProgressTimerType getType() const { return type_; }
    void setType(ProgressTimerType type);
    // Clamped to 0..100; NaN counts as 0.
    float getPercentage() const { return percentage_; }
    void setPercentage(float percentage);
    // The sprite drawn (retained); the content size becomes its size.
    Sprite* getSprite() const { return sprite_; }
    void setSprite(Sprite* sprite);
    // Radial: the centre of the sweep; bar: where the bar starts growing. In the sprite's unit square
    // (0..1 each), clamped.
    const Point& getMidpoint() const { return midpoint_; }
    void setMidpoint(const Point& midpoint);
    // Bar: how much each axis grows with the percentage (0: shown whole, 1: grows fully), clamped to
    // 0..1. (1, 0) is a horizontal bar, (0, 1) a vertical one.
    const Point& getBarChangeRate() const { return barChangeRate_; }
    void setBarChangeRate(const Point& rate);
    // Radial: counter-clockwise; bar: grows from the other side.
    bool isReverseDirection() const { return reverse_; }
    void setReverseDirection(bool reverse);

    // The quads drawn for the current state (radial sweeps are fans of triangles, each a quad with
    // its last corner doubled), in the timer's space.
    const std::vector<V3F_C4B_T2F_Quad>& getQuads();

    void draw() override;

protected:
    void displayedColorChanged() override;

private:
    void updateQuads();
    // The sprite's vertex at (u, v) of its unit square (v up), by interpolating its quad.
    V3F_C4B_T2F vertexAt(float u, float v) const;
    void addTriangle(const Point& a, const Point& b, const Point& c);

    RefPtr<Sprite> sprite_;
    ProgressTimerType type_ = kProgressTimerTypeRadial;
    float percentage_ = 0;
    Point midpoint_ = Point(0.5f, 0.5f);
    Point barChangeRate_ = Point(1, 1);
    bool reverse_ = false;
    std::vector<V3F_C4B_T2F_Quad> quads_;
};

} // namespace engine

// Control switches.
#include "engine/ui/ControlSwitch.h"

#include "engine/input/Touch.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/ScissorStack.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Slides an on sprite, a thumb and an off sprite together by one offset, sliderX_, and clips them
// to the control's rectangle. touchBegan records where touch and slider stood, touchMoved shifts
// the slider from there, and finishTouch picks the side and calls setOn, which snaps the slider
// and sends the event. The mask sprite is not added as a child: it only supplies the size.
ControlSwitch* ControlSwitch::create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite)
{
    return create(maskSprite, onSprite, offSprite, thumbSprite, nullptr, nullptr);
}

ControlSwitch* ControlSwitch::create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                                     Node* onLabel, Node* offLabel)
{
    return createWith<ControlSwitch>([&](ControlSwitch* control) {
        return control->initWithMaskSprite(maskSprite, onSprite, offSprite, thumbSprite, onLabel, offLabel);
    });
}

ControlSwitch::ControlSwitch() = default;
ControlSwitch::~ControlSwitch() = default;

bool ControlSwitch::initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                                       Node* onLabel, Node* offLabel)
{
    if (!maskSprite || !onSprite || !offSprite || !thumbSprite || !Control::init())
        return false;
    mask_ = maskSprite;
    on_sprite_ = onSprite;
    off_sprite_ = offSprite;
    thumb_ = thumbSprite;
    onLabel_ = onLabel;
    offLabel_ = offLabel;
    addChild(onSprite);
    addChild(offSprite);
    // Drawing order: the thumb at 2 covers the labels at 1, which cover the two sprites at 0.
    addChild(thumbSprite, 2);
    if (onLabel)
        addChild(onLabel, 1);
    if (offLabel)
        addChild(offLabel, 1);
    setContentSize(maskSprite->getContentSize());
    on_ = true;
    sliderX_ = 0;
    layoutSlider();
    return true;
}

float ControlSwitch::offPosition() const
{
    return -(mask_->getContentSize().width - thumb_->getContentSize().width);
}

// With a mask 100 wide and a thumb of 40, offset 0 centres the on sprite at 50, the thumb at 80
// and the off sprite at 110. At offset -60 they move to -10, 20 and 50, so the off sprite fills
// the mask.
void ControlSwitch::layoutSlider()
{
    const float w = mask_->getContentSize().width;
    const float h = mask_->getContentSize().height;
    const float t = thumb_->getContentSize().width;
    const float s = sliderX_;
    on_sprite_->setPosition(Point(w / 2 + s, h / 2));
    thumb_->setPosition(Point(w - t / 2 + s, h / 2));
    off_sprite_->setPosition(Point(w + w / 2 - t + s, h / 2));
    // Labels sit on the visible part of their sprite, beside the thumb.
    if (onLabel_)
        onLabel_->setPosition(Point((w - t) / 2 + s, h / 2));
    if (offLabel_)
        offLabel_->setPosition(Point(w + (w - t) / 2 - t + s + t, h / 2));
}

void ControlSwitch::setOn(bool on)
{
    setOn(on, false);
}

void ControlSwitch::setOn(bool on, bool animated)
{
    // The value and the layout are settled before the event, so a listener that calls isOn gets
    // the new value.
    on_ = on;
    sliderX_ = on ? 0 : offPosition();
    layoutSlider();
    sendActionsForControlEvents(kControlEventValueChanged);
}

void ControlSwitch::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    GLubyte opacity = enabled ? 255 : 128;
    for (Sprite* s : {on_sprite_.get(), off_sprite_.get(), thumb_.get()})
        if (s)
            s->setOpacity(opacity);
}

float ControlSwitch::touchX(Touch* touch) const
{
    return convertToNodeSpace(touch->getLocation()).x;
}

bool ControlSwitch::touchBegan(Touch* touch)
{
    if (!isTouchInside(touch) || !isEnabled() || !isVisible() || !hasVisibleParents())
        return false;
    moved_ = false;
    touchStartX_ = touchX(touch);
    sliderStartX_ = sliderX_;
    thumb_->setColor(Color3B(166, 166, 166));
    return true;
}

void ControlSwitch::touchMoved(Touch* touch)
{
    float dx = touchX(touch) - touchStartX_;
    // A tiny shift still counts as a tap. Once moved_ is set the touch stays a drag, even if it
    // returns to its start.
    if (!moved_ && std::fabs(dx) < 1e-3f)
        return;
    moved_ = true;
    // Measured from the start of the touch, so clamping loses nothing: with an off position of
    // -60, a drag from 0 by -80 stops at -60, and coming back to -30 puts the slider at -30.
    sliderX_ = std::clamp(sliderStartX_ + dx, offPosition(), 0.f);
    layoutSlider();
}

void ControlSwitch::finishTouch(Touch* touch)
{
    thumb_->setColor(Color3B(255, 255, 255));
    // With an off position of -60 the limit is -30: a slider at -20 turns on, one at exactly -30
    // turns off.
    if (moved_)
        setOn(sliderX_ > offPosition() / 2, true);
    else
        setOn(!on_, true);
}

void ControlSwitch::touchEnded(Touch* touch)
{
    finishTouch(touch);
}

void ControlSwitch::touchCancelled(Touch* touch)
{
    finishTouch(touch);
}

void ControlSwitch::visit()
{
    if (!visible_)
        return;
    // The mask: nothing of the slider shows outside the mask's rectangle.
    Rect box = Rect(0, 0, contentSize_.width, contentSize_.height);
    Rect world = nodeToWorldTransform().apply(box);
    // Push and pop must stay paired around the visit, or the clip would carry over to nodes drawn
    // later.
    scissor::push(world);
    Control::visit();
    scissor::pop();
}

} // namespace engine

// The control switch: an on sprite, a thumb and an off sprite side by side that slide under a mask
// of the mask sprite's size; only what lies inside the mask shows. A tap flips it; a drag moves the
// slider and, on release, the switch takes the side the slider is nearer. Each setOn sends "value
// changed". Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/ui/Control.h"

namespace engine {

class Sprite;

class ControlSwitch : public Control {
public:
    // Autoreleased; null when a sprite is missing. The labels (LabelTTF or LabelBMFont, or null)
    // sit on the on and off sprites.
    static ControlSwitch* create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite);
    static ControlSwitch* create(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                                 Node* onLabel, Node* offLabel);
    ControlSwitch();
    ~ControlSwitch() override;

    bool initWithMaskSprite(Sprite* maskSprite, Sprite* onSprite, Sprite* offSprite, Sprite* thumbSprite,
                            Node* onLabel, Node* offLabel);

    void setOn(bool on);
    void setOn(bool on, bool animated);
    bool isOn() const { return on_; }
    // Whether the last touch dragged the slider (and did not just tap).
    bool hasMoved() const { return moved_; }
    // The slider's offset: 0 when on, -(mask width - thumb width) when off.
    float getSliderXPosition() const { return sliderX_; }

    void setEnabled(bool enabled) override;

    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;

    void visit() override;
    const char* scriptTypeName() const override { return "ControlSwitch"; }

private:
    void layoutSlider();
    float offPosition() const;
    float touchX(Touch* touch) const;
    void finishTouch(Touch* touch);

    RefPtr<Sprite> mask_, on_sprite_, off_sprite_, thumb_;
    RefPtr<Node> onLabel_, offLabel_;
    bool on_ = true;
    bool moved_ = false;
    float sliderX_ = 0;
    float touchStartX_ = 0;
    float sliderStartX_ = 0;
};

} // namespace engine

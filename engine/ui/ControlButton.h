// The control button: a title label (TrueType or bitmap font) over a nine-slice background, each
// chosen per state (a state without its own title, colour, label or background uses the normal
// state's). Touch down highlights it (and zooms it when asked); it sends the control events of
// Control. The background fits the title plus the margins, or keeps the preferred size.
// Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/ui/Control.h"

#include <map>
#include <string>

namespace engine {

class NineSliceSprite;
class SpriteFrame;

class ControlButton : public Control {
public:
    // Autoreleased; null when the parts cannot be had.
    static ControlButton* create();
    static ControlButton* create(Node* titleLabel, NineSliceSprite* backgroundSprite);
    static ControlButton* create(const char* title, const char* fontName, float fontSize);
    static ControlButton* create(NineSliceSprite* backgroundSprite);
    ControlButton();
    ~ControlButton() override;

    bool init() override;
    // titleLabel: a LabelTTF or LabelBMFont (or any node; then its title is not shown as text).
    bool initWithLabelAndBackgroundSprite(Node* titleLabel, NineSliceSprite* backgroundSprite);

    const char* getCurrentTitle() const { return currentTitle_.c_str(); }
    const Color3B& getCurrentTitleColor() const { return currentTitleColor_; }
    bool doesAdjustBackgroundImage() const { return adjustBackgroundImage_; }
    void setAdjustBackgroundImage(bool adjust);
    Node* getTitleLabel() const { return titleLabel_.get(); }
    void setTitleLabel(Node* label);
    NineSliceSprite* getBackgroundSprite() const { return backgroundSprite_.get(); }
    void setBackgroundSprite(NineSliceSprite* sprite);
    const Size& getPreferredSize() const { return preferredSize_; }
    void setPreferredSize(const Size& size);
    bool getZoomOnTouchDown() const { return zoomOnTouchDown_; }
    void setZoomOnTouchDown(bool zoom) { zoomOnTouchDown_ = zoom; }
    const Point& getLabelAnchorPoint() const { return labelAnchorPoint_; }
    void setLabelAnchorPoint(const Point& point);
    bool isPushed() const { return pushed_; }
    int getVerticalMargin() const { return marginV_; }
    int getHorizontalOrigin() const { return marginH_; }
    void setMargins(int marginH, int marginV);

    const char* getTitleForState(int state) const;
    void setTitleForState(const char* title, int state);
    Color3B getTitleColorForState(int state) const;
    void setTitleColorForState(const Color3B& color, int state);
    Node* getTitleLabelForState(int state) const;
    void setTitleLabelForState(Node* label, int state);
    void setTitleTTFForState(const char* fontName, int state);
    const char* getTitleTTFForState(int state) const;
    void setTitleTTFSizeForState(float size, int state);
    float getTitleTTFSizeForState(int state) const;
    void setTitleBMFontForState(const char* fntFile, int state);
    const char* getTitleBMFontForState(int state) const;
    NineSliceSprite* getBackgroundSpriteForState(int state) const;
    void setBackgroundSpriteForState(NineSliceSprite* sprite, int state);
    void setBackgroundSpriteFrameForState(SpriteFrame* frame, int state);

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    void setColor(const Color3B& color) override;
    void setOpacity(GLubyte opacity) override;

    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;

    const char* scriptTypeName() const override { return "ControlButton"; }

protected:
    void needsLayout() override;

private:
    template <typename Map>
    static auto lookup(const Map& map, int state) -> decltype(&map.begin()->second);

    std::map<int, std::string> titles_;
    std::map<int, Color3B> titleColors_;
    std::map<int, RefPtr<Node>> titleLabels_;
    std::map<int, RefPtr<NineSliceSprite>> backgrounds_;
    RefPtr<Node> titleLabel_;
    RefPtr<NineSliceSprite> backgroundSprite_;
    std::string currentTitle_;
    Color3B currentTitleColor_;
    bool adjustBackgroundImage_ = true;
    Size preferredSize_;
    bool zoomOnTouchDown_ = true;
    Point labelAnchorPoint_ = Point(0.5f, 0.5f);
    bool pushed_ = false;
    int marginH_ = 24;
    int marginV_ = 12;
    bool parentInited_ = false;
};

} // namespace engine

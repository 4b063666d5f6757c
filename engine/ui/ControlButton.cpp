// Control buttons.
#include "engine/ui/ControlButton.h"

#include "engine/text/LabelBMFont.h"
#include "engine/text/LabelTTF.h"
#include "engine/ui/NineSliceSprite.h"
#include "engine/nodes/SpriteFrame.h"

#include <algorithm>

namespace engine {

namespace {


// Builds a button from title labels and backgrounds kept in maps by state, and turns touches into
// highlight changes and control events. Setters store into the maps; needsLayout then reads them
// for the current state, hides every label and background, shows the chosen pair and sizes the
// button around it. The touch methods share pushed_, set on touch down and cleared on release or
// cancel, which setHighlighted reads to decide the zoom. The helpers at the top treat LabelTTF and
// LabelBMFont alike and pass over other nodes.
void setLabelText(Node* label, const std::string& text)
{
    if (auto* ttf = dynamic_cast<LabelTTF*>(label))
        ttf->setString(text.c_str());
    else if (auto* bm = dynamic_cast<LabelBMFont*>(label))
        bm->setString(text.c_str());
}

std::string labelText(Node* label)
{
    if (auto* ttf = dynamic_cast<LabelTTF*>(label))
        return ttf->getString();
    if (auto* bm = dynamic_cast<LabelBMFont*>(label))
        return bm->getString();
    return std::string();
}

void setLabelColor(Node* label, const Color3B& color, GLubyte opacity)
{
    if (auto* ttf = dynamic_cast<LabelTTF*>(label)) {
        ttf->setColor(color);
        ttf->setOpacity(opacity);
    } else if (auto* bm = dynamic_cast<LabelBMFont*>(label)) {
        bm->setColor(color);
        bm->setOpacity(opacity);
    }
}

Color3B labelColor(Node* label)
{
    if (auto* ttf = dynamic_cast<LabelTTF*>(label))
        return ttf->getColor();
    if (auto* bm = dynamic_cast<LabelBMFont*>(label))
        return bm->getColor();
    return Color3B();
}

} // namespace

// Gives a pointer into the map, valid only while that entry exists, or null when neither the state
// nor normal has one. With a title stored for normal (1) alone, asking for highlighted (2) yields
// the normal title.
template <typename Map>
auto ControlButton::lookup(const Map& map, int state) -> decltype(&map.begin()->second)
{
    auto it = map.find(state);
    if (it == map.end())
        it = map.find(kControlStateNormal);
    return it == map.end() ? nullptr : &it->second;
}

ControlButton* ControlButton::create()
{
    return createWith<ControlButton>([](ControlButton* b) { return b->init(); });
}

ControlButton* ControlButton::create(Node* titleLabel, NineSliceSprite* backgroundSprite)
{
    return createWith<ControlButton>([&](ControlButton* b) { return b->initWithLabelAndBackgroundSprite(titleLabel, backgroundSprite); });
}

ControlButton* ControlButton::create(const char* title, const char* fontName, float fontSize)
{
    return createWith<ControlButton>([&](ControlButton* b) {
        LabelTTF* label = LabelTTF::create(title, fontName, fontSize);
        return label && b->initWithLabelAndBackgroundSprite(label, NineSliceSprite::create());
    });
}

ControlButton* ControlButton::create(NineSliceSprite* backgroundSprite)
{
    return createWith<ControlButton>([&](ControlButton* b) {
        LabelTTF* label = LabelTTF::create("", "DejaVu Sans", 30);
        return label && b->initWithLabelAndBackgroundSprite(label, backgroundSprite);
    });
}

ControlButton::ControlButton() = default;
ControlButton::~ControlButton() = default;

bool ControlButton::init()
{
    LabelTTF* label = LabelTTF::create("", "DejaVu Sans", 12);
    return label && initWithLabelAndBackgroundSprite(label, NineSliceSprite::create());
}

bool ControlButton::initWithLabelAndBackgroundSprite(Node* titleLabel, NineSliceSprite* backgroundSprite)
{
    if (!titleLabel || !backgroundSprite || !Control::init())
        return false;
    // Until this is set, needsLayout returns at once and setHighlighted leaves the scale alone, so
    // earlier calls do not lay out a button without parts.
    parentInited_ = true;
    pushed_ = false;
    zoomOnTouchDown_ = true;
    adjustBackgroundImage_ = true;
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(Point(0.5f, 0.5f));
    titleLabel_ = titleLabel;
    backgroundSprite_ = backgroundSprite;
    titleLabel->setAnchorPoint(Point(0.5f, 0.5f));
    addChild(backgroundSprite);
    addChild(titleLabel, 1);
    // The label's own text and colour become the normal entries because needsLayout writes the map
    // values back to the label; without this the first layout would wipe them.
    titles_[kControlStateNormal] = labelText(titleLabel);
    titleColors_[kControlStateNormal] = labelColor(titleLabel);
    titleLabels_[kControlStateNormal] = titleLabel;
    backgrounds_[kControlStateNormal] = backgroundSprite;
    labelAnchorPoint_ = Point(0.5f, 0.5f);
    needsLayout();
    return true;
}

void ControlButton::setAdjustBackgroundImage(bool adjust)
{
    adjustBackgroundImage_ = adjust;
    needsLayout();
}

void ControlButton::setTitleLabel(Node* label)
{
    setTitleLabelForState(label, kControlStateNormal);
}

void ControlButton::setBackgroundSprite(NineSliceSprite* sprite)
{
    setBackgroundSpriteForState(sprite, kControlStateNormal);
}

void ControlButton::setPreferredSize(const Size& size)
{
    // Only when both sides are zero or less does the background go back to fitting the title. A
    // size of 200 by 0 still counts as preferred and goes to every stored background.
    if (size.width <= 0 && size.height <= 0) {
        adjustBackgroundImage_ = true;
    } else {
        adjustBackgroundImage_ = false;
        for (auto& entry : backgrounds_)
            entry.second->setPreferredSize(size);
    }
    // Kept so that a background added later gets the same size in setBackgroundSpriteForState.
    preferredSize_ = size;
    needsLayout();
}

void ControlButton::setLabelAnchorPoint(const Point& point)
{
    labelAnchorPoint_ = point;
    needsLayout();
}

void ControlButton::setMargins(int marginH, int marginV)
{
    marginH_ = marginH;
    marginV_ = marginV;
    needsLayout();
}

// The pointer refers to the stored string, so it lasts only until that title is set again.
const char* ControlButton::getTitleForState(int state) const
{
    const std::string* title = lookup(titles_, state);
    return title ? title->c_str() : "";
}

void ControlButton::setTitleForState(const char* title, int state)
{
    titles_[state] = title ? title : "";
    if (state == state_)
        needsLayout();
}

Color3B ControlButton::getTitleColorForState(int state) const
{
    const Color3B* color = lookup(titleColors_, state);
    return color ? *color : Color3B();
}

void ControlButton::setTitleColorForState(const Color3B& color, int state)
{
    titleColors_[state] = color;
    if (state == state_)
        needsLayout();
}

Node* ControlButton::getTitleLabelForState(int state) const
{
    const RefPtr<Node>* label = lookup(titleLabels_, state);
    return label ? label->get() : nullptr;
}

void ControlButton::setTitleLabelForState(Node* label, int state)
{
    if (!label || refusesToHold(label, "control button: a title label cannot be the button itself or one of its ancestors"))
        return;
    keepUntilFrameEnd(this); // the label it replaces may be what holds the button
    auto it = titleLabels_.find(state);
    // The old label leaves the node tree before the map lets go of it. Setting the same label
    // again skips this, so it keeps its parent.
    if (it != titleLabels_.end() && it->second.get() != label)
        it->second->removeFromParentAndCleanup(true);
    titleLabels_[state] = label;
    // Hidden at first; needsLayout shows it only if it is the label for the current state.
    label->setVisible(false);
    label->setAnchorPoint(Point(0.5f, 0.5f));
    if (!label->getParent())
        addChild(label, 1);
    needsLayout();
}

// The new label takes over the state's title but starts at size 12, so setTitleTTFSizeForState has
// to come after this call to have a lasting effect.
void ControlButton::setTitleTTFForState(const char* fontName, int state)
{
    const char* title = getTitleForState(state);
    LabelTTF* label = LabelTTF::create(title, fontName, 12);
    if (label)
        setTitleLabelForState(label, state);
}

const char* ControlButton::getTitleTTFForState(int state) const
{
    auto* label = dynamic_cast<LabelTTF*>(getTitleLabelForState(state));
    return label ? label->getFontName() : "";
}

// The label is found with the fallback to normal, so for a state without its own label this
// resizes the normal one, and with it every state that shares it. A label that is not a LabelTTF
// is left as it is.
void ControlButton::setTitleTTFSizeForState(float size, int state)
{
    if (auto* label = dynamic_cast<LabelTTF*>(getTitleLabelForState(state))) {
        label->setFontSize(size);
        needsLayout();
    }
}

float ControlButton::getTitleTTFSizeForState(int state) const
{
    auto* label = dynamic_cast<LabelTTF*>(getTitleLabelForState(state));
    return label ? label->getFontSize() : 0;
}

void ControlButton::setTitleBMFontForState(const char* fntFile, int state)
{
    LabelBMFont* label = LabelBMFont::create(getTitleForState(state), fntFile);
    if (label)
        setTitleLabelForState(label, state);
}

const char* ControlButton::getTitleBMFontForState(int state) const
{
    auto* label = dynamic_cast<LabelBMFont*>(getTitleLabelForState(state));
    return label ? label->getFntFile() : "";
}

NineSliceSprite* ControlButton::getBackgroundSpriteForState(int state) const
{
    const RefPtr<NineSliceSprite>* sprite = lookup(backgrounds_, state);
    return sprite ? sprite->get() : nullptr;
}

void ControlButton::setBackgroundSpriteForState(NineSliceSprite* sprite, int state)
{
    if (!sprite || refusesToHold(sprite, "control button: a background cannot be the button itself or one of its ancestors"))
        return;
    auto it = backgrounds_.find(state);
    if (it != backgrounds_.end() && it->second.get() != sprite)
        it->second->removeFromParentAndCleanup(true);
    backgrounds_[state] = sprite;
    sprite->setVisible(false);
    sprite->setAnchorPoint(Point(0.5f, 0.5f));
    if (!sprite->getParent())
        addChild(sprite);
    // needsLayout passes the preferred size only to the background being shown, so one stored for
    // another state gets it here.
    if (preferredSize_.width > 0 || preferredSize_.height > 0)
        sprite->setPreferredSize(preferredSize_);
    needsLayout();
}

void ControlButton::setBackgroundSpriteFrameForState(SpriteFrame* frame, int state)
{
    NineSliceSprite* sprite = NineSliceSprite::createWithSpriteFrame(frame);
    if (sprite)
        setBackgroundSpriteForState(sprite, state);
}

void ControlButton::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
}

void ControlButton::setSelected(bool selected)
{
    Control::setSelected(selected);
}

// The zoom needs both the highlight and a touch that began on the button, so highlighting from
// code alone keeps the scale at 1.0. The touch methods therefore update pushed_ before they call
// this.
void ControlButton::setHighlighted(bool highlighted)
{
    Control::setHighlighted(highlighted);
    if (zoomOnTouchDown_ && parentInited_)
        setScale(highlighted && pushed_ ? 1.1f : 1.0f);
}

void ControlButton::setColor(const Color3B& color)
{
    Control::setColor(color);
}

void ControlButton::setOpacity(GLubyte opacity)
{
    Control::setOpacity(opacity);
    // Backgrounds of every state are updated, so a hidden one already has the opacity when its
    // state comes up. Labels get theirs in needsLayout.
    for (auto& entry : backgrounds_)
        entry.second->setOpacity(opacity);
}

void ControlButton::needsLayout()
{
    if (!parentInited_)
        return;
    // Hiding everything first and showing the chosen pair afterwards also works when one node
    // serves several states.
    for (auto& entry : titleLabels_)
        entry.second->setVisible(false);
    for (auto& entry : backgrounds_)
        entry.second->setVisible(false);

    currentTitle_ = getTitleForState(state_);
    currentTitleColor_ = getTitleColorForState(state_);
    titleLabel_ = getTitleLabelForState(state_);
    backgroundSprite_ = getBackgroundSpriteForState(state_);

    Size titleSize;
    if (Node* label = titleLabel_.get()) {
        // The text goes in before the label is measured, since the sizes below follow from it.
        setLabelText(label, currentTitle_);
        setLabelColor(label, currentTitleColor_, opacity_);
        label->setVisible(true);
        titleSize = label->getContentSize();
    }
    if (NineSliceSprite* bg = backgroundSprite_.get()) {
        // The margin counts on both sides: a 100 by 20 title with margins 24 and 12 gives a
        // background of 148 by 44.
        if (adjustBackgroundImage_)
            bg->setContentSize(Size(titleSize.width + 2 * static_cast<float>(marginH_),
                                    titleSize.height + 2 * static_cast<float>(marginV_)));
        else if (preferredSize_.width > 0 || preferredSize_.height > 0)
            bg->setPreferredSize(preferredSize_);
        bg->setVisible(true);
    }
    Size bgSize = backgroundSprite_ ? backgroundSprite_->getContentSize() : Size();
    // Each side takes the larger of the two: a 100 by 20 title over an 80 by 50 background makes a
    // 100 by 50 button, so touches on the overhanging title still count as inside.
    Size size(std::max(titleSize.width, bgSize.width), std::max(titleSize.height, bgSize.height));
    setContentSize(size);
    // The anchor is a fraction of the button's size and the label is anchored at its own middle,
    // so (0.5, 0.5) centres it.
    if (titleLabel_)
        titleLabel_->setPosition(Point(size.width * labelAnchorPoint_.x, size.height * labelAnchorPoint_.y));
    if (backgroundSprite_)
        backgroundSprite_->setPosition(Point(size.width / 2, size.height / 2));
}

bool ControlButton::touchBegan(Touch* touch)
{
    if (!isTouchInside(touch) || !isEnabled() || !isVisible() || !hasVisibleParents())
        return false;
    // Flag and highlight are both in place before the event goes out, so listeners already see the
    // pressed state, and setHighlighted finds pushed_ set when it picks the scale.
    pushed_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(kControlEventTouchDown);
    return true;
}

void ControlButton::touchMoved(Touch* touch)
{
    // A button disabled or selected in the middle of a touch loses its highlight and sends no more
    // drag events.
    if (!isEnabled() || !pushed_ || isSelected()) {
        if (isHighlighted())
            setHighlighted(false);
        return;
    }
    // The highlight doubles as the memory of whether the previous position was inside. After touch
    // down, moves that go inside, outside, outside, inside send drag inside, drag exit, drag
    // outside and drag enter.
    bool inside = isTouchInside(touch);
    if (inside && !isHighlighted()) {
        setHighlighted(true);
        sendActionsForControlEvents(kControlEventTouchDragEnter);
    } else if (inside && isHighlighted()) {
        sendActionsForControlEvents(kControlEventTouchDragInside);
    } else if (!inside && isHighlighted()) {
        setHighlighted(false);
        sendActionsForControlEvents(kControlEventTouchDragExit);
    } else {
        sendActionsForControlEvents(kControlEventTouchDragOutside);
    }
}

void ControlButton::touchEnded(Touch* touch)
{
    // Tested before the highlight is dropped, because that resets the zoom and the touch area with
    // it. A button 100 wide at scale 1.1 reaches 55 from its centre, so a release at 53 still
    // counts as inside.
    bool inside = isTouchInside(touch);
    pushed_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? kControlEventTouchUpInside : kControlEventTouchUpOutside);
}

// Ends the press like touchEnded, but where the touch lies plays no part and neither touch up
// event is sent.
void ControlButton::touchCancelled(Touch* touch)
{
    pushed_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(kControlEventTouchCancel);
}

} // namespace engine

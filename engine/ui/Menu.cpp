// Menus and their items.
#include "engine/ui/Menu.h"

#include "engine/base/Log.h"
#include "engine/input/Touch.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Screen.h"

#include <algorithm>

namespace engine {

// ---- MenuItem

MenuItem* MenuItem::create(std::function<void(MenuItem*)> callback)
{
    MenuItem* item = createAutoreleased<MenuItem>();
    if (item)
        item->setCallback(std::move(callback));
    return item;
}

MenuItem::~MenuItem() = default;

// The C++ callback runs before the Lua handler, and a disabled item runs neither, so an item
// disabled while it is being pressed does not fire when the touch ends.
void MenuItem::activate()
{
    if (!enabled_)
        return;
    RefPtr<MenuItem> self(this); // a callback may remove the item (or the whole menu)
    if (callback_)
        callback_(this);
    scriptTapHandler_.call({getTag(), ScriptArg::object(this, "MenuItem")});
}

Rect MenuItem::rect() const
{
    // The anchor is a fraction of the size: a 40 by 20 item at (100, 50) with anchor (0.5, 0.5)
    // gives a box with its origin at (80, 40).
    return Rect(position_.x - contentSize_.width * anchorPoint_.x, position_.y - contentSize_.height * anchorPoint_.y,
                contentSize_.width, contentSize_.height);
}

void MenuItem::registerScriptTapHandler(int handler)
{
    scriptTapHandler_.reset(handler);
}

void MenuItem::unregisterScriptTapHandler()
{
    scriptTapHandler_.reset();
}

// ---- MenuItemSprite

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled,
                                       std::function<void(MenuItem*)> callback)
{
    return createWith<MenuItemSprite>([&](MenuItemSprite* item) {
        return item->initWithNormalSprite(normal, selected, disabled, std::move(callback));
    });
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled,
                                          std::function<void(MenuItem*)> callback)
{
    if (!normal)
        return false;
    setAnchorPoint(Point(0.5f, 0.5f));
    setCallback(std::move(callback));
    // The normal image goes first because it alone sets the item's content size; the selected and
    // disabled images leave that size as it is.
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

// Puts an image into one of the three slots and keeps the child list in step with it. A null image
// just empties the slot. Callers refresh the visibility afterwards, since a newly added child may
// have to be hidden.
bool MenuItemSprite::replaceImage(RefPtr<Node>& slot, Node* image)
{
    // Setting the same image again must stop here, or the code below would add the image and then
    // remove it again as the old content of the slot.
    if (slot.get() == image)
        return true;
    if (refusesToHold(image, "menu: an item's image cannot be the item itself or one of its ancestors"))
        return false;
    RefPtr<Node> hold(image); // its old parent may hold the only reference
    if (image) {
        if (image->getParent())
            image->removeFromParentAndCleanup(true);
        addChild(image);
        // Anchored at its lower left corner, the image fills the item's content box when it sits
        // at the item's origin.
        image->setAnchorPoint(Point(0, 0));
    }
    if (slot)
        removeChild(slot.get(), true);
    slot = image;
    return true;
}

void MenuItemSprite::setNormalImage(Node* image)
{
    if (!replaceImage(normal_, image))
        return;
    if (image)
        setContentSize(image->getContentSize());
    // A normal image set while the item is disabled or pressed may have to stay hidden behind the
    // image for that state.
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image)
{
    if (replaceImage(selectedImage_, image))
        updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image)
{
    if (replaceImage(disabled_, image))
        updateImagesVisibility();
}

// Shows one image and hides the others. Disabled comes before pressed, and a state without an
// image of its own falls back to the normal one. Whatever changes enabled_, selected_ or a slot
// has to call this afterwards.
void MenuItemSprite::updateImagesVisibility()
{
    Node* shown = normal_.get();
    if (!enabled_ && disabled_)
        shown = disabled_.get();
    else if (enabled_ && selected_ && selectedImage_)
        shown = selectedImage_.get();
    for (Node* image : {normal_.get(), selectedImage_.get(), disabled_.get()})
        if (image)
            image->setVisible(image == shown);
}

void MenuItemSprite::selected()
{
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected()
{
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled)
{
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemSprite::setColor(const Color3B& color)
{
    color_ = color;
    // Empty slots and nodes that are not sprites fail the cast and are passed over; color_ still
    // records the value.
    for (Node* image : {normal_.get(), selectedImage_.get(), disabled_.get()})
        if (auto* sprite = dynamic_cast<Sprite*>(image))
            sprite->setColor(color);
}

void MenuItemSprite::setOpacity(GLubyte opacity)
{
    opacity_ = opacity;
    for (Node* image : {normal_.get(), selectedImage_.get(), disabled_.get()})
        if (auto* sprite = dynamic_cast<Sprite*>(image))
            sprite->setOpacity(opacity);
}

// ---- MenuItemLabel

MenuItemLabel* MenuItemLabel::create(Node* label, std::function<void(MenuItem*)> callback)
{
    return createWith<MenuItemLabel>([&](MenuItemLabel* item) {
        return item->initWithLabel(label, std::move(callback));
    });
}

bool MenuItemLabel::initWithLabel(Node* label, std::function<void(MenuItem*)> callback)
{
    if (!label)
        return false;
    setAnchorPoint(Point(0.5f, 0.5f));
    setCallback(std::move(callback));
    setLabel(label);
    // setLabel returns without a word when it refuses a label, so the field tells whether one was
    // taken.
    return label_ != nullptr;
}

void MenuItemLabel::setLabel(Node* label)
{
    if (!label || label == label_ || refusesToHold(label, "menu: a label item cannot show itself or one of its ancestors"))
        return;
    if (label_)
        removeChild(label_, true);
    // Taking the reference before the label leaves its old parent matters, as that parent may hold
    // the only other one.
    label_ = label;
    if (label->getParent())
        label->removeFromParentAndCleanup(false);
    label->setAnchorPoint(Point(0, 0));
    label->setPosition(Point(0, 0));
    addChild(label);
    // The item's content size is what Menu tests touches against, so it has to follow the label.
    setContentSize(label->getContentSize());
}

void MenuItemLabel::selected()
{
    // A second call while pressed would save the enlarged scale as the original, and the item
    // would grow with every press. An item at scale 0.5 goes to 0.6 and returns to 0.5.
    if (!enabled_ || selected_)
        return;
    MenuItem::selected();
    originalScale_ = getScale();
    setScale(originalScale_ * 1.2f);
}

void MenuItemLabel::unselected()
{
    // Only selected_ is checked, not enabled_, so an item disabled while pressed still gets its
    // scale back.
    if (!selected_)
        return;
    MenuItem::unselected();
    setScale(originalScale_);
}

void MenuItemLabel::setEnabled(bool enabled)
{
    // Skipping calls that change nothing protects enabledColor_: disabling twice would otherwise
    // save the disabled colour as the enabled one.
    if (enabled == enabled_ || !label_)
        return;
    if (!enabled)
        enabledColor_ = label_->getColor();
    label_->setColor(enabled ? enabledColor_ : disabledColor_);
    MenuItem::setEnabled(enabled);
}

// ---- MenuItemImage

MenuItemImage* MenuItemImage::create(const char* normalFile, const char* selectedFile, const char* disabledFile,
                                     std::function<void(MenuItem*)> callback)
{
    // The normal picture is loaded first, so that a failure ends the call before the other two are
    // tried.
    Sprite* normal = normalFile ? Sprite::create(normalFile) : nullptr;
    if (!normal)
        return nullptr;
    Sprite* selected = selectedFile && *selectedFile ? Sprite::create(selectedFile) : nullptr;
    Sprite* disabled = disabledFile && *disabledFile ? Sprite::create(disabledFile) : nullptr;
    return createWith<MenuItemImage>([&](MenuItemImage* item) {
        item->initWithNormalSprite(normal, selected, disabled, std::move(callback));
        // The init can fail only for a null normal image, which was ruled out above.
        return true;
    });
}

// ---- MenuItemToggle

MenuItemToggle* MenuItemToggle::create(const std::vector<MenuItem*>& items, std::function<void(MenuItem*)> callback)
{
    MenuItemToggle* toggle = createAutoreleased<MenuItemToggle>();
    if (!toggle)
        return nullptr;
    toggle->setAnchorPoint(Point(0.5f, 0.5f));
    toggle->setCallback(std::move(callback));
    for (MenuItem* item : items)
        toggle->addSubItem(item);
    return toggle;
}

void MenuItemToggle::addSubItem(MenuItem* item)
{
    if (!item || refusesToHold(item, "menu: a toggle cannot hold itself or one of its ancestors"))
        return;
    items_.emplace_back(item);
    // The first item added is shown at once, so selectedItem() is null only while the toggle is
    // empty.
    if (items_.size() == 1)
        setSelectedIndex(0);
}

MenuItem* MenuItemToggle::selectedItem() const
{
    return selectedIndex_ < items_.size() ? items_[selectedIndex_].get() : nullptr;
}

// Only the shown sub-item is a child of the toggle; the others are kept alive by items_ alone. The
// toggle takes the size of the shown item, so its touch area can change with each step.
void MenuItemToggle::setSelectedIndex(unsigned index)
{
    if (index >= items_.size())
        return;
    // When the first item is added, selectedItem() already returns it though it has no place in
    // the toggle yet, hence the parent check.
    if (MenuItem* shown = selectedItem(); shown && shown->getParent() == this)
        removeChild(shown, false);
    selectedIndex_ = index;
    MenuItem* item = items_[index].get();
    addChild(item);
    item->setAnchorPoint(Point(0.5f, 0.5f));
    const Size& size = item->getContentSize();
    setContentSize(size);
    // With its anchor in the middle, a 100 by 40 item placed at (50, 20) fills the toggle's box
    // exactly.
    item->setPosition(size.width / 2, size.height / 2);
}

void MenuItemToggle::activate()
{
    if (!enabled_ || items_.empty())
        return;
    // Stepping before the callbacks lets them read the new index. It wraps round: with three
    // items, index 2 is followed by 0. The sub-item's own activate() is not called.
    setSelectedIndex(static_cast<unsigned>((selectedIndex_ + 1) % items_.size()));
    MenuItem::activate();
}

void MenuItemToggle::selected()
{
    MenuItem::selected();
    if (MenuItem* item = selectedItem())
        item->selected();
}

void MenuItemToggle::unselected()
{
    MenuItem::unselected();
    if (MenuItem* item = selectedItem())
        item->unselected();
}

void MenuItemToggle::setEnabled(bool enabled)
{
    MenuItem::setEnabled(enabled);
    // Hidden sub-items are switched too, so that each has the right state when its turn comes.
    for (auto& item : items_)
        item->setEnabled(enabled);
}

// ---- Menu

Menu* Menu::create()
{
    return createAutoreleased<Menu>();
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items)
{
    Menu* menu = create();
    if (menu)
        for (MenuItem* item : items)
            menu->addChild(item);
    return menu;
}

bool Menu::init()
{
    Layer::init();
    Size size = screen::winSize();
    // The position now places the menu's origin rather than its anchor, so in a 960 by 640 window
    // the origin lies at (480, 320) and an item at (0, 0) appears in the middle.
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Point(0.5f, 0.5f));
    setContentSize(size);
    setPosition(size.width / 2, size.height / 2);
    setTouchMode(kTouchesOneByOne);
    setTouchPriority(kMenuHandlerPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    return true;
}

void Menu::addChild(Node* child)
{
    Layer::addChild(child);
}

void Menu::addChild(Node* child, int zOrder)
{
    Layer::addChild(child, zOrder);
}

void Menu::addChild(Node* child, int zOrder, int tag)
{
    // A menu holds items only: anything else would never get its touches.
    if (!dynamic_cast<MenuItem*>(child))
        return;
    Layer::addChild(child, zOrder, tag);
}

// Stacks the items downwards in child order, using their scaled heights. Three items of height 40
// with padding 5 need 130, so y starts at 65 and they land at 45, 0 and -45. The position given is
// the middle of each item's slot, which suits items anchored at their centre.
void Menu::alignItemsVertically(float padding)
{
    // Starting at minus one padding cancels the extra one the loop adds after the last item.
    float height = -padding;
    for (Node* child : children_)
        height += child->getContentSize().height * child->getScaleY() + padding;
    float y = height / 2;
    for (Node* child : children_) {
        float h = child->getContentSize().height * child->getScaleY();
        child->setPosition(0, y - h / 2);
        y -= h + padding;
    }
}

// Runs left to right in child order. Widths 100 and 60 with padding 10 need 170, so x starts at
// -85 and the items land at -35 and 55.
void Menu::alignItemsHorizontally(float padding)
{
    float width = -padding;
    for (Node* child : children_)
        width += child->getContentSize().width * child->getScaleX() + padding;
    float x = -width / 2;
    for (Node* child : children_) {
        float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(x + w / 2, 0);
        x += w + padding;
    }
}

MenuItem* Menu::itemForTouch(Touch* touch) const
{
    // Front-most first: the last drawn item wins where items overlap.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled())
            continue;
        // Testing in the item's own space lets its content box serve unchanged, however the item
        // or its parents are moved or scaled.
        Point local = item->convertToNodeSpace(touch->getLocation());
        const Size& size = item->getContentSize();
        if (Rect(0, 0, size.width, size.height).containsPoint(local))
            return item;
    }
    return nullptr;
}

bool Menu::touchBegan(Touch* touch)
{
    // One touch is followed at a time; a second finger is turned down until the first ends or is
    // cancelled.
    if (tracking_ || !enabled_ || !visible_)
        return false;
    // visible_ covers only the menu itself, so the ancestors are checked too: a menu inside a
    // hidden node must not claim touches.
    for (Node* node = parent_; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    selectedItem_ = itemForTouch(touch);
    if (!selectedItem_)
        return false;
    tracking_ = true;
    selectedItem_->selected();
    return true;
}

void Menu::touchMoved(Touch* touch)
{
    MenuItem* current = itemForTouch(touch);
    // Also covers a touch that stays off every item, where both sides are null.
    if (current == selectedItem_.get())
        return;
    if (selectedItem_)
        selectedItem_->unselected();
    selectedItem_ = current;
    if (selectedItem_)
        selectedItem_->selected();
}

// Activates whatever the last begin or move left selected; the end position is not tested again.
// Sliding off every item before letting go therefore activates nothing.
void Menu::touchEnded(Touch* touch)
{
    tracking_ = false;
    // The local reference keeps the item alive while its callback runs, even if that callback
    // removes the item or the menu. The tracking state is cleared beforehand, so an onExit()
    // caused by the callback does not cancel the touch, and no member is used after activate().
    RefPtr<MenuItem> item = std::move(selectedItem_);
    if (item) {
        // This must come before activate(): a toggle steps to its next sub-item there, and the
        // highlight has to be taken off the old one.
        item->unselected();
        item->activate();
    }
}

void Menu::touchCancelled(Touch* touch)
{
    tracking_ = false;
    if (selectedItem_)
        selectedItem_->unselected();
    selectedItem_ = nullptr;
}

void Menu::onExit()
{
    // A menu leaving the scene in the middle of a touch would otherwise keep its item highlighted
    // and tracking_ set, and refuse every later touch. touchCancelled() does not use its argument,
    // so null will do.
    if (tracking_)
        touchCancelled(nullptr);
    Layer::onExit();
}

} // namespace engine

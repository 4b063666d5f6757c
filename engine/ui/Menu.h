// Menus: a menu is a layer that takes touches one at a time (priority kMenuHandlerPriority,
// swallowing the touches it claims) and hands them to its items. A touch that begins on an enabled,
// visible item selects it; moving off the item unselects it (and selects the one under the touch);
// ending on it activates it: the item's callback and its Lua tap handler run with (tag, item).
// Items: sprite items (normal, selected and disabled images), image items made from files, and
// toggle items that step through their sub-items on every activation. Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"
#include "engine/render/RenderTypes.h"

#include <functional>
#include <vector>

namespace engine {

class Sprite;

// Before every ordinary layer and control (which default to 0).
constexpr int64_t kMenuHandlerPriority = -128;

class MenuItem : public Node {
public:
    // Returns an autoreleased item that runs `callback` (may be empty) when activated.
    static MenuItem* create(std::function<void(MenuItem*)> callback = nullptr);
    ~MenuItem() override;

    virtual void activate();
    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    bool isSelected() const { return selected_; }
    virtual void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    void setCallback(std::function<void(MenuItem*)> callback) { callback_ = std::move(callback); }
    // The rectangle that takes touches, in the parent's space (the content box).
    Rect rect() const;

    // A Lua function called with (tag, item) on activation. The item owns the handle and removes it
    // when replaced, unregistered or destroyed.
    void registerScriptTapHandler(int handler);
    void unregisterScriptTapHandler();

protected:
    std::function<void(MenuItem*)> callback_;
    ScriptCallback scriptTapHandler_;
    bool selected_ = false;
    bool enabled_ = true;
};

class MenuItemSprite : public MenuItem {
public:
    // Return autoreleased items; selected and disabled images may be null (the normal one shows).
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr,
                                  std::function<void(MenuItem*)> callback = nullptr);
    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, std::function<void(MenuItem*)> callback);

    Node* getNormalImage() const { return normal_.get(); }
    Node* getSelectedImage() const { return selectedImage_.get(); }
    Node* getDisabledImage() const { return disabled_.get(); }
    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    // Tints every image (sprites only).
    void setColor(const Color3B& color);
    const Color3B& getColor() const { return color_; }
    void setOpacity(GLubyte opacity);
    GLubyte getOpacity() const { return opacity_; }

private:
    // False (nothing changed) when the image is the item itself or one of its ancestors.
    bool replaceImage(RefPtr<Node>& slot, Node* image);
    void updateImagesVisibility();

    RefPtr<Node> normal_, selectedImage_, disabled_;
    Color3B color_;
    GLubyte opacity_ = 255;
};

// An item that shows a label (a TTF or bitmap-font label, or any node): it grows to 1.2 times its
// size while pressed, and shows the disabled colour while disabled.
class MenuItemLabel : public MenuItem {
public:
    // Returns an autoreleased item, null without a label.
    static MenuItemLabel* create(Node* label, std::function<void(MenuItem*)> callback = nullptr);
    bool initWithLabel(Node* label, std::function<void(MenuItem*)> callback);

    Node* getLabel() const { return label_.get(); }
    // Replaces the label; the item takes its size.
    void setLabel(Node* label);
    void setDisabledColor(const Color3B& color) { disabledColor_ = color; }
    const Color3B& getDisabledColor() const { return disabledColor_; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

private:
    RefPtr<Node> label_;
    Color3B disabledColor_{126, 126, 126};
    Color3B enabledColor_{255, 255, 255};
    float originalScale_ = 1;
};

class MenuItemImage : public MenuItemSprite {
public:
    // Sprites from picture files; null when the normal picture cannot be loaded. Empty or null names
    // for the selected and disabled pictures leave them out.
    static MenuItemImage* create(const char* normalFile, const char* selectedFile, const char* disabledFile = nullptr,
                                 std::function<void(MenuItem*)> callback = nullptr);
};

class MenuItemToggle : public MenuItem {
public:
    // Returns an autoreleased toggle showing the first of `items` (they are retained).
    static MenuItemToggle* create(const std::vector<MenuItem*>& items = {},
                                  std::function<void(MenuItem*)> callback = nullptr);
    // Adds `item` to the items it cycles through; the toggle itself and null are refused.
    void addSubItem(MenuItem* item);
    unsigned getSelectedIndex() const { return selectedIndex_; }
    // Shows the item at `index` (ignored past the last).
    void setSelectedIndex(unsigned index);
    MenuItem* selectedItem() const;
    unsigned getSubItemCount() const { return static_cast<unsigned>(items_.size()); }

    // Steps to the next sub-item, then runs the callbacks.
    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

private:
    std::vector<RefPtr<MenuItem>> items_;
    unsigned selectedIndex_ = 0;
};

class Menu : public Layer {
public:
    // Return autoreleased, window-sized menus centred in the window; items keep their positions
    // relative to the menu's centre.
    static Menu* create();
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool init() override;

    void addChild(Node* child) override;
    void addChild(Node* child, int zOrder) override;
    void addChild(Node* child, int zOrder, int tag) override;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // Lays the items out in a column or a row about the menu's centre.
    void alignItemsVertically(float padding = 5);
    void alignItemsHorizontally(float padding = 5);
    // The touch priority (kMenuHandlerPriority unless set).
    void setHandlerPriority(int64_t priority) { setTouchPriority(priority); }

    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;
    void onExit() override;

    MenuItem* selectedItem() const { return selectedItem_.get(); }

private:
    MenuItem* itemForTouch(Touch* touch) const;

    RefPtr<MenuItem> selectedItem_;
    bool tracking_ = false;
    bool enabled_ = true;
};

} // namespace engine

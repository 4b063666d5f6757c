// The edit box and its platform part, which talks to the host's text dialog.
#include "scene/EditBox.h"

#include "engine/base/Log.h"
#include "engine/input/Touch.h"
#include "engine/text/LabelTTF.h"
#include "engine/ui/NineSliceSprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/TextDialog.h"
#include "engine/render/Texture2D.h"
#include "util/utf_codec.h"

#include <vector>

// The platform part: the text and the dialog's settings, and the receiver of the host's answers.
class EditBoxPlatform : public engine::textdialog::Receiver {
public:
    // box_ is a plain back pointer. The box owns this object through its unique_ptr, so the
    // pointer is valid for as long as the part exists.
    explicit EditBoxPlatform(EditBox* box) : box_(box) {}
    // The dialog's answers must not reach a box that is gone.
    ~EditBoxPlatform() override { engine::textdialog::forget(this); }

    // The native delegate is told first and has no say; only the script handler can keep the
    // dialog closed, by returning zero from "began".
    void openKeyboard()
    {
        if (box_->delegate_)
            box_->delegate_->editBoxEditingDidBegin(box_);
        // With no handler the left side is false, callScript is skipped and the dialog opens.
        if (box_->scriptHandler_ && box_->callScript("began") == 0)
            return;
        engine::textdialog::Request request;
        request.title = placeholder;
        request.content = text;
        request.inputMode = inputMode;
        request.inputFlag = inputFlag;
        request.returnType = returnType;
        // A positive limit on the box wins, otherwise the part's own value goes out: 12 on the box
        // sends 12, while 0 sends the default -1. It is read at each opening, so a changed limit
        // counts from the next dialog.
        request.maxLength = box_->maxLength_ > 0 ? box_->maxLength_ : maxLength;
        request.inputPosType = inputPosType;
        engine::textdialog::show(request, this);
    }

    // The answer is stored and drawn before anyone is told, so a handler that calls getText
    // already sees the new text. Nothing compares it with the old text: confirming an unchanged
    // text reports a change too. The reference held here also keeps this object alive, since the
    // box owns it.
    void dialogResult(const std::string& answer) override
    {
        // The box must live through its handlers: one may remove it.
        engine::RefPtr<EditBox> keep(box_);
        text = answer;
        box_->refreshLabel();
        if (EditBoxDelegate* d = box_->delegate_) {
            d->editBoxTextChanged(box_, text);
            d->editBoxEditingDidEnd(box_);
            d->editBoxReturn(box_);
        }
        // Tested after the native calls, so a script handler that the delegate has just
        // unregistered gets nothing. The results are ignored, unlike that of "began".
        if (box_->scriptHandler_) {
            box_->callScript("changed");
            box_->callScript("ended");
            box_->callScript("return");
        }
    }

    // The height is stored before the event goes out because the event carries only its name and
    // the box; the handler reads the value with getImeHeight.
    void keyboardHeight(int height) override
    {
        engine::RefPtr<EditBox> keep(box_);
        imeHeight = height;
        if (box_->scriptHandler_)
            box_->callScript("imeheight");
    }

    // The Android part leaves the view where it is.
    void adjustView(float) {}

    EditBox* box_;
    // The mode, flag and return type start with the same values as the box's own copies, and the
    // box's setters write both, so the getters agree with what the dialog receives.
    int inputMode = kEditBoxInputModeSingleLine;
    int inputFlag = kEditBoxInputFlagInitialCapsAllCharacters;
    int returnType = kKeyboardReturnTypeDefault;
    int inputPosType = kIputPosTopNoChange;
    // The text as entered, in UTF-8; a password is masked only in the label, never here.
    std::string text;
    std::string placeholder;
    engine::Color3B fontColor = engine::Color3B(255, 255, 255);
    engine::Color3B placeholderColor = engine::Color3B(0xA6, 0xA6, 0xA6);
    int maxLength = -1;
    engine::Size editSize;
    int imeHeight = 0;
};

namespace {

// A 10 x 10 texture, a frame over it and a nine-slice sprite of opacity 0.
engine::NineSliceSprite* transparentBackground()
{
    // Four bytes per RGBA8888 pixel, 400 in all, zeroed so that every pixel has alpha 0.
    std::vector<unsigned char> pixels(10 * 10 * 4, 0);
    auto texture = engine::RefPtr<engine::Texture2D>::adopt(new engine::Texture2D());
    if (!texture->initWithData(pixels.data(), engine::kTexture2DPixelFormat_RGBA8888, 10, 10, engine::Size(10, 10)))
        return nullptr;
    engine::SpriteFrame* frame = engine::SpriteFrame::createWithTexture(texture.get(), engine::Rect(0, 0, 10, 10));
    engine::NineSliceSprite* sprite = frame ? engine::NineSliceSprite::createWithSpriteFrame(frame) : nullptr;
    if (sprite)
        sprite->setOpacity(0);
    return sprite;
}

} // namespace

EditBox* EditBox::create(const engine::Size& size, engine::NineSliceSprite* background, engine::NineSliceSprite*,
                         engine::NineSliceSprite*)
{
    return engine::createWith<EditBox>([&](EditBox* box) {
        if (!background)
            background = transparentBackground();
        return background && box->initWithSizeAndBackgroundSprite(size, background);
    });
}

EditBox::EditBox() = default;

EditBox::~EditBox() = default;

// The order matters. The platform part must exist before refreshLabel, and the label before
// setBackground, whose call to setContentSize places the label. The background must not be null. A
// label that cannot be created is tolerated: the box then works without drawing text.
bool EditBox::initWithSizeAndBackgroundSprite(const engine::Size& size, engine::NineSliceSprite* background)
{
    if (!Layer::init())
        return false;
    platform_ = std::make_unique<EditBoxPlatform>(this);
    platform_->editSize = size;
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(engine::Point(0.5f, 0.5f));
    // The font follows the box height: 40 gives 24. Heights of 6 or less get a fixed 12 instead of
    // an unreadably small or invalid size.
    label_ = engine::LabelTTF::create("", "DejaVu Sans", size.height > 6 ? size.height * 0.6f : 12);
    if (label_) {
        label_->setAnchorPoint(engine::Point(0, 0.5f));
        label_->setHorizontalAlignment(engine::kTextAlignmentLeft);
        addChild(label_.get(), 1);
    }
    // The size is set first because setBackground takes the box's content size from the
    // background.
    background->setPreferredSize(size);
    setBackground(background);
    touchMode_ = engine::kTouchesOneByOne;
    swallowsTouches_ = true;
    setTouchEnabled(true);
    refreshLabel();
    return true;
}

// Keeps the label 4 units from the left edge and vertically centred: a height of 40 puts it at (4,
// 20). The label may still be null when the size is set before initialisation.
void EditBox::setContentSize(const engine::Size& size)
{
    Layer::setContentSize(size);
    if (label_)
        label_->setPosition(engine::Point(4, size.height / 2));
}

void EditBox::registerScriptEditBoxHandler(int handler)
{
    scriptHandler_.reset(handler);
}

void EditBox::unregisterScriptEditBoxHandler()
{
    scriptHandler_.reset();
}

int EditBox::callScript(const char* event)
{
    return scriptHandler_.call({event, engine::ScriptArg::object(this, "EditBox")});
}

// Null counts as empty, which brings the placeholder back. Neither the delegate nor the script
// handler hears of a text set here; their events come from the dialog's answer.
void EditBox::setText(const char* text)
{
    if (!platform_)
        return;
    platform_->text = text ? text : "";
    refreshLabel();
}

// The pointer leads into the stored string, so it is good only until the text next changes or the
// box is destroyed. Copy it to keep it.
const char* EditBox::getText() const
{
    return platform_ ? platform_->text.c_str() : "";
}

void EditBox::setPlaceHolder(const char* placeholder)
{
    if (!platform_)
        return;
    platform_->placeholder = placeholder ? placeholder : "";
    refreshLabel();
}

const char* EditBox::getPlaceHolder() const
{
    return platform_ ? platform_->placeholder.c_str() : "";
}

void EditBox::setFontColor(const engine::Color3B& color)
{
    if (platform_)
        platform_->fontColor = color;
    refreshLabel();
}

void EditBox::setPlaceholderFontColor(const engine::Color3B& color)
{
    if (platform_)
        platform_->placeholderColor = color;
    refreshLabel();
}

void EditBox::setInputMode(int mode)
{
    inputMode_ = mode;
    if (platform_)
        platform_->inputMode = mode;
}

// Unlike the input mode, the flag changes what is drawn: switching to or from the password flag
// must mask or unmask the text at once.
void EditBox::setInputFlag(int flag)
{
    inputFlag_ = flag;
    if (platform_)
        platform_->inputFlag = flag;
    refreshLabel();
}

void EditBox::setReturnType(int type)
{
    returnType_ = type;
    if (platform_)
        platform_->returnType = type;
}

// Kept only in the platform part: before initialisation the value is dropped, and the getter
// answers 0.
void EditBox::setInputPosType(int type)
{
    if (platform_)
        platform_->inputPosType = type;
}

int EditBox::getInputPosType() const
{
    return platform_ ? platform_->inputPosType : 0;
}

int EditBox::getImeHeight() const
{
    return platform_ ? platform_->imeHeight : 0;
}

void EditBox::refreshLabel()
{
    if (!label_ || !platform_)
        return;
    const std::string& text = platform_->text;
    if (text.empty()) {
        label_->setString(platform_->placeholder.c_str());
        label_->setColor(platform_->placeholderColor);
    } else {
        // A password shows one asterisk per character.
        std::string shown = text;
        if (inputFlag_ == kEditBoxInputFlagPassword) {
            shown.assign(utf::countCharacters(text), '*');
        }
        label_->setString(shown.c_str());
        label_->setColor(platform_->fontColor);
    }
}

void EditBox::setBackground(engine::NineSliceSprite* background)
{
    if (!background || refusesToHold(background, "edit box: its background cannot be the box itself or one of its ancestors"))
        return;
    if (background_ && background_.get() != background)
        removeChild(background_.get(), true);
    background_ = background;
    setContentSize(background->getContentSize());
    background->setPosition(engine::Point(background->getContentSize().width / 2,
                                          background->getContentSize().height / 2));
    if (!background->getParent())
        addChild(background, -1);
}

void EditBox::setBackgroundColor(int r, int g, int b)
{
    // Only the low eight bits of each component count: 256 becomes 0 and -1 becomes 255.
    if (background_)
        background_->setColor(engine::Color3B(static_cast<GLubyte>(r & 0xFF), static_cast<GLubyte>(g & 0xFF),
                                              static_cast<GLubyte>(b & 0xFF)));
}

void EditBox::setBackgroundOpacity(int opacity)
{
    if (background_)
        background_->setOpacity(static_cast<GLubyte>(opacity & 0xFF));
}

void EditBox::showBackground(bool show)
{
    if (background_)
        background_->setVisible(show);
}

void EditBox::openKeyboard()
{
    if (platform_)
        platform_->openKeyboard();
}

engine::Rect EditBox::worldRect() const
{
    return nodeToWorldTransform().apply(engine::Rect(0, 0, contentSize_.width, contentSize_.height));
}

// Returning true claims the touch, so its release arrives in touchEnded, which opens the keyboard
// without testing the position again.
bool EditBox::touchBegan(engine::Touch* touch)
{
    return isVisible() && worldRect().containsPoint(touch->getLocation());
}

void EditBox::touchEnded(engine::Touch*)
{
    openKeyboard();
}

void EditBox::keyboardWillShow(engine::IMEKeyboardNotificationInfo& info)
{
    engine::Rect rect = worldRect();
    rect.origin.y -= 4;
    if (rect.intersectsRect(info.end)) {
        // The shift is the keyboard's top edge minus the box's bottom edge, lowered by 4 for a
        // small gap. With the box's bottom at 100 and a keyboard from 0 to 300 it is 300 - 96 =
        // 204.
        adjustHeight_ = info.end.origin.y + info.end.size.height - rect.origin.y;
        if (platform_)
            platform_->adjustView(adjustHeight_);
    } else {
        engine::log(1, "needn't to adjust view layout.");
    }
}

// Passes the opposite of the shift from keyboardWillShow. adjustHeight_ is not cleared, so
// getAdjustHeight still reports it afterwards.
void EditBox::keyboardWillHide(engine::IMEKeyboardNotificationInfo&)
{
    if (platform_)
        platform_->adjustView(-adjustHeight_);
}

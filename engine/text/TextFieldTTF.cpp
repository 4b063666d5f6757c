// The IME text field.
#include "engine/text/TextFieldTTF.h"

#include "util/utf_codec.h"

#include <cstring>

namespace engine {

// Keeps typed text apart from what the label shows. setString(), insertText() and deleteBackward()
// change inputText_ and bring charCount_ in line with it, then call showInput(), which displays
// the input or, when that is empty, the placeholder. The delegate is asked before typed input, a
// deletion or a detach takes effect, and returning true leaves the field as it was.
TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const char* placeholder, const char* fontName, float fontSize)
{
    return createWith<TextFieldTTF>([&](TextFieldTTF* field) {
        return field->initWithPlaceHolder(placeholder, fontName, fontSize);
    });
}

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const char* placeholder, const Size& dimensions,
                                                     TextAlignment alignment, const char* fontName, float fontSize)
{
    return createWith<TextFieldTTF>([&](TextFieldTTF* field) {
        return field->initWithPlaceHolder(placeholder, dimensions, alignment, fontName, fontSize);
    });
}

TextFieldTTF::TextFieldTTF() = default;

TextFieldTTF::~TextFieldTTF() = default;

bool TextFieldTTF::initWithPlaceHolder(const char* placeholder, const char* fontName, float fontSize)
{
    placeholder_ = placeholder ? placeholder : "";
    if (!initWithString("", fontName, fontSize))
        return false;
    // Has to follow initWithString(), which has just laid out an empty text; this puts the
    // placeholder, or input already held, in its place.
    showInput();
    return true;
}

bool TextFieldTTF::initWithPlaceHolder(const char* placeholder, const Size& dimensions, TextAlignment alignment,
                                       const char* fontName, float fontSize)
{
    placeholder_ = placeholder ? placeholder : "";
    if (!initWithString("", fontName, fontSize, dimensions, alignment))
        return false;
    showInput();
    return true;
}

int TextFieldTTF::countCharacters(const char* text, size_t length)
{
    // length is in bytes: "é" is two bytes and counts as one.
    return static_cast<int>(utf::countCharacters(text, length));
}

void TextFieldTTF::showInput()
{
    // text_ mirrors the input and never the placeholder, which reaches only shown_.
    text_ = inputText_;
    if (inputText_.empty())
        showText(placeholder_, placeholderColor_);
    else
        showText(inputText_, color_);
}

void TextFieldTTF::setString(const char* text)
{
    inputText_ = text ? text : "";
    charCount_ = countCharacters(inputText_.data(), inputText_.size());
    showInput();
}

void TextFieldTTF::setPlaceHolder(const char* placeholder)
{
    placeholder_ = placeholder ? placeholder : "";
    // While input is showing, the placeholder is just stored and no layout is needed.
    if (inputText_.empty())
        showInput();
}

void TextFieldTTF::setColorSpaceHolder(const Color3B& color)
{
    placeholderColor_ = color;
    if (inputText_.empty())
        showInput();
}

void TextFieldTTF::setColor(const Color3B& color)
{
    color_ = color;
    // Decides by the input instead of comparing colours as the base class does, so a placeholder
    // that happens to have the text's colour keeps its own.
    if (!inputText_.empty())
        shownColor_ = color;
    updateColors();
}

bool TextFieldTTF::canAttachWithIME()
{
    // Negated because the delegate returns true to refuse, while this returns true to allow.
    return delegate_ ? !delegate_->onTextFieldAttachWithIME(this) : true;
}

bool TextFieldTTF::canDetachWithIME()
{
    return delegate_ ? !delegate_->onTextFieldDetachWithIME(this) : true;
}

void TextFieldTTF::insertText(const char* text, int length)
{
    if (!text || length <= 0)
        return;
    size_t len = strnlen(text, static_cast<size_t>(length)); // never past the terminating zero
    const void* newline = std::memchr(text, '\n', len);
    // For "ab\ncd" before is 2: "ab" is inserted, the newline confirms, and "cd" is dropped.
    size_t before = newline ? static_cast<size_t>(static_cast<const char*>(newline) - text) : len;
    if (before > 0) {
        // text is not terminated at before, so the delegate must go by the length. Refusing also
        // ends the call before a newline is looked at.
        if (delegate_ && delegate_->onTextFieldInsertText(this, text, static_cast<int>(before)))
            return;
        charCount_ += countCharacters(text, before);
        inputText_.append(text, before);
        showInput();
    }
    if (!newline)
        return;
    // "\n" confirms: the field lets the keyboard go unless the delegate refuses.
    if (delegate_ && delegate_->onTextFieldInsertText(this, "\n", 1))
        return;
    detachWithIME();
}

void TextFieldTTF::deleteBackward()
{
    size_t len = inputText_.size();
    if (len == 0)
        return;
    // The last character: back over continuation bytes to its lead byte.
    size_t start = utf::characterStart(inputText_.data(), len, len - 1);
    // For "aé" len is 3 and start is 1, so two bytes go at once and no partial character remains.
    size_t deleted = len - start;
    // The delegate's pointer leads into inputText_ itself, so it must not be kept: the erase below
    // changes those bytes.
    if (delegate_ && delegate_->onTextFieldDeleteBackward(this, inputText_.c_str() + start, static_cast<int>(deleted)))
        return;
    inputText_.erase(start);
    charCount_ = countCharacters(inputText_.data(), inputText_.size());
    showInput();
}

} // namespace engine

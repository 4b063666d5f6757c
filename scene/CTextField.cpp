// The IME text field of the module.
#include "scene/CTextField.h"

#include "engine/base/Log.h"
#include "util/utf_codec.h"

#include <algorithm>
#include <cstring>
#include <string>

CTextField* CTextField::create(const char* placeholder, const char* fontName, float fontSize)
{
    return engine::createWith<CTextField>([&](CTextField* field) {
        if (!field->initWithString("", fontName, fontSize))
            return false;
        if (placeholder) {
            field->setPlaceHolder(placeholder);
            field->setHorizontalAlignment(engine::kTextAlignmentLeft);
            field->setAnchorPoint(engine::Point(0, 0.5f));
        }
        return true;
    });
}

CTextField::CTextField() = default;
CTextField::~CTextField() = default;

void CTextField::onEnter()
{
    setDelegate(this);
    if (!isRunning())
        TextFieldTTF::onEnter();
}

int CTextField::cutLength(const char* text, int length, int current, int characterLength)
{
    // Room for whole three-byte characters after the present text (rounded up to such units).
    int rounded = (current + 2) / 3 * 3;
    int room = characterLength - rounded;
    // Rounded past the budget: nothing fits.
    if (room <= 0)
        return 0;
    int cut = std::min(room, length);
    // Never split a character: back to the start of the one the cut falls in.
    return static_cast<int>(utf::characterStart(text, static_cast<size_t>(length), static_cast<size_t>(cut)));
}

void CTextField::insertText(const char* text, int length)
{
    if (!text || length <= 0)
        return;
    // A script's count may exceed its text: never read past the terminating zero.
    length = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
    std::string piece(text, static_cast<size_t>(length));
    const bool confirm = piece == "\n";
    const int current = static_cast<int>(inputText_.size());
    if (!confirm && static_cast<long long>(current) + length > characterLength_) {
        piece.resize(static_cast<size_t>(cutLength(piece.data(), length, current, characterLength_)));
        engine::log(1, "str_test = %s", piece.c_str());
    }
    if (!piece.empty())
        TextFieldTTF::insertText(piece.data(), static_cast<int>(piece.size()));
    else if (delegate_)
        delegate_->onTextFieldInsertText(this, "", 0); // the offer is still told (and refused by the cut)
    if (isPassword_)
        setPswText(inputText_.c_str());
    if (confirm) {
        if (charCount_ == 0)
            showText(placeholder_, placeholderColor_);
        closeIME();
    }
}

void CTextField::deleteBackward()
{
    TextFieldTTF::deleteBackward();
    if (charCount_ > 0 && isPassword_)
        setPswText(inputText_.c_str());
}

bool CTextField::onTextFieldAttachWithIME(engine::TextFieldTTF*)
{
    attachWithIME_ = true;
    return false;
}

bool CTextField::onTextFieldDetachWithIME(engine::TextFieldTTF*)
{
    detachWithIME_ = true;
    return false;
}

bool CTextField::onTextFieldInsertText(engine::TextFieldTTF*, const char*, int)
{
    insertText_ = true;
    return charCount_ >= characterLength_;
}

bool CTextField::onTextFieldDeleteBackward(engine::TextFieldTTF*, const char*, int)
{
    deleteBackward_ = true;
    return false;
}

void CTextField::openIME()
{
    attachWithIME();
}

void CTextField::closeIME()
{
    detachWithIME();
}

void CTextField::setPswText(const char* text)
{
    size_t n = text ? std::strlen(text) : 0;
    showText(std::string(n, '*'), color_);
}

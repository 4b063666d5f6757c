// The edit box and the keyboard notices of the input method: how far the view would have to move,
// or the line that says it need not.
#include "engine/base/AutoreleasePool.h"
#include "engine/input/IMEDispatcher.h"
#include "engine/ui/NineSliceSprite.h"
#include "scene/EditBox.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"

using namespace engine;

class EditBoxKeyboard : public quarnel_test::GLTest {
protected:
    AutoreleasePool pool;
};

TEST_F(EditBoxKeyboard, AKeyboardOverTheBoxGivesTheAdjustHeight)
{
    EditBox* box = EditBox::create(Size(100, 30), nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->getBackground(), nullptr);
    EXPECT_EQ(box->getBackground()->getOpacity(), 0);
    box->setPosition(Point(60, 40)); // anchored at its centre: 10..110 x 25..55
    IMEKeyboardNotificationInfo info;
    info.end = Rect(0, 0, 128, 35); // reaches into the box (its bottom moved 4 down: 21)
    IMEDispatcher::getInstance()->dispatchKeyboardWillShow(info);
    EXPECT_FLOAT_EQ(box->getAdjustHeight(), 35 - 21);

    quarnel_test::LogCapture logs;
    info.end = Rect(0, 0, 128, 10);
    EditBox* high = EditBox::create(Size(100, 30), nullptr);
    high->setPosition(Point(60, 80));
    high->retain();
    IMEDispatcher::getInstance()->dispatchKeyboardWillShow(info);
    EXPECT_TRUE(logs.has("needn't to adjust view layout."));
    IMEDispatcher::getInstance()->dispatchKeyboardWillHide(info);
    high->release();
}

// The engine's Lua bindings of the renderer: a script loads a texture, makes a tinted, flipped
// sprite from a sheet frame, draws it into a render target and saves it; the file shows the pixels.
#include "engine/base/AutoreleasePool.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaStack.h"
#include "tests/support/GLTestContext.h"
#include "tests/engine/render/RenderHelpers.h"

#include <lua.hpp>

using namespace quarnel_test;

class RenderBindings : public GLTest {
protected:
    // Runs `code`; returns the error text, empty on success.
    std::string run(const std::string& code)
    {
        lua_State* L = engine::LuaEngine::defaultEngine()->getLuaStack()->getLuaState();
        int top = lua_gettop(L);
        std::string error;
        if (luaL_dostring(L, code.c_str()) != 0)
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
        lua_settop(L, top);
        lua_gc(L, LUA_GCCOLLECT, 0); // no native value stays held by Lua garbage (the leak checker's view)
        return error;
    }
    engine::AutoreleasePool pool;
};

TEST_F(RenderBindings, ScriptDrawsASpriteIntoARenderTarget)
{
    std::string png = writeTempFile("lua_white.png", pngOf(solid(4, 4, {255, 255, 255, 255}), 4, 4));
    std::string out = tempDir() + "/lua_out.png";
    std::string script = R"(
        local path, out = ...
        local cache = TextureCache:getInstance()
        assert(cache == TextureCache:getInstance(), "tracked singleton")
        local texture = cache:addImage(path)
        assert(texture and texture:getPixelsWide() == 4, "texture")
        local frame = SpriteFrame:createWithTexture(texture, Rect(0, 0, 4, 4))
        SpriteFrameCache:getInstance():addSpriteFrame(frame, "lua_white")
        local sprite = Sprite:createWithSpriteFrameName("lua_white")
        assert(sprite, "sprite from frame name")
        sprite:setColor(Color3B(0, 0, 255))
        sprite:setFlipX(true)
        assert(sprite:isFlipX() and sprite:getColor().b == 255, "sprite state")
        sprite:setPosition(4, 4)
        local target = RenderTexture:create(8, 8)
        target:beginWithClear(0, 0, 0, 0)
        sprite:visit()
        target:finish()
        assert(target:saveToFile(out), "saved")
        assert(Texture2D:defaultAlphaPixelFormat() == kTexture2DPixelFormat_RGBA8888, "constants")
        assert(kFmtCat == 5, "image formats")
    )";
    // `end` is a Lua keyword: scripts reach RenderTexture::end as target["end"](target).
    std::string code = "local f = function(...) " + script + " end; f('" + png + "', '" + out + "')";
    size_t at = code.find("target:finish()");
    code.replace(at, std::string("target:finish()").size(), "target['end'](target)");
    ASSERT_EQ(run(code), "");

    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithImageFile(out.c_str(), engine::kFmtPng));
    const uint8_t* p = image->getData() + 4 * (4 * 8 + 4); // row 4 from the top, column 4
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(image->getData()[3], 0); // the corner stays clear
    image->release();
}

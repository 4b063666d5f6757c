// The script bridge of the table view: calls into Lua that return cells, sizes and counts.
#include "engine/script/TableViewScript.h"

#include "engine/base/Log.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaStack.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <cmath>

namespace engine {

namespace {

// Splits the handler kinds by role: the three whose Lua functions must return something make the
// bridge a data source, the rest a delegate. An unknown number also gives false, so
// registerTableViewScriptHandler checks the range before it asks.
bool dataSourceKind(int kind)
{
    return kind == kTableCellSizeForIndex || kind == kTableCellAtIndex || kind == kNumberOfCellsInTableView;
}

// Calls the function of `handle` with the table (and the index when `withIndex`), wanting
// `results` values. On success the values are on top of the stack and the function returns the
// stack top to restore afterwards; on failure (no function, a Lua error) it returns -1 and the
// stack is as it was.
int callForResults(lua_State* L, LuaStack* stack, int handle, TableView* table, bool withIndex, unsigned idx,
                   int results)
{
    int top = lua_gettop(L);
    // Room is reserved before anything is pushed; the fullest moment holds four values (function,
    // table, index, traceback). This return does not reset the stack, so it relies on a failed
    // pushFunctionByHandler leaving nothing behind.
    if (!lua_checkstack(L, 5) || !stack->pushFunctionByHandler(handle)) /* fn */
        return -1;
    stack->pushObject(table, "TableView");                                /* fn, table */
    if (withIndex)
        lua_pushnumber(L, idx);                                           /* fn, table, idx */
    int args = withIndex ? 2 : 1;
    int handlerIndex = 0;
    lua_getglobal(L, "__G__TRACKBACK__");                                 /* fn, args..., traceback */
    if (lua_isfunction(L, -1)) {
        // The traceback has to sit below the function, because lua_pcall consumes the function and
        // everything above it. With top = 3 and an index, the function is at 4 and the traceback
        // at 7; the insert puts the traceback at 4 and the function at 5, and the results then
        // start at 5.
        handlerIndex = top + 1;
        lua_insert(L, handlerIndex);                                      /* traceback, fn, args... */
    } else {
        lua_pop(L, 1);                                                    /* fn, args... */
    }
    if (lua_pcall(L, args, results, handlerIndex) != 0) {                 /* [traceback], error */
        // Logged here only when no traceback handler ran; otherwise reporting is left to that
        // handler.
        if (handlerIndex == 0)
            log(1, "[LUA ERROR] %s", lua_tostring(L, -1));
        lua_settop(L, top);
        return -1;
    }
    // Restoring this top also removes the traceback below the results. It may be 0 on an empty
    // stack, so callers test for a negative value, not for zero.
    return top;                                                           /* [traceback], results... */
}

// Without an engine the result is null and *stack stays unset, so callers test the state before
// they use the stack.
lua_State* currentState(LuaStack** stack)
{
    LuaEngine* engine = LuaEngine::existingEngine();
    if (!engine)
        return nullptr;
    *stack = engine->getLuaStack();
    return (*stack)->getLuaState();
}

// The strict type test keeps Lua from converting strings: "12" gives 0, as do -5 and NaN, while
// 40.5 is kept.
float nonNegative(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TNUMBER)
        return 0;
    double v = lua_tonumber(L, index);
    return std::isfinite(v) && v > 0 ? static_cast<float>(v) : 0;
}

} // namespace

void TableViewScriptBridge::setHandler(int kind, int handler)
{
    if (kind < 0 || kind >= kTableViewScriptHandlerCount) {
        // This local takes the handler over and releases it on return; otherwise nothing would own
        // it.
        ScriptCallback dropped(handler);
        log(1, "table view: no script handler of kind %d", kind);
        return;
    }
    handlers_[kind].reset(handler);
}

bool TableViewScriptBridge::hasHandler(int kind) const
{
    return kind >= 0 && kind < kTableViewScriptHandlerCount && handlers_[kind];
}

Size TableViewScriptBridge::tableCellSizeForIndex(TableView* table, unsigned idx)
{
    LuaStack* stack = nullptr;
    lua_State* L = currentState(&stack);
    if (!L || !handlers_[kTableCellSizeForIndex])
        return Size();
    // Asking for two results makes Lua pad with nil, so a lone Size arrives as (Size, nil) and a
    // lone width of 50 becomes 50 by 0.
    int top = callForResults(L, stack, handlers_[kTableCellSizeForIndex].handle(), table, true, idx, 2);
    if (top < 0)
        return Size();
    Size size;
    tolua_Error err;
    int first = lua_gettop(L) - 1; // tolua's tests want absolute indices
    if (lua_type(L, first) == LUA_TNUMBER) {                              /* ..., width, height */
        size = Size(nonNegative(L, first), nonNegative(L, first + 1));
    } else if (!lua_isnil(L, first) && tolua_isusertype(L, first, "Size", 0, &err)) {
        const Size* given = static_cast<const Size*>(tolua_tousertype(L, first, nullptr));
        // The fields are copied while the userdata is still on the stack, which keeps it from
        // being collected.
        if (given && std::isfinite(given->width) && std::isfinite(given->height))
            size = Size(given->width > 0 ? given->width : 0, given->height > 0 ? given->height : 0);
    }
    lua_settop(L, top);
    return size;
}

TableViewCell* TableViewScriptBridge::tableCellAtIndex(TableView* table, unsigned idx)
{
    LuaStack* stack = nullptr;
    lua_State* L = currentState(&stack);
    if (!L || !handlers_[kTableCellAtIndex])
        return nullptr;
    int top = callForResults(L, stack, handlers_[kTableCellAtIndex].handle(), table, true, idx, 1);
    if (top < 0)
        return nullptr;
    TableViewCell* cell = nullptr;
    tolua_Error err;
    int result = lua_gettop(L); // tolua's tests want absolute indices
    // A nil result is a valid "no cell" and passes silently; only a value of another type is
    // logged. The name that tolua_typename pushes goes with the settop below.
    if (!lua_isnil(L, result) && tolua_isusertype(L, result, "TableViewCell", 0, &err))
        cell = static_cast<TableViewCell*>(tolua_tousertype(L, result, nullptr));
    else if (!lua_isnil(L, result))
        log(1, "table view: the cell handler returned a %s, not a TableViewCell", tolua_typename(L, result));
    lua_settop(L, top);
    return cell;
}

unsigned TableViewScriptBridge::numberOfCellsInTableView(TableView* table)
{
    LuaStack* stack = nullptr;
    lua_State* L = currentState(&stack);
    if (!L || !handlers_[kNumberOfCellsInTableView])
        return 0;
    int top = callForResults(L, stack, handlers_[kNumberOfCellsInTableView].handle(), table, false, 0, 1);
    if (top < 0)
        return 0;
    // The count passes through a float, so 12.7 gives 12 rows and whole numbers above 16777216 may
    // be rounded.
    float count = nonNegative(L, -1);
    lua_settop(L, top);
    // Past the table's own limit of rows anyway; the cast of a larger float would be undefined.
    return count >= 4294967040.0f ? 4294967040u : static_cast<unsigned>(count);
}

void TableViewScriptBridge::scrollViewDidScroll(ScrollView* view)
{
    // Notifications read no result, so they go through ScriptCallback instead of callForResults.
    // The view is pushed under the type name TableView, which is what the handler sees.
    handlers_[kTableViewScroll].call({ScriptArg::object(view, "TableView")});
}

void TableViewScriptBridge::scrollViewDidZoom(ScrollView* view)
{
    handlers_[kTableViewZoom].call({ScriptArg::object(view, "TableView")});
}

void TableViewScriptBridge::tableCellTouched(TableView* table, TableViewCell* cell)
{
    handlers_[kTableCellTouched].call({ScriptArg::object(table, "TableView"), ScriptArg::object(cell, "TableViewCell")});
}

void TableViewScriptBridge::tableCellHighlight(TableView* table, TableViewCell* cell)
{
    handlers_[kTableCellHighlight].call({ScriptArg::object(table, "TableView"), ScriptArg::object(cell, "TableViewCell")});
}

void TableViewScriptBridge::tableCellUnhighlight(TableView* table, TableViewCell* cell)
{
    handlers_[kTableCellUnhighlight].call({ScriptArg::object(table, "TableView"), ScriptArg::object(cell, "TableViewCell")});
}

void TableViewScriptBridge::tableCellWillRecycle(TableView* table, TableViewCell* cell)
{
    handlers_[kTableCellWillRecycle].call({ScriptArg::object(table, "TableView"), ScriptArg::object(cell, "TableViewCell")});
}

void registerTableViewScriptHandler(TableView* table, int handler, int kind)
{
    if (!table) {
        // Ownership of the handler passes to this function even without a table, so it is released
        // here.
        ScriptCallback dropped(handler);
        return;
    }
    // The cast gives null both for no bridge and for a bridge of another class; either way a new
    // one is set.
    auto* bridge = dynamic_cast<TableViewScriptBridge*>(table->getScriptBridge());
    if (!bridge) {
        RefPtr<TableViewScriptBridge> made = RefPtr<TableViewScriptBridge>::adopt(new TableViewScriptBridge());
        table->setScriptBridge(made);
        // The raw pointer stays valid after the local reference ends because the table holds the
        // bridge.
        bridge = made;
    }
    // The handler is stored before the table receives the bridge, so a question asked at once
    // finds it. An unknown kind is logged and released in here, and the return below then leaves
    // data source and delegate alone.
    bridge->setHandler(kind, handler);
    if (kind < 0 || kind >= kTableViewScriptHandlerCount)
        return;
    if (dataSourceKind(kind))
        table->setDataSource(bridge);
    else
        table->setDelegate(bridge);
}

void unregisterTableViewScriptHandler(TableView* table, int kind)
{
    if (!table)
        return;
    // Handler 0 empties the slot, but the bridge keeps its role; with an empty slot the
    // data-source methods answer an empty size, no cell or 0 rows.
    if (auto* bridge = dynamic_cast<TableViewScriptBridge*>(table->getScriptBridge()))
        bridge->setHandler(kind, 0);
}

} // namespace engine

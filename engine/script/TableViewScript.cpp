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

// Decides which role a kind gives the bridge in registerTableViewScriptHandler. Anything not
// listed here counts as a delegate kind, even an out-of-range number, so callers check the range
// first, and a new question that returns a value to the table must be added here.
bool dataSourceKind(int kind)
{
    return kind == kTableCellSizeForIndex || kind == kTableCellAtIndex || kind == kNumberOfCellsInTableView;
}

float nonNegative(lua_State* L, int index)
{
    // The type is tested strictly because lua_tonumber would also convert numeric strings: a
    // returned "40" counts as 0, not 40.
    if (lua_type(L, index) != LUA_TNUMBER)
        return 0;
    double v = lua_tonumber(L, index);
    return std::isfinite(v) && v > 0 ? static_cast<float>(v) : 0;
}

// Calls a data-source handler through the script engine's one protected call and lets `reader`
// look at its results; nothing happens without a handler or a Lua engine.
void callWithResults(const ScriptCallback& handler, const ScriptArg* args, size_t count, int results,
                     const LuaStack::ResultReader& reader)
{
    // On an early return the reader never runs, so each caller sets its fallback answer (default
    // size, null cell, count 0) before calling.
    LuaEngine* engine = LuaEngine::existingEngine();
    if (!handler || !engine)
        return;
    engine->getLuaStack()->callHandle(handler.handle(), args, count, results, reader);
}

} // namespace

void TableViewScriptBridge::setHandler(int kind, int handler)
{
    if (kind < 0 || kind >= kTableViewScriptHandlerCount) {
        // The handle already belongs to this call, so a local owner takes it and releases it on
        // return.
        ScriptCallback dropped(handler);
        log(1, "table view: no script handler of kind %d", kind);
        return;
    }
    // A handler of 0 empties the slot, which is how unregistering works.
    handlers_[kind].reset(handler);
}

bool TableViewScriptBridge::hasHandler(int kind) const
{
    return kind >= 0 && kind < kTableViewScriptHandlerCount && handlers_[kind];
}

Size TableViewScriptBridge::tableCellSizeForIndex(TableView* table, unsigned idx)
{
    Size size;
    const ScriptArg args[] = {ScriptArg::object(table, "TableView"), ScriptArg(static_cast<double>(idx))};
    // Two results are requested to cover both forms. A handler returning only 120 gives 120 x 0,
    // since the absent height reads as 0; -5, 40 gives 0 x 40.
    callWithResults(handlers_[kTableCellSizeForIndex], args, 2, 2, [&size](lua_State* L, int first) {
        tolua_Error err;                                  /* ..., width, height (or a Size) */
        if (lua_type(L, first) == LUA_TNUMBER) {
            size = Size(nonNegative(L, first), nonNegative(L, first + 1));
        } else if (!lua_isnil(L, first) && tolua_isusertype(L, first, "Size", 0, &err)) {
            const Size* given = static_cast<const Size*>(tolua_tousertype(L, first, nullptr));
            // A non-finite field rejects the whole Size and keeps the default, whereas the
            // two-number form zeroes only the bad number. Negative fields are clamped one by one.
            if (given && std::isfinite(given->width) && std::isfinite(given->height))
                size = Size(given->width > 0 ? given->width : 0, given->height > 0 ? given->height : 0);
        }
    });
    return size;
}

TableViewCell* TableViewScriptBridge::tableCellAtIndex(TableView* table, unsigned idx)
{
    TableViewCell* cell = nullptr;
    const ScriptArg args[] = {ScriptArg::object(table, "TableView"), ScriptArg(static_cast<double>(idx))};
    callWithResults(handlers_[kTableCellAtIndex], args, 2, 1, [&cell](lua_State* L, int result) {
        tolua_Error err;                                  /* ..., cell */
        // Nil is tested separately because the type test accepts it as a null pointer. It is a
        // valid answer meaning no cell, so it is not logged.
        if (!lua_isnil(L, result) && tolua_isusertype(L, result, "TableViewCell", 0, &err))
            cell = static_cast<TableViewCell*>(tolua_tousertype(L, result, nullptr));
        else if (!lua_isnil(L, result)) {
            log(1, "table view: the cell handler returned a %s, not a TableViewCell", tolua_typename(L, result));
            lua_pop(L, 1); // the name that tolua_typename pushed
        }
    });
    return cell;
}

unsigned TableViewScriptBridge::numberOfCellsInTableView(TableView* table)
{
    float count = 0;
    const ScriptArg args[] = {ScriptArg::object(table, "TableView")};
    // The later cast drops fractions, so 3.7 gives 3 rows. A returned 4294967295 rounds up to
    // 4294967296 as a float and therefore takes the clamped value.
    callWithResults(handlers_[kNumberOfCellsInTableView], args, 1, 1,
                    [&count](lua_State* L, int result) { count = nonNegative(L, result); });
    // Past the table's own limit of rows anyway; the cast of a larger float would be undefined.
    return count >= 4294967040.0f ? 4294967040u : static_cast<unsigned>(count);
}

void TableViewScriptBridge::scrollViewDidScroll(ScrollView* view)
{
    // The view is pushed as a TableView, which holds because registration sets this bridge as
    // delegate only on table views.
    handlers_[kTableViewScroll].call({ScriptArg::object(view, "TableView")});
}

void TableViewScriptBridge::scrollViewDidZoom(ScrollView* view)
{
    handlers_[kTableViewZoom].call({ScriptArg::object(view, "TableView")});
}

void TableViewScriptBridge::tableCellTouched(TableView* table, TableViewCell* cell)
{
    // Notifications expect no answer, so they use the callback's plain call instead of
    // callWithResults.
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
        ScriptCallback dropped(handler);
        return;
    }
    // The cast gives null both when the table has no bridge and when its bridge is of another
    // class; either way a new one is installed.
    auto* bridge = dynamic_cast<TableViewScriptBridge*>(table->getScriptBridge());
    if (!bridge) {
        RefPtr<TableViewScriptBridge> made = RefPtr<TableViewScriptBridge>::adopt(new TableViewScriptBridge());
        table->setScriptBridge(made);
        // The raw pointer stays valid after `made` goes out of scope because the table holds the
        // bridge.
        bridge = made;
    }
    // The handler is stored before the table is given the bridge, so a question asked from then on
    // finds it. This call also disposes of the handle when the kind is unknown.
    bridge->setHandler(kind, handler);
    // Without this second range check an unknown kind would fall through to the delegate branch
    // below.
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
    // Only the slot is emptied; the bridge keeps its role, so later data-source questions of this
    // kind get the fallback answers.
    if (auto* bridge = dynamic_cast<TableViewScriptBridge*>(table->getScriptBridge()))
        bridge->setHandler(kind, 0);
}

} // namespace engine

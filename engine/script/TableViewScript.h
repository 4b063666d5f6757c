// Script handlers for a table view: a Lua function per data-source and delegate question, kept by a
// bridge object that the table view holds and uses as its data source (once a data-source handler is
// registered) and its delegate (once a delegate handler is registered). Game thread only.
//
// Handlers get the table first; indices count from 0:
//   kTableViewScroll, kTableViewZoom      fn(table)
//   kTableCellTouched, kTableCellHighlight, kTableCellUnhighlight, kTableCellWillRecycle
//                                          fn(table, cell)
//   kTableCellSizeForIndex                 fn(table, idx) -> width, height (or a Size)
//   kTableCellAtIndex                      fn(table, idx) -> a TableViewCell (or nil for none)
//   kNumberOfCellsInTableView              fn(table) -> count
// Results of the wrong kind, nil, negative or non-finite numbers count as 0 (no size, no cell, no
// rows). Every handler is called through the script engine's one protected call, so its errors reach
// the error listener (the on-screen overlay, the test runner) like any script callback's.
#pragma once

#include "engine/base/Object.h"
#include "engine/base/ScriptCallback.h"
#include "engine/ui/TableView.h"

namespace engine {

enum TableViewScriptHandler {
    kTableViewScroll = 0,
    kTableViewZoom,
    kTableCellTouched,
    kTableCellHighlight,
    kTableCellUnhighlight,
    kTableCellWillRecycle,
    kTableCellSizeForIndex,
    kTableCellAtIndex,
    kNumberOfCellsInTableView,
    kTableViewScriptHandlerCount
};

class TableViewScriptBridge : public Object, public TableViewDataSource, public TableViewDelegate {
public:
    // Takes over `handler` (released when replaced, unregistered or when the bridge dies); an
    // unknown kind releases it at once.
    void setHandler(int kind, int handler);
    bool hasHandler(int kind) const;

    Size tableCellSizeForIndex(TableView* table, unsigned idx) override;
    TableViewCell* tableCellAtIndex(TableView* table, unsigned idx) override;
    unsigned numberOfCellsInTableView(TableView* table) override;

    void scrollViewDidScroll(ScrollView* view) override;
    void scrollViewDidZoom(ScrollView* view) override;
    void tableCellTouched(TableView* table, TableViewCell* cell) override;
    void tableCellHighlight(TableView* table, TableViewCell* cell) override;
    void tableCellUnhighlight(TableView* table, TableViewCell* cell) override;
    void tableCellWillRecycle(TableView* table, TableViewCell* cell) override;

private:
    ScriptCallback handlers_[kTableViewScriptHandlerCount];
};

// The bindings' entries (TableView:registerScriptHandler / unregisterScriptHandler). Registering
// makes the table's bridge on first use and sets it as data source or delegate for the kind.
void registerTableViewScriptHandler(TableView* table, int handler, int kind);
void unregisterTableViewScriptHandler(TableView* table, int kind);

} // namespace engine

// The table view: a scroll view that shows a long list of cells in one column (vertical) or one row
// (horizontal) while keeping only the cells in sight alive. A data source tells it how many cells
// there are, how large each is, and makes the cell for an index (taking a recycled one from
// dequeueCell where it can); a delegate hears of touches, highlights and recycling. Cells that
// scroll out of sight are recycled. Vertical tables fill from the top down or from the bottom up.
// Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/ui/ScrollView.h"

#include <climits>
#include <vector>

namespace engine {

class TableView;

// One cell of a table; its index is kTableViewCellNoIndex while it is not in use.
constexpr unsigned kTableViewCellNoIndex = UINT_MAX;

class TableViewCell : public Node {
public:
    // Autoreleased.
    static TableViewCell* create();
    unsigned getIdx() const { return idx_; }
    void setIdx(unsigned idx) { idx_ = idx; }
    // Forgets the index (the cell is recycled).
    void reset() { idx_ = kTableViewCellNoIndex; }

private:
    unsigned idx_ = kTableViewCellNoIndex;
};

enum TableViewVerticalFillOrder {
    kTableViewFillTopDown = 0,
    kTableViewFillBottomUp = 1,
};

// What the table asks about its cells. Held by the table while it serves it when it is also an
// engine object.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    // The size of the cell at `idx`; by default every cell has cellSizeForTable's size.
    virtual Size tableCellSizeForIndex(TableView* table, unsigned idx) { return cellSizeForTable(table); }
    virtual Size cellSizeForTable(TableView* table) { return Size(); }
    // The cell for `idx`, a recycled one from dequeueCell or a new one; null shows nothing there.
    virtual TableViewCell* tableCellAtIndex(TableView* table, unsigned idx) = 0;
    virtual unsigned numberOfCellsInTableView(TableView* table) = 0;
};

// What the table tells about its cells (besides the scroll notifications). Not retained.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // A tap that began and ended on the cell without dragging.
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) {}
    // A finger came down on the cell / left it (lifted, dragged or cancelled).
    virtual void tableCellHighlight(TableView* table, TableViewCell* cell) {}
    virtual void tableCellUnhighlight(TableView* table, TableViewCell* cell) {}
    // The cell leaves sight and goes to the recycled cells.
    virtual void tableCellWillRecycle(TableView* table, TableViewCell* cell) {}
};

class TableView : public ScrollView, public ScrollViewDelegate {
public:
    // Autoreleased; the cells are loaded at once (reloadData).
    static TableView* create(TableViewDataSource* dataSource, const Size& size);
    static TableView* create(TableViewDataSource* dataSource, const Size& size, Node* container);
    TableView();
    ~TableView() override;
    bool initWithViewSize(const Size& size, Node* container = nullptr) override;

    TableViewDataSource* getDataSource() const { return dataSource_; }
    // A data source or delegate that is an engine object is held while it serves the table.
    void setDataSource(TableViewDataSource* source)
    {
        dataSourceHold_ = holdInterface(this, source);
        dataSource_ = source;
    }
    TableViewDelegate* getDelegate() const { return tableDelegate_; }
    void setDelegate(TableViewDelegate* delegate)
    {
        tableDelegateHold_ = holdInterface(this, delegate);
        tableDelegate_ = delegate;
    }
    // An object the table keeps alive while it lives or until replaced: the script layer's bridge
    // that serves as data source and delegate when a script registers handlers.
    void setScriptBridge(Object* bridge) { scriptBridge_ = bridge; }
    Object* getScriptBridge() const { return scriptBridge_; }

    void setVerticalFillOrder(int order);
    int getVerticalFillOrder() const { return fillOrder_; }

    // Asks the data source for the cell at `idx` again (when it is in sight).
    void updateCellAtIndex(unsigned idx);
    // After the data source gained a cell at `idx` / lost the cell at `idx`: the cells behind it
    // move one place and the content size follows.
    void insertCellAtIndex(unsigned idx);
    void removeCellAtIndex(unsigned idx);
    // Recycles every cell and loads the ones in sight again.
    void reloadData();
    // A recycled cell, autoreleased, or null when there is none.
    TableViewCell* dequeueCell();
    // The cell in use at `idx`, or null.
    TableViewCell* cellAtIndex(unsigned idx) const;
    // Cells alive in sight and waiting for reuse.
    unsigned usedCellCount() const { return static_cast<unsigned>(cellsUsed_.size()); }
    unsigned freedCellCount() const { return static_cast<unsigned>(cellsFreed_.size()); }

    void scrollViewDidScroll(ScrollView* view) override;
    // Passes the zoom on to the table's delegate.
    void scrollViewDidZoom(ScrollView* view) override;

    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;

    // Sets the content size from the cells' sizes.
    void _updateContentSize();

protected:
    unsigned cellCount();
    void updateCellPositions();
    // The offset of cell `idx` in the container and the cell at a container point (-1 for none).
    Point offsetFromIndex(unsigned idx) const;
    long indexFromOffset(const Point& offset) const;
    void setIndexForCell(unsigned idx, TableViewCell* cell);
    void addCellIfNecessary(TableViewCell* cell);
    void moveCellOutOfSight(TableViewCell* cell);
    // Places every cell in use where its index puts it (after the sizes changed).
    void placeUsedCells();

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    RefPtr<Object> dataSourceHold_, tableDelegateHold_;
    RefPtr<Object> scriptBridge_;
    int fillOrder_ = kTableViewFillTopDown;
    int oldDirection_ = kScrollViewDirectionNone;
    // positions_[i] is where cell i starts along the fill direction, positions_[n] the total.
    std::vector<float> positions_ = std::vector<float>(1, 0.0f);
    std::vector<RefPtr<TableViewCell>> cellsUsed_; // by index
    std::vector<RefPtr<TableViewCell>> cellsFreed_;
    RefPtr<TableViewCell> touchedCell_;
    size_t peakUsed_ = 0; // the most cells in sight at once: the recycled ones are kept to that
    bool layingOut_ = false; // a data source that scrolls the table does not re-enter the layout
};

} // namespace engine

// The table view: cell positions, the cells in sight, recycling, and taps on cells.
#include "engine/ui/TableView.h"

#include "engine/base/Log.h"
#include "engine/input/Touch.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// More rows than this are taken as a broken count: the positions alone would need gigabytes.
constexpr unsigned kMaxCells = 1u << 24;

} // namespace

TableViewCell* TableViewCell::create()
{
    return createAutoreleased<TableViewCell>();
}

TableView* TableView::create(TableViewDataSource* dataSource, const Size& size)
{
    return create(dataSource, size, nullptr);
}

// The data source is set before initWithViewSize and the first load comes after it, since
// reloadData asks the data source for the count, the sizes and the cells. A failed init gives null
// and loads nothing.
TableView* TableView::create(TableViewDataSource* dataSource, const Size& size, Node* container)
{
    TableView* table = createWith<TableView>([&](TableView* view) {
        view->setDataSource(dataSource);
        return view->initWithViewSize(size, container);
    });
    if (table)
        table->reloadData();
    return table;
}

TableView::TableView() = default;

TableView::~TableView() = default;

bool TableView::initWithViewSize(const Size& size, Node* container)
{
    if (!ScrollView::initWithViewSize(size, container))
        return false;
    // No direction matches this value, so the first _updateContentSize sees a change of direction
    // and moves to the first cell.
    oldDirection_ = kScrollViewDirectionNone;
    fillOrder_ = kTableViewFillTopDown;
    ScrollView::setDirection(kScrollViewDirectionVertical);
    // The table is its own scroll delegate: scroll and zoom notices arrive here first and are
    // passed on to tableDelegate_. The call is qualified because the table's own setDelegate takes
    // a TableViewDelegate and hides this one.
    ScrollView::setDelegate(this);
    // positions_ holds one entry more than there are cells, so back() and size() - 1 are valid
    // even for an empty table.
    positions_.assign(1, 0.0f);
    return true;
}

// Unknown values and the order already set are ignored. With cells in use the table reloads,
// because their places were worked out for the old order.
void TableView::setVerticalFillOrder(int order)
{
    if (order != kTableViewFillTopDown && order != kTableViewFillBottomUp)
        return;
    if (order == fillOrder_)
        return;
    fillOrder_ = order;
    if (!cellsUsed_.empty())
        reloadData();
}

unsigned TableView::cellCount()
{
    if (!dataSource_)
        return 0;
    unsigned n = dataSource_->numberOfCellsInTableView(this);
    if (n > kMaxCells) {
        log(1, "table view: %u cells are too many, showing %u", n, kMaxCells);
        n = kMaxCells;
    }
    return n;
}

// Builds running sums of the cell sizes along the scroll direction: heights 30, 50 and 20 give 0,
// 30, 80, 100. Callers follow with _updateContentSize, since the top-down places also depend on
// the content height.
void TableView::updateCellPositions()
{
    unsigned n = cellCount();
    positions_.assign(n + 1, 0.0f);
    float at = 0;
    for (unsigned i = 0; i < n; ++i) {
        positions_[i] = at;
        Size size = dataSource_->tableCellSizeForIndex(this, i);
        float extent = direction_ == kScrollViewDirectionHorizontal ? size.width : size.height;
        // A negative, zero, infinite or NaN size takes no room. This keeps positions_ from ever
        // decreasing, which the binary searches rely on.
        if (std::isfinite(extent) && extent > 0)
            at += extent;
    }
    positions_[n] = at;
}

void TableView::_updateContentSize()
{
    float total = positions_.empty() ? 0 : positions_.back();
    if (direction_ == kScrollViewDirectionHorizontal)
        setContentSize(Size(total, viewSize_.height));
    else
        setContentSize(Size(viewSize_.width, total));
    // The offset is reset just when the direction changed; otherwise the caller decides how the
    // container moves.
    if (oldDirection_ != direction_) {
        oldDirection_ = direction_;
        // A new layout starts at its first cell: the left end, or the top of a vertical table.
        if (direction_ == kScrollViewDirectionHorizontal)
            setContentOffset(Point(0, 0));
        else
            setContentOffset(Point(0, minContainerOffset().y));
    }
}

// Gives the lower left corner of the cell. Top-down tables count from the top while y grows
// upwards, so the end of the cell is subtracted: with starts 0, 30, 80 and total 100, cell 0 lies
// at y = 70 and reaches up to 100. An index past the last cell gives the origin.
Point TableView::offsetFromIndex(unsigned idx) const
{
    if (idx + 1 >= positions_.size())
        return Point();
    float start = positions_[idx];
    if (direction_ == kScrollViewDirectionHorizontal)
        return Point(start, 0);
    if (fillOrder_ == kTableViewFillTopDown)
        return Point(0, getContentSize().height - positions_[idx + 1]);
    return Point(0, start);
}

long TableView::indexFromOffset(const Point& offset) const
{
    if (positions_.size() < 2)
        return -1;
    float d;
    if (direction_ == kScrollViewDirectionHorizontal)
        d = offset.x;
    else if (fillOrder_ == kTableViewFillTopDown)
        d = getContentSize().height - offset.y;
    else
        d = offset.y;
    // Written as a negation so that NaN is turned away too. A point exactly at the total is past
    // the last cell.
    if (!(d >= 0) || d >= positions_.back())
        return -1;
    // The last cell that starts at or before d.
    auto it = std::upper_bound(positions_.begin(), positions_.end() - 1, d);
    // With positions 0, 30, 80, 100 and d = 30, the first greater start is 80 at place 2, so the
    // result is cell 1. Where cells of no size share a start, the last one wins, which is the one
    // that has room there.
    return static_cast<long>(it - positions_.begin()) - 1;
}

// The anchor goes to the lower left corner because offsetFromIndex returns that corner.
void TableView::setIndexForCell(unsigned idx, TableViewCell* cell)
{
    cell->setAnchorPoint(Point(0, 0));
    cell->setPosition(offsetFromIndex(idx));
    cell->setIdx(idx);
}

void TableView::placeUsedCells()
{
    for (const RefPtr<TableViewCell>& cell : cellsUsed_)
        setIndexForCell(cell->getIdx(), cell);
}

// A plain walk, since cells are appended to cellsUsed_ as they come into use and are not sorted by
// index.
TableViewCell* TableView::cellAtIndex(unsigned idx) const
{
    for (const RefPtr<TableViewCell>& cell : cellsUsed_)
        if (cell->getIdx() == idx)
            return cell;
    return nullptr;
}

void TableView::addCellIfNecessary(TableViewCell* cell)
{
    if (cell->getParent() != container_.get()) {
        // Leaving the old parent may drop the last reference to the cell before the container
        // takes it.
        RefPtr<TableViewCell> hold(cell);
        if (cell->getParent())
            cell->removeFromParentAndCleanup(true);
        container_->addChild(cell);
    }
    // A data source that hands out one cell for two indices moves it: it is in use once.
    auto it = std::find(cellsUsed_.begin(), cellsUsed_.end(), cell);
    if (it == cellsUsed_.end())
        cellsUsed_.push_back(cell);
    peakUsed_ = std::max(peakUsed_, cellsUsed_.size());
    // A cell taken from the recycled ones without dequeueCell is no longer waiting there.
    cellsFreed_.erase(std::remove(cellsFreed_.begin(), cellsFreed_.end(), cell), cellsFreed_.end());
}

// Takes a cell out of use. The delegate is told first, while the cell still has its index and its
// parent.
void TableView::moveCellOutOfSight(TableViewCell* cell)
{
    // The lines below drop the table's and the container's references, and a full recycle list
    // takes no new one, so the cell is held until the end.
    RefPtr<TableViewCell> hold(cell);
    if (tableDelegate_)
        tableDelegate_->tableCellWillRecycle(this, cell);
    cellsUsed_.erase(std::remove(cellsUsed_.begin(), cellsUsed_.end(), cell), cellsUsed_.end());
    // The recycled cells follow the cells in sight, even for a data source that never dequeues.
    if (cellsFreed_.size() < peakUsed_ + 2)
        cellsFreed_.push_back(cell);
    cell->reset();
    if (container_ && cell->getParent() == container_.get())
        container_->removeChild(cell, true);
    // A finger still down on this cell no longer leads to a tap, because touchEnded needs
    // touchedCell_.
    if (touchedCell_.get() == cell)
        touchedCell_ = nullptr;
}

TableViewCell* TableView::dequeueCell()
{
    if (cellsFreed_.empty())
        return nullptr;
    // The cell recycled last is handed out first. It leaves the list here, so a second call cannot
    // return it again.
    RefPtr<TableViewCell> cell = std::move(cellsFreed_.back());
    cellsFreed_.pop_back();
    // Handed out autoreleased: alive until the frame ends unless the data source keeps it.
    return cell.autorelease();
}

void TableView::updateCellAtIndex(unsigned idx)
{
    if (!dataSource_ || !container_ || idx + 1 >= positions_.size())
        return;
    // The old cell is recycled before the data source is asked, so that dequeueCell can offer it
    // for the same index.
    if (TableViewCell* old = cellAtIndex(idx))
        moveCellOutOfSight(old);
    TableViewCell* cell = dataSource_->tableCellAtIndex(this, idx);
    // The index stays without a cell, and the next layout that has it in sight asks again.
    if (!cell)
        return;
    // The data source may have caused another cell to be placed at this index during the call;
    // that one gives way, so that one index has one cell.
    if (TableViewCell* other = cellAtIndex(idx))
        if (other != cell)
            moveCellOutOfSight(other);
    setIndexForCell(idx, cell);
    addCellIfNecessary(cell);
}

// To be called once the data source already counts the new cell, because the sizes are read again
// here.
void TableView::insertCellAtIndex(unsigned idx)
{
    if (!dataSource_ || !container_ || idx == kTableViewCellNoIndex)
        return;
    float oldTotal = positions_.back();
    updateCellPositions();
    unsigned n = static_cast<unsigned>(positions_.size() - 1);
    if (idx >= n) {
        // Nothing at that index: only the sizes are brought up to date.
        _updateContentSize();
        scrollViewDidScroll(this);
        return;
    }
    // Opens a gap for the new cell: after an insert at 2, cells 1, 2, 3 become 1, 3, 4, and the
    // closing layout finds index 2 empty.
    for (const RefPtr<TableViewCell>& cell : cellsUsed_)
        if (cell->getIdx() >= idx)
            cell->setIdx(cell->getIdx() + 1);
    _updateContentSize();
    // The rows in sight stay where they are on the screen.
    if (direction_ != kScrollViewDirectionHorizontal && fillOrder_ == kTableViewFillTopDown)
        container_->setPosition(container_->getPosition() - Point(0, positions_.back() - oldTotal));
    placeUsedCells();
    scrollViewDidScroll(this); // asks for the new cell when it is in sight
}

void TableView::removeCellAtIndex(unsigned idx)
{
    if (!dataSource_ || !container_ || idx == kTableViewCellNoIndex)
        return;
    float oldTotal = positions_.back();
    // The index is checked against the count before the removal: of 5 cells, index 4 is valid
    // although the data source now reports 4.
    unsigned oldCount = static_cast<unsigned>(positions_.size() - 1);
    if (idx >= oldCount)
        return;
    // Goes before the renumbering, or the removed cell and its follower would share an index.
    if (TableViewCell* cell = cellAtIndex(idx))
        moveCellOutOfSight(cell);
    updateCellPositions();
    for (const RefPtr<TableViewCell>& cell : cellsUsed_)
        if (cell->getIdx() > idx)
            cell->setIdx(cell->getIdx() - 1);
    _updateContentSize();
    if (direction_ != kScrollViewDirectionHorizontal && fillOrder_ == kTableViewFillTopDown)
        container_->setPosition(container_->getPosition() - Point(0, positions_.back() - oldTotal));
    // Cells past the new end (the data source lost more than one) go as well.
    unsigned n = static_cast<unsigned>(positions_.size() - 1);
    std::vector<RefPtr<TableViewCell>> used(cellsUsed_.begin(), cellsUsed_.end());
    for (const RefPtr<TableViewCell>& cell : used)
        if (cell->getIdx() >= n)
            moveCellOutOfSight(cell);
    // Comes after the cells past the end are gone, since offsetFromIndex would put those at the
    // origin.
    placeUsedCells();
    scrollViewDidScroll(this);
}

void TableView::reloadData()
{
    if (!container_)
        return;
    // A copy is walked because moveCellOutOfSight erases from cellsUsed_. The other loops that
    // recycle cells do the same.
    std::vector<RefPtr<TableViewCell>> used(cellsUsed_.begin(), cellsUsed_.end());
    for (const RefPtr<TableViewCell>& cell : used)
        moveCellOutOfSight(cell);
    cellsUsed_.clear();
    touchedCell_ = nullptr;
    float oldTotal = positions_.back();
    // Read before _updateContentSize, which sets oldDirection_ to the current direction.
    bool firstLayout = oldDirection_ != direction_;
    updateCellPositions();
    _updateContentSize();
    if (!firstLayout) {
        // The rows at the top of a top-down table stay in place; a table that had nothing to show
        // opens at its first layout's place.
        float total = positions_.back();
        if (direction_ != kScrollViewDirectionHorizontal && fillOrder_ == kTableViewFillTopDown)
            container_->setPosition(container_->getPosition() - Point(0, total - oldTotal));
        else if (oldTotal == 0 && direction_ != kScrollViewDirectionHorizontal)
            container_->setPosition(Point(0, minContainerOffset().y));
        else if (oldTotal == 0)
            container_->setPosition(Point(0, 0));
    }
    scrollViewDidScroll(this);
}

void TableView::scrollViewDidZoom(ScrollView* view)
{
    if (tableDelegate_)
        tableDelegate_->scrollViewDidZoom(this);
}

// The layout step: it finds the range of cells in sight, recycles the ones outside it and loads
// the missing ones. The insert, remove and reload methods end with it. The delegate hears of the
// scroll before the cells change.
void TableView::scrollViewDidScroll(ScrollView*)
{
    if (layingOut_ || !container_)
        return;
    if (tableDelegate_)
        tableDelegate_->scrollViewDidScroll(this);
    unsigned n = static_cast<unsigned>(positions_.size() - 1);
    if (n == 0) {
        std::vector<RefPtr<TableViewCell>> used(cellsUsed_.begin(), cellsUsed_.end());
        for (const RefPtr<TableViewCell>& cell : used)
            moveCellOutOfSight(cell);
        return;
    }
    // There is no return between here and the reset at the end; one added in between would stop
    // later layouts.
    layingOut_ = true;

    // The part of the fill direction in sight, [d0, d1], in the container's space.
    float zoom = getZoomScale();
    // Zero, negative and NaN zooms count as 1, as the next lines divide by it.
    if (!(zoom > 0))
        zoom = 1;
    // The offset is the container's place in the view, so its negative, freed of the zoom, is the
    // view's lower left corner in the container. An offset of -200 at zoom 2 gives 100, and a view
    // 300 high then shows y from 100 to 250.
    Point offset = getContentOffset() * (-1.0f / zoom);
    float d0, d1;
    if (direction_ == kScrollViewDirectionHorizontal) {
        d0 = offset.x;
        d1 = offset.x + viewSize_.width / zoom;
    } else {
        float y0 = offset.y, y1 = offset.y + viewSize_.height / zoom;
        if (fillOrder_ == kTableViewFillTopDown) {
            float total = getContentSize().height;
            // The upper edge is nearer the first cell, so the two ends swap: with a total of 1000,
            // y from 100 to 250 becomes d0 = 750 and d1 = 900.
            d0 = total - y1;
            d1 = total - y0;
        } else {
            d0 = y0;
            d1 = y1;
        }
    }
    // The first cell that ends after d0 and the last that starts before d1.
    long start = static_cast<long>(std::upper_bound(positions_.begin() + 1, positions_.end(), d0) - (positions_.begin() + 1));
    long end = static_cast<long>(std::lower_bound(positions_.begin(), positions_.end() - 1, d1) - positions_.begin()) - 1;
    // Scrolled past the end, start would be n; the limit keeps the last cell in use.
    start = std::min(start, static_cast<long>(n) - 1);
    if (!std::isfinite(d0) || !std::isfinite(d1))
        end = start - 1;

    std::vector<RefPtr<TableViewCell>> used(cellsUsed_.begin(), cellsUsed_.end());
    // Recycling comes before loading, so a cell leaving at one side can serve the row coming in at
    // the other.
    for (const RefPtr<TableViewCell>& cell : used) {
        long idx = static_cast<long>(cell->getIdx());
        if (idx < start || idx > end)
            moveCellOutOfSight(cell);
    }
    for (long i = start; i <= end; ++i)
        if (!cellAtIndex(static_cast<unsigned>(i)))
            updateCellAtIndex(static_cast<unsigned>(i));
    layingOut_ = false;
}

bool TableView::touchBegan(Touch* touch)
{
    if (!touch || !hasVisibleParents())
        return false;
    bool claimed = ScrollView::touchBegan(touch);
    if (!claimed)
        return false;
    // The first finger picks a cell; a further one means the gesture is no tap, and the highlight
    // is taken back. The touch stays claimed even where no cell was hit, so the table can still be
    // dragged.
    if (touches_.size() == 1) {
        long idx = indexFromOffset(touchInContainer(touch));
        TableViewCell* cell = idx >= 0 ? cellAtIndex(static_cast<unsigned>(idx)) : nullptr;
        if (cell) {
            touchedCell_ = cell;
            if (tableDelegate_)
                tableDelegate_->tableCellHighlight(this, cell);
        }
    } else if (touchedCell_) {
        RefPtr<TableViewCell> cell = std::move(touchedCell_);
        if (tableDelegate_)
            tableDelegate_->tableCellUnhighlight(this, cell);
    }
    return true;
}

void TableView::touchMoved(Touch* touch)
{
    if (!touch)
        return;
    ScrollView::touchMoved(touch);
    // Once the touch counts as a drag the cell is given up for good: going back to it brings
    // neither highlight nor tap.
    if (touchedCell_ && isTouchMoved()) {
        RefPtr<TableViewCell> cell = std::move(touchedCell_);
        if (tableDelegate_)
            tableDelegate_->tableCellUnhighlight(this, cell);
    }
}

void TableView::touchEnded(Touch* touch)
{
    if (!touch)
        return;
    if (!hasVisibleParents()) {
        ScrollView::touchEnded(touch);
        return;
    }
    // The touch is looked up before ScrollView::touchEnded handles it; a finger that is not in
    // touches_ cannot complete a tap.
    if (touchedCell_ && std::find(touches_.begin(), touches_.end(), touch) != touches_.end()) {
        RefPtr<TableViewCell> cell = std::move(touchedCell_);
        if (tableDelegate_) {
            tableDelegate_->tableCellUnhighlight(this, cell);
            // The unhighlight handler may have caused the cell to be recycled, so its parent is
            // checked again. The finger must also lift within the cell, with both measured in the
            // container.
            if (cell->getParent() == container_.get() && cell->boundingBox().containsPoint(touchInContainer(touch)))
                tableDelegate_->tableCellTouched(this, cell);
        }
    }
    ScrollView::touchEnded(touch);
}

// Ends the highlight without reporting a tap, wherever the finger was.
void TableView::touchCancelled(Touch* touch)
{
    if (!touch)
        return;
    ScrollView::touchCancelled(touch);
    if (touchedCell_) {
        RefPtr<TableViewCell> cell = std::move(touchedCell_);
        if (tableDelegate_)
            tableDelegate_->tableCellUnhighlight(this, cell);
    }
}

} // namespace engine

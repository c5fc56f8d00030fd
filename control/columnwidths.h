// How wide the result grid's columns are, without widgets: each column is
// fitted to the widest value shown in it so far and grows as wider values
// come into view (while the grid loads more rows, or as the user scrolls to
// them), never narrower than a least width nor, by growing, wider than a cap.
// A fitted width never shrinks, so the columns do not jump back and forth,
// and a width the user set by hand is left as the user set it.
//
// The grid measures the values it shows, in pixels, and applies what grow()
// returns; a new result starts afresh with reset().
#pragma once

#include <cstddef>
#include <vector>

class ColumnWidths
{
public:
    // What grow() returns for a column that stays as it is.
    static constexpr int kKeep = -1;

    struct Limits
    {
        int minimum = 0; // no column is fitted narrower
        int maximum = 0; // no column grows wider (taken as `minimum` when less)
    };

    // A new result of `columns` columns: nothing fitted, nothing set by hand.
    void reset(std::size_t columns);
    std::size_t columnCount() const { return m_fitted.size(); }

    // The user set the width of `column`: grow() leaves it alone until reset().
    void setByUser(std::size_t column);
    bool isSetByUser(std::size_t column) const;

    // Takes the width the values shown now want in each column (one entry a
    // column; fewer entries leave the rest alone) and returns each column's
    // new width, or kKeep where the column keeps the width it has: set by
    // hand, or already as wide as those values want within `limits`. A
    // column not fitted yet is fitted even when that makes it narrower than
    // the view's default.
    std::vector<int> grow(const std::vector<int> &wanted, Limits limits);

    // The width grow() last gave `column`; 0 before its first fit.
    int fittedWidth(std::size_t column) const;

private:
    std::vector<int> m_fitted;
    std::vector<bool> m_byUser;
};

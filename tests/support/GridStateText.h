#pragma once
// The state text of a step-grid module (four patterns of rows by 16 steps) with every cell empty
// but the ones given, in the form the modules save it.

#include <string>
#include <vector>

namespace grid_state
{
struct Cell
{
    int pattern, row, step, value;
};

inline std::string Text(int rows, const std::vector<Cell>& cells)
{
    std::vector<int> grid(size_t(4 * rows * 16), 0);
    for (const Cell& c : cells)
        grid[size_t((c.pattern * rows + c.row) * 16 + c.step)] = c.value;
    std::string text = "grid : [ \n";
    for (int p = 0; p < 4; ++p)
    {
        text += "[ \n";
        for (int r = 0; r < rows; ++r)
        {
            text += "[";
            for (int k = 0; k < 16; ++k)
                text += (k > 0 ? "," : "") + std::to_string(grid[size_t((p * rows + r) * 16 + k)]);
            text += r + 1 < rows ? "],\n" : "]\n";
        }
        text += p + 1 < 4 ? "],\n" : "]\n";
    }
    return text + "]\n";
}
}

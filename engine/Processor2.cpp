/*
 * Flattens parameter indices into a column layout and formats values as text for the shared
 * processor defaults.
 */
#include "engine/Processor2.h"

#include <cstdio>

void GroupParameterLayout(int n, int columns, std::vector<int>& layout)
{
    if (columns <= 0)
        return;
    // Rounded up: 5 parameters in 2 columns give 3, hence 0 -1 1 -1 2 -2 3 -1 4.
    const int perColumn = n / columns + (n % columns != 0 ? 1 : 0);
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
            layout.push_back(i % perColumn != 0 ? -1 : -2);
        layout.push_back(i);
    }
    for (int i = n; i < columns; ++i)
        layout.push_back(-1);
}

std::string ParameterValueText(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

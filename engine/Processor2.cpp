#include "engine/Processor2.h"

#include <cstdio>

void GroupParameterLayout(int n, int columns, std::vector<int>& layout)
{
    if (columns <= 0)
        return;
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

void VoderirActor::GroupParameters(int columns, std::vector<int>& layout)
{
    GroupParameterLayout(GetNumParameters(), columns, layout);
}

void VoderirActor::GetProgramNames(std::vector<std::string>& names)
{
    for (int i = 0; i < GetNumPrograms(); ++i)
        names.push_back(GetProgramName(i));
}

void VoderirActor::GetParameterNames(std::vector<std::string>& names)
{
    for (int i = 0; i < GetNumParameters(); ++i)
    {
        auto name = GetParameterName(i);
        names.push_back(name.empty() ? "Unnamed" : name);
    }
}

double VoderirActor::GetParameterSum()
{
    double sum = 1.0;
    for (int i = 0; i < GetNumParameters(); ++i)
        sum += GetParameter(i);
    return sum;
}

void VoderirActor::GetParameterRange(int, double& minimum, double& maximum, double& step, bool& discrete)
{
    minimum = 0.0;
    maximum = 1.0;
    step = 0.01;
    discrete = false;
}

std::string VoderirActor::GetParameterText(int index)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", GetParameter(index));
    return text;
}

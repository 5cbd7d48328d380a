#pragma once
#include "engine/Processor2.h"

// The default bodies the engine, the player and every rack processor share for the processor
// interface. A template over the base so that each class keeps its own fixed class tree (and so
// its operation order) while the bodies live in one place.
template <class Base>
class Processor2Defaults : public Base
{
public:
    using Base::Base;

    std::string GetVendor() override { return {}; }
    std::string GetCurrentProgramName() override { return "Default"; }
    void GetProgramNames(std::vector<std::string>& names) override
    {
        for (int i = 0; i < this->GetNumPrograms(); ++i)
            names.push_back(this->GetProgramName(i));
    }
    std::string LoadResource(const std::string&) override { return "Invalid resource loaded"; }
    void GroupParameters(int columns, std::vector<int>& layout) override
    {
        GroupParameterLayout(this->GetNumParameters(), columns, layout);
    }
    void ReservedHook14() override {}
    void GetParameterNames(std::vector<std::string>& names) override
    {
        for (int i = 0; i < this->GetNumParameters(); ++i)
        {
            auto name = this->GetParameterName(i);
            names.push_back(name.empty() ? "Unnamed" : name);
        }
    }
    double GetParameterSum() override
    {
        double sum = 1.0;
        for (int i = 0; i < this->GetNumParameters(); ++i)
            sum += this->GetParameter(i);
        return sum;
    }
    int ReservedHook17() override { return 0; }
    void GetParameterRange(int, double& minimum, double& maximum, double& step, bool& discrete) override
    {
        minimum = 0.0;
        maximum = 1.0;
        step = 0.01;
        discrete = false;
    }
    std::string GetParameterText(int index) override { return ParameterValueText(this->GetParameter(index)); }
    std::string GetParameterLabel(int) override { return {}; }
    bool GetParameterValueNames(int, std::vector<std::string>&) override { return false; }
    void Prepare(int, int) override {}
    void Release() override {}
    int ProcessBlock(const FrameArguments&) override { return -1; }
};

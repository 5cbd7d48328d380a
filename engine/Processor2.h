#pragma once
#include "engine/ControllerPairs.h"
#include "engine/SignalBlocks.h"

#include <cstdint>
#include <string>
#include <vector>

class SignalBuffer;
namespace juce { class AudioPlayHead; }

// Everything a block step receives from the engine for one frame.
struct FrameArguments
{
    SignalBuffer* signal = nullptr;
    StereoBlock* output = nullptr;
    int programNumber = -1;
    const ControllerPairs* controllers = nullptr;
    juce::AudioPlayHead* playHead = nullptr;
    int frameIndex = 0;
    int sampleRate = 0;
    int64_t filePosition = -1;
    int64_t fileLength = -1;
    int regionPitch = -1;
};

// Root of everything that exposes parameters.
class Parameterized
{
public:
    virtual ~Parameterized() = default;
};

// The processor interface of the engine, the player and every rack processor. The order of the
// virtual operations is part of the binary interface external module libraries are built against.
class Processor2 : public Parameterized
{
public:
    ~Processor2() override = default;                                                 // 0
    virtual std::string GetName() = 0;                                                // 1
    virtual std::string GetVendor() = 0;                                              // 2
    virtual int GetNumPrograms() = 0;                                                 // 3
    virtual std::string GetProgramName(int index) = 0;                                // 4
    virtual std::string GetCurrentProgramName() = 0;                                  // 5
    virtual void SetCurrentProgram(int index) = 0;                                    // 6
    virtual void GetProgramNames(std::vector<std::string>& names) = 0;                // 7
    virtual std::string LoadResource(const std::string& path) = 0;                    // 8
    virtual int GetNumParameters() = 0;                                               // 9
    virtual void GroupParameters(int columns, std::vector<int>& layout) = 0;          // 10
    virtual std::string GetParameterName(int index) = 0;                              // 11
    virtual double GetParameter(int index) = 0;                                       // 12
    virtual void SetParameter(int index, double value) = 0;                           // 13
    virtual void ReservedHook14() = 0;                                                // 14
    virtual void GetParameterNames(std::vector<std::string>& names) = 0;              // 15
    virtual double GetParameterSum() = 0;                                             // 16
    virtual int ReservedHook17() = 0;                                                 // 17
    virtual void GetParameterRange(int index, double& minimum, double& maximum, double& step,
                                   bool& discrete) = 0;                               // 18
    virtual std::string GetParameterText(int index) = 0;                              // 19
    virtual std::string GetParameterLabel(int index) = 0;                             // 20
    virtual bool GetParameterValueNames(int index, std::vector<std::string>& names) = 0; // 21
    virtual void Prepare(int sampleRate, int blockSize) = 0;                          // 22
    virtual void Release() = 0;                                                       // 23
    virtual int ProcessBlock(const FrameArguments& frame) = 0;                        // 24
    virtual bool ReservedFlag25() = 0;                                                // 25
    virtual bool ReservedFlag26() = 0;                                                // 26
};

// The column layout of GroupParameters for n parameters in the given number of columns:
// -1 separates neighbours of a column, -2 starts a new column, surplus columns are padded.
void GroupParameterLayout(int numParameters, int columns, std::vector<int>& layout);

// A parameter value as its default text ("%f").
std::string ParameterValueText(double value);

#pragma once
// The interface of everything that sits in a rack slot: the 27 processor operations, then the
// 27 rack operations below, then the three of ScriptedProcessor. Slot holders, the player, the
// output stage and the host-level module API drive rack processors only through it. The order of
// the virtual operations is fixed (external libraries call them by position).

#include "engine/Processor2.h"
#include "modules/framework/KeyRecords.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/PanelAppearance.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class ByteBuffer;
class FileTree;
class SignalBuffer;
struct VoderirFrame;
struct ToneSettings;
struct Sprite;
struct MouseState;
class RenderComponent;

namespace juce
{
class AudioProcessorEditor;
class PluginDescription;
}

class VSTHostProcessor : public Processor2
{
public:
    virtual std::string GetDisplayName() = 0;                                          // 27
    virtual bool LoadBinary(const uint8_t* bytes, int size) = 0;                       // 28
    virtual bool SaveState(ByteBuffer& writer, FileTree* resources) = 0;                                    // 29
    virtual bool LoadState(const LoadData& data) = 0;                                  // 30
    virtual bool IsSwitchedOff() = 0;                                                  // 31
    virtual int ReservedHook32() = 0;                                                  // 32
    virtual int ReservedValue33() = 0;                                                 // 33
    virtual int ReservedValue34() = 0;                                                 // 34
    virtual bool AcceptsSpectralInput() = 0;                                           // 35
    virtual bool GetToneSettings(ToneSettings& out) = 0;                               // 36
    virtual const VoderirFrame* ProcessFrame(const VoderirFrame* frame) = 0;           // 37
    virtual int ReservedHook38() = 0;                                                  // 38
    virtual const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) = 0; // 39
    virtual bool ReservedHook40() = 0;                                                 // 40
    virtual int ReservedHook41() = 0;                                                  // 41
    virtual int ReservedHook42() = 0;                                                  // 42
    virtual void InvalidatePanel() = 0;                                                // 43
    virtual void DrawPanel(const Sprite& parent, MouseState& mouse, const KeyRecords& keys,
                           RenderComponent& page) = 0;                                 // 44
    virtual PanelAppearance GetAppearance(int columns) = 0;                            // 45
    virtual void SetSampleRate(double rate, int blockSize) = 0;                        // 46
    virtual void SaveBinary(ByteBuffer& out) = 0;                                      // 47
    virtual juce::AudioProcessorEditor* CreateEditor() = 0;                            // 48
    virtual bool ReservedTriple49(float& a, float& b, float& c) = 0;                   // 49
    virtual int GetParameterRows(int columns) = 0;                                     // 50
    virtual int ReservedHook51() = 0;                                                  // 51
    virtual void GetDescription(juce::PluginDescription& description) = 0;             // 52
    virtual int ReservedHook53() = 0;                                                  // 53

    // Set by the first SetSampleRate; the slot holder prepares a processor once while it is false.
    // Atomic: the audio thread may prepare while the render thread asks.
    std::atomic<bool> prepared { false };
};

// External module libraries call the module API by position in its table of virtual operations,
// so a reordering, an inserted operation or a changed overload breaks every library built
// against it. This pins each operation to its position.
#include "modules/framework/ModuleAPI.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The table position of a virtual operation from its member pointer (Itanium C++ ABI: one plus
// the byte offset into the table; the destructor takes the first two entries).
template <typename Member>
long PositionOf(Member m)
{
    // The layout read below is a pair of pointer-sized words, the function word and an adjustment
    // of the object pointer. Under another size the copy would take the wrong bytes, so the build
    // stops here.
    static_assert(sizeof(Member) == 2 * sizeof(long));
    // The compiler gives no arithmetic on member pointers, so their raw words are copied out;
    // memcpy does this without breaking the aliasing rules.
    long words[2];
    std::memcpy(words, &m, sizeof(words));
    // A virtual operation is stored as an odd number, the offset plus one, while a plain function
    // has its even address here. An operation that lost its "virtual" therefore gives -1, which
    // matches no position in the table.
    if ((words[0] & 1) == 0)
        return -1; // not virtual
    // With 8-byte pointers the third table entry lies at offset 16 and is stored as 17: (17 - 1) /
    // 8 - 1 = 1. The first operation after the two destructor entries thus gets position 1.
    return (words[0] - 1) / long(sizeof(void*)) - 1;
}

// One row of the comparison: the position libraries rely on, the one the compiler gave, and a text
// for the failure message.
struct Entry
{
    long position;
    long actual;
    const char* name;
};

// Works only while the name has a single overload, since the address of an overloaded name is
// ambiguous. Giving one of these operations a second overload stops the build at its row.
#define AT(pos, name) Entry { pos, PositionOf(&ModuleAPI::name), #name }
// The cast picks one overload by its exact signature, so a changed parameter type fails to
// compile. The signature is also part of the text, to tell the overloads apart in a failure.
#define OVERLOAD(pos, name, type) Entry { pos, PositionOf(static_cast<type>(&ModuleAPI::name)), #name " " #type }

// An operation inserted in the middle shifts those after it: one put before ReadLog would move
// ReadLog from 14 to 15 and fail each later row too.
TEST(ModuleAPITable, EveryOperationKeepsItsPosition)
{
    using M = ModuleAPI;
    // Each row carries its own number, so what is checked is the pair of number and name, not the
    // place of the row in this list.
    const Entry table[] = {
        AT(1, Assert), AT(2, ShowMessage), AT(3, TakeMessage), AT(4, CreateChildAPI), AT(5, GetProductName),
        AT(6, IsSandboxed), AT(7, GetSetting), AT(8, ClearDrawList), AT(9, GetDrawList), AT(10, SetVerbose),
        AT(11, IsVerbose), OVERLOAD(12, Log, void (M::*)(const std::string&, bool)),
        OVERLOAD(13, Log, void (M::*)(const char*, bool)), AT(14, ReadLog), AT(15, SetCounterIndex),
        AT(16, GetCounterShare), AT(17, OpenURL), AT(18, Download), AT(19, MakeHostID), AT(20, Reserved20),
        AT(21, OpenPatchFolder), AT(22, CanImport), AT(23, CheckModulations), AT(24, GetHost),
        AT(25, GetHostInfo), AT(26, GetSampleRate), AT(27, GetHostBuffering), AT(28, GetCpuMeters),
        AT(29, GetStepperFlag), AT(30, Reserved30), AT(31, GetCurrentPatch), AT(32, GetSlotInfo),
        AT(33, FindSlotInfo), AT(34, GetSlotInfos), AT(35, SaveHostState), AT(36, ScanPlugins),
        AT(37, GetScanProgress), AT(38, AbortScan), AT(39, GetPluginList), AT(40, GetWidgets),
        AT(41, GetPlayerLock), AT(42, BrowseForFile), AT(43, TakeBrowsedFile), AT(44, RunCommand),
        AT(45, LoadPlugin), AT(46, MovePlugin), OVERLOAD(47, SetFocusParameter, void (M::*)(int)),
        OVERLOAD(48, SetFocusParameter, void (M::*)(PluginHostID, int)), AT(49, GetFocusParameter),
        AT(50, GetFrameIndex), AT(51, SetFrameIndex), AT(52, GetPlayHead), AT(53, RequestTransport),
        AT(54, SetScrub), OVERLOAD(55, GetStyle, const Canvas2::Style& (M::*)()),
        OVERLOAD(56, GetStyle, const Canvas2::Style& (M::*)() const), AT(57, SetWindowSize),
        OVERLOAD(58, GetWindowSize, WindowSize (M::*)()), OVERLOAD(59, GetWindowSize, WindowSize (M::*)(float&)),
        AT(60, GetWindowSprite), AT(61, MakeSprite), AT(62, AddRawSprite),
        OVERLOAD(63, DrawSprite, void (M::*)(const Sprite&, Texture*, float, float)),
        OVERLOAD(64, DrawSprite, void (M::*)(const Sprite&, Texture&, Bounds, float, float)),
        OVERLOAD(65, DrawSprite, void (M::*)(const Sprite&, Texture&, Bounds, float)),
        OVERLOAD(66, DrawSprite, void (M::*)(const Sprite&)),
        OVERLOAD(67, DrawPointLine, void (M::*)(const Sprite&, const float*, int, float, float, float)),
        OVERLOAD(68, DrawPointLine, void (M::*)(const Sprite&, const float*, int, float, float, float, float)),
        AT(69, DrawLine), AT(70, GetColor), OVERLOAD(71, SetColor, void (M::*)(uint32_t)),
        OVERLOAD(72, SetColor, void (M::*)(CanvasColor)), AT(73, DrawOverlay), AT(74, CreateTexture),
        AT(75, LoadTexture), AT(76, CreateButton), AT(77, CreateLabel), AT(78, CreateIconButton),
        AT(79, CreateDarkButton), AT(80, CreateLightButton), AT(81, CreateDisplay), AT(82, InvalidateTextures),
        AT(83, RegisterWidget), AT(84, AddWidget), AT(85, SetDraggedModule), AT(86, GetDraggedModule),
        AT(87, IsHostSwitchedOff), AT(88, SetHostColor), AT(89, GetRenderModulations),
        AT(90, GetProcessModulations), AT(91, GetChainTree), AT(92, GetParameterFlags),
        AT(93, SetParameterFlags), AT(94, FindCableSource), AT(95, IsCableSource), AT(96, Disconnect),
        AT(97, Connect), AT(98, CommitModulations), AT(99, SetInputGain), AT(100, GetInputGain),
        AT(101, SetGate), AT(102, GetGate), AT(103, SetTrackingRange), AT(104, GetTrackingRange),
        AT(105, PrepareRawVoices), AT(106, HasRawVoices), AT(107, RestartRawVoices), AT(108, SetRawVoice),
        AT(109, RenderRawVoices), AT(110, PostAudioEdit),
    };
    // Guards against a row lost while editing the list. A new operation at the end of the class
    // needs a new row and a new count here.
    ASSERT_EQ(std::size(table), 110u);
    // The loop goes on after a mismatch, so one run shows where a shift begins.
    for (const auto& e : table)
        EXPECT_EQ(e.actual, e.position) << e.name;
}
}

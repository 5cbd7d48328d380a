/*
 * Sorts notes into two frames that persist between calls. A derived module is expected to call
 * FollowSource on the frame it filters, then Route for each voice of that same frame, then
 * CountVoices. The ids must come from one source throughout, because a routed voice is matched to
 * its source by id in later frames.
 */
#include "modules/notes/RoutingFilterModule.h"

#include "modules/framework/ModuleAPI.h"
#include "modules/notes/FiniteInput.h"
#include "modules/notes/FollowVoicesById.h"
#include "modules/notes/FrameReference.h"
#include "modules/notes/NoteAdmission.h"

namespace
{
using Voice = VoderirFrame::Voice;

// Ties go to the lowest index, since only a strictly lower level replaces the candidate. The frame
// must hold a voice: index 0 is removed without checking the count.
void RemoveQuietest(VoderirFrame& f)
{
    const int n = f.voices.LiveCount();
    int quietest = 0;
    for (int i = 1; i < n; ++i)
        if (notes::LevelAtLeastOne(f.voices.voices[i].Level()) <
            notes::LevelAtLeastOne(f.voices.voices[quietest].Level()))
            quietest = i;
    f.voices.RemoveVoiceAt(quietest);
}
}

RoutingFilterModule::RoutingFilterModule(ModuleAPI& moduleApi) : SwitchedFilterModule(moduleApi, 2)
{
    rejected.controllers.reserve(notes::controllerCapacity);
    passed.controllers.reserve(notes::controllerCapacity);
    if (modulations != nullptr)
    {
        modulations[kSwitch].SetValue(1.0);
        modulations[kRejectedReference] = notes::FrameReference(&rejected);
        modulations[kPassedReference] = notes::FrameReference(&passed);
    }
    api.SetParameterFlags(0, kSwitch, 3);
}

bool RoutingFilterModule::SwitchOn() const
{
    return processModulations != nullptr && processModulations[kSwitch].Value() > 0.0;
}

void RoutingFilterModule::FollowSource(const VoderirFrame& source)
{
    for (VoderirFrame* f : { &rejected, &passed })
    {
        f->CopyInfo(source);
        f->durationInMs = source.durationInMs;
        FollowVoicesById(*f, source);
    }
}

void RoutingFilterModule::Route(const Voice& in, bool pass, float ms)
{
    // The decision is made once per note, so a later change of the switch or settings leaves a
    // sounding note in its frame.
    if (in.age != 1)
        return;
    VoderirFrame& target = pass ? passed : rejected;
    while (target.voices.LiveCount() >= kMostKept)
        RemoveQuietest(target);
    if (!notes::IsPlayable(double(in.note)))
        return;
    const float level = notes::LevelAtLeastOne(in.Level());
    Voice* v = target.voices.AddVoice(Voice(in.id, in.note, level, float(in.note), in.staccato != 0, 0));
    if (v == nullptr)
        return;
    v->age = 0;
    // A pitch that is not finite falls back to the note number, and such a brightness to 0.
    v->Update(notes::FiniteOr(in.Pitch(), float(in.note)), level, notes::FiniteOr(in.Brightness(), 0.0f), ms);
    v->SetHarmonics(in.harmonics);
}

void RoutingFilterModule::CountVoices()
{
    // The counts are published as atomics so that the panel need not touch the frames themselves.
    rejectedCount.store(rejected.voices.LiveCount(), std::memory_order_relaxed);
    passedCount.store(passed.voices.LiveCount(), std::memory_order_relaxed);
}

void RoutingFilterModule::DrawSwitchRow(const Sprite& parent, MouseState& mouse)
{
    const Sprite switchSprite = MakeSprite(parent, Bounds { 0.0f, 0.705f, 1.0f, 0.29f });
    DrawSwitch(switchSprite, parameterTextures[kSwitch], kSwitch, GetPassedCount() > 0 ? 1.0f : 0.0f, ' ', mouse);
    api.RegisterWidget(api.GetHost(), kSwitch, switchSprite);
}

/*
 * Keeps what one module draws and creates apart from the services the whole rack shares. Sprites
 * and widgets gather in two vectors that callers reach by reference, the colour stays set from one
 * call to the next, and textures are entries of an owned array handed out as bare pointers. Focus,
 * style and audio-edit calls go on to the forward target, with hostId filled in where the module's
 * own slot is meant. The raw voice calls share one bank, which must exist before RestartRawVoices
 * or GetRawVoices is used.
 */
#pragma once
// The module API of one rack slot (and of one page canvas). Services go to the host-level API it
// was made from, with slot 0 standing for its own slot; it answers itself for what belongs to one
// module: the frame's sprite and widget lists, the current colour, a pool of 200 textures (handed
// out from entry 7), the texture factories, a counter table nothing increments, and the sine
// voice bank of partial resynthesis.

#include "modules/framework/ForwardingModuleAPI.h"
#include "modules/framework/RawVoiceBank.h"
#include "render/SecretTexture.h"

#include <memory>
#include <vector>

class SecretModuleAPI : public ForwardingModuleAPI
{
public:
    static constexpr int kPoolSize = 200;
    // textureCount starts from this value, so entries 0 to 6 are not given out and 200 - 7 = 193
    // entries remain for the factories.
    static constexpr int kFirstHandedOut = 7;
    static constexpr int kCounters = 100;

    // hostLevel is taken by reference and serves the forwarded calls later on, so it has to
    // outlive this object.
    SecretModuleAPI(ModuleAPI& hostLevel, int hostId);
    ~SecretModuleAPI() override;

    void ClearDrawList() override; // 8
    // Returns the vector itself, so a caller can edit the list in place. A later AddRawSprite may
    // reallocate it, which invalidates pointers and iterators into it.
    std::vector<Sprite>& GetDrawList() override { return sprites; } // 9
    void SetCounterIndex(int index) override { counterIndex = index; } // 15
    float GetCounterShare(int index) override; // 16
    PluginHostID GetHost() override { return hostId; } // 24
    std::vector<WidgetRecord>& GetWidgets() override { return widgets; } // 40
    void SetFocusParameter(int parameter) override { forward.SetFocusParameter(hostId, parameter); } // 47
    // The slot argument is ignored and hostId takes its place, so both overloads do the same and a
    // caller cannot move the focus to a parameter of another slot this way.
    void SetFocusParameter(PluginHostID, int parameter) override { forward.SetFocusParameter(hostId, parameter); } // 48
    const Canvas2::Style& GetStyle() const override { return forward.GetStyle(); } // 56
    Sprite GetWindowSprite() override; // 60
    Sprite MakeSprite(const Sprite& parent, Bounds bounds, float aspect) override; // 61
    // Appends the record exactly as given, behind those already in the list; the current colour is
    // not applied to it.
    void AddRawSprite(const Sprite& sprite) override { sprites.push_back(sprite); } // 62
    void DrawSprite(const Sprite& sprite, Texture* texture, float aspect, float meter) override; // 63
    void DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float aspect, float meter) override; // 64
    void DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float aspect) override; // 65
    void DrawSprite(const Sprite& sprite) override; // 66
    void DrawPointLine(const Sprite& parent, const float* points, int count, float thickness, float a,
                       float b) override; // 67
    void DrawPointLine(const Sprite& parent, const float* points, int count, float thickness, float a, float b,
                       float c) override; // 68
    void DrawLine(const Sprite& parent, const float* points, int count, float thickness, float a, float b,
                  bool flag) override; // 69
    CanvasColor GetColor() override { return colour; } // 70
    void SetColor(uint32_t argb) override { colour = Color(argb); } // 71
    void SetColor(CanvasColor c) override { colour = c; } // 72
    void DrawOverlay(float a, float b, float c, float d) override; // 73
    Texture* CreateTexture(int kind) override; // 74
    Texture* LoadTexture(const std::string& file, int frame, int frames) override; // 75
    Texture* CreateButton(const char* label, const Canvas2::Style* unused) override; // 76
    Texture* CreateLabel(const char* text, const Canvas2::Style* unused) override; // 77
    Texture* CreateIconButton(const char* svgPath, float x, float y, float w, float h) override; // 78
    Texture* CreateDarkButton(const char* label, const Canvas2::Style* unused) override; // 79
    Texture* CreateLightButton(const char* label, const Canvas2::Style* unused) override; // 80
    Texture* CreateDisplay(const char* caption, const Canvas2::Style* style, bool flat) override; // 81
    void InvalidateTextures() override; // 82
    void RegisterWidget(PluginHostID host, int parameter, const Sprite& sprite) override; // 83
    void AddWidget(const WidgetRecord& widget) override { widgets.push_back(widget); } // 84
    void SetParameterFlags(PluginHostID slot, int parameter, int flags) override; // 93
    void Disconnect(PluginHostID slot, int parameter, int kind) override; // 96
    bool PrepareRawVoices(int, double sampleRate) override; // 105
    // Answers true without looking at the bank, so it says nothing about the result of
    // PrepareRawVoices.
    bool HasRawVoices() override { return true; } // 106
    // The argument is ignored because the module has a single bank. The pointer is used without a
    // null test, so voices must be set by then.
    void RestartRawVoices(int) override { voices->Restart(); } // 107
    void SetRawVoice(int index, float ratio, float level, float secondLevel, bool active, bool restart) override; // 108
    void RenderRawVoices(StereoBlock* block, ModulationDesc*, ModulationDesc*, ModulationDesc*,
                         ModulationDesc*) override; // 109
    // Slot 0 names this module's own slot.
    bool PostAudioEdit(PluginHostID slot, int parameter, const ModulationDesc& descriptor) override // 110
    {
        // With hostId 5, an edit for slot 0 goes out for slot 5, while one for slot 3 goes out
        // unchanged.
        return forward.PostAudioEdit(slot.id == 0 ? PluginHostID(hostId) : slot, parameter, descriptor);
    }

    int GetInvalidations() const { return invalidations; }
    int GetTextureCount() const { return textureCount; }
    SecretTexture* GetPoolEntry(int index) noexcept;
    const RawVoiceBank& GetRawVoices() const noexcept { return *voices; }

    // Images larger than this on either side are refused before they are decoded.
    static constexpr int kLargestImageSide = 8192;

private:
    // The same slot rule that PostAudioEdit applies, as a helper: a change to the meaning of slot
    // 0 has to be made in both places.
    PluginHostID Own(PluginHostID slot) const { return slot.id == 0 ? PluginHostID(hostId) : slot; }
    void AppendLine(const Sprite& parent, const float* points, int count, float thickness, int kind, float a, float b,
                    float c, bool extended);
    // The cast is unchecked and relies on CreateTexture returning a pool entry, which is a
    // SecretTexture. A null result stays null through the cast.
    SecretTexture* NewLitTexture() { return static_cast<SecretTexture*>(CreateTexture(SecretTexture::lit)); }

    int32_t hostId;
    // Owns the textures behind the pointers handed out: callers must not delete them, and the
    // pointers end with this object.
    std::unique_ptr<SecretTexture[]> texturePool;
    int32_t textureCount = kFirstHandedOut;
    // Opaque black until the first SetColor, the top byte being alpha.
    CanvasColor colour = Color(0xff000000);
    int counterIndex = 0;
    int32_t counters[kCounters] = {};
    std::vector<Sprite> sprites;
    std::vector<WidgetRecord> widgets;
    std::unique_ptr<RawVoiceBank> voices;
    int invalidations = 0;
};

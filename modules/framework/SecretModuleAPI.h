#pragma once
// The module API of one rack slot (and of one page canvas). Services go to the host-level API it
// was made from; it answers for its own slot and records the module's drawing: the sprite list
// and the widget list of the frame, and the current colour.

#include "modules/framework/ForwardingModuleAPI.h"

#include <vector>

class SecretModuleAPI : public ForwardingModuleAPI
{
public:
    SecretModuleAPI(ModuleAPI& hostLevel, int hostId);
    ~SecretModuleAPI() override;

    void ClearDrawList() override;
    std::vector<Sprite>& GetDrawList() override { return sprites; }
    void SetCounterIndex(int index) override { counterIndex = index; }
    float GetCounterShare(int) override { return 0.0f; }
    PluginHostID GetHost() override { return hostId; }
    std::vector<WidgetRecord>& GetWidgets() override { return widgets; }
    void SetFocusParameter(int parameter) override { forward.SetFocusParameter(hostId, parameter); }
    void SetFocusParameter(PluginHostID, int parameter) override { forward.SetFocusParameter(hostId, parameter); }
    Sprite MakeSprite(const Sprite& parent, Bounds bounds, float aspect) override;
    void AddRawSprite(const Sprite& sprite) override { sprites.push_back(sprite); }
    void DrawSprite(const Sprite& sprite, Texture* texture, float aspect, float meter) override;
    void DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float aspect, float meter) override;
    void DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float aspect) override;
    void DrawSprite(const Sprite& sprite) override;
    void DrawPointLine(const Sprite& parent, const float* points, int count, float thickness, float a,
                       float b) override;
    void DrawPointLine(const Sprite& parent, const float* points, int count, float thickness, float a, float b,
                       float c) override;
    void DrawLine(const Sprite& parent, const float* points, int count, float thickness, float a, float b,
                  bool flag) override;
    CanvasColor GetColor() override { return colour; }
    void SetColor(uint32_t argb) override { colour = Color(argb); }
    void SetColor(CanvasColor c) override { colour = c; }
    void DrawOverlay(float a, float b, float c, float d) override;
    // Textures come with the renderer's texture pool; until then a module draws into none.
    Texture* CreateTexture(int) override { return nullptr; }
    Texture* LoadTexture(const std::string&, int, int) override { return nullptr; }
    Texture* CreateButton(const char*, const Canvas2::Style*) override { return nullptr; }
    Texture* CreateLabel(const char*, const Canvas2::Style*) override { return nullptr; }
    Texture* CreateIconButton(const char*, float, float, float, float) override { return nullptr; }
    Texture* CreateDarkButton(const char*, const Canvas2::Style*) override { return nullptr; }
    Texture* CreateLightButton(const char*, const Canvas2::Style*) override { return nullptr; }
    Texture* CreateDisplay(const char*, const Canvas2::Style*, bool) override { return nullptr; }
    void InvalidateTextures() override { ++invalidations; }
    void RegisterWidget(PluginHostID host, int parameter, const Sprite& sprite) override;
    void AddWidget(const WidgetRecord& widget) override { widgets.push_back(widget); }
    void SetParameterFlags(PluginHostID slot, int parameter, int flags) override;
    void Disconnect(PluginHostID slot, int parameter, int kind) override;

    int GetInvalidations() const { return invalidations; }

private:
    PluginHostID Own(PluginHostID slot) const { return slot.id == 0 ? PluginHostID(hostId) : slot; }
    void AppendLine(const Sprite& parent, int kind, const float* points, int count, float thickness, float a, float b);

    int32_t hostId;
    std::vector<Sprite> sprites;
    std::vector<WidgetRecord> widgets;
    CanvasColor colour = Color(0xffffffff);
    int counterIndex = 0;
    int invalidations = 0;
};

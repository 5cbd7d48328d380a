#include "modules/framework/SecretModuleAPI.h"

SecretModuleAPI::SecretModuleAPI(ModuleAPI& hostLevel, int slot) : ForwardingModuleAPI(hostLevel), hostId(slot)
{
    sprites.reserve(64);
    widgets.reserve(32);
}

SecretModuleAPI::~SecretModuleAPI() = default;

void SecretModuleAPI::ClearDrawList()
{
    sprites.clear();
    widgets.clear();
}

Sprite SecretModuleAPI::MakeSprite(const Sprite& parent, Bounds bounds, float aspect)
{
    Sprite p = parent;
    if (p.hh < 0.0f) // a flipped parent lays out from its other edge
    {
        p.yy += p.hh;
        p.hh = -p.hh;
    }
    const Sprite child = p.SubSprite(bounds);
    return aspect != 0.0f ? child.FitAspect(aspect) : child;
}

void SecretModuleAPI::DrawSprite(const Sprite& sprite, Texture* texture, float, float meter)
{
    Sprite s = sprite;
    s.texture = texture;
    s.meter = meter;
    sprites.push_back(s);
}

void SecretModuleAPI::DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float aspect, float meter)
{
    DrawSprite(MakeSprite(parent, bounds, 0.0f), &texture, aspect, meter);
}

void SecretModuleAPI::DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float aspect)
{
    DrawSprite(parent, texture, bounds, aspect, 0.0f);
}

void SecretModuleAPI::DrawSprite(const Sprite& sprite)
{
    Sprite s = sprite;
    s.color = colour;
    sprites.push_back(s);
}

void SecretModuleAPI::AppendLine(const Sprite& parent, int kind, const float* points, int count, float thickness,
                                 float a, float b)
{
    Sprite s = parent;
    s.InitLine(kind, points, count, thickness, a, b);
    s.color = colour;
    sprites.push_back(s);
}

void SecretModuleAPI::DrawPointLine(const Sprite& parent, const float* points, int count, float thickness, float a,
                                    float b)
{
    AppendLine(parent, Sprite::pointLine, points, count, thickness, a, b);
}

void SecretModuleAPI::DrawPointLine(const Sprite& parent, const float* points, int count, float thickness, float a,
                                    float b, float)
{
    AppendLine(parent, Sprite::pointLine, points, count, thickness, a, b);
}

void SecretModuleAPI::DrawLine(const Sprite& parent, const float* points, int count, float thickness, float a,
                               float b, bool flag)
{
    AppendLine(parent, flag ? Sprite::piecewiseLine : Sprite::line, points, count, thickness, a, b);
}

void SecretModuleAPI::DrawOverlay(float a, float b, float c, float d)
{
    Sprite s;
    s.kind = Sprite::light;
    s.xx = a;
    s.yy = b;
    s.ww = c;
    s.hh = d;
    sprites.push_back(s);
}

void SecretModuleAPI::RegisterWidget(PluginHostID host, int parameter, const Sprite& sprite)
{
    WidgetRecord w;
    w.host = Own(host);
    w.parameter = parameter;
    w.parameterFlags = forward.GetParameterFlags(w.host, parameter);
    w.sprite = sprite;
    widgets.push_back(w);
}

void SecretModuleAPI::SetParameterFlags(PluginHostID slot, int parameter, int flags)
{
    forward.SetParameterFlags(Own(slot), parameter, flags);
}

void SecretModuleAPI::Disconnect(PluginHostID slot, int parameter, int kind)
{
    forward.Disconnect(Own(slot), parameter, kind);
}

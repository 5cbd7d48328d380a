#pragma once
// The drawing style record that the module interface answers (ModuleAPI::GetStyle). Its layout is
// shared with module libraries. The member defaults are the "default" depth of "style.txt".

#include <cstdint>

namespace Canvas2
{
    struct Style
    {
        bool dark = false;
        bool flat = false;
        float titleColor = 0.65f;       // greys 0..1
        float labelColor = 0.65f;
        float backgroundColor = 0.2f;
        float knobTextColor = 0.63f;
        float knobColor = 0.3f;
        int32_t font = 1;
        float scale = 1.0f;
    };

    static_assert (sizeof (Style) == 32);

    // The "flat" depth of "style.txt": base's greys replaced by the flat ones, its other fields kept.
    inline Style FlatStyle (Style base = {})
    {
        base.flat = true;
        base.titleColor = 0.5f;
        base.labelColor = 0.4f;
        base.backgroundColor = 0.15f;
        base.knobTextColor = 0.5f;
        base.knobColor = 0.4f;
        return base;
    }
}

/*
 * Gives a module its own drawing list, texture pool and bank of sine voices on top of the
 * host-level API. The drawing calls funnel into the one-argument DrawSprite, which stamps the
 * current colour on a copy and appends it to the list; ClearDrawList empties that list and the
 * widget records for a new round. Textures are handed out in order from a fixed pool and filled by
 * an image or a drawn face. Parameter calls pass their slot through Own before going on to the
 * host level.
 */
#include "modules/framework/SecretModuleAPI.h"

#include "app/UserDataFolder.h"
#include "modules/framework/ImageHeader.h"
#include "modules/framework/ImageFileCheck.h"
#include "modules/framework/JpegDecoder.h"
#include "modules/framework/TextureFaces.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace
{
// Image files above this size are not read.
constexpr juce::int64 kLargestImageFile = 64 * 1024 * 1024;

// Relative names are looked up in the user data folder; absolute paths are taken as they are.
juce::File ImageFile(const std::string& name)
{
    const auto path = juce::String::fromUTF8(name.c_str());
    if (juce::File::isAbsolutePath(path))
        return juce::File(path);
    return juce::File(juce::String::fromUTF8(GetUserDataFolder().c_str())).getChildFile(path);
}
} // namespace

SecretModuleAPI::SecretModuleAPI(ModuleAPI& hostLevel, int slot)
    : ForwardingModuleAPI(hostLevel), hostId(slot), texturePool(std::make_unique<SecretTexture[]>(kPoolSize)),
      voices(std::make_unique<RawVoiceBank>())
{
    sprites.reserve(16);
    widgets.reserve(32);
}

SecretModuleAPI::~SecretModuleAPI() = default;

void SecretModuleAPI::ClearDrawList()
{
    sprites.clear();
    widgets.clear();
}

float SecretModuleAPI::GetCounterShare(int index)
{
    if (index < 0 || index >= kCounters)
        return 0.0f;
    int64_t sum = 0;
    for (auto c : counters)
        sum += c;
    // The added 1 avoids dividing by zero while all counters are 0, and keeps the shares adding up
    // to just under 1: a counter of 3 in a sum of 9 gives 0.3.
    return float(counters[index]) / float(sum + 1);
}

Sprite SecretModuleAPI::GetWindowSprite()
{
    float dpi = 0.0f;
    const auto size = forward.GetWindowSize(dpi);
    return Sprite(size.width, size.height);
}

Sprite SecretModuleAPI::MakeSprite(const Sprite& parent, Bounds bounds, float aspect)
{
    // A negative height means the bounds were given from the other edge: y 0.8 with h -0.3 becomes
    // y 0.5 with h 0.3, the same area.
    if (bounds.h < 0.0f) // turned upright first
    {
        bounds.y += bounds.h;
        bounds.h = -bounds.h;
    }
    const Sprite child = MakePlainSprite(parent, bounds);
    // An aspect of 0 means that the shape is left as the bounds give it.
    return aspect != 0.0f ? child.FitAspect(aspect) : child;
}

void SecretModuleAPI::DrawSprite(const Sprite& sprite, Texture* texture, float aspect, float meter)
{
    Sprite s = aspect != 0.0f ? sprite.FitAspect(aspect) : sprite;
    s.meter = meter;
    s.texture = texture;
    // The texture is told the size it will cover, so this has to come after FitAspect. A null
    // texture, or one of another class, is passed over by the cast but still recorded in the
    // sprite.
    if (auto* t = dynamic_cast<SecretTexture*>(texture))
        t->SetPixelSize(s.ww, s.hh);
    DrawSprite(s);
}

void SecretModuleAPI::DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float aspect, float meter)
{
    DrawSprite(MakePlainSprite(parent, bounds), &texture, aspect, meter);
}

void SecretModuleAPI::DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float aspect)
{
    // No meter of its own: the plain sprite's (0).
    const Sprite s = MakePlainSprite(parent, bounds);
    DrawSprite(s, &texture, aspect, s.meter);
}

void SecretModuleAPI::DrawSprite(const Sprite& sprite)
{
    Sprite s = sprite;
    // The colour is fixed at the time of the call: later colour changes do not touch sprites
    // already in the list, and a colour the caller put in the sprite is replaced.
    s.color = colour;
    sprites.push_back(s);
}

void SecretModuleAPI::AppendLine(const Sprite& parent, const float* points, int count, float thickness, int kind,
                                 float a, float b, float c, bool extended)
{
    if (count == 0)
        return;
    // Thickness is in window heights; with no window size known yet it stays the parent's.
    const float reported = float(forward.GetWindowSize().height);
    const float windowHeight = reported > 0.0f ? reported : parent.hh;
    // A parent 200 high in a window of 800 turns thickness 1 into 0.25; half the parent is the
    // most a line gets. If both heights are 0 the quotient is NaN, and fmin then returns 0.5.
    const float t = std::fmin(parent.hh / windowHeight * thickness, 0.5f);
    // The parent goes into the list ahead of its line, so one line call adds two sprites.
    DrawSprite(parent);
    Sprite line = parent;
    if (extended)
        line.InitLineEx(kind, points, count, t, a, b, c);
    else
        line.InitLine(kind, points, count, t, a, b);
    DrawSprite(line);
}

void SecretModuleAPI::DrawPointLine(const Sprite& parent, const float* points, int count, float thickness, float a,
                                    float b)
{
    AppendLine(parent, points, count, thickness, Sprite::pointLine, a, b, 0.0f, false);
}

void SecretModuleAPI::DrawPointLine(const Sprite& parent, const float* points, int count, float thickness, float a,
                                    float b, float c)
{
    AppendLine(parent, points, count, thickness, Sprite::pointLine, a, b, c, true);
}

void SecretModuleAPI::DrawLine(const Sprite& parent, const float* points, int count, float thickness, float a,
                               float b, bool flag)
{
    AppendLine(parent, points, count, thickness, flag ? Sprite::piecewiseLine : Sprite::line, a, b, 0.0f, false);
}

void SecretModuleAPI::DrawOverlay(float a, float b, float c, float d)
{
    Sprite s = GetWindowSprite();
    s.kind = Sprite::light;
    // The four values replace the window's position and size as they are, with no scaling to the
    // window.
    s.xx = a;
    s.yy = b;
    s.ww = c;
    s.hh = d;
    DrawSprite(s);
}

SecretTexture* SecretModuleAPI::GetPoolEntry(int index) noexcept
{
    // Checked against the pool size, not textureCount, so entries not yet handed out can be
    // reached too.
    return index >= 0 && index < kPoolSize ? &texturePool[size_t(index)] : nullptr;
}

Texture* SecretModuleAPI::CreateTexture(int kind)
{
    if (textureCount >= kPoolSize) // the pool is spent: the module draws into none
        return nullptr;
    // The pool is a fixed array, so handing out another entry never moves the earlier ones and
    // their pointers stay good.
    auto& t = texturePool[size_t(textureCount++)];
    t.kind = kind;
    return &t;
}

Texture* SecretModuleAPI::LoadTexture(const std::string& file, int frame, int frames)
{
    // The checks on the file and its image come before CreateTexture, so a file that fails them
    // uses up no pool entry.
    if (frames <= 0 || frame < 0 || frame >= frames)
        return nullptr;
    const auto f = ImageFile(file);
    if (! f.existsAsFile() || f.getSize() > kLargestImageFile)
        return nullptr;
    juce::MemoryBlock bytes;
    if (! f.loadFileAsData(bytes))
        return nullptr;
    // The size is read from the header before decoding, so a small file that declares a huge image
    // is turned away before memory is set aside for its pixels.
    int declaredWidth = 0, declaredHeight = 0;
    if (! ReadImageHeaderSize(static_cast<const uint8_t*>(bytes.getData()), bytes.getSize(), declaredWidth,
                              declaredHeight)
        || declaredWidth <= 0 || declaredHeight <= 0 || declaredWidth > kLargestImageSide
        || declaredHeight > kLargestImageSide)
        return nullptr;
    if (IsPngSignature(static_cast<const uint8_t*>(bytes.getData()), bytes.getSize()))
    {
        juce::MemoryBlock checked;
        if (! RebuildCheckedPng(static_cast<const uint8_t*>(bytes.getData()), bytes.getSize(), kLargestImageSide,
                                checked))
            return nullptr;
        bytes = std::move(checked);
    }
    // Fetched only now because the PNG branch may have replaced the buffer, which would leave an
    // earlier pointer dangling.
    const auto* data = static_cast<const uint8_t*>(bytes.getData());
    const auto image = IsJpegSignature(data, bytes.getSize())
                           ? DecodeJpeg(data, bytes.getSize(), kLargestImageSide)
                           : juce::ImageFileFormat::loadFrom(bytes.getData(), bytes.getSize());
    // A strip with fewer pixels across than frames has no whole pixel per frame: 10 / 16 is 0.
    if (! image.isValid() || image.getWidth() / frames <= 0)
        return nullptr;
    // The cast holds because CreateTexture returns only pool entries, which are SecretTexture
    // objects, or null.
    auto* texture = static_cast<SecretTexture*>(CreateTexture(SecretTexture::bitmap));
    if (texture == nullptr)
        return nullptr;
    // One frame of a film strip of frames side by side, recorded as the pixels lie in an ARGB image.
    const int frameWidth = image.getWidth() / frames;
    texture->pixelWidth = frameWidth;
    texture->pixelHeight = image.getHeight();
    juce::Image argb = image.convertedToFormat(juce::Image::ARGB);
    // Multiplying before dividing spreads leftover pixels over the strip: at 103 pixels and 4
    // frames, each is 25 wide and frame 3 starts at 309 / 4 = 77, not 75, still ending inside the
    // image.
    const juce::Image::BitmapData pixels(argb, frame * image.getWidth() / frames, 0, frameWidth, image.getHeight(),
                                         juce::Image::BitmapData::readOnly);
    if (pixels.pixelStride == 4)
        texture->colourList.Bitmap(pixels.data, pixels.lineStride, frameWidth, image.getHeight());
    return texture;
}

Texture* SecretModuleAPI::CreateButton(const char* label, const Canvas2::Style*)
{
    // The style argument has no effect here; the face is drawn with GetStyle(). A null texture is
    // handed on to the caller.
    SecretTexture* t = NewLitTexture();
    if (t != nullptr)
        TextureFaces::Button(*t, label, GetStyle());
    return t;
}

Texture* SecretModuleAPI::CreateLabel(const char* text, const Canvas2::Style*)
{
    SecretTexture* t = NewLitTexture();
    if (t != nullptr)
        TextureFaces::Label(*t, text);
    return t;
}

Texture* SecretModuleAPI::CreateIconButton(const char* svgPath, float x, float y, float w, float h)
{
    SecretTexture* t = NewLitTexture();
    if (t != nullptr)
        TextureFaces::IconButton(*t, svgPath, x, y, w, h, GetStyle());
    return t;
}

Texture* SecretModuleAPI::CreateDarkButton(const char* label, const Canvas2::Style*)
{
    SecretTexture* t = NewLitTexture();
    if (t != nullptr)
        TextureFaces::DarkButton(*t, label);
    return t;
}

Texture* SecretModuleAPI::CreateLightButton(const char* label, const Canvas2::Style*)
{
    SecretTexture* t = NewLitTexture();
    if (t != nullptr)
        TextureFaces::LightButton(*t, label);
    return t;
}

Texture* SecretModuleAPI::CreateDisplay(const char* caption, const Canvas2::Style* style, bool flat)
{
    SecretTexture* t = NewLitTexture();
    // Unlike the button and label calls, this one honours a style passed in and uses GetStyle()
    // only when there is none.
    if (t != nullptr)
        TextureFaces::Display(*t, caption, style != nullptr ? *style : GetStyle(), flat);
    return t;
}

void SecretModuleAPI::InvalidateTextures()
{
    ++invalidations;
    // Only entries handed out so far are visited, and empty ones are skipped before their first
    // list is touched.
    for (int i = 0; i < textureCount; ++i)
        if (! texturePool[size_t(i)].IsEmpty())
            texturePool[size_t(i)].GetList(0).changed = true;
}

void SecretModuleAPI::RegisterWidget(PluginHostID host, int parameter, const Sprite& sprite)
{
    WidgetRecord w;
    w.host = Own(host);
    w.parameter = parameter;
    // The flags are a snapshot taken at registration, looked up under the resolved host id; later
    // changes do not reach this record.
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

bool SecretModuleAPI::PrepareRawVoices(int, double sampleRate)
{
    // The bank's storage is fixed, so preparing only stores the rate and has no way to fail.
    voices->Prepare(sampleRate);
    return true;
}

void SecretModuleAPI::SetRawVoice(int index, float ratio, float level, float secondLevel, bool active, bool restart)
{
    // Only an index above the bank's last voice, 127, is logged; an ignored call passes silently.
    if (voices->Set(index, ratio, level, secondLevel, active, restart) == RawVoiceBank::SetResult::indexTooHigh)
        forward.Log("RAW voice higher than 127", true);
}

void SecretModuleAPI::RenderRawVoices(StereoBlock* block, ModulationDesc*, ModulationDesc*, ModulationDesc*,
                                      ModulationDesc*)
{
    // The four modulation arguments have no effect on the voices.
    if (block != nullptr)
        voices->Render(*block);
}

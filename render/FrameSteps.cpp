/*
 * Runs the pages of the stack from the top down and passes each fitting one to the sink with the
 * textures it needs placed. Input flows the same way: the first page takes all keys, and a
 * blocking page mutes the pointer for those after it.
 */
#include "render/FrameSteps.h"

#include "render/RenderComponent.h"
#include "render/SecretTexture.h"
#include "ui/View.h"

void CollectTextures (const std::vector<Sprite>& sprites, bool changed, std::set<Texture*>& textures)
{
    for (const Sprite& s : sprites)
    {
        if (s.kind != Sprite::quad || s.texture == nullptr)
            continue;
        // A dirty texture whose list 0 is empty is left out; the set holds a texture shared by
        // several quads once.
        if (changed || (s.texture->IsDirty() && s.texture->GetList (0).GetLength() != 0))
            textures.insert (s.texture);
    }
}

void RunFrameViews (RenderComponent& loop, int width, int height, bool rollPointer, bool sizeChanged,
                    FrameViewSink& sink)
{
    loop.BeginFrame (width, height, rollPointer, sizeChanged);

    std::vector<KeyEvent> keys;
    keys.reserve (EventFifo::capacity);
    for (KeyEvent k; loop.GetEventFifo().Pop (k);)
        keys.push_back (k);

    const int count = static_cast<int> (loop.GetViewCount());
    std::vector<View*> views;
    for (int i = count - 1; i >= 0; --i)
        views.push_back (loop.GetView (i));

    for (size_t i = 0; i < views.size(); ++i)
    {
        View* view = views[i];
        const std::vector<Sprite>& sprites = loop.RunView (Sprite (width, height), view, keys);
        keys.clear();
        const bool changed = view->TakeChanged();
        std::set<Texture*> textures;
        CollectTextures (sprites, changed, textures);

        // With two pages the top one belongs on layer 1 and the other on layer 0; a lone page
        // belongs on layer 0.
        const int expectedLayer = (i == 0 && count == 2) ? 1 : 0;
        if (view->GetLayer() == expectedLayer)
            sink.TakeView (expectedLayer, *view, sprites, textures, changed);
        else
            loop.CloseAllViews();
        // Set after the page's own run, so the mute does not reach the blocking page itself.
        if (view->BlocksPointer())
            loop.FramePointer().mute = 1;
    }
    loop.CollectClosedViews();
}

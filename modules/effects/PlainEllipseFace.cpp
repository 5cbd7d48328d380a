#include "modules/effects/PlainEllipseFace.h"

#include "render/CanvasColor.h"
#include "render/DrawCommandList.h"
#include "render/Texture.h"

void DrawPlainEllipseFace(Texture* tex)
{
    if (tex == nullptr)
        return;
    tex->Clear();
    tex->GetList(0).ColouredEllipse(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, CanvasColor(0.5f, 0.5f, 0.5f, 230.0f / 255.0f));
    tex->GetList(2).ColouredEllipse(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, CanvasColor(1.0f, 1.0f, 1.0f, 1.0f));
}

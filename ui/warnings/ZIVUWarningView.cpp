/*
 * Fills the general download page with a fixed label, body text and address, so that callers
 * supply only the message.
 */
#include "ui/warnings/ZIVUWarningView.h"

#include "ui/warnings/ProductPages.h"

ZIVUWarningView::ZIVUWarningView (ModuleAPI& canvas, MainComponent& component, std::string message)
    : DownloadPluginWarningView (canvas, component, std::move (message), Body(), buttonLabel, product_pages::zivu.address)
{
}

std::string ZIVUWarningView::Body()
{
    return NameMaker ("ZIVU is an awesome open-source guitar effects package by", product_pages::zivu);
}

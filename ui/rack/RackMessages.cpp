/*
 * Chooses a page for a message by searching its text for known names, case-sensitively.
 * MakeMessagePage does not test for the graphics memory message, so callers must check
 * IsGraphicsMemoryMessage first.
 */
#include "ui/rack/RackMessages.h"

#include "render/WarningView.h"
#include "ui/MainComponent.h"
#include "ui/warnings/DownloadPluginWarningView.h"
#include "ui/warnings/ProductPages.h"
#include "ui/warnings/ZIVUWarningView.h"

namespace
{
    bool Holds (const std::string& message, const char* part) { return message.find (part) != std::string::npos; }
}

bool IsGraphicsMemoryMessage (const std::string& message) { return Holds (message, "graphics memory"); }

View* MakeMessagePage (const std::string& message, ModuleAPI& canvas, MainComponent& component)
{
    using namespace product_pages;
    // The first match wins: a message naming both "Surge XT" and "ZIVU" gets the Surge XT page.
    if (Holds (message, "Surge XT"))
        return new DownloadPluginWarningView (canvas, component, message, "Surge XT is an awesome open-source synthesizer.",
                                              "DOWNLOAD SURGE XT", surgeXT.address);
    if (Holds (message, "ZIVU"))
        return new ZIVUWarningView (canvas, component, message);
    if (Holds (message, "Podolski"))
        return new DownloadPluginWarningView (canvas, component, message,
                                              NameMaker ("Podolski a free lightweight synth by", podolski),
                                              "DOWNLOAD PODOLSKI", podolski.address);
    // Any other text, even an empty one, ends here, so the result is a newly allocated page and
    // never null.
    return new WarningView (canvas, &component, message);
}

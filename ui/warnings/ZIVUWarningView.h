#pragma once
// The download page of the free effects package ZIVU, whose product page is fixed.

#include "ui/warnings/DownloadPluginWarningView.h"

class ZIVUWarningView : public DownloadPluginWarningView
{
public:
    static constexpr const char* buttonLabel = "DOWNLOAD ZIVU";

    ZIVUWarningView (ModuleAPI& canvas, MainComponent& component, std::string message);

    static std::string Body();
};

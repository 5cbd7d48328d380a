#pragma once
// The page the rack opens for a pending user message of the host interface: a download page for
// the free plug-ins and effects a patch may name, a plain warning for anything else. The message
// that the graphics memory ran out is the rack's own business and gets no page.

#include <string>

class MainComponent;
class ModuleAPI;
class View;

bool IsGraphicsMemoryMessage (const std::string& message);
View* MakeMessagePage (const std::string& message, ModuleAPI& canvas, MainComponent& component);

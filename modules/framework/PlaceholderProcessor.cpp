/*
 * Moves the type, patch text, reason and kept entries into const members that stay as given.
 */
#include "modules/framework/PlaceholderProcessor.h"

PlaceholderProcessor::PlaceholderProcessor(std::string t, std::string text, std::string why, std::vector<Entry> kept)
    : JUCEVSTHostProcessor(moduleHostProcessor), type(std::move(t)), blockText(std::move(text)), reason(std::move(why)),
      entries(std::move(kept))
{
}

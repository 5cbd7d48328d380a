/*
 * Turns parsed preference trees into settings and formats the main preferences as text. Each
 * reader walks the root's children in file order, so a repeated name takes its last value, and
 * names it does not find leave the caller's values as they were. Values come through SingleValue
 * and the two number parsers, which answer 0 for text without a number, so malformed input ends in
 * a defined value.
 */
#include "app/PreferenceFiles.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
// The child's single value, empty when it has none or several.
std::string SingleValue(const TreeTextNode& child)
{
    return child.children.size() == 1 && child.children.front() != nullptr ? child.children.front()->GetText(false)
                                                                             : std::string {};
}

// The pages write "name : Type"; older files carry the type word as the name.
bool RootIs(const TreeTextNode& root, const char* word)
{
    return root.name == word || root.value == word;
}

} // namespace

int ParseLeadingInt(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    // strtol saturates at the limits of long, which may be wider than int, hence the two clamps:
    // "99999999999" gives INT_MAX.
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str())
        return 0;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

double ParseLeadingDouble(const std::string& text)
{
    // Only decimal notation: no hexadecimal floats, no "inf" or "nan" words.
    const char* s = text.c_str();
    while (*s == ' ')
        ++s;
    const char* digits = (*s == '-' || *s == '+') ? s + 1 : s;
    // Tested past the sign, so "-inf" is refused as well as "inf".
    if (! ((*digits >= '0' && *digits <= '9') || *digits == '.'))
        return 0.0;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return 0.0;
    // A lone "." passes the checks above but leaves end at s and gives 0; "1e39" exceeds FLT_MAX
    // and gives 0 too.
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // Numbers a float cannot hold count as no number.
    return end == s || ! (std::fabs(v) <= double(FLT_MAX)) ? 0.0 : v;
}

void ReadMainPreferences(const TreeTextNode& root, MainPreferences& preferences)
{
    for (const auto& child : root.children)
    {
        if (child == nullptr)
            continue;
        if (child->name == "input gain")
        {
            // A stored 15 gives 0.75, while 30 gives 1.5 and is limited to 1; a missing value
            // gives 0.
            const double v = ParseLeadingInt(SingleValue(*child)) / 20.0;
            preferences.inputGain = float(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v);
        }
        else if (child->name == "threading")
        {
            preferences.threading = SingleValue(*child);
            preferences.hasThreading = true;
        }
        else if (child->name == "gate")
            preferences.gate = float(ParseLeadingDouble(SingleValue(*child)));
    }
}

void ReadDirectoryPreferences(const TreeTextNode& root, std::map<std::string, std::string>& settings)
{
    if (! RootIs(root, "Directories"))
        return;
    for (const auto& child : root.children)
        if (child != nullptr)
        {
            // A child with no value or several still creates its setting, as an empty string.
            std::string value = SingleValue(*child);
            StripQuotesInPlace(value);
            settings[child->name] = std::move(value);
        }
}

void ReadStylePreferences(const TreeTextNode& root, Canvas2::Style& style)
{
    if (! RootIs(root, "Style"))
        return;
    for (const auto& child : root.children)
    {
        // Both known names, "depth" and "scale", have five letters; a new name of another length
        // would be skipped here.
        if (child == nullptr || child->name.size() != 5)
            continue;
        // A preset replaces the whole style, so a scale read earlier in the file is lost; only one
        // that follows the preset survives.
        if (child->name == "depth" && child->children.size() == 1)
        {
            const std::string value = SingleValue(*child);
            if (value == "default")
                style = Canvas2::Style {};
            else if (value == "flat")
                style = Canvas2::FlatStyle();
        }
        else if (child->name == "scale")
        {
            const double scale = ParseLeadingDouble(SingleValue(*child));
            // Too small or unreadable scales fall back to 1, not to the 0.5 limit; there is no
            // upper limit.
            style.scale = scale < 0.5 ? 1.0f : float(scale);
        }
    }
}

bool ReadNetworkPreferences(const TreeTextNode& root, const std::string& productName)
{
    static const std::string remote = " Remote";
    if (root.name != "Server")
        return false;
    // The leading space counts: "Strandel Remote" matches, a bare "Remote" does not.
    if (productName.size() >= remote.size()
        && productName.compare(productName.size() - remote.size(), remote.size(), remote) == 0)
        return false;
    return root.FindChild("name") != nullptr;
}

std::string MainPreferencesText(float inputGain, float gate, const std::string& threading)
{
    ByteBuffer b;
    b.AppendKeyString("strandel 3 : Strandel 3", "", true);
    b.AppendKeyString("{", "", true);
    // Rounds to the nearest twentieth, the inverse of the reader's division: 0.75 is written as
    // 15.
    b.AppendKeyInt("input gain : ", int(std::floor(inputGain * 20.0f + 0.5f)), true);
    b.AppendKeyFloat("gate : ", gate, true);
    if (! threading.empty())
        b.AppendKeyString("threading : ", threading.c_str(), true);
    b.AppendKeyString("}", "", true);
    return b.ToIndentedText();
}

#include "app/ValueTreeAccess.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier valueProperty("value");

// The value of the first child named key, or a void var.
juce::var ChildValue(const juce::ValueTree& tree, const juce::String& key)
{
    const auto child = tree.getChildWithName(key);
    return child.isValid() ? child.getProperty(valueProperty) : juce::var();
}

// The text's number, or NaN when it is not one. JUCE's own integer reading overflows on long
// digit runs, so every number goes through the double reader and is checked here.
double ReadNumber(const juce::var& value)
{
    if (value.isVoid())
        return std::numeric_limits<double>::quiet_NaN();
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return double(value);
    const auto text = value.toString().trim();
    if (text.isEmpty() || !text.containsOnly("0123456789+-.eE"))
        return std::numeric_limits<double>::quiet_NaN();
    return text.getDoubleValue();
}

template <typename Int>
Int ReadInteger(const juce::ValueTree& tree, const juce::String& key, Int fallback)
{
    const double number = ReadNumber(ChildValue(tree, key));
    if (std::isnan(number))
        return fallback;
    // The limits as doubles: the upper one rounds up past the type's range, so compare with >=.
    constexpr double low = double(std::numeric_limits<Int>::min());
    constexpr double high = double(std::numeric_limits<Int>::max());
    if (number <= low)
        return std::numeric_limits<Int>::min();
    if (number >= high)
        return std::numeric_limits<Int>::max();
    return Int(number);
}

void WriteChildValue(juce::ValueTree& tree, const juce::String& key, const juce::var& value)
{
    auto child = tree.getChildWithName(key);
    if (!child.isValid())
    {
        child = juce::ValueTree(key);
        tree.appendChild(child, nullptr);
    }
    child.setProperty(valueProperty, value, nullptr);
}
} // namespace

juce::String ReadValueTreeString(const juce::ValueTree& tree, const juce::String& key, const juce::String& fallback)
{
    const auto value = ChildValue(tree, key);
    return value.isVoid() ? fallback : value.toString();
}

juce::String ReadValueTreeString64(const juce::ValueTree& tree, const juce::String& key, const juce::String& fallback)
{
    return ReadValueTreeString(tree, key + "-64", fallback);
}

int ReadValueTreeInt(const juce::ValueTree& tree, const juce::String& key, int fallback)
{
    return ReadInteger<int>(tree, key, fallback);
}

juce::int64 ReadValueTreeInt64(const juce::ValueTree& tree, const juce::String& key, juce::int64 fallback)
{
    return ReadInteger<juce::int64>(tree, key, fallback);
}

double ReadValueTreeDouble(const juce::ValueTree& tree, const juce::String& key, double fallback)
{
    const double number = ReadNumber(ChildValue(tree, key));
    return std::isfinite(number) ? number : fallback;
}

void WriteValueTreeInt(juce::ValueTree& tree, const juce::String& key, int value)
{
    WriteChildValue(tree, key, value);
}

void WriteValueTreeInt64(juce::ValueTree& tree, const juce::String& key, juce::int64 value)
{
    WriteChildValue(tree, key, value);
}

void WriteValueTreeDouble(juce::ValueTree& tree, const juce::String& key, double value)
{
    WriteChildValue(tree, key, value);
}

void WriteValueTreeString(juce::ValueTree& tree, const juce::String& key, const juce::String& value)
{
    WriteChildValue(tree, key, value);
}

void WriteValueTreeText(juce::ValueTree& tree, const juce::String& key, const juce::String& text, bool both)
{
    WriteChildValue(tree, key + "-64", text);
    if (both)
        WriteChildValue(tree, key + "-32", text);
}

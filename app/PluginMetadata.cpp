/*
 * Keeps three maps of per-plug-in settings in memory, with one small record file per name behind
 * them. Load refills the maps from a folder, the getters and setters touch only the maps, and Save
 * writes one name back, so a setter's change reaches the disk only through a later Save. Names
 * pass through SafeKey before they index a map or form a path.
 */
#include "app/PluginMetadata.h"

juce::String PluginMetadata::SafeKey(const juce::String& name)
{
    // Different names can end up sharing a key: "a/b" and "a_b" both give "a_b".
    return name.replace("..", "_").replaceCharacters("/\\", "__");
}

juce::File PluginMetadata::RecordFile(const juce::File& folder, const juce::String& name)
{
    const auto file = folder.getChildFile(SafeKey(name)).withFileExtension(".txt");
    // Catches names that resolve elsewhere, such as an empty one, which yields the folder itself.
    return file.getParentDirectory() == folder ? file : juce::File();
}

void PluginMetadata::Load(const juce::File& folder)
{
    const juce::ScopedLock sl(lock);
    marked.clear();
    values.clear();
    flags.clear();
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*.txt", juce::File::findFiles))
    {
        // JUCE's reads answer 0 past the end: a short record reads as zeros, a long one is cut.
        juce::FileInputStream in(entry.getFile());
        const bool mark = in.openedOk() && in.readByte() != 0;
        const int value = in.openedOk() ? in.readInt() : 0;
        const bool flag = in.openedOk() && in.readByte() != 0;
        const auto key = SafeKey(entry.getFile().getFileNameWithoutExtension());
        if (mark)
            marked[key] = true;
        if (flag)
            flags[key] = true;
        // Stored even when 0, so after a load GetValue answers 0 for this key rather than the
        // caller's fallback.
        values[key] = value;
    }
}

void PluginMetadata::Save(const juce::File& folder, const juce::String& name, int fallback) const
{
    const auto file = RecordFile(folder, name);
    // FileOutputStream appends to an existing file, so without the deletion Load would keep
    // reading the old bytes at the front.
    if (file == juce::File() || ! file.deleteFile())
        return;
    const auto key = SafeKey(name);
    juce::FileOutputStream out(file, 16384);
    if (! out.openedOk())
        return;
    const juce::ScopedLock sl(lock);
    const auto value = values.find(key);
    const auto flag = flags.find(key);
    out.writeByte(marked.count(key) != 0 ? 1 : 0);
    out.writeInt(value != values.end() ? value->second : fallback);
    out.writeByte(flag != flags.end() && flag->second ? 1 : 0);
}

bool PluginMetadata::HasMark(const juce::String& name) const
{
    const juce::ScopedLock sl(lock);
    return marked.count(SafeKey(name)) != 0;
}

int PluginMetadata::GetValue(const juce::String& name, int fallback) const
{
    const juce::ScopedLock sl(lock);
    const auto found = values.find(SafeKey(name));
    return found != values.end() ? found->second : fallback;
}

bool PluginMetadata::GetFlag(const juce::String& name) const
{
    const juce::ScopedLock sl(lock);
    const auto found = flags.find(SafeKey(name));
    return found != flags.end() && found->second;
}

void PluginMetadata::SetMark(const juce::String& name, bool on)
{
    const juce::ScopedLock sl(lock);
    // HasMark tests only whether the key exists, so unmarking has to erase it; storing false would
    // still count as marked.
    if (on)
        marked[SafeKey(name)] = true;
    else
        marked.erase(SafeKey(name));
}

void PluginMetadata::SetValue(const juce::String& name, int value)
{
    const juce::ScopedLock sl(lock);
    values[SafeKey(name)] = value;
}

void PluginMetadata::SetFlag(const juce::String& name, bool value)
{
    const juce::ScopedLock sl(lock);
    flags[SafeKey(name)] = value;
}

// Build step: packs the factory patch texts (one ".txt" per patch, in one sub-folder per group)
// into patch archives and zips them as "Factory/<group>/<name>.patch".
// Usage: strandel_factory_archive <folder of groups> <output zip>
#include "app/ByteBuffer.h"
#include "modules/framework/ArchiveFileTree.h"

#include <juce_core/juce_core.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: strandel_factory_archive <folder of groups> <output zip>\n";
        return 2;
    }
    // Both arguments may be relative, in which case they count from the working directory;
    // getChildFile takes an absolute path as it is.
    const juce::File source (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    juce::ZipFile::Builder zip;
    int patches = 0;
    // Neither iterator recurses, so a text lying directly in the source folder or deeper than one
    // group is not packed.
    for (const auto& group : juce::RangedDirectoryIterator (source, false, "*", juce::File::findDirectories))
    {
        for (const auto& entry : juce::RangedDirectoryIterator (group.getFile(), false, "*.txt", juce::File::findFiles))
        {
            const juce::File text = entry.getFile();
            const std::string name = text.getFileNameWithoutExtension().toStdString();
            const juce::String body = text.loadFileAsString();

            ArchiveFileTree tree;
            // The length is in UTF-8 bytes, not characters, and leaves out the terminating zero.
            tree.WriteFile (name + ".patch", body.toRawUTF8(), (int) body.getNumBytesAsUTF8());
            ByteBuffer packed;
            if (! tree.SaveTo (packed))
            {
                std::cerr << "could not pack " << text.getFullPathName() << "\n";
                return 1;
            }
            // The stream copies the bytes (last argument true) because packed dies at the end of
            // this pass, while the builder, which owns the stream, reads it in writeToStream.
            auto* stream = new juce::MemoryInputStream (packed.GetData(), (size_t) packed.GetLength(), true);
            // A fixed time keeps the entry's stamp the same from run to run; juce::Time counts
            // months from 0.
            zip.addEntry (stream, 9, "Factory/" + group.getFile().getFileName() + "/" + juce::String (name) + ".patch",
                          juce::Time (2026, 0, 1, 0, 0));
            ++patches;
        }
    }
    // Checked before the old output is deleted, so an empty source leaves it in place.
    if (patches == 0)
    {
        std::cerr << "no patch texts in " << source.getFullPathName() << "\n";
        return 1;
    }
    // FileOutputStream opens an existing file at its end, so without this the new zip would follow
    // the old bytes.
    output.deleteFile();
    juce::FileOutputStream out (output);
    if (! out.openedOk() || ! zip.writeToStream (out, nullptr))
    {
        std::cerr << "could not write " << output.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}

/*
 * Reads a named file through the virtual ReadFile and parses it; any error text from ReadFile
 * becomes a null tree.
 */
#include "modules/framework/FileTree.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"

std::unique_ptr<TreeTextNode> FileTree::ReadTree(const std::string& name)
{
    ByteBuffer bytes;
    if (! ReadFile(name, bytes).empty())
        return nullptr;
    return TreeTextReader::ParseText(reinterpret_cast<const char*>(bytes.GetData()), (size_t) bytes.GetLength());
}

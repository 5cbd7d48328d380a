// Opening a stored archive needs the data decoders; writing one does not, so the factory archive
// tool builds the tree without them.
#include "modules/framework/ArchiveFileTree.h"

#include "modules/framework/DataDecoding.h"

std::unique_ptr<ArchiveFileTree> OpenCompressedArchive(const void* bytes, std::size_t size)
{
    ByteBuffer plain;
    std::string error;
    DecodeFileData(error, bytes, size, dataKindZstd, &plain);
    if (! error.empty())
        return nullptr;
    return OpenArchiveBuffer(plain);
}

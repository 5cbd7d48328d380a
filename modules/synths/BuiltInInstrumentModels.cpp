/*
 * Turns a resource name into a parsed, shared instrument model. A request first tries the
 * process-wide cache; on a miss the embedded bytes go through UnpackInstrumentModel, which
 * decompresses them, opens the archive and parses its records. Failure at an unpacking step yields
 * a model without records rather than null, so callers need no null check.
 */
#include "modules/synths/BuiltInInstrumentModels.h"

#include "app/ByteBuffer.h"
#include "app/EmbeddedResources.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/DataDecoding.h"

#include <map>
#include <mutex>

std::unique_ptr<InstrumentModel> UnpackInstrumentModel(const void* bytes, size_t size)
{
    auto model = std::make_unique<InstrumentModel>();
    if (bytes == nullptr || size == 0)
        return model;
    std::string error;
    ByteBuffer unpacked;
    DecodeFileData(error, bytes, size, dataKindZstd, &unpacked);
    if (!error.empty())
        return model;
    const std::unique_ptr<ArchiveFileTree> archive = OpenArchiveBuffer(unpacked);
    if (archive == nullptr)
        return model;
    FileTree* entry = archive->OpenFolder("ddd");
    const ByteBuffer* data = entry != nullptr ? entry->GetData() : nullptr;
    if (data != nullptr && data->GetLength() > 0)
        ParseModelRecords(data->GetData(), size_t(data->GetLength()), *model);
    return model;
}

std::shared_ptr<const InstrumentModel> BuiltInInstrumentModel(const std::string& resourceName)
{
    // Weak references: the last module of a model frees its slots.
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<const InstrumentModel>> cache;
    // Held while unpacking too, so two threads asking for the same name cannot both parse it;
    // requests for other names wait as well.
    const std::lock_guard<std::mutex> guard(lock);
    // A name seen for the first time gets an empty weak pointer, whose lock() is null just like an
    // expired one, so both fall through to unpacking.
    if (auto shared = cache[resourceName].lock())
        return shared;
    const std::string identifier = MakeEmbeddedResourceIdentifier(resourceName);
    const EmbeddedResource resource = FindEmbeddedResource(identifier.c_str());
    std::shared_ptr<const InstrumentModel> model
        = UnpackInstrumentModel(resource.data, resource.size > 0 ? size_t(resource.size) : 0);
    cache[resourceName] = model;
    return model;
}

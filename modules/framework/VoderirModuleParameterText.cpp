// How a module writes one parameter into its saved state and reads it back.
#include "modules/framework/VoderirModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace
{
// A value line's number; false for text, NaN or a number out of range.
bool ReadNumber(const TreeTextNode& value, float& number)
{
    const char* begin = value.name.data();
    float x = 0.0f;
    const auto read = std::from_chars(begin, begin + value.name.size(), x);
    if (read.ec != std::errc() || read.ptr == begin || std::isnan(x))
        return false;
    number = x;
    return true;
}

// A cable read from a patch is accepted only from an existing slot and one of its parameters.
bool IsCableEnd(int host, int parameter)
{
    return host >= 0 && host <= VoderirModule::kMaxCableHost && parameter >= 0
           && parameter < VoderirModule::kNumParameters;
}
}

void VoderirModule::WriteParameter(ByteBuffer& writer, const std::string& key, int i)
{
    if (i < 0 || i >= kTableSize || modulations == nullptr)
        return;
    const auto source = api.FindCableSource(modulations[i]);
    if (source.host >= 0 && source.parameter >= 0)
    {
        writer.AppendKeyString(key.c_str(), " : Cable", true);
        writer.AppendString("{\n");
        writer.AppendKeyInt("host : ", source.host, true);
        writer.AppendKeyInt("parameter : ", source.parameter, true);
        writer.AppendString("}\n");
        return;
    }
    writer.AppendKeyFloat((key + " : ").c_str(), modulations[i].scale, true);
}

bool VoderirModule::ReadParameter(const TreeTextNode& node, int i, const ModulationDesc& defaultDesc)
{
    if (i < 0 || i >= kNumParameters || modulations == nullptr)
        return false;

    auto connect = [&](const TreeTextNode& ends) {
        const int host = ends.GetInt("host", -1);
        const int parameter = ends.GetInt("parameter", -1);
        if (!IsCableEnd(host, parameter))
            return false;
        api.Connect(host, parameter, api.GetHost(), i);
        return true;
    };

    if (const TreeTextNode* source = node.FindChild("source"))
        return connect(*source);
    if (!node.value.empty() || node.GetNumChildren() != 1)
        return node.value == "Cable" && connect(node);

    // A value that is no number leaves the parameter as it was; a huge one is clamped by SetValue.
    float x = 0.0f;
    if (!ReadNumber(*node.GetChild(0), x))
        return false;
    modulations[i] = defaultDesc;
    modulations[i].SetValue(x);
    return true;
}

void VoderirModule::WriteParameters(ByteBuffer& writer, const ParameterKey* saved, int count)
{
    for (int k = 0; k < count; ++k)
        WriteParameter(writer, saved[k].key, saved[k].index);
}

uint32_t VoderirModule::ReadParameters(const TreeTextNode& tree, const ParameterKey* saved, int count)
{
    const ModulationDesc plain(ModulationDesc::ZERO);
    uint32_t read = 0;
    for (const auto& child : tree.children)
        for (int k = 0; k < count; ++k)
            if (child->name == saved[k].key && saved[k].index >= 0 && saved[k].index < 32
                && ReadParameter(*child, saved[k].index, plain))
                read |= 1u << saved[k].index;
    return read;
}

bool VoderirModule::SaveParameters(ByteBuffer& writer, const ParameterKey* saved, int count)
{
    WriteParameters(writer, saved, count);
    return true;
}

bool VoderirModule::LoadParameters(const LoadData& data, const ParameterKey* saved, int count)
{
    if (!data.HasTree())
        return false;
    ReadParameters(*data.tree, saved, count);
    return true;
}

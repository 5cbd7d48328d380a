#include "modules/framework/ServerInformation.h"

#include "app/ByteBuffer.h"
#include "modules/framework/ContentServer.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/MotherModuleAPI.h"
#include "modules/framework/ServerInfoReader.h"

ServerInformation::ServerInformation(MotherModuleAPI& a, int delayMs) : api(&a)
{
    const auto server = GetContentServer();
    if (server.empty())
    {
        api->Log("No content server set", true);
        return; // nothing to read either
    }
    // A fresh value per start, so no cache between here and the server answers an old file.
    const auto r = uint32_t(juce::Random().nextInt());
    api->Download(server + "/services/serverinfo.txt?r=" + std::to_string(r), "Preferences", true);
    startTimer(delayMs);
}

ServerInformation::~ServerInformation() { stopTimer(); }

void ServerInformation::timerCallback()
{
    stopTimer();
    const auto& host = api->GetHostInfo();
    const auto folder = OpenFileTree("Preferences", false, true);
    // The reader's working buffer holds a million bytes; a larger file is no information of ours.
    if (GetUserDataFile().getChildFile("Preferences/serverinfo.txt").getSize() > kMaxBytes)
        return;
    ByteBuffer text;
    if (folder == nullptr || ! folder->ReadFile("serverinfo.txt", text).empty())
        return; // not downloaded (yet), or no network
    api->Log("Reading serverinfo.txt", true);
    const auto info = ReadServerInfo(reinterpret_cast<const char*>(text.GetData()), size_t(text.GetLength()),
                                     host.name, host.version);
    for (const auto& entry : info.startup)
    {
        startupEntries.push_back(entry);
        api->AddStartupEntry(entry);
    }
    for (const auto& pack : info.packs)
        api->Download(pack, "Patches/" + host.name + "/Factory", false);
}
